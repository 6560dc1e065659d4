// Contenders side by side in one process, interleaved: the library in its four cases
// through both entries beside the floor of its arithmetic; the editions beside the library;
// other LV2 filters beside both. Each iteration of a case is one turn: every contender in
// turn (starting one further on each time) processes the same stretch of the streamed
// input in blocks of the case's size. A repetition reports each contender's time per sample
// and its ratio to the one it is compared with, both from the turns of that repetition alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_host.h"
#include "bench/contender.h"

namespace {

const std::int64_t kBlockSizes[] = {1, 16, 64, 512, 4096};
const std::int64_t kInstanceCounts[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr std::int64_t kInstancesBlock = 64;

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Each contender's time per sample is the median over the turns of the run, and its ratio
// the median of its turn's time over the time of the one it is compared with in the same
// turn: the contenders of one turn run within a millisecond or so of each other, under the
// same load, and a turn that another program interrupts is outvoted by the others.
void report(benchmark::State& state, const bench::Contenders& all,
            const std::vector<std::vector<double>>& turns) {
  const auto frames = static_cast<double>(bench::kFramesPerTurn);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bench::Contender& c = *all[i];
    state.counters[c.name() + " ns"] = median(turns[i]) / frames;
    const std::size_t base = c.comparedWith();
    if (base == bench::Contender::kNone) continue;
    std::vector<double> ratios(turns[i].size());
    for (std::size_t t = 0; t < ratios.size(); ++t) ratios[t] = turns[i][t] / turns[base][t];
    state.counters[c.name() + " ratio"] = median(ratios);
  }
}

// Takes turns until the library has its figure.
void takeTurns(benchmark::State& state, const bench::Contenders& all, std::size_t block) {
  std::vector<std::vector<double>> turns(all.size());
  std::size_t first = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      const std::size_t i = (first + k) % all.size();
      turns[i].push_back(all[i]->turn(block));
    }
    first = (first + 1) % all.size();
  }
  report(state, all, turns);
}

// The library beside the floor. Every case keeps its contenders from one repetition to the
// next and from one block size to the next: each runs on from the state the last one left.
void SideBySide(benchmark::State& state) {
  static const bench::Contenders all = bench::libraryContenders(bench::kLongestBlock);
  takeTurns(state, all, static_cast<std::size_t>(state.range(0)));
}

// The editions beside the library, in turns of their own: a plug-in with a large body of
// code of its own would leave the caches cold for the next.
void Editions(benchmark::State& state) {
  static const bench::Contenders all = bench::otherContenders(false, bench::kLongestBlock);
  takeTurns(state, all, static_cast<std::size_t>(state.range(0)));
}

// Other LV2 filters beside the library and its LV2 edition.
void Peers(benchmark::State& state) {
  static const bench::Contenders all = bench::otherContenders(true, bench::kLongestBlock);
  takeTurns(state, all, static_cast<std::size_t>(state.range(0)));
}

// Many instances of the library (and as many of the floor), each block going to the next
// instance in turn, as a host with many tracks runs them.
void Instances(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const bench::Contenders all =
      bench::roundRobinContenders(count, static_cast<std::size_t>(kInstancesBlock));
  takeTurns(state, all, static_cast<std::size_t>(kInstancesBlock));
}

// Heap and resident memory per instance, create and close times, and the library's load
// time; one measurement per repetition.
void Footprint(benchmark::State& state) {
  for (auto _ : state) {
    const bench::Footprints all = bench::measureFootprints();
    for (const bench::Footprint& f : all) {
      state.counters[f.name + " heap"] = f.heapBytes;
      state.counters[f.name + " rss"] = f.residentBytes;
      state.counters[f.name + " create_us"] = f.createMicroseconds;
      if (f.loadMicroseconds >= 0.0) state.counters[f.name + " load_us"] = f.loadMicroseconds;
    }
  }
}

bool registerCases() {
  for (auto [name, function] : {std::pair{"SideBySide", SideBySide},
                                std::pair{"Editions", Editions}, std::pair{"Peers", Peers}}) {
    benchmark::internal::Benchmark* sides = benchmark::RegisterBenchmark(name, function);
    for (std::int64_t block : kBlockSizes) sides->Arg(block);
  }
  benchmark::internal::Benchmark* many = benchmark::RegisterBenchmark("Instances", Instances);
  for (std::int64_t count : kInstanceCounts) many->Arg(count);
  benchmark::RegisterBenchmark("Footprint", Footprint)->Iterations(1);
  return true;
}

[[maybe_unused]] const bool kRegistered = registerCases();

}  // namespace
