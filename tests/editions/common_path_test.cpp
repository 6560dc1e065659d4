// A block in which the host changed nothing plays and reports exactly as one the format's
// wrapper takes in full: each case plays one instance left alone and one the host nudges
// at every block by a change the wrapper passes on but the sound cannot hear (a value sent
// again, a control moved by less than the wrapper tells apart), and compares the two
// block by block: the audio bit for bit, and what each reports to the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clap/ext/params.h"
#include "hosts/clap/clap_plugin.h"
#include "hosts/vst3/parameter_changes.h"
#include "hosts/vst3/vst3_module.h"
#include "hosts/vst3/vst3_plugin.h"
#include "params/edition_parameters.h"
#include "params/presets.h"
#include "tests/support/case_name.h"

#if ZEM_HOSTS_LV2
#include <lilv/lilv.h>

#include "hosts/lv2/lv2_plugin.h"
#include "hosts/lv2/lv2_world.h"
#include "lv2/lv2_programs.h"
#endif

namespace {

constexpr double kRate = 44100.0;
constexpr std::uint32_t kFrames = 16384;  // at each block size

// Noise loud enough for the limiter at the Input set below, so both reports move.
std::vector<float> loudNoise(std::size_t frames) {
  std::vector<float> x(frames);
  std::uint32_t state = 7;
  for (float& v : x) {
    state = state * 1664525U + 1013904223U;
    v = static_cast<float>(state >> 8U) / 8388608.0F - 1.0F;
  }
  return x;
}

// --- CLAP --------------------------------------------------------------------------------

const claphost::ClapModule& clapModule() {
  static const claphost::ClapModule m(ZEM_CLAP_PATH);
  return m;
}

// The output events a block gave the host.
struct Collected {
  clap_output_events_t list{this, push};
  std::vector<clap_event_param_value_t> values;

  static bool push(const clap_output_events_t* l, const clap_event_header_t* event) {
    auto* c = static_cast<Collected*>(l->ctx);
    if (event->type == CLAP_EVENT_PARAM_VALUE)
      c->values.push_back(*reinterpret_cast<const clap_event_param_value_t*>(event));
    return true;
  }
};

struct ClapRun {
  std::vector<float> left, right;
  std::vector<std::vector<clap_event_param_value_t>> reports;  // per block
};

ClapRun playClap(std::uint32_t block, bool nudged) {
  claphost::ClapPlugin plugin(clapModule());
  EXPECT_TRUE(plugin.activate(kRate, 1, 4096));
  EXPECT_TRUE(plugin.startProcessing());
  const clap_id input = edition::kInput;
  const clap_id pan = edition::kPan;
  double panValue = 0.0;
  plugin.params()->get_value(plugin.plugin(), pan, &panValue);
  const std::vector<float> signal = loudNoise(kFrames);
  ClapRun run;
  run.left.resize(signal.size());
  run.right.resize(signal.size());
  for (std::uint32_t b = 0; b < kFrames / block; ++b) {
    claphost::EventList events;
    if (b == 0) events.addParameterValue(input, 12.0);
    if (nudged) events.addParameterValue(pan, panValue);  // the value it has
    const float* ins[] = {signal.data() + b * block};
    float* outs[] = {run.left.data() + b * block, run.right.data() + b * block};
    Collected out;
    clap_process_t process{};
    clap_audio_buffer_t inPort{};
    inPort.data32 = const_cast<float**>(ins);
    inPort.channel_count = 1;
    clap_audio_buffer_t outPort{};
    outPort.data32 = outs;
    outPort.channel_count = 2;
    process.steady_time = static_cast<std::int64_t>(b) * block;
    process.frames_count = block;
    process.audio_inputs = &inPort;
    process.audio_inputs_count = 1;
    process.audio_outputs = &outPort;
    process.audio_outputs_count = 1;
    process.in_events = events.list();
    process.out_events = &out.list;
    EXPECT_EQ(plugin.process(process), CLAP_PROCESS_CONTINUE);
    run.reports.push_back(out.values);
  }
  return run;
}

class ClapCommonPath : public testing::TestWithParam<std::uint32_t> {};

TEST_P(ClapCommonPath, PlaysAndReportsAsBlocksWithEvents) {
  const ClapRun alone = playClap(GetParam(), false);
  const ClapRun nudged = playClap(GetParam(), true);
  ASSERT_EQ(alone.left.size(), nudged.left.size());
  EXPECT_EQ(std::memcmp(alone.left.data(), nudged.left.data(), alone.left.size() * 4), 0);
  EXPECT_EQ(std::memcmp(alone.right.data(), nudged.right.data(), alone.right.size() * 4), 0);
  bool limiterLit = false;
  std::size_t cutoffMoves = 0;
  for (std::size_t b = 0; b < alone.reports.size(); ++b) {
    const auto& a = alone.reports[b];
    const auto& n = nudged.reports[b];
    ASSERT_EQ(a.size(), n.size()) << "block " << b;
    for (std::size_t e = 0; e < a.size(); ++e) {
      EXPECT_EQ(a[e].param_id, n[e].param_id) << "block " << b;
      EXPECT_EQ(a[e].value, n[e].value) << "block " << b;
      EXPECT_EQ(a[e].header.time, n[e].header.time) << "block " << b;
      EXPECT_EQ(a[e].header.flags, n[e].header.flags) << "block " << b;
      if (a[e].param_id == edition::kLimiterHeld && a[e].value == 1.0) limiterLit = true;
      if (a[e].param_id == edition::kCutoffNow) ++cutoffMoves;
    }
  }
  EXPECT_TRUE(limiterLit);
  EXPECT_GT(cutoffMoves, 1U);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ClapCommonPath, testing::Values(1U, 16U, 256U),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                           return "Of" + std::to_string(info.param);
                         });

