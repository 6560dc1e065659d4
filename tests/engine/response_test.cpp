// The response the window draws against the response the audio path has: an impulse through
// the engine, its spectrum read at a spread of frequencies, within 0.5 dB of the helper's
// figure up to 10 kHz, at three rates.
#include "engine/response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>
#include <vector>

#include "engine/zem.h"
#include "params/parameter_index.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLength = 1 << 16;   // long enough for the sharpest setting to ring out
constexpr float kImpulse = 0.01F;  // small enough that no sample reaches the limiter
constexpr double kToleranceDb = 0.5;
constexpr double kHighestChecked = 10000.0;

struct Setting {
  const char* name;
  float fres, resonance, q, mix, poles;
};

const Setting kSettings[] = {
    {"FourPolesMid", 0.5F, 0.5F, 0.3F, 0.0F, 0.0F},
    {"FourPolesSharpLow", 0.2F, 0.95F, 0.8F, 0.0F, 0.0F},
    {"FourPolesGentleHigh", 0.8F, 0.1F, 0.1F, 0.0F, 0.0F},
    {"FourPolesHalfDry", 0.4F, 0.7F, 0.5F, 0.5F, 0.0F},
    {"TwoPoles", 0.45F, 0.8F, 0.3F, 0.0F, 1.0F},
};

struct Case {
  Setting setting;
  double rate;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.setting.name << " at " << c.rate;
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (const Setting& s : kSettings) cases.push_back({s, rate});
  }
  return cases;
}

void configure(ZEM& zem, const Setting& s, double rate) {
  zem.setSampleRate(rate);
  zem.setParameter(kSweep, 0.0F);
  zem.setParameter(kPoles, s.poles);
  zem.setParameter(kResonance, s.resonance);
  zem.setParameter(kQ, s.q);
  zem.setParameter(kMix, s.mix);
  zem.setParameter(kPan, 0.5F);
  zem.setParameter(kFres, s.fres);
}

// The effect's output for `input`: the first output at the centre pan in four-pole mode,
// which carries the limited signal whole; both outputs together in two-pole mode, which
// gives each half.
std::vector<double> play(const Setting& s, double rate, const std::vector<float>& input) {
  ZEM zem;
  configure(zem, s, rate);
  std::vector<float> in(input);
  std::vector<float> out1(input.size());
  std::vector<float> out2(input.size());
  float* inputs[] = {in.data()};
  float* outputs[] = {out1.data(), out2.data()};
  zem.processReplacing(inputs, outputs, static_cast<ZEM::int32>(input.size()));
  std::vector<double> out(input.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = s.poles == 0.0F ? out1[i] : static_cast<double>(out1[i]) + out2[i];
  }
  return out;
}

class Response : public testing::TestWithParam<Case> {};

TEST_P(Response, MatchesTheMeasuredResponse) {
  const Case& c = GetParam();
  std::vector<float> impulse(kLength, 0.0F);
  impulse[0] = kImpulse;
  // The engine adds a small offset to its input: the output of silence is the offset's own
  // response, and what the impulse adds to it is the impulse response.
  const std::vector<double> withImpulse = play(c.setting, c.rate, impulse);
  const std::vector<double> silence = play(c.setting, c.rate, std::vector<float>(kLength, 0.0F));
  std::vector<double> h(kLength);
  for (int n = 0; n < kLength; ++n) {
    ASSERT_LT(std::fabs(withImpulse[n]), 1.0) << "sample " << n << " reached the limiter";
    h[n] = (withImpulse[n] - silence[n]) / kImpulse;
  }
  // The ringing has died away by the end, so the finite spectrum is the response.
  EXPECT_LT(std::fabs(h[kLength - 1]), 1e-5);

  ZEM zem;
  configure(zem, c.setting, c.rate);
  int checked = 0;
  for (double hz = 20.0; hz <= kHighestChecked; hz *= 1.25) {
    std::complex<double> sum = 0.0;
    const double omega = 2.0 * kPi * hz / c.rate;
    for (int n = 0; n < kLength; ++n) sum += h[n] * std::polar(1.0, -omega * n);
    const double measured = 20.0 * std::log10(std::abs(sum));
    EXPECT_NEAR(response::magnitudeDb(zem, hz), measured, kToleranceDb) << hz << " Hz";
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

INSTANTIATE_TEST_SUITE_P(Settings, Response, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.setting.name) + "At" +
                                  std::to_string(static_cast<int>(info.param.rate));
                         });

// The helper designs at any cutoff with the engine's own design: the coefficients the engine
// holds after moving its cutoff there, bit for bit.
TEST(Response, DesignsAtACutoffAsTheEngineDoes) {
  ZEM zem;
  zem.setSampleRate(48000.0);
  zem.setParameter(kResonance, 0.9F);
  zem.setParameter(kFres, 0.3F);
  const ZEMState moved = response::designedAt(zem, 0.21F);
  zem.fFreq = 0.21F;
  zem.CalcFil();
  EXPECT_EQ(moved.fG1, zem.fG1);
  EXPECT_EQ(moved.fB1, zem.fB1);
  EXPECT_EQ(moved.fA1, zem.fA1);
  EXPECT_EQ(moved.fG2, zem.fG2);
  EXPECT_EQ(moved.fB2, zem.fB2);
  EXPECT_EQ(moved.fA2, zem.fA2);
}

// A host's frequency of any value gives a finite figure: held at 0 Hz or at the Nyquist
// frequency.
TEST(Response, HoldsFrequenciesOutsideTheBand) {
  ZEM zem;
  EXPECT_EQ(response::magnitudeDb(zem, -5.0), response::magnitudeDb(zem, 0.0));
  EXPECT_EQ(response::magnitudeDb(zem, NAN), response::magnitudeDb(zem, 0.0));
  EXPECT_EQ(response::magnitudeDb(zem, 1e30), response::magnitudeDb(zem, 22050.0));
  EXPECT_TRUE(std::isfinite(response::magnitudeDb(zem, 22050.0)));
}

}  // namespace
