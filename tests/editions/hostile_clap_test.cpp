// The CLAP edition against a careless or hostile host, through its binary interface: every
// call here is one CLAP allows a host to make wrongly or oddly. The plug-in must not crash
// or write out of bounds (the sanitizer build watches), must write every output it is given,
// must refuse what is outside the contract and must keep its values and its state right.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/host.h"
#include "clap/process.h"
#include "engine/zem_info.h"
#include "hosts/clap/clap_module.h"
#include "hosts/clap/clap_plugin.h"

namespace zemtest {
namespace {

// The largest block Plugin announces when it activates. The cases stay within it, except the one
// that plays 3 * 256 + 17 = 785 frames to break the announcement.
constexpr uint32_t kMaxFrames = 256;
// 12345 is exact in a float, so a plain == finds an untouched sample.
constexpr float kUntouched = 12345.0F;  // what the host's outputs hold before a call

// Null is CLAP's answer for an extension the host does not have.
const void* noExtension(const clap_host_t*, const char*) {
  return nullptr;
}
void nothing(const clap_host_t*) {}
// Used only where a case calls create_plugin itself; Plugin goes through claphost::ClapPlugin
// instead. The three request callbacks do nothing, so a request for a restart, a process call or a
// callback is dropped.
const clap_host_t kHost = {CLAP_VERSION, nullptr,     "hostile host", "ZEM",   "",
                           "1",          noExtension, nothing,        nothing, nothing};

// The module object is built on the first call and shared from then on, so it outlives the
// Plugins, which are locals of the cases.
const claphost::ClapModule& module() {
  static const claphost::ClapModule m(ZEM_CLAP_PATH);
  return m;
}

clap_event_param_value_t parameterEvent(clap_id id, double value) {
  clap_event_param_value_t e{};
  e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  // -1 is CLAP's wildcard: the value is for the whole parameter, not for one note, port, channel
  // or key.
  e.note_id = e.port_index = e.channel = e.key = -1;
  e.value = value;
  return e;
}

// The context of `list` is `this`, so the callbacks read the vector as it stands at each call, and
// events may be added or changed between calls. A copy would still point at the first object, so
// an Events stays where it was made.
struct Events {
  std::vector<clap_event_param_value_t> events;
  clap_input_events_t list{this, size, get};
  static uint32_t size(const clap_input_events_t* l) {
    return static_cast<uint32_t>(static_cast<const Events*>(l->ctx)->events.size());
  }
  static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
    // at() makes an index past size() throw instead of handing out stray memory. The pointer holds
    // until the vector next grows.
    return &static_cast<const Events*>(l->ctx)->events.at(i).header;
  }
};

// Reports the event as taken and drops it.
bool pushNothing(const clap_output_events_t*, const clap_event_header_t*) {
  return true;
}
const clap_output_events_t kOutEvents = {nullptr, pushNothing};

// A test signal: a few hundred frames of a decaying saw, the same each time.
std::vector<float> signal(std::size_t frames) {
  std::vector<float> s(frames);
  // The saw climbs from -1 to 36 / 18.5 - 1, about 0.95, then falls back; by frame 200 the
  // envelope is down to e^-0.4, about 0.67. Nothing is random, so two plug-ins can be fed alike
  // and compared sample for sample.
  for (std::size_t i = 0; i < frames; ++i)
    s[i] = static_cast<float>((static_cast<double>(i % 37) / 18.5 - 1.0) * std::exp(-0.002 * i));
  return s;
}

// A stream with a host's behaviour: reads and writes that move at most `step` bytes, a
// read that claims `overclaim` bytes more than it was asked for, a write that fails.
struct Stream {
  std::string bytes;
  std::size_t at = 0;
  // The default sets no limit, so a plain Stream moves all it is asked to.
  uint64_t step = std::numeric_limits<uint64_t>::max();
  int64_t overclaim = 0;
  bool failWrites = false;

