// Processing speed of the plug-in as a host drives it, through both entries of its record,
// per block size, against the floor of its arithmetic called the same way. Each case
// reports ns_per_sample and floor_ratio, its time per sample over the floor's median time
// per sample at the same entry and block size in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_host.h"
#include "params/modes.h"
#include "params/parameter_index.h"

namespace {

constexpr float kFastestSweep = 0.0F;  // SweepTime 0: the sweep's shortest cycle

const std::int64_t kBlockSizes[] = {1, 16, 64, 512, 4096};

// What the measured instance is set to after it is opened.
struct Setting {
  const char* name;
  std::vector<std::pair<vst::int32, float>> sets;
};

const Setting kSettings[] = {
    {"FourPoleSine", {}},  // a fresh instance: four poles, sine sweep
    {"FourPoleSweepOff", {{kSweep, kSweepOffValue}}},
    {"TwoPoleTriangle", {{kPoles, kTwoPolesValue}, {kSweep, kSweepTriangleValue}}},
    {"FastestSweep", {{kSweepTime, kFastestSweep}}},  // four poles, sine, a step each 51
};

enum class Entry { kReplacing, kAccumulating };

const char* entryName(Entry entry) {
  return entry == Entry::kReplacing ? "processReplacing" : "process";
}

using FloorKey = std::pair<Entry, std::int64_t>;

// One timed run of the floor.
struct FloorRun {
  std::int64_t iterations;
  double nsPerSample;
};

// The floor's runs so far, at each entry and block size.
std::map<FloorKey, std::vector<FloorRun>>& floorRuns() {
  static std::map<FloorKey, std::vector<FloorRun>> runs;
  return runs;
}

// The median time per sample of the runs that count: the library first runs each case
// with few iterations to find how many it needs, and those short runs are left out.
double floorMedian(const std::vector<FloorRun>& runs) {
  std::int64_t most = 0;
  for (const FloorRun& run : runs) most = std::max(most, run.iterations);
  std::vector<double> times;
  for (const FloorRun& run : runs) {
    if (2 * run.iterations >= most) times.push_back(run.nsPerSample);
  }
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 == 1 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
}

// Runs blocks of one size through one entry until the library has its figure; returns
// the time per sample.
double measure(benchmark::State& state, vst::AEffect* effect, Entry entry) {
  const auto blockSize = static_cast<std::size_t>(state.range(0));
  std::vector<float> input = bench::noise(blockSize);
  std::vector<float> left(blockSize);
  std::vector<float> right(blockSize);
  float* ins[] = {input.data()};
  float* outs[] = {left.data(), right.data()};
  const vst::ProcessProc run =
      entry == Entry::kReplacing ? effect->processReplacing : effect->process;
  const auto frames = static_cast<vst::int32>(blockSize);

  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    run(effect, ins, outs, frames);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - begin;
  const auto samples = static_cast<std::int64_t>(state.iterations()) * state.range(0);
  state.SetItemsProcessed(samples);
  const double nsPerSample = elapsed.count() / static_cast<double>(samples);
  state.counters["ns_per_sample"] = nsPerSample;
  return nsPerSample;
}

// The floor's median time per sample at one entry and block size; measured now, briefly,
// when no floor case has run yet (a filtered run).
double floorNsPerSample(Entry entry, std::int64_t blockSize) {
  std::vector<FloorRun>& runs = floorRuns()[{entry, blockSize}];
  if (runs.empty()) {
    vst::AEffect* floor = bench::openFloor();
    std::vector<float> input = bench::noise(static_cast<std::size_t>(blockSize));
    std::vector<float> left(input.size());
    std::vector<float> right(input.size());
    float* ins[] = {input.data()};
    float* outs[] = {left.data(), right.data()};
    const vst::ProcessProc run =
        entry == Entry::kReplacing ? floor->processReplacing : floor->process;
    constexpr std::int64_t kSamples = std::int64_t{1} << 22;
    const std::int64_t blocks = std::max<std::int64_t>(1, kSamples / blockSize);
    const auto begin = std::chrono::steady_clock::now();
    for (std::int64_t b = 0; b < blocks; ++b) {
      run(floor, ins, outs, static_cast<vst::int32>(blockSize));
      benchmark::DoNotOptimize(left.data());
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - begin;
    runs.push_back({blocks, elapsed.count() / static_cast<double>(blocks * blockSize)});
    bench::closeEffect(floor);
  }
  return floorMedian(runs);
}

void processFloor(benchmark::State& state, Entry entry) {
  vst::AEffect* floor = bench::openFloor();
  const double nsPerSample = measure(state, floor, entry);
  std::vector<FloorRun>& runs = floorRuns()[{entry, state.range(0)}];
  runs.push_back({static_cast<std::int64_t>(state.iterations()), nsPerSample});
  state.counters["floor_ratio"] = nsPerSample / floorMedian(runs);
  bench::closeEffect(floor);
}

void processEffect(benchmark::State& state, const Setting* setting, Entry entry) {
  vst::AEffect* effect = bench::openEffect();
  for (const auto& [index, value] : setting->sets) effect->setParameter(effect, index, value);
  const double nsPerSample = measure(state, effect, entry);
  state.counters["floor_ratio"] = nsPerSample / floorNsPerSample(entry, state.range(0));
  bench::closeEffect(effect);
}

// The floor first, so that every case of the run divides by it.
bool registerProcessingCases() {
  for (Entry entry : {Entry::kReplacing, Entry::kAccumulating}) {
    benchmark::internal::Benchmark* floor = benchmark::RegisterBenchmark(
        (std::string("Floor/") + entryName(entry)).c_str(), processFloor, entry);
    for (std::int64_t block : kBlockSizes) floor->Arg(block);
  }
  for (const Setting& setting : kSettings) {
    for (Entry entry : {Entry::kReplacing, Entry::kAccumulating}) {
      benchmark::internal::Benchmark* effect =
          benchmark::RegisterBenchmark((std::string(setting.name) + "/" + entryName(entry)).c_str(),
                                       processEffect, &setting, entry);
      for (std::int64_t block : kBlockSizes) effect->Arg(block);
    }
  }
  return true;
}

[[maybe_unused]] const bool kRegistered = registerProcessingCases();

}  // namespace
