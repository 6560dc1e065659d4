// Plays a long fixed session through the CLAP edition and prints digests of everything it
// answered: every output sample, every parameter text, value and state. The Linux and the
// Windows CLAP run the same session, and the two printouts must be identical, line for
// line, which holds only when both give the same samples bit for bit and the same texts.
//
// The session reads what a host shows before it plays (the descriptor, the ports, every
// parameter's range and its texts over a grid of values, hostile ones included, and the
// values read back from those texts), then plays every sweep waveform with both filter
// orders, each at another sample rate, with separate, in-place and shared buffers, odd and
// empty blocks, parameter changes (hostile values among them) between blocks, a restart at
// another rate, a saved state restored into a new instance, and every preset selected by a
// state that names it. The input is made of integers alone (no library mathematics), so it
// is the same on every platform.
//
// Prints one line per stage, "<stage> samples <digest> texts <digest> (...)", and a last line
// "session <digest> samples <count> texts <count>". Exits 1 when the module cannot be loaded
// or refuses an instance.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/host.h"
#include "clap/process.h"
#include "hosts/clap/clap_module.h"
#include "params/edition_parameters.h"
#include "tests/support/digest.h"
#include "tests/support/signals.h"

namespace {

using zemtest::Digest;
using zemtest::PortableNoise;

const void* noExtension(const clap_host_t*, const char*) {
  return nullptr;
}
void nothing(const clap_host_t*) {}

const clap_host_t kHost = {CLAP_VERSION, nullptr,     "zem same sound", "ZEM",   "",
                           "1",          noExtension, nothing,          nothing, nothing};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values a host may send, in each parameter's own unit (0..1, or dB for Input), the
// hostile ones included.
const double kValues[] = {0.0,   1.0,  0.5,   0.123, 0.999, 0.01, 0.77, -0.5,  1.5, kNaN,  kInf,
                          -kInf, 1e30, 1e-40, 0.3,   0.62,  0.05, 0.9,  -12.0, 6.0, -40.0, 20.0};
// Values whose texts a host shows, the ordinary ones first. Poles is shown only at those: DPF's
// text for an integer parameter converts the value to an integer, which NaN, infinity and
// huge values cannot be.
const double kShownValues[] = {0.0,  1.0,    0.5,   0.25,  0.1,  0.9,   1.0 / 2.9, 2.0 / 2.9,
                               -0.0, 0.0001, 0.999, -36.0, 12.0, -12.5, 0.4,       0.6,
                               1e30, -1e30,  1e-40, kNaN,  kInf, -kInf};
constexpr std::size_t kOrdinaryShownValues = 16;
// The texts of the finite ones are read back. "nan" and "inf" are not: DPF reads a text with
// the C runtime's atof, which on Windows (msvcrt) reads neither and answers 0.
constexpr std::size_t kFiniteShownValues = 19;
// Texts a host may send back, besides the plug-in's own.
const char* const kTexts[] = {"0.25", "4 poles", "2 poles", "Off", "Triangle", "Sine",       "-12",
                              "",     "12abc",   " 0.5",    "1e3", "-0",       "0.123456789"};
// The parameters changed while audio runs: all but the stage's waveform and order.
const std::uint32_t kPlayed[] = {0, 1, 2, 3, 4, 6, 7, edition::kInput};
// Block sizes, cycled: single samples, odd sizes, an empty block, the largest allowed.
const std::uint32_t kBlocks[] = {1, 7, 64, 511, 0, 4096, 3, 1000, 129, 2};
constexpr std::uint32_t kMaxBlock = 4096;
constexpr std::uint32_t kSweep = 5;

enum class Layout { kSeparate, kInPlace, kSharedOutputs };

// The events of one process call.
class EventList {
 public:
  void push(clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    events_.push_back(e);
  }
  void clear() { events_.clear(); }
  const clap_input_events_t* list() const { return &list_; }

 private:
  static uint32_t size(const clap_input_events_t* l) {
    return static_cast<uint32_t>(static_cast<const EventList*>(l->ctx)->events_.size());
  }
  static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
    return &static_cast<const EventList*>(l->ctx)->events_[i].header;
  }

  std::vector<clap_event_param_value_t> events_;
  clap_input_events_t list_{this, size, get};
};

