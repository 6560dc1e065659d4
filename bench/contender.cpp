#include "bench/contender.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_host.h"
#include "params/modes.h"
#include "params/parameter_index.h"

#ifdef ZEM_BENCH_CLAP
#include "hosts/clap/clap_module.h"
#include "hosts/clap/clap_plugin.h"
#endif
#ifdef ZEM_BENCH_VST3
#include "hosts/vst3/vst3_module.h"
#include "hosts/vst3/vst3_plugin.h"
#endif
#ifdef ZEM_BENCH_LV2
#include "hosts/lv2/lv2_plugin.h"
#include "hosts/lv2/lv2_world.h"
#endif

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// A few seconds of white noise that every contender reads from its start, block by block:
// no block is ever the one before it again.
constexpr std::size_t kSignalFrames = std::size_t{1} << 17;

const std::vector<float>& signal() {
  static const std::vector<float> samples = noise(kSignalFrames);
  return samples;
}

double nanosecondsSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
}

constexpr float kFastestSweep = 0.0F;  // SweepTime 0: the sweep's shortest cycle

struct Setting {
  const char* name;
  std::vector<std::pair<vst::int32, float>> sets;
};

const Setting kSettings[] = {
    {"FourPoleSine", {}},  // a fresh instance: four poles, sine sweep
    {"FourPoleSweepOff", {{kSweep, kSweepOffValue}}},
    {"TwoPoleTriangle", {{kPoles, kTwoPolesValue}, {kSweep, kSweepTriangleValue}}},
    {"FastestSweep", {{kSweepTime, kFastestSweep}}},  // four poles, sine, a redesign each step
};

enum class Entry { kReplacing, kAccumulating };

// Instances behind VST 1.0 records, one block to each in turn, through one entry.
class VstContender : public Contender {
 public:
  VstContender(std::string name, std::size_t comparedWith, std::vector<vst::AEffect*> effects,
               Entry entry, std::size_t longestBlock)
      : Contender(std::move(name), comparedWith),
        effects_(std::move(effects)),
        entry_(entry),
        left_(longestBlock),
        right_(longestBlock) {}
  ~VstContender() override {
    for (vst::AEffect* effect : effects_) closeEffect(effect);
  }

  double turn(std::size_t block) override {
    float* outs[] = {left_.data(), right_.data()};
    const auto frames = static_cast<vst::int32>(block);
    std::size_t next = next_;
    const auto begin = Clock::now();
    for (std::size_t done = 0; done < kFramesPerTurn; done += block) {
      vst::AEffect* effect = effects_[next];
      next = next + 1 == effects_.size() ? 0 : next + 1;
      float* ins[] = {const_cast<float*>(nextBlock(block))};  // only read
      if (entry_ == Entry::kReplacing) {
        effect->processReplacing(effect, ins, outs, frames);
      } else {
        effect->process(effect, ins, outs, frames);
      }
    }
    const double ns = nanosecondsSince(begin);
    next_ = next;
    benchmark::DoNotOptimize(left_.data());
    return ns;
  }

 private:
  std::vector<vst::AEffect*> effects_;
  std::size_t next_ = 0;
  Entry entry_;
  std::vector<float> left_;
  std::vector<float> right_;
};

std::vector<vst::AEffect*> libraryInstances(std::size_t count, const Setting& setting) {
  std::vector<vst::AEffect*> effects;
  for (std::size_t i = 0; i < count; ++i) {
    vst::AEffect* effect = openEffect();
    for (const auto& [index, value] : setting.sets) effect->setParameter(effect, index, value);
    effects.push_back(effect);
  }
  return effects;
}

std::vector<vst::AEffect*> floorInstances(std::size_t count) {
  std::vector<vst::AEffect*> effects;
  for (std::size_t i = 0; i < count; ++i) effects.push_back(openFloor());
  return effects;
}

const char* entryName(Entry entry) {
  return entry == Entry::kReplacing ? "processReplacing" : "process";
}

constexpr double kSampleRate = 44100.0;

