/*
 * Plays test signals through the built CLAP, VST3 and LV2 plug-ins while telling them a song
 * position. openTimed picks the class for the format; its constructor loads the plug-in, looks up
 * the parameters of the editions' table and starts processing. render then cuts the signal into
 * blocks and hands each to the virtual block(), which puts the Transport into the format's own
 * terms, runs the plug-in, and leaves render to move the beats on. Values given to set() wait in
 * an event list, or in the port itself for LV2, until the next block.
 */
#include "tests/editions/sync_hosts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "hosts/clap/clap_plugin.h"
#include "hosts/vst3/vst3_plugin.h"
#include "params/edition_parameters.h"
#if ZEM_HOSTS_LV2
#include "hosts/lv2/lv2_plugin.h"
#include "hosts/lv2/lv2_world.h"
#endif

namespace zemtest {

namespace {

// The largest block announced to a plug-in when it is started. render() clamps to it, but a direct
// caller of block() has to keep within it.
constexpr std::uint32_t kMaxBlock = 4096;

// The mono edition uses the leading entries of the shared table, so parameters that only ZEM
// Stereo has must stay behind them.
std::uint32_t shownParameters(bool stereo) {
  return stereo ? edition::kParameterCount : edition::kMonoParameterCount;
}

const claphost::ClapModule& clapModule(bool stereo) {
  // Both modules load on the first call, whichever edition is asked for, and stay loaded until the
  // program ends, so they outlive the instances made from them. The first call comes from inside
  // the constructor's try, which turns a std::runtime_error from loading into a test failure.
  static const claphost::ClapModule mono(ZEM_CLAP_PATH);
  static const claphost::ClapModule both(ZEM_STEREO_CLAP_PATH);
  return stereo ? both : mono;
}

class TimedClap : public TimedEdition {
 public:
  // When creation fails, host_ stays null and valid() tells openTimed to drop the object. A
  // parameter that is not found is recorded as a failure, and value_or keeps the empty optional
  // from being read.
  TimedClap(bool stereo, double rate) : stereo_(stereo) {
    try {
      host_ = std::make_unique<claphost::ClapPlugin>(clapModule(stereo), 0, "zem sync tests");
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << error.what();
      return;
    }
    for (std::uint32_t p = 0; p < shownParameters(stereo); ++p) {
      const auto id = host_->parameterId(edition::infoOf(p).name);
      EXPECT_TRUE(id.has_value()) << "no CLAP parameter " << edition::infoOf(p).name;
      ids_[p] = id.value_or(0);
    }
    EXPECT_TRUE(host_->activate(rate, 1, kMaxBlock));
    EXPECT_TRUE(host_->startProcessing());
  }
  bool valid() const { return host_ != nullptr; }

  void set(std::uint32_t parameter, double value) override {
    pending_.addParameterValue(ids_[parameter], value);
  }

  void block(const float* const* inputs, float* const* outputs, std::uint32_t frames,
             const Transport* transport) override {
    // Zeroed first, so that the fields not filled below hold 0; the flags tell the plug-in which
    // parts of the time are given.
    clap_event_transport_t time{};
    if (transport != nullptr) {
      time.header = {sizeof(time), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
      time.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                   CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
      if (transport->playing) time.flags |= CLAP_TRANSPORT_IS_PLAYING;
      // CLAP counts beats in fixed point, CLAP_BEATTIME_FACTOR to the beat; llround takes the
      // nearest step where a plain cast would cut down.
      time.song_pos_beats = static_cast<clap_beattime>(
          std::llround(transport->beats * static_cast<double>(CLAP_BEATTIME_FACTOR)));
      time.tempo = transport->bpm;
      // Bars count from 0. At beat 37.25 with 4 beats to the bar, floor(9.3125) gives bar 9, which
      // starts at beat 36.
      const double bar = std::floor(transport->beats / transport->beatsPerBar);
      time.bar_number = static_cast<std::int32_t>(bar);
      time.bar_start = static_cast<clap_beattime>(
          std::llround(bar * transport->beatsPerBar * static_cast<double>(CLAP_BEATTIME_FACTOR)));
      time.tsig_num = static_cast<std::uint16_t>(transport->beatsPerBar);
      time.tsig_denom = static_cast<std::uint16_t>(transport->beatType);
    }
    host_->process(inputs, inputs_(), outputs, 2, frames, pending_.list(),
                   transport != nullptr ? &time : nullptr);
    // Each change is sent once; without this the list would grow and old values would go out again
    // with every block.
    pending_.clear();
  }

  std::uint32_t inputs() const override { return inputs_(); }

 private:
  std::uint32_t inputs_() const { return stereo_ ? 2 : 1; }
  bool stereo_;
  std::unique_ptr<claphost::ClapPlugin> host_;
  // Indexed by the place in the editions' table, not by CLAP id. Sized for ZEM Stereo, so the mono
  // edition leaves the tail at 0.
  clap_id ids_[edition::kParameterCount] = {};
  claphost::EventList pending_;
};

const vst3host::Vst3Module& vst3Module(bool stereo) {
  static const vst3host::Vst3Module mono(ZEM_VST3_PATH);
  static const vst3host::Vst3Module both(ZEM_STEREO_VST3_PATH);
  return stereo ? both : mono;
}

// The VST3 edition with a process context on every call that has a transport: tempo,
// meter, project time in samples and quarters and the last bar's start, and whether it
// plays. The project time stands while the transport stands.
class TimedVst3 : public TimedEdition {
 public:
  TimedVst3(bool stereo, double rate) : stereo_(stereo), rate_(rate) {
    try {
      host_ = std::make_unique<vst3host::Vst3Plugin>(vst3Module(stereo), nullptr, "zem sync tests");
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << error.what();
      return;
    }
    for (std::uint32_t p = 0; p < shownParameters(stereo); ++p) {
      const auto id = host_->parameterId(edition::infoOf(p).name);
      EXPECT_TRUE(id.has_value()) << "no VST3 parameter " << edition::infoOf(p).name;
      ids_[p] = id.value_or(0);
    }
    EXPECT_TRUE(host_->start(static_cast<std::int32_t>(kMaxBlock), rate));
  }
  bool valid() const { return host_ != nullptr; }