// What the plug-in sends back while it plays: counted and digested.
struct OutputEvents {
  Digest digest;
  std::uint64_t count = 0;
  clap_output_events_t list{this, push};

  static bool push(const clap_output_events_t* l, const clap_event_header_t* event) {
    auto* self = static_cast<OutputEvents*>(l->ctx);
    self->digest.addBytes(event, event->size);
    ++self->count;
    return true;
  }
};

struct ByteStream {
  std::string bytes;
  std::size_t read = 0;

  static int64_t write(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
    static_cast<ByteStream*>(stream->ctx)->bytes.append(static_cast<const char*>(buffer), size);
    return static_cast<int64_t>(size);
  }
  static int64_t readSome(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* s = static_cast<ByteStream*>(stream->ctx);
    const std::size_t n = std::min<std::size_t>(size, s->bytes.size() - s->read);
    std::memcpy(buffer, s->bytes.data() + s->read, n);
    s->read += n;
    return static_cast<int64_t>(n);
  }
};

class Session {
 public:
  explicit Session(const clap_plugin_factory_t* factory) : factory_(factory) {}
  ~Session() { close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A new instance, its parameters found by name, activated at `rate` and processing.
  bool open(double rate) {
    const clap_plugin_descriptor_t* descriptor = factory_->get_plugin_descriptor(factory_, 0);
    if (descriptor == nullptr) return false;
    plugin_ = factory_->create_plugin(factory_, &kHost, descriptor->id);
    if (plugin_ == nullptr || !plugin_->init(plugin_)) {
      if (plugin_ != nullptr) plugin_->destroy(plugin_);
      plugin_ = nullptr;
      return false;
    }
    params_ =
        static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    state_ =
        static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    if (params_ == nullptr || state_ == nullptr || !findParameters()) return false;
    return start(rate);
  }

  void close() {
    if (plugin_ == nullptr) return;
    stop();
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
  }

  // Deactivated and activated again at another rate, as a host does when its rate changes.
  bool restart(double rate) {
    stop();
    return start(rate);
  }

  const clap_plugin_t* plugin() const { return plugin_; }
  const clap_plugin_params_t* params() const { return params_; }
  clap_id id(std::uint32_t parameter) const { return ids_[parameter]; }

  // A value for the next process call.
  void set(std::uint32_t parameter, double value) { pending_.push(ids_[parameter], value); }

  // A value handed over outside processing, as a host does while the plug-in is inactive.
  void flush(std::uint32_t parameter, double value) {
    EventList list;
    list.push(ids_[parameter], value);
    params_->flush(plugin_, list.list(), &output_.list);
  }

  // A text request, read from a buffer far larger than the text and filled beforehand, so
  // the digest sees every byte the plug-in wrote.
  void text(std::uint32_t parameter, double value) {
    char buffer[64];
    std::memset(buffer, 0x7f, sizeof buffer);
    const bool ok =
        params_->value_to_text(plugin_, ids_[parameter], value, buffer, sizeof buffer - 8);
    texts.addWord(ok ? 1 : 0);
    texts.addBytes(buffer, sizeof buffer);
    ++textCount;
  }

  // A text a host sends back, and the value the plug-in reads from it.
  void parse(std::uint32_t parameter, const char* text) {
    double value = -1.0;
    const bool ok = params_->text_to_value(plugin_, ids_[parameter], text, &value);
    texts.addWord(ok ? 1 : 0);
    texts.addDouble(value);
    ++textCount;
  }

  // Every value the plug-in reports now, and its text.
  void describeAll() {
    for (std::uint32_t p = 0; p < edition::kParameterCount; ++p) {
      double value = 0.0;
      texts.addWord(params_->get_value(plugin_, ids_[p], &value) ? 1 : 0);
      texts.addDouble(value);
      text(p, value);
    }
  }

  // The values alone, to tell value sets apart.
  std::uint64_t valuesDigest() const {
    Digest digest;
    for (std::uint32_t p = 0; p < edition::kParameterCount; ++p) {
      double value = 0.0;
      params_->get_value(plugin_, ids_[p], &value);
      digest.addDouble(value);
    }
    return digest.value();
  }

  std::string saveState() {
    ByteStream stream;
    const clap_ostream_t out{&stream, ByteStream::write};
    texts.addWord(state_->save(plugin_, &out) ? 1 : 0);
    texts.addWord(stream.bytes.size());
    texts.addBytes(stream.bytes.data(), stream.bytes.size());
    ++textCount;
    return stream.bytes;
  }

  void loadState(const std::string& bytes) {
    ByteStream stream{bytes, 0};
    const clap_istream_t in{&stream, ByteStream::readSome};
    texts.addWord(state_->load(plugin_, &in) ? 1 : 0);
    ++textCount;
  }

  // Plays `frames` samples of the input in cycled block sizes, with a parameter change
  // between blocks now and then.
  void play(Layout layout, std::size_t frames, PortableNoise& random) {
    std::vector<float> input = sessionInput(frames, random);
    // What the plug-in has to overwrite: a low-level pattern already there.
    auto [left, right] = prefilledOutputs(frames, random);
    if (layout == Layout::kInPlace) left = input;  // left plays over the input itself

    std::size_t start = 0;
    for (std::size_t b = 0; start < frames; ++b) {
      const std::size_t n =
          std::min<std::size_t>(kBlocks[(b + blockPhase_) % std::size(kBlocks)], frames - start);
      float* in[] = {layout == Layout::kInPlace ? left.data() + start : input.data() + start};
      float* outs[] = {left.data() + start, layout == Layout::kSharedOutputs
                                                ? left.data() + start
                                                : right.data() + start};
      const clap_audio_buffer_t inputBuffer{in, nullptr, 1, 0, 0};
      clap_audio_buffer_t outputBuffer{outs, nullptr, 2, 0, 0};
      clap_process_t process{};
      process.steady_time = steadyTime_;
      process.frames_count = static_cast<uint32_t>(n);
      process.audio_inputs = &inputBuffer;
      process.audio_outputs = &outputBuffer;
      process.audio_inputs_count = 1;
      process.audio_outputs_count = 1;
      process.in_events = pending_.list();
      process.out_events = &output_.list;
      texts.addWord(static_cast<std::uint64_t>(plugin_->process(plugin_, &process)));
      pending_.clear();
      steadyTime_ += static_cast<int64_t>(n);
      start += n;
      if (b % 5 == 4) {
        const std::uint32_t parameter = kPlayed[change_ % std::size(kPlayed)];
        const double value = kValues[(change_ * 7) % std::size(kValues)];
        set(parameter, value);
        if (change_ % 3 == 0) set(parameter, kValues[(change_ * 5) % std::size(kValues)]);
        ++change_;
      }
    }
    ++blockPhase_;
    addStereo(samples, left, right, frames, sounding, nonFinite);
    sampleCount += 2 * frames;
    describeAll();
  }

  // What the plug-in sent back, once it has finished.
  void addOutputEvents() {
    texts.addWord(output_.count);
    texts.addWord(output_.digest.value());
  }

  Digest samples;
  Digest texts;
  std::uint64_t sampleCount = 0;
  std::uint64_t textCount = 0;
  std::uint64_t sounding = 0;   // samples other than zero
  std::uint64_t nonFinite = 0;  // samples that are infinite or not a number

 private:
  bool findParameters() {
    const uint32_t count = params_->count(plugin_);
    for (uint32_t p = 0; p < edition::kParameterCount; ++p) {
      bool found = false;
      for (uint32_t i = 0; i < count && !found; ++i) {
        clap_param_info_t info{};
        if (params_->get_info(plugin_, i, &info) &&
            std::strcmp(info.name, edition::infoOf(p).name) == 0) {
          ids_[p] = info.id;
          found = true;
        }
      }
      if (!found) {
        std::fprintf(stderr, "the CLAP plug-in has no parameter %s\n", edition::infoOf(p).name);
        return false;
      }
    }
    return true;
  }

  bool start(double rate) {
    active_ = plugin_->activate(plugin_, rate, 1, kMaxBlock);
    processing_ = active_ && plugin_->start_processing(plugin_);
    return processing_;
  }

  void stop() {
    if (processing_) plugin_->stop_processing(plugin_);
    if (active_) plugin_->deactivate(plugin_);
    processing_ = false;
    active_ = false;
  }

  const clap_plugin_factory_t* factory_;
  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_params_t* params_ = nullptr;
  const clap_plugin_state_t* state_ = nullptr;
  clap_id ids_[edition::kParameterCount] = {};
  EventList pending_;
  OutputEvents output_;
  int64_t steadyTime_ = 0;
  std::size_t change_ = 0;
  std::size_t blockPhase_ = 0;
  bool active_ = false;
  bool processing_ = false;
};

void addText(Digest& digest, const char* text) {
  const std::string s = text != nullptr ? text : "(null)";
  digest.addWord(s.size());
  digest.addBytes(s.data(), s.size());
}

// What a host reads before it plays: the descriptor, the ports, the parameters' infos, their
// texts over the grid of values, and the values read back from those texts and from others.
void describeModule(const clap_plugin_factory_t* factory, Session& session) {
  Digest& texts = session.texts;
  texts.addWord(factory->get_plugin_count(factory));
  const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
  for (const char* text : {d->id, d->name, d->vendor, d->url, d->manual_url, d->support_url,
                           d->version, d->description}) {
    addText(texts, text);
  }
  for (const char* const* feature = d->features; feature != nullptr && *feature != nullptr;
       ++feature) {
    addText(texts, *feature);
  }

  const clap_plugin_t* plugin = session.plugin();
  const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(
      plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
  for (bool isInput : {true, false}) {
    const uint32_t count = ports != nullptr ? ports->count(plugin, isInput) : 0;
    texts.addWord(count);
    for (uint32_t i = 0; i < count; ++i) {
      clap_audio_port_info_t info{};
      texts.addWord(ports->get(plugin, i, isInput, &info) ? 1 : 0);
      texts.addWord(info.id);
      addText(texts, info.name);
      texts.addWord(info.flags);
      texts.addWord(info.channel_count);
      addText(texts, info.port_type);
      texts.addWord(info.in_place_pair);
    }
  }

  const clap_plugin_params_t* params = session.params();
  const uint32_t count = params->count(plugin);
  texts.addWord(count);
  for (uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    texts.addWord(params->get_info(plugin, i, &info) ? 1 : 0);
    texts.addWord(info.id);
    texts.addWord(info.flags);
    addText(texts, info.name);
    addText(texts, info.module);
    texts.addDouble(info.min_value);
    texts.addDouble(info.max_value);
    texts.addDouble(info.default_value);
  }

  for (std::uint32_t p = 0; p < edition::kParameterCount; ++p) {
    const std::size_t shown = p == edition::kPoles ? kOrdinaryShownValues : std::size(kShownValues);
    for (std::size_t v = 0; v < shown; ++v) {
      session.text(p, kShownValues[v]);
      // The text the plug-in shows, sent back.
      char buffer[64] = {};
      if (v < kFiniteShownValues &&
          params->value_to_text(plugin, session.id(p), kShownValues[v], buffer, sizeof buffer)) {
        session.parse(p, buffer);
      }
    }
    for (const char* text : kTexts) session.parse(p, text);
  }
  session.describeAll();
}

struct Mode {
  const char* name;
  float sweep;
  float poles;
};

const Mode kModes[] = {
    {"off/four-pole", edition::kSweepOffValue, edition::kFourPolesValue},
    {"off/two-pole", edition::kSweepOffValue, edition::kTwoPolesValue},
    {"triangle/four-pole", edition::kSweepTriangleValue, edition::kFourPolesValue},
    {"triangle/two-pole", edition::kSweepTriangleValue, edition::kTwoPolesValue},
    {"sine/four-pole", edition::kSweepSineValue, edition::kFourPolesValue},
    {"sine/two-pole", edition::kSweepSineValue, edition::kTwoPolesValue},
};
// Each stage at its own rate, the supported range's ends among them; a restart moves on to
// the next one.
const double kRates[] = {44100.0, 48000.0, 96000.0, 22050.0, 192000.0, 88200.0};

constexpr std::size_t kStageFrames = 30000;
constexpr double kFastSweep = 0.002;         // SweepTime: a full sweep cycle in well under a stage
constexpr std::uint32_t kPresetsTried = 24;  // past the last preset too
constexpr std::size_t kPresetFrames = 3000;

// A state that selects a preset and holds nothing else, as the CLAP wrapper writes and
// reads it: NUL-separated keys and values, then its terminator.
std::string presetState(std::uint32_t preset) {
  std::string state = "__dpf_program__";
  state += '\0';
  state += std::to_string(preset);
  state += '\0';
  state += '\xfe';
  state += '\0';
  return state;
}

void report(const std::string& stage, Session& session, Digest& all) {
  session.addOutputEvents();
  std::printf("%s samples %016" PRIx64 " texts %016" PRIx64 " (%" PRIu64 " of %" PRIu64
              " samples sounding, %" PRIu64 " not finite)\n",
              stage.c_str(), session.samples.value(), session.texts.value(), session.sounding,
              session.sampleCount, session.nonFinite);
  all.addWord(session.samples.value());
  all.addWord(session.texts.value());
}

}  // namespace

int main() {
  const claphost::ClapModule module(ZEM_CLAP_PATH);
  if (module.factory() == nullptr) {
    std::fprintf(stderr, "%s\n", module.error().c_str());
    return 1;
  }
  const clap_plugin_factory_t* factory = module.factory();
  Digest all;
  std::uint64_t samples = 0;
  std::uint64_t texts = 0;
  PortableNoise random(20240611U);
  const auto account = [&](const std::string& stage, Session& session) {
    report(stage, session, all);
    samples += session.sampleCount;
    texts += session.textCount;
  };

  {
    Session session(factory);
    if (!session.open(44100.0)) return 1;
    describeModule(factory, session);
    account("module", session);
  }

  // Every waveform and order, each at its own rate; then a restart at the next rate, and
  // the state saved at the end played again in a new instance.
  const Layout layouts[] = {Layout::kSeparate, Layout::kInPlace, Layout::kSharedOutputs};
  for (std::size_t m = 0; m < std::size(kModes); ++m) {
    const Mode& mode = kModes[m];
    Session session(factory);
    if (!session.open(kRates[m])) return 1;
    session.set(kSweep, mode.sweep);
    session.set(edition::kPoles, mode.poles);
    session.set(3, kFastSweep);
    for (Layout layout : layouts) {
      session.play(layout, kStageFrames, random);
      // The stage's waveform and order again, the second time by the other way in.
      session.set(kSweep, mode.sweep);
      session.set(edition::kPoles, mode.poles);
    }
    if (!session.restart(kRates[(m + 1) % std::size(kRates)])) return 1;
    session.play(Layout::kSeparate, kStageFrames / 3, random);
    const std::string state = session.saveState();

    Session restored(factory);
    if (!restored.open(kRates[m])) return 1;
    restored.loadState(state);
    restored.play(Layout::kSeparate, kStageFrames / 3, random);
    session.samples.addWord(restored.samples.value());
    session.texts.addWord(restored.texts.value());
    account(mode.name, session);
  }

  // Values handed over while inactive, then played.
  {
    Session session(factory);
    if (!session.open(44100.0)) return 1;
    if (!session.restart(48000.0)) return 1;
    for (std::size_t v = 0; v < std::size(kValues); ++v) {
      session.flush(static_cast<std::uint32_t>(v % edition::kParameterCount), kValues[v]);
    }
    session.describeAll();
    session.play(Layout::kSeparate, kStageFrames / 3, random);
    account("flushed", session);
  }

  // Every preset, each selected by a state that names it, then played.
  {
    Session session(factory);
    if (!session.open(44100.0)) return 1;
    std::set<std::uint64_t> valueSets;
    for (std::uint32_t preset = 0; preset < kPresetsTried; ++preset) {
      session.loadState(presetState(preset));
      valueSets.insert(session.valuesDigest());
      session.describeAll();
      session.play(Layout::kSeparate, kPresetFrames, random);
    }
    // The library's 16 programs share their values: the factory presets after them differ.
    if (valueSets.size() < 2) {
      std::fprintf(stderr, "no state selected a preset: every one left the same values\n");
      return 1;
    }
    account("presets", session);
  }

  std::printf("session %016" PRIx64 " samples %" PRIu64 " texts %" PRIu64 "\n", all.value(),
              samples, texts);
  return 0;
}
