// What moving a knob while the editions play does to the sweep.
#include "engine/order_free_zem.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "params/edition_parameters.h"

namespace {

using edition::Values;

constexpr std::uint32_t kBlock = 256;

void play(OrderFreeZEM& engine, std::uint32_t blocks) {
  std::vector<float> in(kBlock, 0.01F);
  std::vector<float> out1(kBlock);
  std::vector<float> out2(kBlock);
  for (std::uint32_t b = 0; b < blocks; ++b)
    engine.process(in.data(), out1.data(), out2.data(), kBlock);
}

Values sweeping() {
  Values v = edition::defaultValues();
  v[edition::kSweepTime] = 0.05F;
  v[edition::kSweepRange] = 0.6F;
  return v;
}

struct Move {
  const char* name;
  edition::Parameter parameter;
  float value;
  bool keepsTheSweepsPlace;
};

std::ostream& operator<<(std::ostream& os, const Move& m) {
  return os << m.name;
}

class MovingAKnob : public testing::TestWithParam<Move> {};

TEST_P(MovingAKnob, KeepsOrRestartsTheSweep) {
  const Move& m = GetParam();
  OrderFreeZEM still;
  OrderFreeZEM moved;
  for (OrderFreeZEM* e : {&still, &moved}) {
    edition::applyTo(*e, sweeping());
    play(*e, 40);  // well into the sweep
  }
  Values changed = sweeping();
  changed[m.parameter] = m.value;
  edition::applyTo(moved, changed);
  const float freqBefore = still.engine()->fFreq;
  if (m.keepsTheSweepsPlace) {
    EXPECT_EQ(moved.engine()->fFreq, freqBefore) << m.name;
    EXPECT_EQ(moved.engine()->fPhase, still.engine()->fPhase) << m.name;
    EXPECT_EQ(moved.engine()->sweepCount, still.engine()->sweepCount) << m.name;
  } else {
    EXPECT_EQ(moved.engine()->fFreq, moved.engine()->fBase) << m.name << ": starts at the base";
  }
}

const Move kMoves[] = {
    {"pan", edition::kPan, 0.1F, true},
    {"mix", edition::kMix, 0.5F, true},
    {"input", edition::kInput, -12.0F, true},
    {"resonance", edition::kResonance, 0.3F, true},
    {"sweep_time", edition::kSweepTime, 0.2F, true},
    {"fres", edition::kFres, 0.4F, false},
};

INSTANTIATE_TEST_SUITE_P(Knobs, MovingAKnob, testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

// Input never reaches the engine: moving it leaves every number of the engine alone.
TEST(MovingAKnob, InputLeavesTheEngineAlone) {
  OrderFreeZEM engine;
  edition::applyTo(engine, sweeping());
  play(engine, 10);
  const ZEMState before = *engine.engine();
  Values changed = sweeping();
  changed[edition::kInput] = 6.0F;
  edition::applyTo(engine, changed);
  const ZEMState after = *engine.engine();
  EXPECT_EQ(before.fG1, after.fG1);
  EXPECT_EQ(before.fFreq, after.fFreq);
  EXPECT_EQ(before.readPos, after.readPos);
}

}  // namespace
