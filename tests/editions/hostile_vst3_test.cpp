// The VST3 edition against a careless or hostile host, through its binary interface: the
// project's VST3 host (hosts/vst3) loads the module, creates the component and its
// controller from its factory, and the cases drive them wrongly or oddly. The plug-in must
// not crash or write out of bounds (the sanitizer build watches), must write every output
// it is given, must refuse what is outside the contract, print nothing, and keep its
// values and state right.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "hosts/vst3/vst3_plugin.h"

namespace zemtest {
namespace {

using vst3host::kOk;
using vst3host::MemoryStream;
using vst3host::ParameterChanges;
using vst3host::Vst3Module;

// Feeds the plug-in bad set-ups, odd blocks, impossible numbers, edited states and misbehaving
// streams, then checks result codes, samples and saved state. Plugin wraps the project's host and
// hides the set-up; its play() builds a process call by hand, and save() and load() expose the
// state as bytes that withField and withoutField can edit. The entries of cases() run as separate
// tests through HostileVst3, while restoring a program and restoring under a playing thread have
// tests of their own. Loaded modules are shared by all the tests, but plug-in instances are not,
// so what one test does to its parameters does not reach the next.
constexpr int32_t kMaxBlock = 256;
// Output buffers are filled with this before a block, so a sample still equal to it afterwards was
// never written. A float holds 12345 exactly, which makes the comparison exact.
constexpr float kUntouched = 12345.0F;

// The mono edition's module, or ZEM Stereo's.
const Vst3Module& module(bool stereo = false) {
  // Loaded once, at the first call, and kept until the program ends, so the returned reference
  // outlives every test.
  static const Vst3Module mono(ZEM_VST3_PATH);
  if (!stereo) return mono;
  static const Vst3Module both(ZEM_STEREO_VST3_PATH);
  return both;
}

// A class ID as the VST3 SDK prints it: on Windows the first eight bytes are a GUID's
// little-endian fields, elsewhere every byte is read in order.
std::string sdkString(const v3_tuid id) {
  // Read as unsigned, so that a byte from 0x80 up passes to %02X as two digits and not as a
  // sign-extended int.
  const auto* b = reinterpret_cast<const unsigned char*>(id);
  int order[16];
#ifdef _WIN32
  // A GUID starts with a 32-bit and two 16-bit fields, so bytes 3 2 1 0, then 5 4, then 7 6 are
  // read backwards; the last eight are plain bytes and stay in order.
  const int windows[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::copy(windows, windows + 16, order);
#else
  for (int i = 0; i < 16; ++i) order[i] = i;
#endif
  std::string text;
  char hex[3];
  for (int i : order) {
    std::snprintf(hex, sizeof hex, "%02X", b[i]);
    text += hex;
  }
  return text;
}

std::string utf8(const int16_t* text) {
  return vst3host::textOf(text);
}

// Widens char by char, which is right for ASCII only. The closing zero is needed because the
// plug-in receives a bare pointer with no length.
std::vector<int16_t> utf16(const std::string& s) {
  std::vector<int16_t> t(s.begin(), s.end());
  t.push_back(0);
  return t;
}

// Anything written to stderr while `body` runs.
std::string stderrDuring(const std::function<void()>& body) {
#ifdef _WIN32
  // Nothing is captured here: the body still runs and its own expectations count, but the returned
  // text is empty whatever was printed.
  body();
  return {};
#else
  // Text already buffered must reach the real stderr now, or it would land in the capture and be
  // blamed on the body.
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  const int saved = dup(2);
  // Redirects the descriptor and not just this program's stream, so direct writes to descriptor 2
  // are caught as well.
  dup2(fileno(capture), 2);
  body();
  // Flushed again before the descriptor is put back, otherwise the body's buffered text would
  // escape the capture.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(capture);
  for (int ch; (ch = std::fgetc(capture)) != EOF;) text += static_cast<char>(ch);
  std::fclose(capture);
  return text;
#endif
}

// --- the plug-in as a host drives it ------------------------------------------------------------

class Plugin : public vst3host::Vst3Plugin {
 public:
  // Created and initialised as a host does it (hosts/vst3). When `maxBlock` is positive,
  // set up at 48 kHz, active and processing. ZEM Stereo's when `stereo`, with its two
  // inputs.
  explicit Plugin(int32_t maxBlock = kMaxBlock, bool stereo = false)
      : Vst3Plugin(module(stereo)), inputs_(stereo ? 2 : 1) {
    // The four lists stay parallel: index i means the same parameter in each, and id() relies on
    // it.
    for (const vst3host::ParameterInfo& p : parameters()) {
      if (p.readOnly()) continue;  // what the plug-in reports
      ids.push_back(p.id);
      titles.push_back(p.title);
      flags.push_back(p.flags);
      steps.push_back(p.steps);
    }
    // With maxBlock 0 the instance stays without a set-up, which the cases about missing or
    // refused set-ups start from.
    if (maxBlock > 0) {
      EXPECT_TRUE(start(maxBlock, 48000.0));
    }
  }

  // Returns the result instead of expecting success, so that cases can offer sizes and rates that
  // must be refused.
  v3_result setup(int32_t maxBlock, double rate = 48000.0) {
    return Vst3Plugin::setup(maxBlock, rate);
  }

  // An unknown title throws, which fails the test at once instead of editing the wrong parameter.
  v3_param_id id(const std::string& title) const {
    for (std::size_t i = 0; i < titles.size(); ++i)
      if (titles[i] == title) return ids[i];
    throw std::runtime_error("no parameter " + title);
  }
  v3_param_id programId() const {
    const vst3host::ParameterInfo* program = programParameter();
    if (program == nullptr) throw std::runtime_error("no program parameter");
    return program->id;
  }
  // The highest program index, so program n has the normalised value n / steps. It is 0 without a
  // program parameter, so check it before dividing.
  int32_t programSteps() const {
    const vst3host::ParameterInfo* program = programParameter();
    return program != nullptr ? program->steps : 0;
  }

  // Follows the order of ids, so the vectors of two instances of one edition can be compared
  // element by element.
  std::vector<double> values() const {
    std::vector<double> v;
    for (v3_param_id i : ids) v.push_back(value(i));
    return v;
  }
  // A host's edit: the controller hears it, and the processor with the next block.
  v3_result setNormalised(v3_param_id id, double value) {
    // Only the controller's answer is returned. The processor gets the same value through a block
    // of 16 silent frames, which also moves its audio state on; on an inactive instance that block
    // is left out and the processor does not hear of the edit.
    const v3_result r = controllerTable().ctrl.set_parameter_normalised(controller(), id, value);
    ParameterChanges changes;
    changes.add(id, value);
    std::vector<float> in(16, 0.0F), l(16), r2(16);
    if (active()) play(in, l, r2, &changes);
    return r;
  }

  // One block; buses as given (null: the edition's own inputs, the same signal on each, and
  // stereo output), with no output list or one that refuses every queue (this host's).
  using Vst3Plugin::process;
  // The input's length sets the frame count, so left and right must be at least that long. The
  // result is the plug-in's own, for callers that expect a refusal.
  v3_result play(const std::vector<float>& input, std::vector<float>& left,
                 std::vector<float>& right, ParameterChanges* changes = nullptr,
                 bool outputList = true, v3_process_context* context = nullptr) {
    // Both pointers lead to the same samples, and inputs_ tells the plug-in how many of them
    // count: one for mono, two for stereo. The cast is there only because the interface takes
    // non-const pointers.
    float* in[] = {const_cast<float*>(input.data()), const_cast<float*>(input.data())};
    float* out[] = {left.data(), right.data()};
    v3_audio_bus_buffers inBus{inputs_, 0, {in}};
    v3_audio_bus_buffers outBus{2, 0, {out}};
    // Zeroed first, so the fields not set below, such as the event lists, are null.
    v3_process_data d{};
    d.process_mode = V3_REALTIME;
    d.symbolic_sample_size = V3_SAMPLE_32;
    d.nframes = static_cast<int32_t>(input.size());
    d.num_input_buses = 1;
    d.num_output_buses = 1;
    d.inputs = &inBus;
    d.outputs = &outBus;
    d.input_params = changes != nullptr ? changes->list() : nullptr;
    d.output_params = outputList ? refusingOutput_.list() : nullptr;
    d.ctx = context;
    return process(d);
  }

  using Vst3Plugin::saveState;
  v3_result save(MemoryStream& s) { return saveState(s); }
  std::string save() {
    MemoryStream s;
    EXPECT_EQ(save(s), kOk);
    return s.bytes;
  }
  v3_result load(MemoryStream& s) { return loadState(s); }
  v3_result load(const std::string& bytes) { return loadState(bytes); }

  std::vector<v3_param_id> ids;
  std::vector<std::string> titles;
  std::vector<int32_t> flags, steps;

 private:
  int32_t inputs_;
  ParameterChanges refusingOutput_{0, 0, false};
};

// A falling sawtooth of period 41: frame 0 gives -1, frame 40 gives (40 / 20.5 - 1) * exp(-0.04),
// about 0.91. It stays within -1 to 1, and as i % 41 is never 20.5 no sample of these short blocks
// is zero. It is the same at every call, so outputs of different instances can be compared
// exactly.
std::vector<float> signal(std::size_t frames) {
  std::vector<float> s(frames);
  for (std::size_t i = 0; i < frames; ++i)
    s[i] = static_cast<float>((static_cast<double>(i % 41) / 20.5 - 1.0) * std::exp(-0.001 * i));
  return s;
}

bool allWritten(const std::vector<float>& channel) {
  for (float v : channel)
    if (v == kUntouched || !std::isfinite(v)) return false;
  return true;
}

// Away from every default, so a lost or garbled load shows.
void setAwayFromDefaults(Plugin& p) {
  for (const char* title : {"Fres", "Resonance", "SweepTime", "PAN", "Input"})
    EXPECT_EQ(p.setNormalised(p.id(title), 0.25), V3_OK) << title;
  // Normalised 1.0 is the two-pole setting, as the case on texts confirms.
  EXPECT_EQ(p.setNormalised(p.id("Poles"), 1.0), V3_OK);
}

// The state is a run of key, zero byte, value, zero byte. In "fres", 0, "0.25", 0 the key is at 0,
// so the value starts at 0 + 4 + 1 = 5 and ends before the zero byte at 9. The first match wins,
// so the key must not also be the tail of an earlier key or value.
std::string withField(std::string bytes, const std::string& key, const std::string& value) {
  const std::size_t at = bytes.find(key + '\0');
  if (at == std::string::npos) throw std::runtime_error("no field " + key);
  const std::size_t start = at + key.size() + 1;
  bytes.replace(start, bytes.find('\0', start) - start, value);
  return bytes;
}

std::string fieldOf(const std::string& bytes, const std::string& key) {
  const std::size_t at = bytes.find(key + '\0');
  if (at == std::string::npos) throw std::runtime_error("no field " + key);
  const std::size_t start = at + key.size() + 1;
  return bytes.substr(start, bytes.find('\0', start) - start);
}

// Removes key, value and both zero bytes, so the neighbouring fields still join up. For "fres" and
// "0.25" at position 0 the second zero byte is at 9, and 9 + 1 - 0 = 10 bytes go.
std::string withoutField(std::string bytes, const std::string& key) {
  const std::size_t at = bytes.find(key + '\0');
  if (at == std::string::npos) throw std::runtime_error("no field " + key);
  bytes.erase(at, bytes.find('\0', at + key.size() + 1) + 1 - at);
  return bytes;
}

// The name becomes part of the GoogleTest name, so it must be unique and hold only letters, digits
// and underscores.
struct Case {
  const char* name;
  std::function<void()> run;
};

// A block through a plug-in not properly set up: silence on every output, no crash.
void silentBlock(Plugin& p, int32_t frames) {
  // Filled with kUntouched so that the comparison with zeros proves the plug-in cleared the
  // buffers itself, even though it refuses the block.
  std::vector<float> in = signal(static_cast<std::size_t>(frames)), l(in.size(), kUntouched),
                     r(in.size(), kUntouched);
  EXPECT_NE(p.play(in, l, r), V3_OK);
  EXPECT_EQ(l, std::vector<float>(in.size(), 0.0F));
  EXPECT_EQ(r, std::vector<float>(in.size(), 0.0F));
}

// Building the table only makes the closures; no module is loaded and no plug-in created until a
// case runs.
std::vector<Case> cases() {
  return {
      {"class_id_carries_the_brand_and_reads_alike_everywhere",
       [] {
         v3_class_info info{};
         ASSERT_EQ(module().table().get_class_info(module().factory(), 0, &info), V3_OK);
         // The expected text is the same on every platform. As sdkString reads the first eight
         // bytes in another order on Windows, the module has to store them in another order there
         // too.
         EXPECT_EQ(sdkString(info.class_id), "5A454D20636C61734B57563100000000");
         EXPECT_NE(module().table().get_class_info(module().factory(), 5, &info), V3_OK);
         EXPECT_NE(module().table().get_class_info(module().factory(), -1, &info), V3_OK);
         void* object = nullptr;
         const v3_tuid unknown = {};
         EXPECT_NE(module().table().create_instance(module().factory(), unknown, v3_component_iid,
                                                    &object),
                   V3_OK);
         // A refused creation must not hand back a pointer that a host could take for an object.
         EXPECT_EQ(object, nullptr);
       }},
      {"song_positions_no_meter_or_int_can_place",
       [] {
         // One instance plays all 35 combinations, so a position that left NaN in the running
         // state would also show in later blocks.
         Plugin p;
         struct Meter {
           int32_t num, denom;
         };
         // A bar lasts numerator * 4 / denominator quarters. 4/0 has no such length, 0/4 gives
         // zero and -4/4 a negative one; 1/8 and 3/16 give bars shorter than a quarter, and the
         // largest int times 4 is 8589934588, beyond an int. 4/4 comes last as the ordinary meter.
         for (Meter m : {Meter{4, 0}, Meter{0, 4}, Meter{1, 8}, Meter{3, 16}, Meter{-4, 4},
                         Meter{std::numeric_limits<int32_t>::max(), 1}, Meter{4, 4}}) {
           for (double quarters : {37.0, -5.5, std::nan(""), HUGE_VAL, 1e300}) {
             v3_process_context ctx{};
             // All the fields are marked valid, so the plug-in has no flag that lets it pass over
             // the bad numbers.
             ctx.state = V3_PROCESS_CTX_PLAYING | V3_PROCESS_CTX_PROJECT_TIME_VALID |
                         V3_PROCESS_CTX_TIME_SIG_VALID | V3_PROCESS_CTX_TEMPO_VALID;
             ctx.sample_rate = 48000.0;
             ctx.project_time_quarters = quarters;
             ctx.bpm = 120.0;
             ctx.time_sig_numerator = m.num;
             ctx.time_sig_denom = m.denom;
             std::vector<float> in = signal(256), l(256, kUntouched), r(256, kUntouched);
             EXPECT_EQ(p.play(in, l, r, nullptr, true, &ctx), V3_OK)
                 << m.num << "/" << m.denom << " at quarter " << quarters;
             for (float v : l) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0F);
             for (float v : r) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0F);
           }
         }
       }},
      {"process_without_setup",
       [] {
         Plugin p(0);
         silentBlock(p, 64);
       }},
      {"maximum_block_of_zero_minus_one_or_huge",
       [] {
         Plugin p(0);
         // The last value is 1048577, one more than 2 to the 20th, and must be refused like the
         // sizes that are zero or negative.
         for (int32_t max : {0, -1, std::numeric_limits<int32_t>::min(), (1 << 20) + 1})
           EXPECT_NE(p.setup(max), V3_OK) << max;
         for (double rate : {0.0, -1.0, std::nan(""), HUGE_VAL})
           EXPECT_NE(p.setup(64, rate), V3_OK);
         // None of the refused calls may leave a partial set-up behind: the instance must still
         // act as one that was never set up.
         silentBlock(p, 64);
       }},
      {"blocks_longer_than_the_announced_maximum",
       [] {
         // The long block plays as the announced maximum's pieces would.
         const std::vector<float> input = signal(5 * kMaxBlock + 77);
         // Two fresh instances, so both start from the same state and differ only in how the input
         // is cut.
         Plugin whole, pieces;
         std::vector<float> l(input.size(), kUntouched), r(input.size(), kUntouched);
         EXPECT_EQ(whole.play(input, l, r), V3_OK);
         std::vector<float> pl, pr;
         for (std::size_t at = 0; at < input.size(); at += kMaxBlock) {
           // 5 * 256 + 77 = 1357 frames make five pieces of 256 and a last one of 77.
           const std::size_t n = std::min<std::size_t>(kMaxBlock, input.size() - at);
           std::vector<float> in(input.begin() + static_cast<std::ptrdiff_t>(at),
                                 input.begin() + static_cast<std::ptrdiff_t>(at + n));
           std::vector<float> bl(n), br(n);
           pieces.play(in, bl, br);
           pl.insert(pl.end(), bl.begin(), bl.end());
           pr.insert(pr.end(), br.begin(), br.end());
         }
         // Compared without tolerance, so the split of a long block must not change a single
         // sample.
         EXPECT_EQ(l, pl);
         EXPECT_EQ(r, pr);
       }},
      {"missing_or_refusing_output_list_and_unknown_parameters_print_nothing",
       [] {
         Plugin p;
         const std::vector<double> before = p.values();
         const std::string state = p.save();
         ParameterChanges changes;
         for (v3_param_id id : {v3_param_id{5000}, v3_param_id{1000}, v3_param_id{0xFFFFFFFF}})
           changes.add(id, 0.5);
         std::vector<float> in = signal(128), l(128, kUntouched), r(128, kUntouched);
         // The bad changes are sent with 20 blocks in a row, by turns with and without an output
         // list, so a message tied to either path would show.
         const std::string printed = stderrDuring([&] {
           // Without an output list, and with one that refuses every queue (this host's).
           for (int block = 0; block < 20; ++block)
             EXPECT_EQ(p.play(in, l, r, &changes, block % 2 == 0), V3_OK);
         });
         EXPECT_EQ(printed, "");
         EXPECT_TRUE(allWritten(l) && allWritten(r));
         EXPECT_EQ(p.values(), before);
         EXPECT_EQ(p.save(), state);
       }},
      {"poles_changes_of_nan_and_huge_values",
       [] {
         // What the processor holds shows in the state it saves.
         Plugin p;
         const v3_param_id poles = p.id("Poles");
         const v3_param_id fres = p.id("Fres");
         const std::string before = p.save();
         std::vector<float> in = signal(64), l(64), r(64);
         for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
           ParameterChanges changes;
           changes.add(poles, v);
           changes.add(fres, v);
           p.play(in, l, r, &changes);
         }
         // Values that are not finite must be ignored, not clamped: the saved state is the same
         // byte for byte.
         EXPECT_EQ(p.save(), before);
         // Huge but finite values are clamped instead: 1e300 becomes 1.0 and is saved as "1",
         // -1e300 becomes 0.0 and is saved as "0".
         for (double v : {1e300, -1e300}) {
           ParameterChanges changes;
           changes.add(poles, v);
           p.play(in, l, r, &changes);
           EXPECT_EQ(fieldOf(p.save(), "poles"), v > 0 ? "1" : "0");
         }
       }},
      {"input_bus_of_many_channels_and_missing_buses",
       [] {
         const std::vector<float> input = signal(200);
         std::vector<float> refL(200), refR(200);
         Plugin reference;
         reference.play(input, refL, refR);
         // Extra channels or buses must sound like the plain mono input; no bus, a null channel
         // pointer or a bus without channels must count as silence, not as an error.
         struct Layout {
           int32_t inputBuses;
           int32_t inputChannels;
           bool nullInputs;
           bool sound;
         };
         for (const Layout& layout :
              {Layout{1, 4, false, true}, Layout{3, 64, false, true}, Layout{0, 0, false, false},
               Layout{1, 1, true, false}, Layout{1, 0, false, false}}) {
           Plugin p;
           std::vector<std::vector<float>> ins(static_cast<std::size_t>(layout.inputChannels),
                                               input);
           std::vector<float*> inPointers;
           for (auto& channel : ins)
             inPointers.push_back(layout.nullInputs ? nullptr : channel.data());
           // Every bus shares one pointer array. It must be complete before data() is taken, since
           // adding to the vector can move its storage.
           std::vector<v3_audio_bus_buffers> inBuses(
               static_cast<std::size_t>(layout.inputBuses),
               v3_audio_bus_buffers{layout.inputChannels, 0, {inPointers.data()}});
           std::vector<float> l(200, kUntouched), r(200, kUntouched), extra(200, kUntouched);
           // One channel more than the stereo output needs: the plug-in must clear it and not
           // leave it as it was.
           float* out[] = {l.data(), r.data(), extra.data()};
           v3_audio_bus_buffers outBus{3, 0, {out}};
           v3_process_data d{};
           d.symbolic_sample_size = V3_SAMPLE_32;
           d.nframes = 200;
           d.num_input_buses = layout.inputBuses;
           d.inputs = inBuses.empty() ? nullptr : inBuses.data();
           d.num_output_buses = 1;
           d.outputs = &outBus;
           EXPECT_EQ(p.process(d), V3_OK);
           const std::vector<float> zeros(200, 0.0F);
           EXPECT_EQ(l, layout.sound ? refL : zeros)
               << layout.inputBuses << " " << layout.inputChannels;
           EXPECT_EQ(r, layout.sound ? refR : zeros);
           EXPECT_EQ(extra, zeros);
         }
       }},
      {"state_holding_nan_is_never_reported_back",
       [] {
         Plugin saved;
         setAwayFromDefaults(saved);
         const std::string bytes = saved.save();
         Plugin withNan, without;
         // A NaN field must load like a field that is not there, so the load succeeds and both
         // instances end with equal values.
         EXPECT_EQ(withNan.load(withField(withField(bytes, "fres", "nan"), "input", "-nan")),
                   V3_OK);
         EXPECT_EQ(without.load(withoutField(withoutField(bytes, "fres"), "input")), V3_OK);
         EXPECT_EQ(withNan.values(), without.values());
         for (double v : withNan.values()) EXPECT_TRUE(std::isfinite(v));
       }},
      {"state_holding_numbers_beyond_an_int_or_a_float",
       [] {
         Plugin p;
         setAwayFromDefaults(p);
         const std::vector<double> before = p.values();
         const std::string saved = p.save();
         // These read as numbers but do not fit: 99999999999999 is beyond an int's 2147483647, and
         // 1e300 and -3.5e38 are beyond a float's range of about 3.4e38. Unlike NaN, one such
         // field must refuse the whole state and change nothing.
         for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                  {"poles", "99999999999999"},
                  {"__dpf_program__", "99999999999999"},
                  {"input", "1e300"},
                  {"fres", "-3.5e38"}}) {
           EXPECT_NE(p.load(withField(saved, key, value)), V3_OK) << key;
           EXPECT_EQ(p.values(), before) << key;
         }
       }},
      {"state_through_short_reads_partial_writes_and_lying_streams",
       [] {
         Plugin saved;
         setAwayFromDefaults(saved);
         const std::string whole = saved.save();
         // The plug-in has to go on until the whole state has passed, and pieces of 7 bytes can
         // also break off inside a key or value.
         for (int32_t step : {1, 7}) {
           MemoryStream out;
           out.step = step;
           EXPECT_EQ(saved.save(out), V3_OK);
           EXPECT_EQ(out.bytes, whole) << "writes of " << step;
           Plugin loaded;
           MemoryStream in;
           in.bytes = whole;
           in.step = step;
           EXPECT_EQ(loaded.load(in), V3_OK);
           EXPECT_EQ(loaded.values(), saved.values()) << "reads of " << step;
         }
         Plugin p;
         const std::vector<double> before = p.values();
         MemoryStream lyingReader;
         lyingReader.bytes = whole;
         // The stream claims more bytes than it moved. A plug-in that believed the count would go
         // beyond what it was given, so the load must fail and leave the values alone.
         lyingReader.overclaim = 1 << 20;
         EXPECT_NE(p.load(lyingReader), V3_OK);
         EXPECT_EQ(p.values(), before);
         MemoryStream lyingWriter;
         lyingWriter.overclaim = 100;
         // The same holds for writing: a count larger than the amount offered is a failure, not a
         // finished save.
         EXPECT_NE(p.save(lyingWriter), V3_OK);
       }},
      {"texts_of_nan_huge_and_unknown",
       [] {
         Plugin p;
         const v3_param_id poles = p.id("Poles");
         v3_str_128 text{};
         double value = 0.5;
         for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL})
           EXPECT_NE(p.controllerTable().ctrl.get_parameter_string_for_value(p.controller(), poles,
                                                                             v, text),
                     V3_OK);
         ASSERT_EQ(p.controllerTable().ctrl.get_parameter_string_for_value(p.controller(), poles,
                                                                           1.0, text),
                   V3_OK);
         EXPECT_EQ(utf8(text), "2 poles");
         std::vector<int16_t> huge = utf16("99999999999999");
         EXPECT_NE(p.controllerTable().ctrl.get_parameter_value_for_string(p.controller(), poles,
                                                                           huge.data(), &value),
                   V3_OK);
         std::vector<int16_t> two = utf16("2 poles");
         ASSERT_EQ(p.controllerTable().ctrl.get_parameter_value_for_string(p.controller(), poles,
                                                                           two.data(), &value),
                   V3_OK);
         // Text and value must agree in both directions: 1.0 gives "2 poles", and "2 poles" gives
         // 1.0 again.
         EXPECT_EQ(value, 1.0);
         const auto unknown = v3_param_id{5000};
         EXPECT_NE(p.controllerTable().ctrl.get_parameter_string_for_value(p.controller(), unknown,
                                                                           0.5, text),
                   V3_OK);
         EXPECT_NE(p.controllerTable().ctrl.set_parameter_normalised(p.controller(), unknown, 0.5),
                   V3_OK);
         EXPECT_NE(
             p.controllerTable().ctrl.set_parameter_normalised(p.controller(), poles, std::nan("")),
             V3_OK);
         // This call returns a plain number with no result code, so 0.0 is the expected answer for
         // an unknown ID.
         EXPECT_EQ(p.controllerTable().ctrl.get_parameter_normalised(p.controller(), unknown), 0.0);
         v3_param_info info{};
         EXPECT_NE(p.controllerTable().ctrl.get_parameter_info(p.controller(), -1, &info), V3_OK);
         // Valid indices run from 0 to count - 1, so the count itself is the first one past the
         // end.
         EXPECT_NE(p.controllerTable().ctrl.get_parameter_info(
                       p.controller(), p.controllerTable().ctrl.get_parameter_count(p.controller()),
                       &info),
                   V3_OK);
       }},
  };
}