// A state loaded on the main thread between two of the guard's own blocks (here one that
// turns Sync on) reaches the next block as it does when DPF takes every block: the blocks
// after it follow the host's time in both.
std::vector<float> playClapAcrossALoad(std::uint32_t block, bool nudged, const std::string* state) {
  claphost::ClapPlugin plugin(clapModule());
  EXPECT_TRUE(plugin.activate(kRate, 1, 4096));
  EXPECT_TRUE(plugin.startProcessing());
  const clap_id pan = edition::kPan;
  double panValue = 0.0;
  plugin.params()->get_value(plugin.plugin(), pan, &panValue);
  const std::vector<float> signal = loudNoise(kFrames);
  std::vector<float> left(signal.size()), right(signal.size());
  const std::uint32_t blocks = kFrames / block;
  for (std::uint32_t b = 0; b < blocks; ++b) {
    if (b == blocks / 2 && state != nullptr) {
      EXPECT_TRUE(plugin.loadState(*state));
    }
    claphost::EventList events;
    if (nudged) events.addParameterValue(pan, panValue);
    clap_event_transport_t time{};
    time.header = {sizeof(time), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    time.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                 CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    time.tempo = 140.0;
    const double beats = static_cast<double>(b) * block / kRate * time.tempo / 60.0 + 0.37;
    time.song_pos_beats =
        static_cast<clap_beattime>(std::llround(beats * static_cast<double>(CLAP_BEATTIME_FACTOR)));
    time.tsig_num = 4;
    time.tsig_denom = 4;
    const float* ins[] = {signal.data() + b * block};
    float* outs[] = {left.data() + b * block, right.data() + b * block};
    EXPECT_EQ(plugin.process(ins, 1, outs, 2, block, events.list(), &time), CLAP_PROCESS_CONTINUE);
  }
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

TEST(ClapCommonPathState, LoadedBetweenBlocksPlaysAsWithEvents) {
  std::string synced;
  {
    claphost::ClapPlugin source(clapModule());
    ASSERT_TRUE(source.activate(kRate, 1, 4096));
    ASSERT_TRUE(source.startProcessing());
    claphost::EventList events;
    events.addParameterValue(edition::kSync, 3.0);
    events.addParameterValue(edition::kInput, 6.0);
    float silence[64] = {};
    const float* ins[] = {silence};
    float out1[64], out2[64];
    float* outs[] = {out1, out2};
    source.process(ins, 1, outs, 2, 64, events.list());
    const std::optional<std::string> saved = source.saveState();
    ASSERT_TRUE(saved.has_value());
    synced = *saved;
  }
  for (const std::uint32_t block : {1U, 16U}) {
    const std::vector<float> alone = playClapAcrossALoad(block, false, &synced);
    const std::vector<float> nudged = playClapAcrossALoad(block, true, &synced);
    ASSERT_EQ(alone.size(), nudged.size());
    EXPECT_EQ(std::memcmp(alone.data(), nudged.data(), alone.size() * 4), 0) << "block " << block;
    EXPECT_NE(alone, playClapAcrossALoad(block, false, nullptr)) << "block " << block;
  }
}

// --- VST3 --------------------------------------------------------------------------------

const vst3host::Vst3Module& vst3Module() {
  static const vst3host::Vst3Module m(ZEM_VST3_PATH);
  return m;
}

// The points one queue of an output list holds.
struct Reported {
  v3_param_id id;
  std::vector<vst3host::ParameterChanges::Point> points;
};

struct Vst3Run {
  std::vector<float> left, right;
  std::vector<std::vector<Reported>> reports;  // per block
};

// The host's first blocks come with no context, then with a transport that is not playing,
// so the instance left alone plays its own blocks both ways.
Vst3Run playVst3(std::int32_t block, bool nudged) {
  vst3host::Vst3Plugin plugin(vst3Module());
  EXPECT_TRUE(plugin.start(4096, kRate));
  const v3_param_id input = *plugin.parameterId(edition::infoOf(edition::kInput).name);
  const v3_param_id pan = *plugin.parameterId(edition::infoOf(edition::kPan).name);
  const double inputValue =
      plugin.controllerTable().ctrl.plain_parameter_to_normalised(plugin.controller(), input, 12.0);
  const double panValue = plugin.value(pan);
  const std::vector<float> signal = loudNoise(kFrames);
  v3_process_context stopped{};
  stopped.state = V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_TEMPO_VALID;
  stopped.sample_rate = kRate;
  stopped.bpm = 120.0;
  Vst3Run run;
  run.left.resize(signal.size());
  run.right.resize(signal.size());
  vst3host::ParameterChanges changes;
  const auto blocks = static_cast<std::int32_t>(kFrames) / block;
  for (std::int32_t b = 0; b < blocks; ++b) {
    changes.clear();
    if (b == 0) changes.add(input, inputValue);
    if (nudged) changes.add(pan, panValue);  // the value it has
    const float* ins[] = {signal.data() + b * block};
    float* outs[] = {run.left.data() + b * block, run.right.data() + b * block};
    stopped.project_time_in_samples = static_cast<std::int64_t>(b) * block;
    const v3_process_context* context = b < blocks / 2 ? nullptr : &stopped;
    EXPECT_EQ(plugin.process(ins, 1, outs, 2, block, &changes, context), vst3host::kOk);
    std::vector<Reported> reported;
    const vst3host::ParameterChanges& out = plugin.outputChanges();
    for (std::int32_t q = 0; q < out.count(); ++q) {
      Reported r{out.idAt(q), {}};
      for (std::int32_t p = 0; p < out.pointCount(q); ++p) r.points.push_back(out.pointAt(q, p));
      reported.push_back(r);
    }
    run.reports.push_back(reported);
  }
  return run;
}

class Vst3CommonPath : public testing::TestWithParam<std::int32_t> {};

TEST_P(Vst3CommonPath, PlaysAndReportsAsBlocksWithChanges) {
  const Vst3Run alone = playVst3(GetParam(), false);
  const Vst3Run nudged = playVst3(GetParam(), true);
  ASSERT_EQ(alone.left.size(), nudged.left.size());
  EXPECT_EQ(std::memcmp(alone.left.data(), nudged.left.data(), alone.left.size() * 4), 0);
  EXPECT_EQ(std::memcmp(alone.right.data(), nudged.right.data(), alone.right.size() * 4), 0);
  vst3host::Vst3Plugin probe(vst3Module());
  const v3_param_id cutoff = *probe.parameterId("Cutoff now");
  const v3_param_id limiter = *probe.parameterId("Limiter");
  bool limiterLit = false;
  std::size_t cutoffMoves = 0;
  ASSERT_EQ(alone.reports.size(), nudged.reports.size());
  for (std::size_t b = 0; b < alone.reports.size(); ++b) {
    const auto& a = alone.reports[b];
    const auto& n = nudged.reports[b];
    ASSERT_EQ(a.size(), n.size()) << "block " << b;
    for (std::size_t q = 0; q < a.size(); ++q) {
      EXPECT_EQ(a[q].id, n[q].id) << "block " << b;
      ASSERT_EQ(a[q].points.size(), n[q].points.size()) << "block " << b;
      for (std::size_t p = 0; p < a[q].points.size(); ++p) {
        EXPECT_EQ(a[q].points[p].offset, n[q].points[p].offset) << "block " << b;
        EXPECT_EQ(a[q].points[p].value, n[q].points[p].value) << "block " << b;
        if (a[q].id == limiter && a[q].points[p].value == 1.0) limiterLit = true;
      }
      if (a[q].id == cutoff) ++cutoffMoves;
    }
  }
  EXPECT_TRUE(limiterLit);
  EXPECT_GT(cutoffMoves, 1U);
}

INSTANTIATE_TEST_SUITE_P(Blocks, Vst3CommonPath, testing::Values(1, 16, 256),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                           return "Of" + std::to_string(info.param);
                         });

// Blocks in which no output moves give the host's output list nothing and ask it for
// nothing: with the sweep off and the input silent, once the cutoff has come to rest.
TEST(Vst3CommonPathReports, NoneWhileNothingMoves) {
  constexpr std::int32_t kBlock = 16;
  vst3host::Vst3Plugin plugin(vst3Module());
  ASSERT_TRUE(plugin.start(kBlock, kRate));
  const v3_param_id sweep = *plugin.parameterId(edition::infoOf(edition::kSweep).name);
  vst3host::ParameterChanges changes;
  changes.add(sweep, plugin.controllerTable().ctrl.plain_parameter_to_normalised(
                         plugin.controller(), sweep, edition::kSweepOffValue));
  const std::vector<float> silence(kBlock, 0.0F);
  std::vector<float> left(kBlock), right(kBlock);
  const float* ins[] = {silence.data()};
  float* outs[] = {left.data(), right.data()};
  const auto second = static_cast<std::int32_t>(kRate) / kBlock;
  std::int32_t reporting = 0;
  for (std::int32_t b = 0; b < 3 * second; ++b) {
    ASSERT_EQ(plugin.process(ins, 1, outs, 2, kBlock, b == 0 ? &changes : nullptr), vst3host::kOk);
    if (b >= 2 * second && plugin.outputChanges().count() > 0) ++reporting;
  }
  EXPECT_EQ(reporting, 0);
}

// While the sweep runs the outputs move, but the edition refreshes them only so often: the
// blocks between give the host's output list nothing and ask it for nothing.
TEST(Vst3CommonPathReports, AtMostAsOftenAsTheEditionRefreshes) {
  for (const std::int32_t block : {1, 16}) {
    SCOPED_TRACE(block);
    vst3host::Vst3Plugin plugin(vst3Module());
    ASSERT_TRUE(plugin.start(block, kRate));
    const std::vector<float> signal = loudNoise(kFrames);
    std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
    float* outs[] = {left.data(), right.data()};
    const auto blocks = static_cast<std::int32_t>(kFrames) / block;
    std::int32_t reporting = 0;
    for (std::int32_t b = 0; b < blocks; ++b) {
      const float* ins[] = {signal.data() + b * block};
      ASSERT_EQ(plugin.process(ins, 1, outs, 2, block), vst3host::kOk);
      if (plugin.outputChanges().count() > 0) ++reporting;
    }
    const double refreshes = kFrames * edition::kReportsPerSecond / kRate;
    EXPECT_GT(reporting, 0);
    EXPECT_LE(reporting, static_cast<std::int32_t>(refreshes) + 2);
  }
}

// The buses a host hands over, as the edition's layout (one mono input, one stereo output)
// or not: the guard's own block hears the channels DPF's block hears and silences the same
// ones beyond the edition's.
struct Vst3Buses {
  const char* name;
  std::int32_t inputChannels;   // on the one input bus
  bool inputArray;              // false: the input bus gives no channel array at all
  bool nullInput;               // its channels given as null
  std::int32_t outputChannels;  // on the first output bus
  std::int32_t outputBuses;
};

// Every output channel the host gave, over the blocks: the first block DPF's (the first
// after a setup), each later one the guard's own unless `nudged`.
std::vector<std::vector<float>> playVst3Buses(const Vst3Buses& buses, bool nudged) {
  constexpr std::int32_t kBlock = 64;
  constexpr std::int32_t kBlocks = 8;
  constexpr float kUntouched = 12345.0F;
  vst3host::Vst3Plugin plugin(vst3Module());
  EXPECT_TRUE(plugin.start(kBlock, kRate));
  const v3_param_id pan = *plugin.parameterId(edition::infoOf(edition::kPan).name);
  const double panValue = plugin.value(pan);
  const std::vector<float> signal = loudNoise(kBlock * kBlocks);
  const auto outputs = static_cast<std::size_t>(buses.outputChannels + 2 * (buses.outputBuses - 1));
  std::vector<std::vector<float>> heard(outputs);
  vst3host::ParameterChanges changes;
  for (std::int32_t b = 0; b < kBlocks; ++b) {
    std::vector<const float*> ins(static_cast<std::size_t>(buses.inputChannels),
                                  buses.nullInput ? nullptr : signal.data() + b * kBlock);
    std::vector<std::vector<float>> outs(outputs, std::vector<float>(kBlock, kUntouched));
    std::vector<float*> outPointers;
    for (auto& channel : outs) outPointers.push_back(channel.data());
    v3_audio_bus_buffers inBus{
        buses.inputChannels, 0, {buses.inputArray ? const_cast<float**>(ins.data()) : nullptr}};
    std::vector<v3_audio_bus_buffers> outBuses;
    outBuses.push_back({buses.outputChannels, 0, {outPointers.data()}});
    for (std::int32_t extra = 1; extra < buses.outputBuses; ++extra)
      outBuses.push_back({2, 0, {outPointers.data() + buses.outputChannels + 2 * (extra - 1)}});
    changes.clear();
    if (nudged) changes.add(pan, panValue);  // the value it has
    v3_process_data d{};
    d.process_mode = V3_REALTIME;
    d.symbolic_sample_size = V3_SAMPLE_32;
    d.nframes = kBlock;
    d.num_input_buses = 1;
    d.num_output_buses = buses.outputBuses;
    d.inputs = &inBus;
    d.outputs = outBuses.data();
    d.input_params = changes.list();
    EXPECT_EQ(plugin.process(d), vst3host::kOk);
    for (std::size_t k = 0; k < outputs; ++k)
      heard[k].insert(heard[k].end(), outs[k].begin(), outs[k].end());
  }
  return heard;
}

using zemtest::operator<<;

class Vst3CommonPathBuses : public testing::TestWithParam<Vst3Buses> {};

TEST_P(Vst3CommonPathBuses, HearsAndSilencesAsDpfsBlocks) {
  const std::vector<std::vector<float>> alone = playVst3Buses(GetParam(), false);
  const std::vector<std::vector<float>> nudged = playVst3Buses(GetParam(), true);
  ASSERT_EQ(alone.size(), nudged.size());
  for (std::size_t k = 0; k < alone.size(); ++k) {
    ASSERT_EQ(alone[k].size(), nudged[k].size());
    EXPECT_EQ(std::memcmp(alone[k].data(), nudged[k].data(), alone[k].size() * 4), 0)
        << "output channel " << k;
  }
  // Beyond the edition's two channels: silence.
  for (std::size_t k = 2; k < alone.size(); ++k)
    EXPECT_TRUE(std::all_of(alone[k].begin(), alone[k].end(), [](float v) { return v == 0.0F; }))
        << "output channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Layouts, Vst3CommonPathBuses,
                         testing::Values(Vst3Buses{"AsTheEditions", 1, true, false, 2, 1},
                                         Vst3Buses{"MoreChannelsOnEachBus", 3, true, false, 4, 1},
                                         Vst3Buses{"ASecondOutputBus", 1, true, false, 2, 2},
                                         Vst3Buses{"NoInputChannel", 0, true, false, 2, 1},
                                         Vst3Buses{"NullInputChannel", 1, true, true, 2, 1},
                                         Vst3Buses{"NoInputArray", 1, false, false, 2, 1},
                                         Vst3Buses{"OneOutputChannel", 1, true, false, 1, 1}),
                         [](const testing::TestParamInfo<Vst3Buses>& info) {
                           return std::string(info.param.name);
                         });

// --- LV2 ---------------------------------------------------------------------------------

#if ZEM_HOSTS_LV2

const lv2host::Lv2World& lv2World() {
  static const lv2host::Lv2World w({ZEM_LV2_BUNDLE}, false);
  return w;
}

// The plug-in's own port numbers (DPF's order: audio, events, the controls, the reports).
constexpr std::uint32_t kFirstControlPort = 4;
constexpr std::uint32_t kFirstReportPort = kFirstControlPort + edition::kMonoParameterCount;

struct Lv2Run {
  std::vector<float> left, right;
  std::vector<float> cutoff, limiter;  // the report ports after each block
};

// The next float above `x`: a move no wrapper passes on (it tells values apart by more).
float justAbove(float x) {
  return std::nextafter(x, 2.0F * std::fabs(x) + 1.0F);
}

Lv2Run playLv2(std::uint32_t block, bool nudged) {
  lv2host::Lv2Plugin plugin(lv2World().get(), lv2World().plugin("urn:zem:zem"), kRate, 4096);
  float reports[2] = {-1.0F, -1.0F};
  const LV2_Descriptor* d = lilv_instance_get_descriptor(plugin.instance());
  LV2_Handle h = lilv_instance_get_handle(plugin.instance());
  d->connect_port(h, kFirstReportPort, &reports[0]);
  d->connect_port(h, kFirstReportPort + 1, &reports[1]);
  *plugin.controlInput("input") = 12.0F;
  float* pan = plugin.controlInput("pan");
  const float panValue = *pan;
  const std::vector<float> signal = loudNoise(kFrames);
  Lv2Run run;
  for (std::uint32_t b = 0; b < kFrames / block; ++b) {
    if (nudged) *pan = b % 2 == 0 ? justAbove(panValue) : panValue;
    plugin.connectAudioInput(0, signal.data() + b * block);
    plugin.run(block);
    run.left.insert(run.left.end(), plugin.audioOutput(0), plugin.audioOutput(0) + block);
    run.right.insert(run.right.end(), plugin.audioOutput(1), plugin.audioOutput(1) + block);
    run.cutoff.push_back(reports[0]);
    run.limiter.push_back(reports[1]);
  }
  return run;
}

class Lv2CommonPath : public testing::TestWithParam<std::uint32_t> {};

TEST_P(Lv2CommonPath, PlaysAndReportsAsBlocksWithChangedControls) {
  const Lv2Run alone = playLv2(GetParam(), false);
  const Lv2Run nudged = playLv2(GetParam(), true);
  ASSERT_EQ(alone.left.size(), nudged.left.size());
  EXPECT_EQ(std::memcmp(alone.left.data(), nudged.left.data(), alone.left.size() * 4), 0);
  EXPECT_EQ(std::memcmp(alone.right.data(), nudged.right.data(), alone.right.size() * 4), 0);
  EXPECT_EQ(alone.cutoff, nudged.cutoff);
  EXPECT_EQ(alone.limiter, nudged.limiter);
  std::size_t cutoffMoves = 0;
  for (std::size_t b = 1; b < alone.cutoff.size(); ++b)
    if (alone.cutoff[b] != alone.cutoff[b - 1]) ++cutoffMoves;
  EXPECT_GT(cutoffMoves, 1U);
  EXPECT_NE(std::find(alone.limiter.begin(), alone.limiter.end(), 1.0F), alone.limiter.end());
}

INSTANTIATE_TEST_SUITE_P(Blocks, Lv2CommonPath, testing::Values(1U, 16U, 256U),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                           return "Of" + std::to_string(info.param);
                         });

