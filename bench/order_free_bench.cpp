// What moving one knob costs the editions' engine while it plays: PAN and MIX set their
// value alone, any other knob rebuilds the engine's state from all nine.
#include <benchmark/benchmark.h>

#include <array>

#include "engine/order_free_zem.h"

namespace {

struct Knob {
  float ZEMSettings::*value;
};
constexpr std::array<Knob, 9> kKnobs{{
    {&ZEMSettings::fres},
    {&ZEMSettings::resonance},
    {&ZEMSettings::q},
    {&ZEMSettings::sweepTime},
    {&ZEMSettings::sweepRange},
    {&ZEMSettings::sweep},
    {&ZEMSettings::pan},
    {&ZEMSettings::mix},
    {&ZEMSettings::poles},
}};
const char* const kKnobNames[] = {"fres",  "resonance", "q",   "sweep_time", "sweep_range",
                                  "sweep", "pan",       "mix", "poles"};

// Alternates one knob between two values on an engine that has played a block.
void MoveOneKnob(benchmark::State& state) {
  const Knob& knob = kKnobs[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(kKnobNames[state.range(0)]);
  OrderFreeZEM engine;
  std::array<float, 64> in{};
  std::array<float, 64> out1{};
  std::array<float, 64> out2{};
  engine.process(in.data(), out1.data(), out2.data(), static_cast<std::uint32_t>(in.size()));
  ZEMSettings a = ZEMSettings::defaults();
  a.sweepRange = 0.5F;
  ZEMSettings b = a;
  b.*knob.value = a.*knob.value == 0.3F ? 0.7F : 0.3F;
  bool toB = true;
  for (auto _ : state) {
    engine.apply(toB ? b : a);
    toB = !toB;
    benchmark::ClobberMemory();
  }
}

BENCHMARK(MoveOneKnob)->DenseRange(0, static_cast<int>(kKnobs.size()) - 1);

}  // namespace