  static int64_t read(const clap_istream_t* s, void* buffer, uint64_t size) {
    auto* me = static_cast<Stream*>(s->ctx);
    // The smallest of the request, the step and what is left, so the copy stays inside both
    // buffers whatever the return value claims. With 10 bytes left, a step of 7 and requests for
    // 64, the reads move 7, then 3, then 0.
    const std::size_t n =
        static_cast<std::size_t>(std::min<uint64_t>({size, me->step, me->bytes.size() - me->at}));
    std::memcpy(buffer, me->bytes.data() + me->at, n);
    me->at += n;
    // The false claim is added only when bytes moved: at the end the answer is still 0, CLAP's end
    // of stream, so a loader can stop.
    return static_cast<int64_t>(n) + (n > 0 ? me->overclaim : 0);
  }
  static int64_t write(const clap_ostream_t* s, const void* buffer, uint64_t size) {
    auto* me = static_cast<Stream*>(s->ctx);
    // A save that kept retrying until every byte was taken would never return from this.
    if (me->failWrites) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min(size, me->step));
    me->bytes.append(static_cast<const char*>(buffer), n);
    // Only n bytes are kept, whatever the answer claims.
    return static_cast<int64_t>(n) + me->overclaim;
  }
};

// The project's CLAP host (hosts/clap) with what the hostile cases reach for.
class Plugin {
 public:
  explicit Plugin(bool activate = true) : host_(module(), 0, "hostile host") {
    plugin_ = host_.plugin();
    params = host_.params();
    state = host_.state();
    for (uint32_t i = 0; i < params->count(plugin_); ++i) {
      clap_param_info_t info{};
      params->get_info(plugin_, i, &info);
      // Such values may move with the audio, while values() must compare equal before and after a
      // block. Cases also use an id as an index into values(), which holds only while the writable
      // parameters come first and are numbered from 0 without gaps.
      if ((info.flags & CLAP_PARAM_IS_READONLY) != 0) continue;  // what the plug-in reports
      ids.push_back(info.id);
      names.emplace_back(info.name);
    }
    // With `activate` false the plug-in is created but left inactive, for the cases about
    // activation. If the start fails, host_ is already built, so its destructor still runs after
    // the throw.
    if (activate && (!host_.activate(48000.0, 1, kMaxFrames) || !host_.startProcessing()))
      throw std::runtime_error("the plug-in does not start");
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const clap_plugin_t* operator->() const { return plugin_; }
  const clap_plugin_t* get() const { return plugin_; }

  clap_id id(const char* name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return ids[i];
    // Throwing makes a renamed parameter fail the case at once, where an invalid id would quietly
    // turn a good event into an unknown one.
    throw std::runtime_error(std::string("no parameter ") + name);
  }

  std::vector<double> values() const {
    std::vector<double> v;
    for (clap_id id : ids) {
      // NaN equals nothing, itself included, so if get_value leaves the value unfilled, any
      // comparison of the result fails.
      double value = std::numeric_limits<double>::quiet_NaN();
      params->get_value(plugin_, id, &value);
      v.push_back(value);
    }
    return v;
  }

  // One block on the edition's own layout (one mono input, two outputs).
  clap_process_status play(const std::vector<float>& input, std::vector<float>& left,
                           std::vector<float>& right, const clap_input_events_t* events = nullptr,
                           const clap_event_transport_t* transport = nullptr) {
    // The frame count comes from `input`, so `left` and `right` must be at least as long.
    const float* in[] = {input.data()};
    float* out[] = {left.data(), right.data()};
    return host_.process(in, 1, out, 2, static_cast<uint32_t>(input.size()), events, transport);
  }

  std::string save() const {
    Stream s;
    const clap_ostream_t out{&s, Stream::write};
    // A refused save is recorded as a failure, but the test goes on with the bytes that arrived.
    EXPECT_TRUE(state->save(plugin_, &out));
    return s.bytes;
  }

  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_state_t* state = nullptr;
  // Entry i of `ids` and of `names` is the same parameter, which id() relies on; values() follows
  // the same order.
  std::vector<clap_id> ids;
  std::vector<std::string> names;

 private:
  claphost::ClapPlugin host_;
  const clap_plugin_t* plugin_ = nullptr;
};

// A few values away from every default, so a lost or a garbled load shows.
void setAwayFromDefaults(Plugin& p) {
  Events e;
  for (const char* name : {"Fres", "Resonance", "SweepTime", "PAN"})
    e.events.push_back(parameterEvent(p.id(name), 0.25));
  // 1.0 is the setting whose text is "2 poles".
  e.events.push_back(parameterEvent(p.id("Poles"), 1.0));
  e.events.push_back(parameterEvent(p.id("Input"), -7.5));
  // flush carries the values in without a block, so the caller can save or compare straight after.
  p.params->flush(p.get(), &e.list, &kOutEvents);
}

// A saved state with the value of parameter `symbol` (or of the program) replaced.
std::string withField(std::string bytes, const std::string& key, const std::string& value) {
  // Each key and each value in the state ends with a zero byte. Searching for the key with its
  // zero keeps "input" from matching a longer word that begins with it; the first match wins, so
  // the key must not be the ending of an earlier string.
  const std::size_t at = bytes.find(key + '\0');
  if (at == std::string::npos) throw std::runtime_error("no field " + key);
  const std::size_t start = at + key.size() + 1;
  // For "input", start is at + 6: five letters and the zero. The value's own zero is kept, so a
  // value of another length leaves the fields after it intact.
  bytes.replace(start, bytes.find('\0', start) - start, value);
  return bytes;
}

// The same state without that field at all.
std::string withoutField(std::string bytes, const std::string& key) {
  const std::size_t at = bytes.find(key + '\0');
  if (at == std::string::npos) throw std::runtime_error("no field " + key);
  // Starts past the key's zero to find the one that ends the value. The erase takes both, so the
  // next key follows directly on the field before.
  const std::size_t end = bytes.find('\0', at + key.size() + 1);
  bytes.erase(at, end + 1 - at);
  return bytes;
}

// This stream has no limit and makes no false claim, so a refusal comes from the bytes.
bool load(Plugin& p, const std::string& bytes) {
  Stream s;
  s.bytes = bytes;
  const clap_istream_t in{&s, Stream::read};
  return p.state->load(p.get(), &in);
}

// The isfinite test is needed beside the marker: NaN differs from kUntouched and would otherwise
// pass as written.
bool allWritten(const std::vector<float>& channel) {
  for (float v : channel)
    if (v == kUntouched || !std::isfinite(v)) return false;
  return true;
}

// The same block through a fresh plug-in on the edition's own layout.
void referenceBlock(const std::vector<float>& input, std::vector<float>& left,
                    std::vector<float>& right) {
  // A new plug-in has no audio or parameter history, like the one under test, so the two outputs
  // can be compared exactly.
  Plugin reference;
  left.assign(input.size(), 0.0F);
  right.assign(input.size(), 0.0F);
  reference.play(input, left, right);
}

// A block with a layout the host chose: channels per input and output port (0 channels:
// a port with a null buffer list), and which channel pointers are null.
struct Layout {
  // One entry per port, its value the channel count: {1, 3} is a mono port and a port of three
  // channels, {} is no port at all.
  std::vector<uint32_t> inputChannels;
  std::vector<uint32_t> outputChannels;
  // Every input channel pointer becomes null, while the port keeps its channel count and its
  // pointer list.
  bool nullInputPointer = false;
  bool nullFirstOutputPointer = false;
  uint32_t frames = 200;
};

struct Played {
  std::vector<std::vector<float>> outputs;  // every output channel the host gave, in order
  clap_process_status status;
};

// Fills the process struct by hand and calls the plug-in directly, past host_, as the layouts are
// not the edition's own. The zeroed struct leaves the input events and the transport null.
Played playLayout(Plugin& p, const Layout& layout, const std::vector<float>& input) {
  std::vector<std::vector<float>> ins, outs;
  std::vector<std::vector<float*>> inPointers, outPointers;
  std::vector<clap_audio_buffer_t> inPorts, outPorts;
  for (uint32_t channels : layout.inputChannels) {
    inPointers.emplace_back();
    for (uint32_t c = 0; c < channels; ++c) {
      // Every input channel carries the same signal, so the expected sound is the same whichever
      // one the plug-in plays from.
      ins.push_back(input);
      ins.back().resize(layout.frames);
    }
  }
  for (uint32_t channels : layout.outputChannels) {
    outPointers.emplace_back();
    for (uint32_t c = 0; c < channels; ++c) outs.emplace_back(layout.frames, kUntouched);
  }
  // `next` counts channels across all ports: with ports of 1 and 3 channels, the second port gets
  // ins[1] to ins[3].
  std::size_t next = 0;
  for (std::size_t port = 0; port < layout.inputChannels.size(); ++port)
    for (uint32_t c = 0; c < layout.inputChannels[port]; ++c)
      inPointers[port].push_back(layout.nullInputPointer ? nullptr : ins[next++].data());
  next = 0;
  // Here `next` moves on for the null pointer too, so the channels after it keep their own
  // buffers.
  for (std::size_t port = 0; port < layout.outputChannels.size(); ++port)
    for (uint32_t c = 0; c < layout.outputChannels[port]; ++c, ++next)
      outPointers[port].push_back(layout.nullFirstOutputPointer && next == 0 ? nullptr
                                                                             : outs[next].data());
  // The addresses are taken only now that each pointer list is complete, since adding to a list
  // can move its storage.
  for (std::size_t port = 0; port < layout.inputChannels.size(); ++port)
    inPorts.push_back({layout.inputChannels[port] ? inPointers[port].data() : nullptr, nullptr,
                       layout.inputChannels[port], 0, 0});
  for (std::size_t port = 0; port < layout.outputChannels.size(); ++port)
    outPorts.push_back({layout.outputChannels[port] ? outPointers[port].data() : nullptr, nullptr,
                        layout.outputChannels[port], 0, 0});
  clap_process_t process{};
  process.steady_time = 0;
  process.frames_count = layout.frames;
  process.audio_inputs = inPorts.empty() ? nullptr : inPorts.data();
  process.audio_inputs_count = static_cast<uint32_t>(inPorts.size());
  process.audio_outputs = outPorts.empty() ? nullptr : outPorts.data();
  process.audio_outputs_count = static_cast<uint32_t>(outPorts.size());
  process.out_events = &kOutEvents;
  Played played{{}, p->process(p.get(), &process)};
  played.outputs = outs;
  // The channel withheld from the plug-in still holds the marker and would fail every check. The
  // others move up by one place, so this flag suits only a layout expected to be silent.
  if (layout.nullFirstOutputPointer) played.outputs.erase(played.outputs.begin());
  return played;
}

struct Case {
  const char* name;
  std::function<void()> run;
};

// Parameter events the wrapper must never index its cache with, nor take as a value.
void unknownParameterEvents(bool throughFlush) {
  Plugin p;
  const std::vector<double> before = p.values();
  Events e;
  // The count is one past the last parameter index; the others lie far beyond it.
  for (clap_id id : {p.params->count(p.get()), clap_id{1000}, clap_id{0x7FFFFFF0}, CLAP_INVALID_ID})
    e.events.push_back(parameterEvent(id, 0.75));
  // Another event space, the same type number and a known id; and a core event of the
  // wrong size.
  e.events.push_back(parameterEvent(p.id("Fres"), 0.75));
  // Only the space id differs from a good event, so a plug-in that looked at type and id alone
  // would set Fres.
  e.events.back().header.space_id = 0x5A45;
  e.events.push_back(parameterEvent(p.id("Q"), 0.75));
  // The size now covers just the header, so the id and value behind it are not part of the event
  // and Q must stay as it was.
  e.events.back().header.size = sizeof(clap_event_header_t);
  // Modulation and gestures on unknown ids too.
  for (uint16_t type : {CLAP_EVENT_PARAM_MOD, CLAP_EVENT_PARAM_GESTURE_BEGIN}) {
    // Changing the type is enough: in CLAP's modulation and gesture events the parameter id also
    // comes right after the header.
    e.events.push_back(parameterEvent(5000, 0.75));
    e.events.back().header.type = type;
  }
  std::vector<float> in = signal(128), l(128, kUntouched), r(128, kUntouched);
  if (throughFlush) {
    p.params->flush(p.get(), &e.list, &kOutEvents);
    // The same events once more, with no list to push output events to.
    p.params->flush(p.get(), &e.list, nullptr);
  } else {
    EXPECT_EQ(p.play(in, l, r, &e.list), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(allWritten(l) && allWritten(r));
  }
  EXPECT_EQ(p.values(), before);
  // A good event among the bad still arrives.
  e.events.push_back(parameterEvent(p.id("Resonance"), 0.75));
  if (throughFlush)
    p.params->flush(p.get(), &e.list, nullptr);
  else
    p.play(in, l, r, &e.list);
  std::vector<double> expected = before;
  expected[p.id("Resonance")] = 0.75;
  EXPECT_EQ(p.values(), expected);
}

// A layout other than the edition's. With every buffer the edition needs, its channels play
// as they would on its own layout and every other output the host gave is silence; with
// one missing, nothing is computed and every output is silence. None keeps what it had.
void layoutCase(const Layout& layout, bool expectSound) {
  Plugin p;
  const std::vector<float> input = signal(layout.frames);
  const Played played = playLayout(p, layout, input);
  EXPECT_EQ(played.status, CLAP_PROCESS_CONTINUE);
  for (const auto& channel : played.outputs) EXPECT_TRUE(allWritten(channel));
  if (!expectSound) {
    // ASSERT leaves the function at the first sample that is not zero, sparing a failure for every
    // frame.
    for (const auto& channel : played.outputs)
      for (float v : channel) ASSERT_EQ(v, 0.0F);
    return;
  }
  std::vector<float> left, right;
  referenceBlock(input, left, right);
  const std::vector<float>* reference[] = {&left, &right};
  // With output ports {2, 2}, channels 0 and 1 must equal the reference exactly, and 2 and 3 must
  // be zero.
  for (std::size_t c = 0; c < played.outputs.size(); ++c)
    EXPECT_EQ(played.outputs[c], c < 2 ? *reference[c] : std::vector<float>(layout.frames, 0.0F))
        << "output channel " << c;
}

// Building the list only stores the lambdas; no plug-in is opened until a test runs its case.
std::vector<Case> cases() {
  return {
      {"parameter_events_with_unknown_ids_or_space_in_process",
       [] { unknownParameterEvents(false); }},
      {"parameter_events_with_unknown_ids_or_space_in_flush", [] { unknownParameterEvents(true); }},
      {"input_port_of_two_channels",
       [] {
         layoutCase({{2}, {2}}, true);
       }},
      {"input_port_of_four_channels",
       [] {
         layoutCase({{4}, {2}}, true);
       }},
      {"input_port_of_sixty_four_channels",
       [] {
         layoutCase({{64}, {2}}, true);
       }},
      {"output_port_of_sixty_four_channels",
       [] {
         layoutCase({{1}, {64}}, true);
       }},
      {"extra_ports_each_way",
       [] {
         layoutCase({{1, 3}, {2, 2}}, true);
       }},
      {"no_input_port",
       [] {
         layoutCase({{}, {2}}, false);
       }},
      {"input_port_without_buffers",
       [] {
         // One port whose pointer list is null, where the case before has no port and a null
         // audio_inputs.
         layoutCase({{0}, {2}}, false);
       }},
      {"null_input_pointer",
       [] {
         layoutCase({{1}, {2}, true}, false);
       }},
      {"output_port_of_one_channel",
       [] {
         // One channel cannot hold the edition's two outputs, so the one given is cleared and does
         // not get the left signal.
         layoutCase({{1}, {1}}, false);
       }},
      {"null_input_pointer_in_a_block_longer_than_announced",
       [] {
         // 785 frames against 256 announced: the silence must reach the length given in the call.
         layoutCase({{1}, {2}, true, false, 3 * kMaxFrames + 17}, false);
       }},
      {"null_first_output_pointer",
       [] {
         // Only the second channel comes back, and it must be silent although the input is good.
         layoutCase({{1}, {2}, false, true}, false);
       }},
      {"transport_with_meters_of_no_beats_and_nonsense_tempi",
       [] {
         // One plug-in takes all 2 * 2 * 5 = 20 blocks, so harm done by one transport would carry
         // on and show in the next.
         Plugin p;
         for (uint16_t num : {uint16_t{0}, uint16_t{4}}) {
           for (uint16_t denom : {uint16_t{0}, uint16_t{4}}) {
             for (double tempo : {0.0, -120.0, std::nan(""), HUGE_VAL, 1e300}) {
               clap_event_transport_t t{};
               t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
               t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                         CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
               // CLAP keeps beats in fixed point, so this is beat 37. With a numerator of 0,
               // finding its place in the bar would mean dividing by zero.
               t.song_pos_beats = 37 * CLAP_BEATTIME_FACTOR;
               t.tempo = tempo;
               t.tsig_num = num;
               t.tsig_denom = denom;
               std::vector<float> in = signal(256), l(256, kUntouched), r(256, kUntouched);
               EXPECT_EQ(p.play(in, l, r, nullptr, &t), CLAP_PROCESS_CONTINUE)
                   << num << "/" << denom << " at " << tempo;
               for (float v : l) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0F);
               for (float v : r) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0F);
             }
           }
         }
       }},
      {"process_before_activate",
       [] {
         Plugin p(false);
         std::vector<float> in = signal(64), l(64, kUntouched), r(64, kUntouched);
         // The call is refused, yet the host's buffer must not keep what it had.
         EXPECT_EQ(p.play(in, l, r), CLAP_PROCESS_ERROR);
         EXPECT_EQ(l, std::vector<float>(64, 0.0F));
       }},
      {"activate_with_nonsense_rates_and_sizes",
       [] {
         Plugin p(false);
         // These calls go to the plug-in itself, so the refusal is its own and not claphost's.
         for (double rate : {0.0, -48000.0, std::nan(""), HUGE_VAL})
           EXPECT_FALSE(p->activate(p.get(), rate, 1, 512)) << rate;
         EXPECT_FALSE(p->activate(p.get(), 48000.0, 1, 0));
         // The smallest block, 64, is above the largest, 32.
         EXPECT_FALSE(p->activate(p.get(), 48000.0, 64, 32));
         // The refusals must leave the plug-in able to start. This activation went past host_, so
         // the case undoes it itself.
         EXPECT_TRUE(p->activate(p.get(), 48000.0, 1, 512));
         p->deactivate(p.get());
       }},
      {"state_load_through_one_byte_reads",
       [] {
         Plugin saved;
         setAwayFromDefaults(saved);
         Stream s;
         s.bytes = saved.save();
         // Each read brings one byte, so a load that took a short read for the end would see only
         // the first.
         s.step = 1;
         Plugin loaded;
         const clap_istream_t in{&s, Stream::read};
         EXPECT_TRUE(loaded.state->load(loaded.get(), &in));
         EXPECT_EQ(loaded.values(), saved.values());
       }},
      {"state_save_through_partial_writes",
       [] {
         Plugin p;
         setAwayFromDefaults(p);
         const std::string whole = p.save();
         // `whole` was written without a limit; the pieces joined must match it byte for byte,
         // with none lost or sent twice.
         for (uint64_t step : {1, 7}) {
           Stream s;
           s.step = step;
           const clap_ostream_t out{&s, Stream::write};
           EXPECT_TRUE(p.state->save(p.get(), &out));
           EXPECT_EQ(s.bytes, whole) << "writes of " << step;
         }
       }},
      {"state_streams_that_claim_more_than_asked_or_fail",
       [] {
         Plugin p;
         setAwayFromDefaults(p);
         const std::vector<double> before = p.values();
         Stream reader;
         reader.bytes = p.save();
         // Each read claims 1,048,576 bytes more than it moved; a load that believed it would step
         // far past its buffer.
         reader.overclaim = 1 << 20;
         const clap_istream_t in{&reader, Stream::read};
         EXPECT_FALSE(p.state->load(p.get(), &in));
         Stream writer;
         // The bytes do arrive here, but the count is above the request, so the save must report
         // failure.
         writer.overclaim = 100;
         const clap_ostream_t out{&writer, Stream::write};
         EXPECT_FALSE(p.state->save(p.get(), &out));
         Stream failing;
         failing.failWrites = true;
         const clap_ostream_t refused{&failing, Stream::write};
         EXPECT_FALSE(p.state->save(p.get(), &refused));
         EXPECT_FALSE(p.state->load(p.get(), nullptr));
         EXPECT_FALSE(p.state->save(p.get(), nullptr));
         EXPECT_EQ(p.values(), before);
       }},
      {"state_holding_nan",
       [] {
         // A field that is no number counts as no field; nothing non-finite comes back.
         Plugin saved;
         setAwayFromDefaults(saved);
         const std::string bytes = saved.save();
         Plugin withNan, without;
         // The inner call replaces fres and the outer one input, so a single state holds both bad
         // fields. Both plug-ins are new and start from the same values.
         EXPECT_TRUE(load(withNan, withField(withField(bytes, "fres", "nan"), "input", "-nan")));
         EXPECT_TRUE(load(without, withoutField(withoutField(bytes, "fres"), "input")));
         EXPECT_EQ(withNan.values(), without.values());
         for (double v : withNan.values()) EXPECT_TRUE(std::isfinite(v));
       }},
      {"state_holding_numbers_beyond_an_int_or_a_float",
       [] {
         Plugin p;
         setAwayFromDefaults(p);
         const std::vector<double> before = p.values();
         const std::string saved = p.save();
         // Each text is a proper number that does not fit its type: 99999999999999 is past
         // 2147483647, and 1e300 and -3.5e38 are past a float's limit of about 3.4e38.
         for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                  {"poles", "99999999999999"},
                  {"__dpf_program__", "-99999999999999"},
                  {"input", "1e300"},
                  {"fres", "-3.5e38"}}) {
           EXPECT_FALSE(load(p, withField(saved, key, value))) << key << " " << value;
           // A refused load changes nothing, not even the fields that were good.
           EXPECT_EQ(p.values(), before) << key << " " << value;
         }
         // 1e30 does fit a float, so this load succeeds and Input is held to 12.
         EXPECT_TRUE(load(p, withField(saved, "input", "1e30")));
         EXPECT_EQ(p.values()[p.id("Input")], 12.0);
       }},
      {"queries_for_unknown_ids_and_null_pointers",
       [] {
         Plugin p;
         const auto unknown = p.params->count(p.get());
         clap_param_info_t info{};
         double value = 0.0;
         char text[64];
         // get_info takes an index and the other calls an id; these numbers are out of range as
         // either.
         for (clap_id id : {unknown, clap_id{1000}, CLAP_INVALID_ID}) {
           EXPECT_FALSE(p.params->get_info(p.get(), id, &info)) << id;
           EXPECT_FALSE(p.params->get_value(p.get(), id, &value)) << id;
           EXPECT_FALSE(p.params->value_to_text(p.get(), id, 0.5, text, sizeof text)) << id;
           EXPECT_FALSE(p.params->text_to_value(p.get(), id, "0.5", &value)) << id;
         }
         // From here the number is an ordinary one and only a pointer or the buffer size is wrong,
         // one at a time.
         EXPECT_FALSE(p.params->get_info(p.get(), 0, nullptr));
         EXPECT_FALSE(p.params->get_value(p.get(), 0, nullptr));
         EXPECT_FALSE(p.params->value_to_text(p.get(), 0, 0.5, nullptr, 64));
         EXPECT_FALSE(p.params->value_to_text(p.get(), 0, 0.5, text, 0));
         EXPECT_FALSE(p.params->text_to_value(p.get(), 0, nullptr, &value));
         EXPECT_FALSE(p.params->text_to_value(p.get(), 0, "0.5", nullptr));
         EXPECT_EQ(p->get_extension(p.get(), nullptr), nullptr);
         EXPECT_EQ(p->get_extension(p.get(), "no such extension"), nullptr);
       }},
      {"poles_text_of_nonfinite_and_out_of_range_values",
       [] {
         Plugin p;
         const clap_id poles = p.id("Poles");
         char text[64];
         for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL})
           EXPECT_FALSE(p.params->value_to_text(p.get(), poles, v, text, sizeof text)) << v;
         // A finite value is pulled to the nearer end of the range, so 1e300 reads as the 1.0
         // setting. ASSERT is used because `text` has no contents after a refusal.
         ASSERT_TRUE(p.params->value_to_text(p.get(), poles, 1e300, text, sizeof text));
         EXPECT_STREQ(text, "2 poles");
         ASSERT_TRUE(p.params->value_to_text(p.get(), poles, -1e300, text, sizeof text));
         EXPECT_STREQ(text, "4 poles");
         double value = 0.5;
         // Twenty nines exceed even an unsigned 64-bit integer, about 1.8e19, and 1e999 below
         // exceeds a double.
         EXPECT_FALSE(p.params->text_to_value(p.get(), poles, "99999999999999999999", &value));
         EXPECT_FALSE(p.params->text_to_value(p.get(), p.id("Fres"), "1e999", &value));
         ASSERT_TRUE(p.params->text_to_value(p.get(), poles, "2 poles", &value));
         EXPECT_EQ(value, 1.0);
       }},
      {"descriptor_names_version_and_home_page",
       [] {
         const clap_plugin_factory_t* f = module().factory();
         const clap_plugin_descriptor_t* d = f->get_plugin_descriptor(f, 0);
         EXPECT_STREQ(d->version, zem_info::kVersionText);
         EXPECT_STREQ(d->url, zem_info::kUrl);
         // The factory offers a single plug-in, so index 1 is past the end.
         EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
         // Each of these two calls has one wrong argument: first the id, then the host.
         EXPECT_EQ(f->create_plugin(f, &kHost, "no.such.plugin"), nullptr);
         EXPECT_EQ(f->create_plugin(f, nullptr, d->id), nullptr);
       }},
  };
}