// A host may hand a control a buffer of its own between blocks: the value there is heard
// from the next block on, as the same value written into the old buffer is.
TEST(Lv2Controls, GivenANewBufferAreHeard) {
  const std::vector<float> signal = loudNoise(64 * 40);
  enum class Move { kNone, kInPlace, kNewBuffer };
  auto play = [&](Move move) {
    lv2host::Lv2Plugin plugin(lv2World().get(), lv2World().plugin("urn:zem:zem"), kRate, 4096);
    const LV2_Descriptor* d = lilv_instance_get_descriptor(plugin.instance());
    LV2_Handle h = lilv_instance_get_handle(plugin.instance());
    float hardLeft = 0.0F;
    std::vector<float> left;
    for (std::size_t b = 0; b < 40; ++b) {
      if (b == 20 && move == Move::kInPlace) *plugin.controlInput("pan") = hardLeft;
      if (b == 20 && move == Move::kNewBuffer)
        d->connect_port(h, kFirstControlPort + edition::kPan, &hardLeft);
      plugin.connectAudioInput(0, signal.data() + b * 64);
      plugin.run(64);
      left.insert(left.end(), plugin.audioOutput(0), plugin.audioOutput(0) + 64);
    }
    return left;
  };
  const std::vector<float> inPlace = play(Move::kInPlace);
  EXPECT_EQ(play(Move::kNewBuffer), inPlace);
  EXPECT_NE(play(Move::kNone), inPlace);
}