// An edition through a host of the project's (CLAP or VST3): one input and two outputs, no
// parameter changes. A host's audio engine keeps its call record from one block to the next
// and sets in it only what moves, the buffers, the length and the time; `Calls` is that
// record in the format's terms (the project's hosts build theirs afresh at every call, which
// suits the tests but is no part of an edition's cost).
template <typename Plugin, typename Calls>
class EditionContender : public Contender {
 public:
  EditionContender(std::string name, std::size_t comparedWith, std::unique_ptr<Plugin> plugin,
                   std::size_t longestBlock)
      : Contender(std::move(name), comparedWith),
        plugin_(std::move(plugin)),
        left_(longestBlock),
        right_(longestBlock) {}

  double turn(std::size_t block) override {
    float* outs[] = {left_.data(), right_.data()};
    const float* ins[] = {nullptr};
    calls_.keep(ins, outs);
    const auto begin = Clock::now();
    for (std::size_t done = 0; done < kFramesPerTurn; done += block) {
      ins[0] = nextBlock(block);
      calls_.play(*plugin_, block);
    }
    const double ns = nanosecondsSince(begin);
    benchmark::DoNotOptimize(left_.data());
    return ns;
  }

 private:
  std::unique_ptr<Plugin> plugin_;
  Calls calls_;
  std::vector<float> left_;
  std::vector<float> right_;
};

#ifdef ZEM_BENCH_CLAP

const claphost::ClapModule& clapModule() {
  static const claphost::ClapModule module(ZEM_CLAP_PATH);
  return module;
}

// The CLAP edition, activated and started as a host starts it, one input and two outputs,
// no events.
std::unique_ptr<claphost::ClapPlugin> clapInstance(std::size_t longestBlock) {
  try {
    auto plugin = std::make_unique<claphost::ClapPlugin>(clapModule(), 0, "zem_bench");
    if (!plugin->activate(kSampleRate, 1, static_cast<std::uint32_t>(longestBlock)) ||
        !plugin->startProcessing()) {
      std::fprintf(stderr, "zem_bench: the CLAP edition does not start; left out\n");
      return nullptr;
    }
    return plugin;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zem_bench: leaves out the CLAP edition: %s\n", e.what());
    return nullptr;
  }
}

// A CLAP host's record of its calls: one port each way, no events, the plug-in's output
// events taken and dropped.
class ClapCalls {
 public:
  void keep(const float* const* inputs, float* const* outputs) {
    call_ = claphost::callOnOnePortEach(ports_, inputs, 1, outputs, 2);
    call_.in_events = noEvents_.list();
    call_.out_events = &dropped_;
  }
  void play(claphost::ClapPlugin& plugin, std::size_t frames) {
    call_.frames_count = static_cast<std::uint32_t>(frames);
    plugin.process(call_);
    call_.steady_time += static_cast<std::int64_t>(frames);
  }

 private:
  static bool drop(const clap_output_events_t* /*list*/, const clap_event_header_t* /*event*/) {
    return true;
  }

  claphost::OnePortEach ports_{};
  clap_process_t call_{};
  claphost::EventList noEvents_;
  clap_output_events_t dropped_{nullptr, drop};
};

using ClapContender = EditionContender<claphost::ClapPlugin, ClapCalls>;

#endif

#ifdef ZEM_BENCH_VST3

const vst3host::Vst3Module& vst3Module() {
  static const vst3host::Vst3Module module(ZEM_VST3_PATH);
  return module;
}

// The VST3 edition, set up and processing as a host starts it, one input and two outputs,
// no parameter changes, the host's output list given.
std::unique_ptr<vst3host::Vst3Plugin> vst3Instance(std::size_t longestBlock) {
  try {
    auto plugin = std::make_unique<vst3host::Vst3Plugin>(vst3Module(), nullptr, "zem_bench");
    if (!plugin->start(static_cast<std::int32_t>(longestBlock), kSampleRate)) {
      std::fprintf(stderr, "zem_bench: the VST3 edition does not start; left out\n");
      return nullptr;
    }
    return plugin;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zem_bench: leaves out the VST3 edition: %s\n", e.what());
    return nullptr;
  }
}