class HostileVst3 : public testing::TestWithParam<Case> {};

TEST_P(HostileVst3, Survives) {
  GetParam().run();
}

// Names each test after its case instead of its index, so adding a case does not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Cases, HostileVst3, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A state saved at one program and loaded into a fresh instance: the fresh one reports the
// program (its hidden program parameter) and every value of the saved one; in ZEM Stereo its
// Stereo angle too.
void expectFreshInstanceReportsTheSavedProgramAndValues(bool stereo) {
  // An instance at program 3 (as a host's preset browser or a state puts it there), with
  // one value moved away from the program's own.
  Plugin saved(kMaxBlock, stereo);
  const v3_param_id program = saved.programId();
  const int32_t steps = saved.programSteps();
  // Program 3 must exist and not be the last one, so that 3 / steps lies strictly between 0 and 1.
  ASSERT_GT(steps, 3);
  // The program is set by editing the saved state. This has to come before the edits below,
  // because a load replaces the parameter values.
  ASSERT_EQ(saved.load(withField(saved.save(), "__dpf_program__", "3")), V3_OK);
  ASSERT_EQ(saved.setNormalised(saved.id("Fres"), 0.125), V3_OK);
  if (stereo) {
    ASSERT_EQ(saved.setNormalised(saved.id("Stereo"), 0.375), V3_OK);
  }
  const std::vector<double> values = saved.values();
  ASSERT_EQ(saved.value(program), 3.0 / steps);
  Plugin fresh(kMaxBlock, stereo);
  // If the fresh instance already held these values, the comparison after the load would pass
  // without proving anything.
  ASSERT_NE(fresh.values(), values);
  if (stereo) {
    ASSERT_NE(fresh.value(fresh.id("Stereo")), saved.value(saved.id("Stereo")));
  }
  ASSERT_EQ(fresh.load(saved.save()), V3_OK);
  EXPECT_EQ(fresh.values(), values);
}

