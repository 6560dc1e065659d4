// Processing speed of the plug-in, per block, in each filter order and processing
// entry, against a bare two-pole recursion as the arithmetic floor.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "host/aeffect.h"

namespace {

constexpr vst::int32 kPoles = 1111;  // internal filter-order parameter: 0 four, 1 two poles
constexpr vst::int32 kSweep = 5;
constexpr float kSweepOff = 0.0F;
constexpr float kSweepSine = 0.9F;

intptr_t host(vst::AEffect* /*effect*/, vst::int32 opcode, vst::int32 /*index*/, intptr_t /*value*/,
              void* /*ptr*/, float /*opt*/) {
  return opcode == vst::audioMasterVersion ? 2400 : 0;
}

vst::AEffect* openEffect() {
  static void* library = dlopen(ZEM_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", ZEM_PLUGIN_PATH, dlerror());
    std::exit(1);
  }
  auto entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(library, "VSTPluginMain"));
  vst::AEffect* effect = entry != nullptr ? entry(host) : nullptr;
  if (effect == nullptr) {
    std::fprintf(stderr, "the plug-in gave no instance\n");
    std::exit(1);
  }
  return effect;
}

std::vector<float> noise(std::size_t n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-0.5F, 0.5F);
  std::vector<float> out(n);
  for (float& x : out) x = sample(random);
  return out;
}

enum class Entry { kReplacing, kAccumulating };

void processBlocks(benchmark::State& state, float poles, float sweep, Entry entry) {
  const auto blockSize = static_cast<std::size_t>(state.range(0));
  vst::AEffect* effect = openEffect();
  effect->setParameter(effect, kPoles, poles);
  effect->setParameter(effect, kSweep, sweep);
  std::vector<float> input = noise(blockSize);
  std::vector<float> left(blockSize);
  std::vector<float> right(blockSize);
  float* ins[] = {input.data()};
  float* outs[] = {left.data(), right.data()};
  const vst::ProcessProc run =
      entry == Entry::kReplacing ? effect->processReplacing : effect->process;
  for (auto _ : state) {
    run(effect, ins, outs, static_cast<vst::int32>(blockSize));
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blockSize));
  effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0F);
}

void FourPoleSine(benchmark::State& state) {
  processBlocks(state, 0.0F, kSweepSine, Entry::kReplacing);
}
void FourPoleSweepOff(benchmark::State& state) {
  processBlocks(state, 0.0F, kSweepOff, Entry::kReplacing);
}
void TwoPoleSine(benchmark::State& state) {
  processBlocks(state, 1.0F, kSweepSine, Entry::kReplacing);
}
void FourPoleSineAccumulating(benchmark::State& state) {
  processBlocks(state, 0.0F, kSweepSine, Entry::kAccumulating);
}

// The floor: one two-pole recursion in double with its state in registers, nothing else.
void BareTwoPoleFloor(benchmark::State& state) {
  const auto blockSize = static_cast<std::size_t>(state.range(0));
  std::vector<float> input = noise(blockSize);
  std::vector<float> output(blockSize);
  const double g = 0.0999677;
  const double b = -1.855377;
  const double a = 0.955345;
  double y1 = 0.0;
  double y2 = 0.0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < blockSize; ++k) {
      const double y = g * input[k] - b * y1 - a * y2;
      y2 = y1;
      y1 = y;
      output[k] = static_cast<float>(y);
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(blockSize));
}

}  // namespace

BENCHMARK(FourPoleSine)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(FourPoleSweepOff)->Arg(512);
BENCHMARK(TwoPoleSine)->Arg(512);
BENCHMARK(FourPoleSineAccumulating)->Arg(512);
BENCHMARK(BareTwoPoleFloor)->Arg(512);

BENCHMARK_MAIN();