// A VST3 host's record of its calls: one bus each way, no parameter changes in, the host's
// list for the plug-in's output changes emptied before each block.
class Vst3Calls {
 public:
  void keep(const float* const* inputs, float* const* outputs) {
    data_ = vst3host::blockOnOneBusEach(buses_, inputs, 1, outputs, 2);
    data_.output_params = changes_.list();
  }
  void play(vst3host::Vst3Plugin& plugin, std::size_t frames) {
    changes_.clear();
    data_.nframes = static_cast<std::int32_t>(frames);
    plugin.process(data_);
  }

 private:
  vst3host::OneBusEach buses_{};
  v3_process_data data_{};
  vst3host::ParameterChanges changes_;
};

using Vst3Contender = EditionContender<vst3host::Vst3Plugin, Vst3Calls>;

// What the project's VST3 host holds for an instance besides the plug-in's own memory: the
// host's record of it, its output list (as vst3host::Vst3Plugin makes it) and its list of
// the plug-in's parameters.
struct Vst3HostRecord {
  explicit Vst3HostRecord(const std::vector<vst3host::ParameterInfo>& listed)
      : parameters(listed) {}
  std::array<unsigned char, sizeof(vst3host::Vst3Plugin)> record{};
  vst3host::ParameterChanges outputs;
  std::vector<vst3host::ParameterInfo> parameters;
};

#endif

#ifdef ZEM_BENCH_LV2

// An LV2 plug-in as lv2_bench runs it: its controls at their defaults but the settings
// given; every audio input reads the same block.
struct Lv2Request {
  const char* label;
  const char* uri;
  std::vector<std::pair<const char*, float>> settings;
};

const std::vector<Lv2Request>& lv2Requests() {
  static const std::vector<Lv2Request> requests = {
      {"LV2 edition", "urn:zem:zem", {}},
      {"mda RezFilter", "http://drobilla.net/plugins/mda/RezFilter", {}},
      {"Calf Filter",
       "http://calf.sourceforge.net/plugins/Filter",
       {{"mode", 1.0F}, {"res", 4.0F}}},
      {"x42 fil4",
       "http://gareus.org/oss/lv2/fil4#mono",
       {{"LowPass", 1.0F},
        {"LPfreq", 1000.0F},
        {"LPQ", 1.0F},
        {"LSsec", 0.0F},
        {"sec1", 0.0F},
        {"sec2", 0.0F},
        {"sec3", 0.0F},
        {"sec4", 0.0F},
        {"HSsec", 0.0F}}},
      {"LSP equalizer",  // its first band a low-pass at 1 kHz, the others off
       "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_mono",
       {{"ft_0", 4.0F}, {"f_0", 1000.0F}}},
      {"DPF 3BandEQ", "http://distrho.sf.net/plugins/3BandEQ", {}},
  };
  return requests;
}

const lv2host::Lv2World& lv2World() {
  static const lv2host::Lv2World world({ZEM_LV2_BUNDLE}, true);
  return world;
}

std::unique_ptr<lv2host::Lv2Plugin> lv2Instance(const Lv2Request& request,
                                                std::size_t longestBlock) {
  const LilvPlugin* plugin = lv2World().plugin(request.uri);
  if (plugin == nullptr) return nullptr;
  try {
    auto instance = std::make_unique<lv2host::Lv2Plugin>(lv2World().get(), plugin, kSampleRate,
                                                         static_cast<std::int32_t>(longestBlock));
    for (const auto& [symbol, value] : request.settings) {
      float* control = instance->controlInput(symbol);
      if (control != nullptr) *control = value;
    }
    return instance;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zem_bench: leaves out %s: %s\n", request.uri, e.what());
    return nullptr;
  }
}

class Lv2Contender : public Contender {
 public:
  Lv2Contender(std::string name, std::size_t comparedWith,
               std::unique_ptr<lv2host::Lv2Plugin> plugin)
      : Contender(std::move(name), comparedWith), plugin_(std::move(plugin)) {}

