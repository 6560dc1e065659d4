// The block loop's numbers, on an instance built directly: the filter it realises, the
// ring slots it reads and writes, and the second section's history across a change of
// filter order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/zem.h"
#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/case_name.h"
#include "tests/support/signals.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr double kInputOffset = 0.0001;
constexpr std::size_t kRing = 512;

struct Filter {
  bool twoPole;
  float fres;
  float resonance;
  float q;
};

// Sweep off, the terms recomputed for the order chosen; the pan exposes the unpanned
// result on the first output (four poles: gain 1 at the centre; two poles: pan 1).
void configure(ZEM& zem, const Filter& f) {
  zem.setParameter(kSweep, kSweepOffValue);
  zem.setParameter(kPoles, f.twoPole ? kTwoPolesValue : kFourPolesValue);
  zem.setParameter(kResonance, f.resonance);
  zem.setParameter(kQ, f.q);
  zem.setParameter(kFres, f.fres);
  zem.setParameter(kPan, f.twoPole ? 1.0F : 0.5F);
  zem.setParameter(kMix, 0.0F);
}

std::vector<float> processReplacing(ZEM& zem, std::vector<float> input) {
  std::vector<float> left(input.size());
  std::vector<float> right(input.size());
  float* ins[] = {input.data()};
  float* outs[] = {left.data(), right.data()};
  zem.processReplacing(ins, outs, static_cast<ZEM::int32>(input.size()));
  return left;
}

std::vector<float> process(ZEM& zem, std::vector<float> input) {
  std::vector<float> left(input.size(), 0.0F);
  std::vector<float> right(input.size(), 0.0F);
  float* ins[] = {input.data()};
  float* outs[] = {left.data(), right.data()};
  zem.process(ins, outs, static_cast<ZEM::int32>(input.size()));
  return left;
}

using zemtest::noise;

// The filter the coefficients describe, evaluated on its own in double precision as the
// difference equations of its transfer function, applied to x + 0.0001:
//   two poles:  g1 / P1
//   four poles: g1 · (1 + g2 · N1 · N2 / (P1 · P2))
// with Pi = 1 + bi·z⁻¹ + ai·z⁻² and Ni = bi·z⁻¹ + ai·z⁻².
std::vector<double> transferFunctionResponse(const ZEM& zem, bool twoPole,
                                             const std::vector<float>& x) {
  const double g1 = zem.fG1, b1 = zem.fB1, a1 = zem.fA1;
  const double g2 = zem.fG2, b2 = zem.fB2, a2 = zem.fA2;
  std::vector<double> y(x.size());
  double e1 = 0, e2 = 0;  // g1 · (x + offset), one and two samples back
  double p1 = 0, p2 = 0;  // N1/P1 of it (four poles), or the two-pole output
  double q1 = 0, q2 = 0;  // N2/P2 of that
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double e = g1 * (x[n] + kInputOffset);
    if (twoPole) {
      const double t = e - b1 * p1 - a1 * p2;
      p2 = p1;
      p1 = t;
      y[n] = t;
      continue;
    }
    const double p = b1 * e1 + a1 * e2 - b1 * p1 - a1 * p2;
    const double q = b2 * p1 + a2 * p2 - b2 * q1 - a2 * q2;
    y[n] = e + g2 * q;
    e2 = e1;
    e1 = e;
    q2 = q1;
    q1 = q;
    p2 = p1;
    p1 = p;
  }
  return y;
}

struct ImpulseCase {
  const char* name;
  Filter filter;
};

class ImpulseResponseTest : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(ImpulseResponseTest, MatchesTheTransferFunction) {
  const ImpulseCase& c = GetParam();
  std::vector<float> impulse(3000, 0.0F);
  impulse[0] = 0.25F;
  for (bool replacing : {true, false}) {
    ZEM zem;
    configure(zem, c.filter);
    const std::vector<double> expected = transferFunctionResponse(zem, c.filter.twoPole, impulse);
    const std::vector<float> out =
        replacing ? processReplacing(zem, impulse) : process(zem, impulse);

    double peak = 0.0;
    for (double v : expected) peak = std::max(peak, std::fabs(v));
    ASSERT_LT(peak, 1.0) << "the response must stay clear of the limiter";
    for (std::size_t n = 0; n < out.size(); ++n) {
      ASSERT_NEAR(out[n], expected[n], 1e-5 * peak)
          << c.name << (replacing ? ", processReplacing" : ", process") << ", sample " << n
          << ": g1 " << zem.fG1 << " b1 " << zem.fB1 << " a1 " << zem.fA1 << " g2 " << zem.fG2
          << " b2 " << zem.fB2 << " a2 " << zem.fA2;
    }
  }
}

