// The editions' adapter: DPF's Plugin over the edition effect. DPF turns each format's
// calls into these; parameter values arrive here from whichever thread the format uses,
// and the audio thread takes them over at the start of its next block, with the host's
// time position. Built twice: with one input the mono edition, with two ZEM Stereo (each
// has its own DistrhoPluginInfo.h).
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "DistrhoPlugin.hpp"
#include "editions/whole_change.h"
#include "engine/published.h"
#include "engine/response.h"
#include "engine/tempo_sync.h"
#include "engine/zem_info.h"
#include "params/control_texts.h"
#include "params/edition_effect.h"
#include "params/edition_parameters.h"
#include "params/presets.h"

START_NAMESPACE_DISTRHO

namespace {

constexpr bool kStereo = DISTRHO_PLUGIN_NUM_INPUTS == 2;
// The controls this edition shows (Stereo only in ZEM Stereo), then its reports.
constexpr uint32_t kControls = edition::controlsShown(kStereo);
constexpr uint32_t kCutoffNow = edition::reportedIndex(kStereo, edition::kCutoffNow);
constexpr uint32_t kLimiterHeld = edition::reportedIndex(kStereo, edition::kLimiterHeld);
constexpr int64_t kStereoUniqueId = zem_info::fourCharCode('K', 'W', 'V', 'S');

// What DPF says about the time, as the effect reads it. Without bar, beat and tick the
// host gave no tempo either (DPF then fills in 120).
tempo_sync::HostTime hostTimeOf(const TimePosition& position) {
  tempo_sync::HostTime time;
  time.playing = position.playing;
  const TimePosition::BarBeatTick& bbt = position.bbt;
  if (bbt.valid) {
    time.hasPosition = true;
    time.bar = bbt.bar;
    time.beat = bbt.beat;
    time.tick = bbt.tick;
    time.ticksPerBeat = bbt.ticksPerBeat;
    time.beatsPerBar = bbt.beatsPerBar;
    time.beatType = bbt.beatType;
    time.beatsPerMinute = bbt.beatsPerMinute;
  }
  return time;
}

// The values a host sets, from any thread, each change published whole: a preset or a
// restored state reaches the audio thread complete or not yet (engine/published.h). While
// a thread has a whole change open (editions/whole_change.h), what it sets is staged in a
// copy of its own and published at the end as one change, over whatever others set.
class SharedValues {
 public:
  float get(uint32_t p) const {
    if (p >= kControls) return 0.0F;
    return staging() ? staged_[p] : values_.read()[p];
  }

  void set(uint32_t p, float value) {
    if (p >= kControls) return;
    if (staging()) {
      staged_[p] = edition::heldValue(p, value, staged_[p]);
      touched_[p] = true;
      return;
    }
    values_.update(
        [&](edition::Values& values) { values[p] = edition::heldValue(p, value, values[p]); });
  }

  void setAll(const edition::Values& values) {
    if (staging()) {
      staged_ = values;
      touched_.fill(true);
      return;
    }
    values_.update([&](edition::Values& current) { current = values; });
  }

  void beginWhole() {
    std::thread::id nobody;
    if (!stager_.compare_exchange_strong(nobody, std::this_thread::get_id())) return;
    staged_ = values_.read();
    touched_.fill(false);
  }

  void endWhole() {
    if (!staging()) return;
    if (std::find(touched_.begin(), touched_.end(), true) != touched_.end()) {
      values_.update([&](edition::Values& current) {
        for (uint32_t p = 0; p < edition::kParameterCount; ++p)
          if (touched_[p]) current[p] = staged_[p];
      });
    }
    stager_.store(std::thread::id());
  }

  // The values, when any changed since the last call. The audio thread's alone.
  bool takeChanges(edition::Values& values) { return values_.takeNewer(values); }
  // Whether takeChanges would take any: one atomic load. The audio thread's alone.
  bool hasNewer() const { return values_.hasNewer(); }

 private:
  bool staging() const { return stager_.load() == std::this_thread::get_id(); }

  Published<edition::Values> values_{edition::defaultValues()};
  // The thread with a whole change open, and what it has set; that thread's alone.
  std::atomic<std::thread::id> stager_{};
  edition::Values staged_{};
  std::array<bool, edition::kParameterCount> touched_{};
  static_assert(std::atomic<std::thread::id>::is_always_lock_free, "no lock on the audio path");
};

}  // namespace

// The guards' interface first, so that their calls reach the edition without adjusting
// the object's address on the way.
class ZEMEdition : public edition_link::Instance, public Plugin {
 public:
  ZEMEdition() : Plugin(edition::reportedCount(kStereo), edition::presetCount(), 0) {
    edition_link::constructed(*this);
  }

