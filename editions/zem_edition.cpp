// The editions' adapter: DPF's Plugin over the order-free engine. DPF turns each format's
// calls into these; parameter values arrive here from whichever thread the format uses,
// and the audio thread takes them over at the start of its next block.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "DistrhoPlugin.hpp"
#include "engine/order_free_zem.h"
#include "engine/published.h"
#include "engine/response.h"
#include "engine/zem_info.h"
#include "params/control_texts.h"
#include "params/edition_parameters.h"
#include "params/presets.h"

START_NAMESPACE_DISTRHO

namespace {

// Whether any sample sits at the limiter, whose output is then exactly ±1 (none lies
// beyond). Compared as the bits of |x|, so that the loop vectorises.
bool anyAtLimit(const float* x, uint32_t frames) {
  constexpr uint32_t kMagnitude = 0x7FFFFFFFU;
  constexpr uint32_t kOne = 0x3F800000U;  // 1.0F
  uint32_t hits = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x[i], sizeof bits);
    hits |= static_cast<uint32_t>((bits & kMagnitude) >= kOne);
  }
  return hits != 0;
}

// The values a host sets, from any thread, each change published whole: a preset or a
// restored state reaches the audio thread complete or not yet (engine/published.h).
class SharedValues {
 public:
  float get(uint32_t p) const { return p < edition::kParameterCount ? values_.read()[p] : 0.0F; }

  void set(uint32_t p, float value) {
    if (p >= edition::kParameterCount) return;
    values_.update(
        [&](edition::Values& values) { values[p] = edition::heldValue(p, value, values[p]); });
  }

  void setAll(const edition::Values& values) {
    values_.update([&](edition::Values& current) { current = values; });
  }

  // The values, when any changed since the last call. The audio thread's alone.
  bool takeChanges(edition::Values& values) { return values_.takeNewer(values); }

 private:
  Published<edition::Values> values_{edition::defaultValues()};
};

}  // namespace

class ZEMEdition : public Plugin {
 public:
  ZEMEdition() : Plugin(edition::kReportedCount, edition::presetCount(), 0) {}

 protected:
  const char* getLabel() const override { return zem_info::kName; }
  const char* getDescription() const override {
    return "A swept resonant low-pass filter: a bright peak gliding up and down the spectrum.";
  }
  const char* getMaker() const override { return "ZEM"; }
  const char* getLicense() const override { return "Proprietary"; }
  uint32_t getVersion() const override {
    return d_version(zem_info::kVersionMajor, zem_info::kVersionMinor, zem_info::kVersionPatch);
  }
  int64_t getUniqueId() const override { return zem_info::kUniqueId; }

  void initAudioPort(bool input, uint32_t index, AudioPort& port) override {
    port.groupId = input ? kPortGroupMono : kPortGroupStereo;
    Plugin::initAudioPort(input, index, port);
  }

  void initParameter(uint32_t index, Parameter& parameter) override {
    if (index >= edition::kParameterCount) {
      initOutput(index, parameter);
      return;
    }
    const edition::ParameterInfo& info = edition::infoOf(index);
    parameter.hints = kParameterIsAutomatable;
    parameter.name = info.name;
    parameter.shortName = info.name;
    parameter.symbol = info.symbol;
    parameter.unit = info.unit;
    parameter.ranges.min = info.lowest;
    parameter.ranges.max = info.highest;
    parameter.ranges.def = edition::defaultOf(index);
    if (index == edition::kSweep) {
      // Any value between keeps its VST 1.0 meaning, so the names only mark three values.
      parameter.enumValues.count = 3;
      parameter.enumValues.restrictedMode = false;
      parameter.enumValues.values = new ParameterEnumerationValue[3]{
          ParameterEnumerationValue(edition::kSweepOffValue, edition::kSweepOffName),
          ParameterEnumerationValue(edition::kSweepTriangleValue, edition::kSweepTriangleName),
          ParameterEnumerationValue(edition::kSweepSineValue, edition::kSweepSineName)};
    } else if (index == edition::kPoles) {
      parameter.hints |= kParameterIsInteger;
      parameter.enumValues.count = 2;
      parameter.enumValues.restrictedMode = true;
      parameter.enumValues.values = new ParameterEnumerationValue[2]{
          ParameterEnumerationValue(edition::kFourPolesValue, edition::kFourPolesName),
          ParameterEnumerationValue(edition::kTwoPolesValue, edition::kTwoPolesName)};
    }
  }