const ImpulseCase kImpulseCases[] = {
    {"FourPoleModerate", {false, 0.5F, 0.25F, 0.1F}},
    {"FourPoleResonantLow", {false, 0.3F, 0.7F, 0.8F}},
    {"FourPoleDampedHigh", {false, 0.95F, 0.05F, 0.05F}},
    {"FourPoleQOne", {false, 0.6F, 0.4F, 1.0F}},
    {"TwoPoleModerate", {true, 0.5F, 0.25F, 0.1F}},
    {"TwoPoleResonant", {true, 0.4F, 0.9F, 0.1F}},
    {"TwoPoleHigh", {true, 0.95F, 0.3F, 0.1F}},
};

INSTANTIATE_TEST_SUITE_P(Engine, ImpulseResponseTest, ::testing::ValuesIn(kImpulseCases),
                         zemtest::caseName);

// ---------------------------------------------------------------------------------------
// The ring position: slot 511 is followed by slot 0, within a block and across blocks.

TEST(RingPosition, BlockFromSlot511ReadsItAndWritesSlotZero) {
  ZEM zem;
  configure(zem, {false, 0.5F, 0.25F, 0.1F});
  zem.readPos = 511;
  // A history in slot 511 as an earlier sample would have left it.
  zem.bufA[511] = 0.01F;
  zem.bufB[511] = 0.02F;
  zem.bufC[511] = 0.03F;
  zem.bufD[511] = 0.04F;

  constexpr float kX = 0.3F;
  const std::vector<float> out = processReplacing(zem, {kX});

  const double u = static_cast<double>(zem.fG1) * (kX + kInputOffset);
  const double t1 = static_cast<double>(0.02F) + u;
  const double t2 = static_cast<double>(0.04F) + zem.fG2 * static_cast<double>(0.02F);
  EXPECT_EQ(zem.readPos, 0);
  EXPECT_FLOAT_EQ(out[0], static_cast<float>(u + static_cast<double>(0.04F)));
  EXPECT_FLOAT_EQ(zem.bufA[0], static_cast<float>(-zem.fA1 * t1));
  EXPECT_FLOAT_EQ(zem.bufB[0], static_cast<float>(static_cast<double>(0.01F) - zem.fB1 * t1));
  EXPECT_FLOAT_EQ(zem.bufC[0], static_cast<float>(-zem.fA2 * t2));
  EXPECT_FLOAT_EQ(zem.bufD[0], static_cast<float>(static_cast<double>(0.03F) - zem.fB2 * t2));
  EXPECT_EQ(zem.bufA[511], 0.0F) << "the read slot of stage 1 is cleared";
  EXPECT_EQ(zem.bufB[511], 0.0F) << "the read slot of stage 1 is cleared";
}

struct WrapCase {
  ZEM::int32 start;
  std::vector<std::size_t> blocks;
  ZEM::int32 end;
};