// A host may hand the report ports new buffers between blocks: each holds the report from
// the next block on, as the old buffers would have, though the reports only move a few
// hundred times a second.
TEST(Lv2Reports, GivenNewBuffersHoldTheReports) {
  const std::vector<float> signal = loudNoise(16 * 40);
  auto play = [&](bool moved) {
    lv2host::Lv2Plugin plugin(lv2World().get(), lv2World().plugin("urn:zem:zem"), kRate, 4096);
    const LV2_Descriptor* d = lilv_instance_get_descriptor(plugin.instance());
    LV2_Handle h = lilv_instance_get_handle(plugin.instance());
    *plugin.controlInput("input") = 12.0F;
    float first[2] = {-1.0F, -1.0F};
    float second[2] = {-1.0F, -1.0F};
    float* reports = first;
    std::vector<float> heard;
    for (std::size_t b = 0; b < 40; ++b) {
      if (b == 0 || (moved && b == 21)) {
        reports = b == 0 ? first : second;
        d->connect_port(h, kFirstReportPort, &reports[0]);
        d->connect_port(h, kFirstReportPort + 1, &reports[1]);
      }
      plugin.connectAudioInput(0, signal.data() + b * 16);
      plugin.run(16);
      heard.insert(heard.end(), reports, reports + 2);
    }
    return heard;
  };
  const std::vector<float> kept = play(false);
  EXPECT_EQ(play(true), kept);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), -1.0F), 0);
}

// A program the host picks through the programs interface lands in the control ports, and
// the next block plays it.
TEST(Lv2Programs, PickedThroughThePluginsHandle) {
  lv2host::Lv2Plugin plugin(lv2World().get(), lv2World().plugin("urn:zem:zem"), kRate, 4096);
  const auto* programs = static_cast<const LV2_Programs_Interface*>(
      lilv_instance_get_extension_data(plugin.instance(), LV2_PROGRAMS__Interface));
  ASSERT_NE(programs, nullptr);
  LV2_Handle h = lilv_instance_get_handle(plugin.instance());
  const std::vector<float> signal = loudNoise(64);
  plugin.connectAudioInput(0, signal.data());
  plugin.run(64);
  ASSERT_NE(programs->get_program(h, 1), nullptr);
  programs->select_program(h, 0, 1);
  const edition::Values& picked = edition::presetAt(1).values;
  for (std::uint32_t p = 0; p < edition::kMonoParameterCount; ++p)
    EXPECT_EQ(*plugin.controlInput(edition::infoOf(p).symbol), picked[p])
        << edition::infoOf(p).symbol;
  plugin.run(64);
}

#endif

}  // namespace