  void initProgramName(uint32_t index, String& programName) override {
    programName = edition::presetAt(index).name;
  }

#if DISTRHO_PLUGIN_WANT_STATE
  void initState(uint32_t, State&) override {}
  String getState(const char*) const override {
    return String();
  }
  void setState(const char*, const char*) override {}
#endif

  float getParameterValue(uint32_t index) const override {
    if (index == edition::kCutoffNow) {
      const auto hz =
          static_cast<float>(response::hertzOf(cutoffNow_.load(std::memory_order_relaxed)));
      if (!(hz >= 0.0F)) return 0.0F;
      return hz < edition::kHighestReportedHz ? hz : edition::kHighestReportedHz;
    }
    if (index == edition::kLimiterHeld) return limiterHeld_.load(std::memory_order_relaxed);
    return values_.get(index);
  }
  void setParameterValue(uint32_t index, float value) override { values_.set(index, value); }
  void loadProgram(uint32_t index) override { values_.setAll(edition::presetAt(index).values); }

  void activate() override {
    engine_.setSampleRate(getSampleRate());
    engine_.restart();
    const double hold = edition::kLimiterHoldSeconds * getSampleRate();
    limiterHold_ = hold >= 1.0 && hold < 1e9 ? static_cast<uint32_t>(hold) : 1U;
    limiterLeft_ = 0;
  }

  void run(const float** inputs, float** outputs, uint32_t frames) override {
    edition::Values values;
    if (values_.takeChanges(values)) edition::applyTo(engine_, values);
    if (inputs[0] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) {
      // A host left a buffer out (an unconnected port): nothing to compute from or into,
      // so every output it did give hears silence.
      for (uint32_t c = 0; c < DISTRHO_PLUGIN_NUM_OUTPUTS; ++c)
        if (outputs[c] != nullptr) std::fill_n(outputs[c], frames, 0.0F);
      return;
    }
    engine_.process(inputs[0], outputs[0], outputs[1], frames);
    report(outputs, frames);
  }

 private:
  void initOutput(uint32_t index, Parameter& parameter) {
    parameter.hints = kParameterIsOutput;
    if (index == edition::kCutoffNow) {
      parameter.name = "Cutoff now";
      parameter.shortName = "Cutoff";
      parameter.symbol = "cutoff_now";
      parameter.unit = "Hz";
      parameter.ranges.min = 0.0F;
      parameter.ranges.max = edition::kHighestReportedHz;
      parameter.ranges.def = 0.0F;
    } else {
      parameter.hints |= kParameterIsBoolean | kParameterIsInteger;
      parameter.name = "Limiter";
      parameter.shortName = "Limiter";
      parameter.symbol = "limiter";
      parameter.ranges.min = 0.0F;
      parameter.ranges.max = 1.0F;
      parameter.ranges.def = 0.0F;
    }
  }

  // The cutoff the block ended at (normalised; in Hz when read), and whether any sample of
  // the last hold time sat at the limiter.
  void report(float** outputs, uint32_t frames) {
    const ZEM* zem = engine_.engine();
    cutoffNow_.store(zem != nullptr ? zem->fFreq : 0.0F, std::memory_order_relaxed);

    const bool limited = anyAtLimit(outputs[0], frames) || anyAtLimit(outputs[1], frames);
    if (limited) {
      limiterLeft_ = limiterHold_;
    } else {
      limiterLeft_ = frames < limiterLeft_ ? limiterLeft_ - frames : 0;
    }
    limiterHeld_.store(limiterLeft_ > 0 ? 1.0F : 0.0F, std::memory_order_relaxed);
  }

  SharedValues values_;
  OrderFreeZEM engine_;
  std::atomic<float> cutoffNow_{0.0F};  // normalised, as the engine holds it
  std::atomic<float> limiterHeld_{0.0F};
  uint32_t limiterHold_ = 1;  // samples, the audio thread's own
  uint32_t limiterLeft_ = 0;

  DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEMEdition)
};

Plugin* createPlugin() {
  return new ZEMEdition();
}

END_NAMESPACE_DISTRHO
