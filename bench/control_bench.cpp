// What the host's control calls cost: a parameter change, a program switch, a value's
// display text, and creating and closing an instance.
#include <benchmark/benchmark.h>

#include "bench/bench_host.h"

namespace {

constexpr vst::int32 kHostParameters = 8;  // Fres .. MIX
constexpr vst::int32 kTextBytes = 64;      // more than any text the plug-in writes

// Alternates each parameter between two values, so that every call changes the setting.
void SetParameter(benchmark::State& state) {
  vst::AEffect* effect = bench::openEffect();
  const auto index = static_cast<vst::int32>(state.range(0));
  float value = 0.3F;
  for (auto _ : state) {
    effect->setParameter(effect, index, value);
    value = value == 0.3F ? 0.7F : 0.3F;
    benchmark::ClobberMemory();
  }
  bench::closeEffect(effect);
}

void ProgramSwitch(benchmark::State& state) {
  vst::AEffect* effect = bench::openEffect();
  intptr_t program = 0;
  for (auto _ : state) {
    program = 1 - program;
    effect->dispatcher(effect, vst::effSetProgram, 0, program, nullptr, 0.0F);
    benchmark::ClobberMemory();
  }
  bench::closeEffect(effect);
}

void ParameterDisplay(benchmark::State& state) {
  vst::AEffect* effect = bench::openEffect();
  const auto index = static_cast<vst::int32>(state.range(0));
  char text[kTextBytes] = {};
  for (auto _ : state) {
    effect->dispatcher(effect, vst::effGetParamDisplay, index, 0, text, 0.0F);
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  bench::closeEffect(effect);
}

void CreateAndClose(benchmark::State& state) {
  bench::closeEffect(bench::openEffect());  // the library is loaded before the clock runs
  for (auto _ : state) bench::closeEffect(bench::openEffect());
}

}  // namespace

BENCHMARK(SetParameter)->DenseRange(0, kHostParameters - 1);
BENCHMARK(ProgramSwitch);
BENCHMARK(ParameterDisplay)->DenseRange(0, kHostParameters - 1);
BENCHMARK(CreateAndClose);

BENCHMARK_MAIN();