TEST(Vst3ProgramState, FreshInstanceReportsTheSavedProgramAndValues) {
  expectFreshInstanceReportsTheSavedProgramAndValues(false);
}

TEST(Vst3ProgramState, FreshStereoInstanceReportsTheSavedProgramAndValues) {
  expectFreshInstanceReportsTheSavedProgramAndValues(true);
}

// A state restored again and again while another thread plays: every block sounds like the
// state before a restore or the one after it, never like one partly restored. Both states
// keep the fully dry four-pole mix (MIX 1, Poles four), so a block's output is the input
// scaled by Input and split by PAN, with no memory of earlier blocks; every other value
// differs. A block played halfway through hears the program's values or some of each
// state's, and matches neither state's block.
TEST(Vst3WholeRestore, EveryBlockPlaysTheStateBeforeOrAfterARestore) {
  struct Setting {
    const char* title;
    double first, second;  // normalised
  };
  const Setting settings[] = {
      {"Fres", 0.2, 0.7},       {"Resonance", 0.3, 0.8}, {"Q", 0.4, 0.9},   {"SweepTime", 0.1, 0.6},
      {"SweepRange", 0.2, 0.7}, {"SWEEP", 0.0, 1.0},     {"PAN", 0.0, 1.0}, {"MIX", 1.0, 1.0},
      {"Poles", 0.0, 0.0},      {"Input", 0.125, 0.875}};
  Plugin p;
  // Applies one column of the table and returns the saved bytes. The instance keeps those
  // settings, so the second call overwrites the first.
  auto stateWith = [&](bool second) {
    for (const Setting& s : settings)
      EXPECT_EQ(p.setNormalised(p.id(s.title), second ? s.second : s.first), V3_OK) << s.title;
    return p.save();
  };
  const std::string first = stateWith(false);
  const std::string second = stateWith(true);
  ASSERT_NE(first, second);

  const std::vector<float> input = signal(32);
  struct Block {
    std::vector<float> left = std::vector<float>(32), right = std::vector<float>(32);
    bool operator==(const Block& other) const { return left == other.left && right == other.right; }
  };
  auto referenceFor = [&](const std::string& state) {
    EXPECT_EQ(p.load(state), V3_OK);
    Block block;
    // Only the fourth block after the load is kept. The playing thread below is held to it from
    // the first block after a restore.
    for (int i = 0; i < 4; ++i) p.play(input, block.left, block.right);
    return block;
  };
  const Block firstBlock = referenceFor(first);
  const Block secondBlock = referenceFor(second);
  // Blocks that sounded alike could not tell one state from the other, and a mixed one might go
  // unseen.
  ASSERT_FALSE(firstBlock == secondBlock);

  std::atomic<bool> done{false};
  // Plain ints are enough: only the audio thread touches them while it runs, and this thread reads
  // them after join(), which orders the accesses.
  int blocks = 0, mixed = 0;
  std::thread audio([&] {
    Block block;
    while (!done.load()) {
      p.play(input, block.left, block.right);
      ++blocks;
      // The instance still holds the second state when the thread starts, so blocks played before
      // the first restore match secondBlock.
      if (!(block == firstBlock) && !(block == secondBlock)) ++mixed;
    }
  });
  MemoryStream stream;
  for (int i = 0; i < 4000; ++i) {
    stream.bytes = i % 2 == 0 ? first : second;
    // The previous restore has read the stream to its end, so the position must go back to 0 along
    // with the new bytes.
    stream.at = 0;
    // Called directly on the component while the other thread may be inside process(); this
    // overlap is what the test is about.
    EXPECT_EQ(p.componentTable().comp.set_state(p.component(), stream.stream()), V3_OK);
  }
  done.store(true);
  // The thread uses this function's locals by reference, so it must have ended before they are
  // read or go away.
  audio.join();
  EXPECT_EQ(mixed, 0) << "of " << blocks << " blocks";
}

}  // namespace
}  // namespace zemtest
