// What moving a knob while the editions play does to the sweep.
#include "engine/order_free_zem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "params/edition_parameters.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

using edition::Values;

constexpr std::uint32_t kBlock = 256;

// Feeds a constant 0.01 in whole blocks and throws the output away, since the callers read the
// engine's state afterwards.
void play(OrderFreeZEM& engine, std::uint32_t blocks) {
  std::vector<float> in(kBlock, 0.01F);
  std::vector<float> out1(kBlock);
  std::vector<float> out2(kBlock);
  for (std::uint32_t b = 0; b < blocks; ++b)
    engine.process(in.data(), out1.data(), out2.data(), kBlock);
}

// Counts samples, not blocks, so a case can stop in the middle of a block: 3333 frames are
// thirteen full blocks and a last call of 5.
void playFrames(OrderFreeZEM& engine, std::uint32_t frames) {
  std::vector<float> in(kBlock, 0.01F);
  std::vector<float> out1(kBlock);
  std::vector<float> out2(kBlock);
  for (std::uint32_t done = 0; done < frames; done += kBlock)
    engine.process(in.data(), out1.data(), out2.data(), std::min(kBlock, frames - done));
}

Values sweeping() {
  Values v = edition::defaultValues();
  // A short sweep time and a wide range move the cutoff well off its base within the blocks
  // played, so that keeping the place and restarting look different.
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

class MovingAKnob : public testing::TestWithParam<Move> {};

TEST_P(MovingAKnob, KeepsOrRestartsTheSweep) {
  const Move& m = GetParam();
  OrderFreeZEM still;
  OrderFreeZEM moved;
  // Both engines get the same settings and the same samples, so the single applyTo on moved below
  // is what any difference comes from.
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
    // A new Fres derives a new base, so the still engine is no reference here; the moved one is
    // compared with its own base.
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

INSTANTIATE_TEST_SUITE_P(Knobs, MovingAKnob, testing::ValuesIn(kMoves), zemtest::caseName);

// Input never reaches the engine: moving it leaves every number of the engine alone.
TEST(MovingAKnob, InputLeavesTheEngineAlone) {
  OrderFreeZEM engine;
  edition::applyTo(engine, sweeping());
  play(engine, 10);
  // A copy, not a reference: applyTo works on the same engine, and a reference would compare the
  // state with itself.
  const ZEMState before = *engine.engine();
  Values changed = sweeping();
  changed[edition::kInput] = 6.0F;
  edition::applyTo(engine, changed);
  const ZEMState after = *engine.engine();
  EXPECT_EQ(before.fG1, after.fG1);
  EXPECT_EQ(before.fFreq, after.fFreq);
  EXPECT_EQ(before.readPos, after.readPos);
}

// A move of PAN or MIX alone skips the rebuild; what it leaves must be what the rebuild
// leaves, bit for bit, in the state and in every sample after.
struct QuickMove {
  const char* name;
  ZEMSettings before;
  float pan;
  float mix;
  std::uint32_t framesBefore;  // played before the move
};

// Takes the settings by value and returns the changed copy, so calls nest and the constant they
// start from stays as it was.
ZEMSettings with(ZEMSettings s, float ZEMSettings::*field, float value) {
  s.*field = value;
  return s;
}

// The constants below are built from one another in the order they stand here, so a constant must
// come after those it uses.
const ZEMSettings kDefaults = ZEMSettings::defaults();
const ZEMSettings kSine =
    with(with(kDefaults, &ZEMSettings::sweepTime, 0.05F), &ZEMSettings::sweepRange, 0.6F);
// A fast triangle over the whole range, whose steps carry the cutoff to the ceiling.
const ZEMSettings kTriangleAtTheTop =
    with(with(with(with(kDefaults, &ZEMSettings::sweep, 0.5F), &ZEMSettings::fres, 1.0F),
              &ZEMSettings::sweepRange, 1.0F),
         &ZEMSettings::sweepTime, 0.0F);

const QuickMove kQuickMoves[] = {
    {"pan_on_a_sine_sweep", kSine, 0.1F, kSine.mix, 10240},
    {"mix_on_a_sine_sweep", kSine, kSine.pan, 0.6F, 3333},
    {"pan_and_mix_on_a_triangle_below_the_top", kTriangleAtTheTop, 0.9F, 0.3F, 6800},
    // 6832 samples in, the last step has carried the cutoff past the ceiling, where a
    // rebuild holds it.
    {"pan_on_a_triangle_past_the_top", kTriangleAtTheTop, 0.9F, kDefaults.mix, 6850},
    {"pan_with_the_sweep_off", with(kSine, &ZEMSettings::sweep, 0.0F), 0.0F, kSine.mix, 1792},
    {"mix_on_two_poles", with(kSine, &ZEMSettings::poles, 1.0F), kSine.pan, 1.0F, 5376},
    {"pan_away_from_the_defaults", kDefaults, 0.2F, kDefaults.mix, 2816},
    {"pan_back_to_the_defaults", with(kDefaults, &ZEMSettings::pan, 0.2F), kDefaults.pan,
     kDefaults.mix, 2816},
};

class MovingPanOrMix : public testing::TestWithParam<QuickMove> {};

TEST_P(MovingPanOrMix, LeavesWhatARebuildLeaves) {
  const QuickMove& m = GetParam();
  OrderFreeZEM quick;
  OrderFreeZEM rebuilt;
  for (OrderFreeZEM* e : {&quick, &rebuilt}) {
    ASSERT_TRUE(e->ready());
    e->apply(m.before);
    playFrames(*e, m.framesBefore);
    ZEMSettings moved = m.before;
    moved.pan = m.pan;
    moved.mix = m.mix;
    // Differs from the settings in force at most in pan and mix, so both engines take the short
    // way here; the full rebuild below then runs on one of them.
    e->apply(moved);
  }
  rebuilt.rebuild();
  const ZEMState& a = *quick.engine();
  const ZEMState& b = *rebuilt.engine();
  // Compares bytes, so a zero of the other sign counts as a difference.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the engine state";

  std::vector<float> in(kBlock);
  // Peaks of 0.5 at each seventh sample among small negative steps: sample 7 gives 0.5, sample 8
  // gives -0.03.
  for (std::uint32_t i = 0; i < kBlock; ++i) in[i] = (i % 7 == 0) ? 0.5F : -0.01F * (i % 5);
  // Both channels share one buffer, the second starting at kBlock, so one comparison covers the
  // two.
  std::vector<float> outA(2 * kBlock);
  std::vector<float> outB(2 * kBlock);
  // Sixty blocks, 15360 samples, give a difference hidden in the state time to reach the output.
  for (int block = 0; block < 60; ++block) {
    quick.process(in.data(), outA.data(), outA.data() + kBlock, kBlock);
    rebuilt.process(in.data(), outB.data(), outB.data() + kBlock, kBlock);
    ASSERT_EQ(std::memcmp(outA.data(), outB.data(), outA.size() * sizeof(float)), 0)
        << "block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Knobs, MovingPanOrMix, testing::ValuesIn(kQuickMoves), zemtest::caseName);

}  // namespace
