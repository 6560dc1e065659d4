#include "editions/edition_engine.h"

#include <algorithm>
#include <cmath>

#include "engine/allocation.h"

namespace edition {

namespace {

constexpr std::int32_t kEngineProgram = 0;  // the program the values are recorded in
constexpr double kDecibelsPerFactorOfTen = 20.0;

bool allDefault(const Values& values) {
  for (std::uint32_t p = 0; p < kParameterCount; ++p) {
    if (p != kInput && values[p] != defaultOf(p)) return false;
  }
  return true;
}

bool sweepRuns(const ZEMState& s) {
  return s.sweepMode == sweep::kTriangle || s.sweepMode == sweep::kSine;
}

// What a rebuild keeps once blocks have run.
struct Motion {
  std::int32_t readPos;
  float fVu;
  std::int32_t sweepCount;
  float fTriStep;
  float fSinStep;
  float fFreq;
  float fPhase;
  bool sweeping;
};

Motion motionOf(const ZEMState& s) {
  return {s.readPos, s.fVu, s.sweepCount, s.fTriStep, s.fSinStep, s.fFreq, s.fPhase, sweepRuns(s)};
}

}  // namespace

Values defaultValues() {
  Values values{};
  for (std::uint32_t p = 0; p < kParameterCount; ++p) values[p] = defaultOf(p);
  return values;
}

EditionEngine::EditionEngine() noexcept : values_(defaultValues()), built_(values_) {
  zem_ = allocateObject<ZEM>();
  if (zem_ != nullptr && !zem_->complete()) {
    releaseObject(zem_);
    zem_ = nullptr;
  }
  if (zem_ == nullptr) return;
  freshState_ = *zem_;
  std::copy_n(zem_->programs, zem_info::kNumPrograms, freshPrograms_.begin());
}

EditionEngine::~EditionEngine() {
  releaseObject(zem_);
}

void EditionEngine::apply(const Values& values) {
  values_ = values;
  const float db = values_[kInput];
  unityInput_ = db == 0.0F;
  inputGain_ =
      static_cast<float>(std::pow(10.0, static_cast<double>(db) / kDecibelsPerFactorOfTen));
  bool engineChanged = false;
  for (std::uint32_t p = 0; p < kParameterCount; ++p) {
    if (p != kInput && values_[p] != built_[p]) engineChanged = true;
  }
  if (engineChanged && started_) rebuild();
}

void EditionEngine::rebuild() {
  if (zem_ == nullptr) return;
  ZEM& zem = *zem_;
  const Motion motion = motionOf(zem);
  const bool restartSweep = !started_ || values_[kFres] != built_[kFres];

  // A fresh engine (its memory's addresses are its own, so the copy keeps them).
  static_cast<ZEMState&>(zem) = freshState_;
  std::copy(freshPrograms_.begin(), freshPrograms_.end(), zem.programs);
  zem.setSampleRate(rate_);
  if (!allDefault(values_)) {
    for (std::uint32_t p = 0; p < kParameterCount; ++p) {
      const std::int32_t index = engineIndexOf(p);
      if (index >= 0) zem.setParameter(index, values_[p]);
    }
    zem.setProgram(kEngineProgram);
  }
  built_ = values_;

  if (!started_) {
    zem.suspend();
    return;
  }
  zem.readPos = motion.readPos;
  zem.fVu = motion.fVu;
  zem.sweepCount = motion.sweepCount;
  zem.fTriStep = motion.fTriStep;
  zem.fSinStep = motion.fSinStep;
  if (motion.sweeping && sweepRuns(zem) && !restartSweep) {
    zem.fFreq = std::min(motion.fFreq, zem.fCeiling);
    zem.fPhase = motion.fPhase;
    zem.CalcFil();
  }
}

void EditionEngine::process(const float* input, float* out1, float* out2, std::uint32_t frames) {
  if (frames == 0 || input == nullptr || out1 == nullptr || out2 == nullptr) return;
  if (zem_ == nullptr) {
    std::fill_n(out1, frames, 0.0F);
    std::fill_n(out2, frames, 0.0F);
    return;
  }
  if (!started_) {
    rebuild();
    started_ = true;
  }
  if (unityInput_) {
    runEngine(input, out1, out2, frames);
    return;
  }
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t n = std::min(kScratchFrames, frames - done);
    for (std::uint32_t i = 0; i < n; ++i) scratch_[i] = inputGain_ * input[done + i];
    runEngine(scratch_.data(), out1 + done, out2 + done, n);
    done += n;
  }
}

void EditionEngine::runEngine(const float* input, float* out1, float* out2, std::uint32_t frames) {
  // The engine takes int32 frame counts: hand it any block in pieces it can count.
  constexpr std::uint32_t kMostFrames = 1U << 20U;
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t n = std::min(kMostFrames, frames - done);
    float* inputs[] = {const_cast<float*>(input + done)};
    float* outputs[] = {out1 + done, out2 + done};
    zem_->processReplacing(inputs, outputs, static_cast<ZEM::int32>(n));
    done += n;
  }
}

}  // namespace edition