TEST(RingPosition, CarriesOverBlocksAndPlaysTheSameFromAnySlot) {
  const WrapCase cases[] = {
      {511, {1}, 0},       {511, {2}, 1},    {511, {513}, 0},    {511, {1024}, 511},
      {510, {1, 1, 1}, 1}, {0, {511, 1}, 0}, {300, {211, 1}, 0}, {1, {7, 64, 513}, 73},
  };
  const auto input = noise(1100, 0.4F, 31);
  for (const WrapCase& c : cases) {
    std::size_t total = 0;
    for (std::size_t b : c.blocks) total += b;
    const std::vector<float> signal(input.begin(), input.begin() + static_cast<long>(total));

    ZEM fromSlot;
    configure(fromSlot, {false, 0.5F, 0.25F, 0.1F});
    fromSlot.readPos = c.start;
    ZEM fromZero;
    configure(fromZero, {false, 0.5F, 0.25F, 0.1F});

    std::vector<float> played;
    std::size_t at = 0;
    for (std::size_t b : c.blocks) {
      const std::vector<float> block(signal.begin() + static_cast<long>(at),
                                     signal.begin() + static_cast<long>(at + b));
      const auto out = processReplacing(fromSlot, block);
      played.insert(played.end(), out.begin(), out.end());
      at += b;
    }
    EXPECT_EQ(fromSlot.readPos, c.end) << "start " << c.start << ", " << total << " samples";
    EXPECT_EQ(played, processReplacing(fromZero, signal))
        << "start " << c.start << ": silent rings play the same from every slot";
  }
}

// ---------------------------------------------------------------------------------------
// Two poles leave the second section's ring alone; back in four-pole mode the second
// section goes on from what each slot last held.

TEST(PoleModeHistory, FourPolesRestartTheSecondSectionFromItsLastState) {
  ZEM zem;
  configure(zem, {false, 0.5F, 0.25F, 0.1F});
  processReplacing(zem, noise(700, 0.1F, 32));
  const std::vector<float> stage2Second(zem.bufC, zem.bufC + kRing);
  const std::vector<float> stage2First(zem.bufD, zem.bufD + kRing);

  // Two poles for a while: the order switches at once, without new coefficients.
  zem.setParameter(kPoles, kTwoPolesValue);
  processReplacing(zem, noise(300, 0.1F, 33));
  EXPECT_EQ(std::vector<float>(zem.bufC, zem.bufC + kRing), stage2Second);
  EXPECT_EQ(std::vector<float>(zem.bufD, zem.bufD + kRing), stage2First);

  zem.setParameter(kPoles, kFourPolesValue);
  const std::size_t r = static_cast<std::size_t>(zem.readPos);
  const std::size_t w = (r + 1) % kRing;
  ASSERT_NE(stage2First[r], 0.0F) << "the slot must hold a history for the case to show it";
  const double stage1First = zem.bufB[r];
  constexpr float kX = 0.2F;
  const std::vector<float> out = processReplacing(zem, {kX});

  const double u = static_cast<double>(zem.fG1) * (kX + kInputOffset);
  const double t2 = stage2First[r] + zem.fG2 * stage1First;
  EXPECT_FLOAT_EQ(out[0], static_cast<float>(u + stage2First[r]));
  EXPECT_FLOAT_EQ(zem.bufC[w], static_cast<float>(-zem.fA2 * t2));
  EXPECT_FLOAT_EQ(zem.bufD[w], static_cast<float>(stage2Second[r] - zem.fB2 * t2));
}

TEST(PoleModeHistory, SuspendClearsTheSecondSectionToo) {
  ZEM zem;
  configure(zem, {false, 0.5F, 0.25F, 0.1F});
  processReplacing(zem, noise(700, 0.5F, 34));
  zem.setParameter(kPoles, kTwoPolesValue);
  processReplacing(zem, noise(100, 0.5F, 35));
  const auto readPos = zem.readPos;
  zem.suspend();
  EXPECT_EQ(zem.readPos, readPos) << "suspend leaves the ring position";
  for (std::size_t i = 0; i < kRing; ++i) {
    ASSERT_EQ(zem.bufA[i], 0.0F) << i;
    ASSERT_EQ(zem.bufB[i], 0.0F) << i;
    ASSERT_EQ(zem.bufC[i], 0.0F) << i;
    ASSERT_EQ(zem.bufD[i], 0.0F) << i;
  }
  zem.setParameter(kPoles, kFourPolesValue);
  constexpr float kX = 0.2F;
  const std::vector<float> out = processReplacing(zem, {kX});
  EXPECT_FLOAT_EQ(out[0], static_cast<float>(zem.fG1 * (kX + kInputOffset)))
      << "after suspend the first sample is u alone";
}

}  // namespace