  // As a host's edit: the controller hears it, the processor with the next block.
  void set(std::uint32_t parameter, double value) override {
    const auto& ctrl = host_->controllerTable().ctrl;
    // VST3 passes parameter changes as values from 0 to 1. The controller does the conversion, so
    // the plug-in's own range and scaling apply.
    const double normalised =
        ctrl.plain_parameter_to_normalised(host_->controller(), ids_[parameter], value);
    ctrl.set_parameter_normalised(host_->controller(), ids_[parameter], normalised);
    pending_.add(ids_[parameter], normalised);
  }

  void block(const float* const* inputs, float* const* outputs, std::uint32_t frames,
             const Transport* transport) override {
    v3_process_context context{};
    if (transport != nullptr) {
      vst3host::SongPosition at;
      at.playing = transport->playing;
      // The context wants quarter notes, while beats are counted in the meter's own unit: 6 beats
      // of an eighth are 6 * 4 / 8 = 3 quarters.
      at.quarters = transport->beats * 4.0 / transport->beatType;
      at.bpm = transport->bpm;
      at.beatsPerBar = transport->beatsPerBar;
      at.beatType = transport->beatType;
      at.samples = samples_;
      at.sampleRate = rate_;
      context = vst3host::contextAt(at);
    }
    host_->process(inputs, static_cast<std::int32_t>(inputs_()), outputs, 2,
                   static_cast<std::int32_t>(frames), &pending_,
                   transport != nullptr ? &context : nullptr);
    pending_.clear();
    // Moved on only after the call, so that the context carries the position of the block's first
    // sample.
    if (transport != nullptr && transport->playing) samples_ += frames;
  }

  std::uint32_t inputs() const override { return inputs_(); }

 private:
  std::uint32_t inputs_() const { return stereo_ ? 2 : 1; }
  bool stereo_;
  double rate_;
  std::unique_ptr<vst3host::Vst3Plugin> host_;
  v3_param_id ids_[edition::kParameterCount] = {};
  vst3host::ParameterChanges pending_;
  // Samples played by this instance, counted from 0 whatever the song position: a transport that
  // begins at beat 16 still begins here at 0.
  std::int64_t samples_ = 0;
};

#if ZEM_HOSTS_LV2
// One world serves both editions. The LilvPlugin pointers it hands out belong to it, so it has to
// outlive every use of them; being static, it does.
const lv2host::Lv2World& lv2World() {
  static const lv2host::Lv2World world({ZEM_LV2_BUNDLE, ZEM_STEREO_LV2_BUNDLE}, false);
  return world;
}

class TimedLv2 : public TimedEdition {
 public:
  TimedLv2(bool stereo, double rate) {
    const char* uri = stereo ? "urn:zem:zem-stereo" : "urn:zem:zem";
    const LilvPlugin* plugin = lv2World().plugin(uri);
    if (plugin == nullptr) {
      ADD_FAILURE() << "no LV2 plug-in " << uri;
      return;
    }
    try {
      host_ = std::make_unique<lv2host::Lv2Plugin>(lv2World().get(), plugin, rate,
                                                   static_cast<std::int32_t>(kMaxBlock));
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << error.what();
      return;
    }
    for (std::uint32_t p = 0; p < shownParameters(stereo); ++p) {
      // Ports are found by symbol, where the other two formats go by name. A missing port drops
      // the whole host, since set() writes through these pointers without a check.
      controls_[p] = host_->controlInput(edition::infoOf(p).symbol);
      if (controls_[p] == nullptr) {
        ADD_FAILURE() << "no LV2 port " << edition::infoOf(p).symbol;
        host_.reset();
        return;
      }
    }
  }
  bool valid() const { return host_ != nullptr; }