  void beginWhole() noexcept override { values_.beginWhole(); }
  void endWhole() noexcept override { values_.endWhole(); }

  Played playPlain(const float* const* inputs, float* const* outputs, uint32_t frames,
                   HeldTime heldTime, float* reports) noexcept override {
    if (heldTime == HeldTime::kMovesWhilePlaying && heldTimePlays_) return Played::kNot;
    // The common block: nothing changed since the last one, which left the engine ready to
    // take a block whole (so Sync is off), and the host gave every buffer.
    ZEM* const engine = plainEngine_;
    if (engine != nullptr && frames - 1U < OrderFreeZEM::kPlainFrames && !values_.hasNewer() &&
        inputs[0] != nullptr && outputs[0] != nullptr && outputs[1] != nullptr) {
      const ZEM::AtLimit at = engine->processScaled(inputs[0], outputs[0], outputs[1],
                                                    static_cast<ZEM::int32>(frames), plainGain_);
      return reported(report(at.heldIn(outputs[0], outputs[1]), frames), reports);
    }
    return playChecked(inputs, outputs, frames, heldTime, reports);
  }

  void readReports(float* reports) const noexcept override { copyReports(reports); }

 protected:
  const char* getLabel() const override { return kStereo ? "ZEMStereo" : zem_info::kName; }
  const char* getDescription() const override {
    return "A swept resonant low-pass filter: a bright peak gliding up and down the spectrum.";
  }
  const char* getMaker() const override { return "ZEM"; }
  const char* getLicense() const override { return "Proprietary"; }
  uint32_t getVersion() const override {
    return d_version(zem_info::kVersionMajor, zem_info::kVersionMinor, zem_info::kVersionPatch);
  }
  int64_t getUniqueId() const override { return kStereo ? kStereoUniqueId : zem_info::kUniqueId; }

  void initAudioPort(bool input, uint32_t index, AudioPort& port) override {
    port.groupId = input && !kStereo ? kPortGroupMono : kPortGroupStereo;
    Plugin::initAudioPort(input, index, port);
  }