  double turn(std::size_t block) override {
    const auto frames = static_cast<std::uint32_t>(block);
    const std::size_t inputs = plugin_->audioInputs();
    const auto begin = Clock::now();
    for (std::size_t done = 0; done < kFramesPerTurn; done += block) {
      const float* in = nextBlock(block);
      for (std::size_t k = 0; k < inputs; ++k) plugin_->connectAudioInput(k, in);
      plugin_->run(frames);
    }
    return nanosecondsSince(begin);
  }

 private:
  std::unique_ptr<lv2host::Lv2Plugin> plugin_;
};

#endif

// Heap in use and resident memory, in bytes.
double heapInUse() {
  return static_cast<double>(mallinfo2().uordblks);
}

double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  double size = 0.0;
  double resident = 0.0;
  statm >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

constexpr std::size_t kFootprintInstances = 32;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Makes kFootprintInstances instances at once, then closes them; `make` gives one, which
// `close` ends.
template <typename Make, typename Close>
Footprint footprintOf(std::string name, Make make, Close close) {
  using Instance = decltype(make());
  close(make());  // whatever the first instance sets up once is not counted
  std::vector<Instance> instances;
  instances.reserve(kFootprintInstances);
  const double heapBefore = heapInUse();
  const double residentBefore = residentBytes();
  for (std::size_t i = 0; i < kFootprintInstances; ++i) instances.push_back(make());
  const double heap = (heapInUse() - heapBefore) / kFootprintInstances;
  const double resident = (residentBytes() - residentBefore) / kFootprintInstances;
  for (Instance& instance : instances) close(std::move(instance));
  std::vector<double> creations;
  for (std::size_t i = 0; i < kFootprintInstances; ++i) {
    const auto begin = Clock::now();
    close(make());
    creations.push_back(nanosecondsSince(begin) / 1000.0);
  }
  return {std::move(name), heap, resident, median(creations), -1.0};
}

// Loads a copy of the library that no one has loaded yet, so that the loader does all of
// its work: mapping, relocation, the library's static initialisation.
double freshLoadMicroseconds() {
  static int copies = 0;
  const std::filesystem::path copy =
      std::filesystem::temp_directory_path() /
      ("zem_bench_load_" + std::to_string(getpid()) + "_" + std::to_string(copies++) + ".so");
  std::filesystem::copy_file(pluginPath(), copy, std::filesystem::copy_options::overwrite_existing);
  const auto begin = Clock::now();
  const vst::PluginEntryProc entry = loadEntry(copy.c_str());
  const double us = nanosecondsSince(begin) / 1000.0;
  closeEffect(openEffectFrom(entry));
  std::filesystem::remove(copy);  // the mapping stays
  return us;
}

}  // namespace

const float* Contender::nextBlock(std::size_t block) {
  if (position_ + block > signal().size()) position_ = 0;
  const float* samples = signal().data() + position_;
  position_ += block;
  return samples;
}

Contenders libraryContenders(std::size_t longestBlock) {
  Contenders all;
  for (Entry entry : {Entry::kReplacing, Entry::kAccumulating}) {
    all.push_back(std::make_unique<VstContender>(std::string("Floor/") + entryName(entry),
                                                 Contender::kNone, floorInstances(1), entry,
                                                 longestBlock));
  }
  const std::size_t floorOf[] = {0, 1};
  for (const Setting& setting : kSettings) {
    for (Entry entry : {Entry::kReplacing, Entry::kAccumulating}) {
      all.push_back(
          std::make_unique<VstContender>(std::string(setting.name) + "/" + entryName(entry),
                                         floorOf[entry == Entry::kReplacing ? 0 : 1],
                                         libraryInstances(1, setting), entry, longestBlock));
    }
  }
  return all;
}

