// Output held at the limiter is counted and reported in one line with an --input-gain
// that cures it; that gain does cure it, and only just.
#include <cmath>
#include <cstdlib>
#include <regex>

#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

// Half a second of noise at this peak: loud, but under full scale before the effect.
constexpr std::size_t kFrames = kTestRate / 2;
constexpr float kInputPeak = 0.85F;
// The suggested gain is at most this much below the one that just reaches full scale:
// 0.5 dB more than suggested must reach the limiter again.
constexpr double kHeadroomBeyondSuggestionDb = 0.5;

struct ClipCase {
  const char* name;
  std::vector<std::string> options;
};

const ClipCase kClipCases[] = {
    {"DefaultSettings", {}},
    {"HighResonanceFourPole", {"--set", "resonance=0.95", "--set", "sweep=0"}},
    {"HighResonanceTwoPoleToOneSide",
     {"--set", "resonance=0.95", "--param", "1111=1", "--set", "pan=0"}},
    {"PannedAndMixedAccumulating",
     {"--accumulate", "--set", "pan=0.2", "--set", "mix=0.3", "--set", "resonance=0.8"}},
    {"GainAlreadyGiven", {"--input-gain", "-3", "--set", "resonance=0.9"}},
};

std::size_t samplesAtLimiter(const Sound& sound) {
  std::size_t count = 0;
  for (const auto& channel : sound.samples) {
    for (const float s : channel) count += std::fabs(s) >= 1.0F ? 1 : 0;
  }
  return count;
}

struct Warning {
  bool found = false;
  std::size_t atLimiter = 0;
  std::size_t samples = 0;
  double suggestedGainDb = 0.0;
};

Warning parseWarning(const std::string& err) {
  static const std::regex line(
      "zem: warning: ([0-9]+) of ([0-9]+) output samples \\([0-9.e+-]+ %\\) are held at the "
      "limiter's ±1; the effect peaks [0-9.]+ dB above full scale on this input, "
      "--input-gain (-?[0-9.]+) keeps it below\n");
  std::smatch match;
  Warning warning;
  if (!std::regex_match(err, match, line)) return warning;
  warning.found = true;
  warning.atLimiter = std::stoul(match[1]);
  warning.samples = std::stoul(match[2]);
  warning.suggestedGainDb = std::stod(match[3]);
  return warning;
}

class ZemClipTest : public ZemCliTest, public ::testing::WithParamInterface<ClipCase> {
 protected:
  ProcessResult render(const std::vector<std::string>& extra, const std::string& output) const {
    std::vector<std::string> arguments = {"render", file("in.wav").string(), file(output).string()};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return zem(arguments);
  }
};

TEST_P(ZemClipTest, CountsTheLimitedSamplesAndSuggestsAGainThatAvoidsThem) {
  const ClipCase& c = GetParam();
  std::vector<float> noise = testNoise(kFrames, 11);
  for (float& sample : noise) sample *= 2.0F * kInputPeak;
  writeInput("in.wav", {noise});

  const ProcessResult loud = render({}, "loud.wav");
  ASSERT_EQ(loud.status, 0) << c.name << ": " << loud.err;
  const Warning warning = parseWarning(loud.err);
  ASSERT_TRUE(warning.found) << c.name << ": " << loud.err;
  const Sound loudSound = readSound(file("loud.wav"));
  EXPECT_EQ(warning.atLimiter, samplesAtLimiter(loudSound)) << c.name;
  EXPECT_GT(warning.atLimiter, 0U) << c.name;
  EXPECT_EQ(warning.samples, 2 * loudSound.frames()) << c.name;

  // The last --input-gain given is the one that counts, so the suggestion replaces it.
  const std::string cure = std::to_string(warning.suggestedGainDb);
  const ProcessResult cured = render({"--input-gain", cure}, "cured.wav");
  ASSERT_EQ(cured.status, 0) << c.name << ": " << cured.err;
  EXPECT_EQ(cured.err, "") << c.name << " at --input-gain " << cure;
  EXPECT_EQ(samplesAtLimiter(readSound(file("cured.wav"))), 0U) << c.name;

  const std::string tooLoud = std::to_string(warning.suggestedGainDb + kHeadroomBeyondSuggestionDb);
  const ProcessResult again = render({"--input-gain", tooLoud}, "again.wav");
  ASSERT_EQ(again.status, 0) << c.name << ": " << again.err;
  EXPECT_TRUE(parseWarning(again.err).found)
      << c.name << ": the suggestion leaves more than " << kHeadroomBeyondSuggestionDb
      << " dB unused; at --input-gain " << tooLoud << ": " << again.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemClipTest, ::testing::ValuesIn(kClipCases), zemtest::caseName);

}  // namespace