  void initParameter(uint32_t index, Parameter& parameter) override {
    if (index >= kControls) {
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
    } else if (index == edition::kSync) {
      parameter.hints |= kParameterIsInteger;
      constexpr uint32_t kNames = tempo_sync::kNoteValueCount + 1;
      parameter.enumValues.count = kNames;
      parameter.enumValues.restrictedMode = true;
      parameter.enumValues.values = new ParameterEnumerationValue[kNames];
      parameter.enumValues.values[0] =
          ParameterEnumerationValue(edition::kSyncOffValue, edition::kSyncOffName);
      for (uint32_t n = 1; n < kNames; ++n) {
        parameter.enumValues.values[n] = ParameterEnumerationValue(
            static_cast<float>(n), tempo_sync::noteValueAt(static_cast<int32_t>(n)).name);
      }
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
    if (index == kCutoffNow) return cutoffHz_.load(std::memory_order_relaxed);
    if (index == kLimiterHeld) return limiterHeld_.load(std::memory_order_relaxed);
    return values_.get(index);
  }
  void setParameterValue(uint32_t index, float value) override {
    values_.set(index, value);
  }
  void loadProgram(uint32_t index) override {
    values_.setAll(edition::presetAt(index).values);
  }

  void activate() override {
    // The engine is made at the first activation, not with the edition: a host's second
    // instance that only answers about parameters (a VST3 controller) never plays.
    if (!effect_) effect_.reset(new (std::nothrow) edition::EditionEffect(kStereo));
    if (!effect_) return;
    effect_->setSampleRate(getSampleRate());
    effect_->restart();
    const double hold = edition::kLimiterHoldSeconds * getSampleRate();
    limiterHold_ = hold >= 1.0 && hold < 1e9 ? static_cast<uint32_t>(hold) : 1U;
    limiterLeft_ = 0;
    const double span = getSampleRate() / edition::kReportsPerSecond;
    reportSpan_ = span >= 1.0 && span < 1e9 ? static_cast<uint32_t>(span) : 1U;
    untilReport_ = 0;  // the first block reports
    plainEngine_ = nullptr;
  }

  void run(const float** inputs, float** outputs, uint32_t frames) override {
    // The wrapper sets the time (if at all) before each block it runs, and it stays until
    // the next such block.
    heldTimePlays_ = getTimePosition().playing;
    takeValues();
    play(inputs, outputs, frames);
  }

 private:
  // The values the host set since the last block, taken over for this one (kept for the
  // engine until it is made).
  void takeValues() {
    edition::Values values;
    if (effect_ && values_.takeChanges(values)) effect_->apply(values);
  }

  // playPlain's every other block (kept out of line: the common block's call stays small).
  [[gnu::noinline]] Played playChecked(const float* const* inputs, float* const* outputs,
                                       uint32_t frames, HeldTime heldTime, float* reports) {
    if (!effect_) return Played::kNot;
    takeValues();
    if (heldTime == HeldTime::kSetEveryBlock && effect_->followsTime()) {
      plainEngine_ = nullptr;
      return Played::kNot;
    }
    return reported(play(inputs, outputs, frames), reports);
  }

  // A guard's block played, with the reports copied out when the block refreshed them.
  Played reported(bool refreshed, float* reports) const {
    if (!refreshed) return Played::kReportsKept;
    copyReports(reports);
    return Played::kReportsRefreshed;
  }

  // Plays a block through the effect's own checks, and notes whether the next one may go
  // straight to the engine. True when the block refreshed the reports.
  bool play(const float* const* inputs, float* const* outputs, uint32_t frames) {
    plainEngine_ = nullptr;
    if (!effect_ || inputs[0] == nullptr || (kStereo && inputs[1] == nullptr) ||
        outputs[0] == nullptr || outputs[1] == nullptr) {
      // A host left a buffer out (an unconnected port): nothing to compute from or into,
      // so every output it did give hears silence; so does a block before any activation
      // (or one whose engine found no memory).
      for (uint32_t c = 0; c < DISTRHO_PLUGIN_NUM_OUTPUTS; ++c)
        if (outputs[c] != nullptr) std::fill_n(outputs[c], frames, 0.0F);
      return false;
    }
    // The time is only read with Sync on.
    static const tempo_sync::HostTime kUnread{};
    const bool atLimit =
        effect_->followsTime()
            ? effect_->process(inputs, outputs, frames, hostTimeOf(getTimePosition()))
            : effect_->process(inputs, outputs, frames, kUnread);
    const bool refreshed = report(atLimit, frames);
    plainEngine_ = effect_->plainEngine();
    plainGain_ = effect_->plainGain();
    return refreshed;
  }

  void copyReports(float* reports) const {
    reports[kCutoffNow - kControls] = cutoffHz_.load(std::memory_order_relaxed);
    reports[kLimiterHeld - kControls] = limiterHeld_.load(std::memory_order_relaxed);
  }

  // A cutoff the engine holds (normalised), in Hz, as the host reads it.
  static float hertzOf(float cutoff) {
    const auto hz = static_cast<float>(response::hertzOf(cutoff));
    if (!(hz >= 0.0F)) return 0.0F;
    return hz < edition::kHighestReportedHz ? hz : edition::kHighestReportedHz;
  }

  void initOutput(uint32_t index, Parameter& parameter) {
    parameter.hints = kParameterIsOutput;
    if (index == kCutoffNow) {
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

  // Whether any sample of the last hold time sat at the limiter is counted at every block;
  // what the host reads of it and of the cutoff is refreshed at the end of the block that
  // completes each span of reportSpan_ samples (1/kReportsPerSecond of a second; every
  // block, when blocks are longer). The count is in samples, so every path to a block
  // reports the same values at the same blocks.
  // True when the block refreshed them.
  bool report(bool atLimit, uint32_t frames) {
    const uint32_t left = frames < limiterLeft_ ? limiterLeft_ - frames : 0;
    limiterLeft_ = atLimit ? limiterHold_ : left;
    if (frames < untilReport_) {
      untilReport_ -= frames;
      return false;
    }
    refreshReports();
    return true;
  }

  [[gnu::noinline]] void refreshReports() {
    untilReport_ = reportSpan_;
    const ZEM* zem = effect_->left().engine();
    cutoffHz_.store(hertzOf(zem != nullptr ? zem->fFreq : 0.0F), std::memory_order_relaxed);
    limiterHeld_.store(limiterLeft_ > 0 ? 1.0F : 0.0F, std::memory_order_relaxed);
  }

  SharedValues values_;
  std::unique_ptr<edition::EditionEffect> effect_;  // made at the first activation
  std::atomic<float> cutoffHz_{hertzOf(0.0F)};      // as last refreshed
  std::atomic<float> limiterHeld_{0.0F};
  uint32_t limiterHold_ = 1;  // samples, the audio thread's own
  uint32_t limiterLeft_ = 0;
  uint32_t reportSpan_ = 1;     // samples between refreshes of the reports
  uint32_t untilReport_ = 0;    // samples before the next
  bool heldTimePlays_ = false;  // whether the wrapper's time played at its last block
  // The engine the next block may go straight to, with its input gain, as the last block
  // played through the effect left them (null when it may not); the audio thread's own.
  ZEM* plainEngine_ = nullptr;
  float plainGain_ = 1.0F;

  DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEMEdition)
};

Plugin* createPlugin() {
  return new ZEMEdition();
}

END_NAMESPACE_DISTRHO