Contenders otherContenders([[maybe_unused]] bool peers, std::size_t longestBlock) {
  Contenders all;
  all.push_back(std::make_unique<VstContender>("Floor", Contender::kNone, floorInstances(1),
                                               Entry::kReplacing, longestBlock));
  all.push_back(std::make_unique<VstContender>("Library", 0, libraryInstances(1, kSettings[0]),
                                               Entry::kReplacing, longestBlock));
  [[maybe_unused]] constexpr std::size_t kLibrary = 1;
#ifdef ZEM_BENCH_CLAP
  if (std::unique_ptr<claphost::ClapPlugin> clap = clapInstance(longestBlock)) {
    all.push_back(
        std::make_unique<ClapContender>("CLAP edition", kLibrary, std::move(clap), longestBlock));
  }
#endif
#ifdef ZEM_BENCH_VST3
  if (std::unique_ptr<vst3host::Vst3Plugin> vst3 = vst3Instance(longestBlock)) {
    all.push_back(
        std::make_unique<Vst3Contender>("VST3 edition", kLibrary, std::move(vst3), longestBlock));
  }
#endif
#ifdef ZEM_BENCH_LV2
  for (const Lv2Request& request : lv2Requests()) {
    if (!peers && std::string(request.uri) != "urn:zem:zem") continue;
    std::unique_ptr<lv2host::Lv2Plugin> plugin = lv2Instance(request, longestBlock);
    if (plugin == nullptr) {
      std::fprintf(stderr, "zem_bench: %s (%s) is not installed; left out\n", request.label,
                   request.uri);
      continue;
    }
    all.push_back(std::make_unique<Lv2Contender>(request.label, kLibrary, std::move(plugin)));
  }
#endif
  return all;
}

Contenders roundRobinContenders(std::size_t count, std::size_t longestBlock) {
  Contenders all;
  all.push_back(std::make_unique<VstContender>("Floor", Contender::kNone, floorInstances(count),
                                               Entry::kReplacing, longestBlock));
  all.push_back(std::make_unique<VstContender>(
      "FourPoleSine", 0, libraryInstances(count, kSettings[0]), Entry::kReplacing, longestBlock));
  return all;
}

Footprints measureFootprints() {
  Footprints all;
  Footprint library = footprintOf(
      "library", [] { return openEffect(); }, closeEffect);
  library.loadMicroseconds = freshLoadMicroseconds();
  all.push_back(library);
  all.push_back(footprintOf(
      "Floor", [] { return openFloor(); }, closeEffect));
#ifdef ZEM_BENCH_CLAP
  all.push_back(footprintOf(
      "CLAP edition", [] { return clapInstance(64); },
      [](std::unique_ptr<claphost::ClapPlugin> instance) { instance.reset(); }));
#endif
#ifdef ZEM_BENCH_VST3
  const Footprint vst3 = footprintOf(
      "VST3 edition", [] { return vst3Instance(64); },
      [](std::unique_ptr<vst3host::Vst3Plugin> instance) { instance.reset(); });
  all.push_back(vst3);
  // The VST3 host keeps records of its own beside each instance, whatever the plug-in: its
  // output list's room and its copy of the plug-in's parameter list. They are counted apart,
  // and the edition's own heap is what is left.
  if (const std::unique_ptr<vst3host::Vst3Plugin> probe = vst3Instance(64)) {
    const std::vector<vst3host::ParameterInfo> parameters = probe->parameters();
    const Footprint host = footprintOf(
        "VST3 host's records",
        [&parameters] { return std::make_unique<Vst3HostRecord>(parameters); },
        [](std::unique_ptr<Vst3HostRecord> record) { record.reset(); });
    all.push_back(host);
    all.push_back({"VST3 edition, its own", vst3.heapBytes - host.heapBytes,
                   vst3.residentBytes - host.residentBytes, -1.0, -1.0});
  }
#endif
#ifdef ZEM_BENCH_LV2
  for (const Lv2Request& request : lv2Requests()) {
    if (lv2World().plugin(request.uri) == nullptr) continue;
    // The host's own port buffers (of 64 frames here) are counted with the plug-in.
    all.push_back(footprintOf(
        request.label, [&request] { return lv2Instance(request, 64); },
        [](std::unique_ptr<lv2host::Lv2Plugin> instance) { instance.reset(); }));
  }
#endif
  return all;
}

}  // namespace bench
