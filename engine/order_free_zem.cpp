#include "engine/order_free_zem.h"

#include <algorithm>
#include <cmath>

#include "engine/allocation.h"
#include "engine/zem_state_fields.h"
#include "params/parameter_index.h"

namespace {

constexpr std::int32_t kEngineProgram = 0;  // the program the values are recorded in

// The settings in the order a rebuild sets them, with their VST 1.0 indices.
struct Setting {
  float ZEMSettings::*value;
  std::int32_t index;
};
constexpr std::array<Setting, 9> kCanonicalOrder{{
    {&ZEMSettings::fres, kFres},
    {&ZEMSettings::resonance, kResonance},
    {&ZEMSettings::q, kQ},
    {&ZEMSettings::sweepTime, kSweepTime},
    {&ZEMSettings::sweepRange, kSweepRange},
    {&ZEMSettings::sweep, kSweep},
    {&ZEMSettings::pan, kPan},
    {&ZEMSettings::mix, kMix},
    {&ZEMSettings::poles, kPoles},
}};

bool sweepRuns(const ZEMState& s) {
  return s.sweepMode == sweep::kTriangle || s.sweepMode == sweep::kSine;
}

}  // namespace

ZEMSettings ZEMSettings::defaults() {
  const ZEMProgram p;
  return {p.fFres,  p.fResonance, p.fQ,   p.fSweepTime, p.fSweepRange,
          p.fSweep, p.fPan,       p.fMix, p.fPoles};
}

bool operator==(const ZEMSettings& a, const ZEMSettings& b) {
  return std::all_of(kCanonicalOrder.begin(), kCanonicalOrder.end(),
                     [&](const Setting& s) { return a.*s.value == b.*s.value; });
}

OrderFreeZEM::OrderFreeZEM(bool withEngine) noexcept {
  if (!withEngine) return;
  zem_ = allocateObject<ZEM>();
  if (zem_ != nullptr && !zem_->complete()) {
    releaseObject(zem_);
    zem_ = nullptr;
  }
  if (zem_ != nullptr) freshState_ = *zem_;
}

OrderFreeZEM::~OrderFreeZEM() {
  releaseObject(zem_);
}

void OrderFreeZEM::setInputGain(float gain) {
  inputGain_ = gain;
}

void OrderFreeZEM::apply(const ZEMSettings& settings) {
  settings_ = settings;
  if (!started_ || settings_ == built_) return;
  if (setsAlone(settings_)) {
    zem_->setParameter(kPan, settings_.pan);
    zem_->setParameter(kMix, settings_.mix);
    built_ = settings_;
    return;
  }
  rebuild();
}

// Whether setting PAN and MIX on the engine as it plays leaves what a rebuild would: only
// they differ from the built settings, nothing the filter or the sweep derives reads them,
// and the rebuild would keep the cutoff where it is (it holds it at most at the ceiling).
// A rebuild from or to the defaults alone starts from a plain fresh engine instead.
bool OrderFreeZEM::setsAlone(const ZEMSettings& settings) const {
  if (zem_ == nullptr || !std::isfinite(settings.pan) || !std::isfinite(settings.mix)) return false;
  ZEMSettings others = settings;
  others.pan = built_.pan;
  others.mix = built_.mix;
  if (others != built_) return false;
  const ZEMSettings defaults = ZEMSettings::defaults();
  if (settings == defaults || built_ == defaults) return false;
  return !sweepRuns(*zem_) || zem_->fFreq <= zem_->fCeiling;
}

void OrderFreeZEM::rebuild() {
  if (zem_ == nullptr) return;
  ZEM& zem = *zem_;
  const ZEMState played = zem;
  const bool restartSweep = !started_ || settings_.fres != built_.fres;

  zem.resetTo(freshState_);
  zem.setSampleRate(rate_);
  if (settings_ != ZEMSettings::defaults()) {
    for (const Setting& s : kCanonicalOrder) zem.setParameter(s.index, settings_.*s.value);
    zem.setProgram(kEngineProgram);
  }
  built_ = settings_;

  if (!started_) {
    zem.suspend();
    return;
  }
  zem_state_fields::copyFields(zem_state_fields::kPlayedFields, played, zem);
  if (sweepRuns(played) && sweepRuns(zem) && !restartSweep) {
    zem.fFreq = std::min(played.fFreq, zem.fCeiling);
    zem.fPhase = played.fPhase;
    zem.CalcFil();
  }
}

ZEM::AtLimit OrderFreeZEM::processAny(const float* input, float* out1, float* out2,
                                      std::uint32_t frames) {
  if (frames == 0 || input == nullptr || out1 == nullptr || out2 == nullptr) return {};
  if (zem_ == nullptr) {
    std::fill_n(out1, frames, 0.0F);
    std::fill_n(out2, frames, 0.0F);
    return {};
  }
  start();
  return runEngine(input, out1, out2, frames);
}

void OrderFreeZEM::start() {
  if (started_) return;
  rebuild();
  started_ = true;
}

void OrderFreeZEM::placeSweep(const tempo_sync::Place& place) {
  if (zem_ == nullptr) return;
  start();
  tempo_sync::placeSweep(*zem_, place);
}

bool OrderFreeZEM::sweepPlace(tempo_sync::Place& place) {
  if (zem_ == nullptr) return false;
  start();
  return tempo_sync::placeOf(*zem_, place);
}

ZEM::AtLimit OrderFreeZEM::runEngine(const float* input, float* out1, float* out2,
                                     std::uint32_t frames) {
  // The engine takes int32 frame counts: hand it any block in pieces it can count.
  constexpr std::uint32_t kMostFrames = 1U << 20U;
  const float gain = inputGain_;
  const std::uint32_t piece = gain == 1.0F ? kMostFrames : kScaledFrames;
  ZEM::AtLimit atLimit;
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t n = std::min(piece, frames - done);
    const ZEM::AtLimit p = zem_->processScaled(input + done, out1 + done, out2 + done,
                                               static_cast<ZEM::int32>(n), gain);
    atLimit.first = atLimit.first || p.first;
    atLimit.second = atLimit.second || p.second;
    done += n;
  }
  return atLimit;
}