  // Writes straight to the control port's value, which stays until the next write, so nothing
  // needs clearing after a block. The parameter must be one the edition shows; the other pointers
  // are null.
  void set(std::uint32_t parameter, double value) override {
    *controls_[parameter] = static_cast<float>(value);
  }

  void block(const float* const* inputs, float* const* outputs, std::uint32_t frames,
             const Transport* transport) override {
    if (transport != nullptr) {
      const double bar = std::floor(transport->beats / transport->beatsPerBar);
      // Told before run() so that it applies to this block. The place is given as a bar and the
      // beats within it: beat 37.25 in 4/4 is bar 9, beat 1.25. The playing state becomes a speed
      // of 1 or 0.
      host_->tellPosition({bar, transport->beats - bar * transport->beatsPerBar,
                           static_cast<double>(transport->beatsPerBar),
                           static_cast<double>(transport->beatType), transport->bpm,
                           transport->playing ? 1.0 : 0.0, frame_});
    }
    // The plug-in works on the host's own buffers, hence the copies in and out. The mono edition
    // takes inputs[0] alone.
    for (std::uint32_t k = 0; k < host_->audioInputs(); ++k)
      std::copy_n(inputs[k], frames, host_->audioInput(k));
    host_->run(frames);
    std::copy_n(host_->audioOutput(0), frames, outputs[0]);
    std::copy_n(host_->audioOutput(1), frames, outputs[1]);
    frame_ += frames;
  }

  std::uint32_t inputs() const override { return static_cast<std::uint32_t>(host_->audioInputs()); }

 private:
  std::unique_ptr<lv2host::Lv2Plugin> host_;
  float* controls_[edition::kParameterCount] = {};
  std::int64_t frame_ = 0;
};
#endif

}  // namespace

Stereo TimedEdition::render(const std::vector<float>& input, Transport* transport,
                            std::uint32_t blockSize, double rate) {
  return render(input, input, transport, blockSize, rate);
}

// The left signal sets the length, so the right must be at least as long. Empty input gives empty
// outputs and runs no block.
Stereo TimedEdition::render(const std::vector<float>& left, const std::vector<float>& right,
                            Transport* transport, std::uint32_t blockSize, double rate) {
  Stereo out{std::vector<float>(left.size()), std::vector<float>(left.size())};
  // A block size of 0 would never advance the loop, so it becomes 1.
  blockSize = std::clamp<std::uint32_t>(blockSize, 1, kMaxBlock);
  for (std::size_t start = 0; start < left.size(); start += blockSize) {
    // The last block takes what is left: 88200 samples in blocks of 256 make 344 full blocks and
    // one of 136.
    const auto n =
        static_cast<std::uint32_t>(std::min<std::size_t>(blockSize, left.size() - start));
    const float* in[] = {left.data() + start, right.data() + start};
    float* outs[] = {out.left.data() + start, out.right.data() + start};
    block(in, outs, n, transport);
    // The caller's own Transport is moved, so a following render carries on from there. At 120 BPM
    // and 44100 Hz a block of 256 adds about 0.0116 beats. The rate must be the one given to
    // openTimed, or the song position drifts against the sound.
    if (transport != nullptr && transport->playing)
      transport->beats += n * transport->bpm / 60.0 / rate;
  }
  return out;
}

// An instance without a host is never handed out, because set() and block() use host_ unchecked;
// its constructor has already recorded the failure.
std::unique_ptr<TimedEdition> openTimed(Format format, bool stereo, double rate) {
  if (format == Format::kClap) {
    auto clap = std::make_unique<TimedClap>(stereo, rate);
    if (!clap->valid()) return nullptr;
    return clap;
  }
  if (format == Format::kVst3) {
    auto vst3 = std::make_unique<TimedVst3>(stereo, rate);
    if (!vst3->valid()) return nullptr;
    return vst3;
  }
#if ZEM_HOSTS_LV2
  auto lv2 = std::make_unique<TimedLv2>(stereo, rate);
  if (!lv2->valid()) return nullptr;
  return lv2;
#else
  return nullptr;
#endif
}

}  // namespace zemtest