class HostileClap : public testing::TestWithParam<Case> {};

// An exception from a case, such as the one for a missing parameter, is caught by GoogleTest and
// counted as a failure.
TEST_P(HostileClap, Survives) {
  GetParam().run();
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileClap, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// params.flush on one thread while another processes: outside the contract, but a host can
// do it. Both set Resonance, so DPF's own copy of that value would be written from both
// threads at once; nothing may race (the thread-sanitizer build watches), and the last
// value flush sent for Fres, which only it sets, arrives.
TEST(HostileClapThreads, FlushWhileAnotherThreadProcesses) {
  Plugin p;
  const clap_id fres = p.id("Fres");
  const clap_id q = p.id("Q");
  const clap_id resonance = p.id("Resonance");
  // Apart from the plug-in this is all the threads share; each has its own events and buffers.
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> in = signal(64), l(64), r(64);
    Events e;
    e.events.push_back(parameterEvent(q, 0.3));
    e.events.push_back(parameterEvent(resonance, 0.3));
    // At least 3000 blocks run even if the flushes finish early, and at most 100000 even if they
    // do not, so the test has overlap and still ends.
    for (int block = 0; block < 100000 && (block < 3000 || !done.load()); ++block) {
      e.events[0].value = (block % 10) / 10.0;
      p.play(in, l, r, &e.list);
    }
  });
  Events e;
  e.events.push_back(parameterEvent(fres, 0.0));
  e.events.push_back(parameterEvent(resonance, 0.6));
  for (int i = 0; i <= 3000; ++i) {
    // The ramp ends on 3000 / 3000.0, exactly 1, so the last check can compare without a
    // tolerance.
    e.events[0].value = i / 3000.0;
    p.params->flush(p.get(), &e.list, &kOutEvents);
  }
  done.store(true);
  audio.join();
  // A flush that met a block waited for the next one; after one more block it has arrived.
  std::vector<float> in = signal(64), l(64), r(64);
  // Played after the join, with no other thread in the plug-in, and without events, so Fres can
  // only come from the flushes.
  p.play(in, l, r);
  EXPECT_EQ(p.values()[fres], 1.0);
}

}  // namespace
}  // namespace zemtest
