// zem render end to end: the file it writes holds exactly what the plug-in makes of the
// same samples when the project's own test host drives it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "host/aeffect.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/loaded_plugin.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr std::size_t kInputFrames = kTestRate;  // one second
constexpr unsigned kSignalSeed = 7;
constexpr unsigned kOtherChannelSeed = 8;
// Below this the effect would have given (nearly) silence, and a match would prove little.
constexpr float kAudibleLevel = 0.01F;

struct RenderCase {
  const char* name;
  std::vector<std::string> options;
  int inputChannels = 1;
  int signalChannel = 0;  // 0: the signal is in every channel
  std::size_t blockFrames = 512;
  bool accumulate = false;
  std::size_t tailFrames = 0;
  std::optional<vst::int32> program;
  std::vector<std::pair<vst::int32, float>> parameters;  // what the test host sets
  double inputGainDb = 0.0;                              // what the test host scales by
};

const RenderCase kRenderCases[] = {
    {"DefaultSettings", {}, 1, 0, 512, false, 0, {}, {}},
    {"SmallBlocksByName",
     {"--block", "64", "--set", "fres=0.6", "--set", "Resonance=0.8"},
     1,
     0,
     64,
     false,
     0,
     {},
     {{0, 0.6F}, {1, 0.8F}}},
    {"OddBlockSweepOff",
     {"--block", "1000", "--set", "SWEEP=0"},
     1,
     0,
     1000,
     false,
     0,
     {},
     {{5, 0.0F}}},
    {"AccumulatingTwoPole",
     {"--accumulate", "--param", "1111=1"},
     1,
     0,
     512,
     true,
     0,
     {},
     {{1111, 1.0F}}},
    {"ProgramThenHalfMix",
     {"--program", "3", "--set", "mix=0.5"},
     1,
     0,
     512,
     false,
     0,
     3,
     {{7, 0.5F}}},
    {"StereoMixedToMono", {}, 2, 0, 512, false, 0, {}, {}},
    {"SecondChannelPicked", {"--channel", "2"}, 2, 2, 512, false, 0, {}, {}},
    {"TailRingsOut", {"--tail", "0.25"}, 1, 0, 512, false, kTestRate / 4, {}, {}},
    // The filter order's damping follows at the next Resonance: the order given counts.
    {"ParamBeforeSetKeepsItsPlace",
     {"--param", "1111=1", "--set", "resonance=0.8"},
     1,
     0,
     512,
     false,
     0,
     {},
     {{1111, 1.0F}, {1, 0.8F}}},
    {"SetBeforeParamKeepsItsPlace",
     {"--set", "resonance=0.8", "--param", "1111=1"},
     1,
     0,
     512,
     false,
     0,
     {},
     {{1, 0.8F}, {1111, 1.0F}}},
    {"InputGainDown", {"--input-gain", "-12.5"}, 1, 0, 512, false, 0, {}, {}, -12.5},
    {"InputGainUpTwoPole",
     {"--input-gain", "3", "--param", "1111=1"},
     1,
     0,
     512,
     false,
     0,
     {},
     {{1111, 1.0F}},
     3.0},
};

// The same run through the test host: settings, switch on, then blocks of the same size.
zemtest::Stereo referenceRender(const RenderCase& c, const std::vector<float>& signal) {
  zemtest::LoadedPlugin plugin;
  if (c.program) plugin.setProgram(*c.program);
  for (const auto& [index, value] : c.parameters) plugin.set(index, value);
  plugin.dispatch(vst::effMainsChanged, 0, 1);
  std::vector<float> input = signal;
  // The gain as a decibel figure becomes one float factor on each input sample.
  const auto gain = static_cast<float>(std::pow(10.0, c.inputGainDb / 20.0));
  if (c.inputGainDb != 0.0) {
    for (float& sample : input) sample *= gain;
  }
  input.resize(signal.size() + c.tailFrames, 0.0F);
  if (!c.accumulate) return plugin.processReplacing(input, c.blockFrames);
  zemtest::Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
  plugin.process(input, out, c.blockFrames);
  return out;
}

float peak(const std::vector<float>& samples) {
  float level = 0.0F;
  for (const float sample : samples) level = std::max(level, std::fabs(sample));
  return level;
}

std::size_t samplesAtLimiter(const std::vector<float>& samples) {
  return static_cast<std::size_t>(
      std::count_if(samples.begin(), samples.end(), [](float s) { return std::fabs(s) >= 1.0F; }));
}

// Bit for bit: the float file format carries every sample unchanged.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class ZemRenderTest : public ZemCliTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(ZemRenderTest, WritesWhatTheTestHostGetsFromThePlugin) {
  const RenderCase& c = GetParam();
  const std::vector<float> signal = testNoise(kInputFrames, kSignalSeed);
  std::vector<std::vector<float>> channels(static_cast<std::size_t>(c.inputChannels), signal);
  if (c.signalChannel != 0) {
    for (std::size_t k = 0; k < channels.size(); ++k) {
      if (static_cast<int>(k) + 1 != c.signalChannel) {
        channels[k] = testNoise(kInputFrames, kOtherChannelSeed);
      }
    }
  }
  const auto input = writeInput("in.wav", channels);
  const auto output = file("out.wav");
  std::vector<std::string> arguments = {"render", input.string(), output.string()};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());

  const ProcessResult run = zem(arguments);
  ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
  EXPECT_EQ(run.out, "") << c.name;

  const Sound result = readSound(output);
  ASSERT_EQ(result.channels, 2) << c.name;
  EXPECT_EQ(result.sampleRate, kTestRate) << c.name;
  ASSERT_EQ(result.frames(), kInputFrames + c.tailFrames) << c.name;
  const zemtest::Stereo expected = referenceRender(c, signal);
  EXPECT_GT(peak(expected.left) + peak(expected.right), kAudibleLevel) << c.name;
  EXPECT_TRUE(sameBits(result.samples[0], expected.left)) << c.name << ": left output differs";
  EXPECT_TRUE(sameBits(result.samples[1], expected.right)) << c.name << ": right output differs";
  // Nothing is said unless samples reach the limiter, and then their number.
  const std::size_t atLimiter = samplesAtLimiter(expected.left) + samplesAtLimiter(expected.right);
  if (atLimiter == 0) {
    EXPECT_EQ(run.err, "") << c.name;
  } else {
    EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.rfind("zem: warning: " + std::to_string(atLimiter) + " of " +
                                std::to_string(2 * result.frames()) + " output samples",
                            0),
              0U)
        << c.name << ": " << run.err;
  }
}

// Fres is derived under the sweep already in force: the same two values in the other
// order give another cutoff, and so another file.
TEST_F(ZemCliTest, SameValuesInAnotherOrderSoundDifferent) {
  const auto input = writeInput("in.wav", {testNoise(kInputFrames, kSignalSeed)});
  const ProcessResult first = zem({"render", input.string(), file("fres-first.wav").string(),
                                   "--set", "fres=0.5", "--set", "sweep=0"});
  const ProcessResult second = zem({"render", input.string(), file("sweep-first.wav").string(),
                                    "--set", "sweep=0", "--set", "fres=0.5"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_FALSE(sameBits(readSound(file("fres-first.wav")).samples[0],
                        readSound(file("sweep-first.wav")).samples[0]));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemRenderTest, ::testing::ValuesIn(kRenderCases),
                         zemtest::caseName);

// A parameter set by the name the plug-in reports and by its index gives the same file.
struct NameAndIndex {
  const char* name;
  std::string byName;
  std::string byIndex;
};

const NameAndIndex kNameAndIndexCases[] = {
    {"Fres", "fres=0.4", "0=0.4"},
    {"ResonanceInCapitals", "RESONANCE=0.9", "1=0.9"},
    {"QWithoutItsPadding", "q=0.7", "2=0.7"},
    {"PanWithSpacesAround", "  pan =0.2", "6=0.2"},
    {"SweepTriangle", "Sweep=0.5", "5=0.5"},
};

class ZemSetByNameTest : public ZemCliTest, public ::testing::WithParamInterface<NameAndIndex> {};

TEST_P(ZemSetByNameTest, MatchesSettingByIndex) {
  const NameAndIndex& c = GetParam();
  const auto input = writeInput("in.wav", {testNoise(kInputFrames, kSignalSeed)});
  const ProcessResult named =
      zem({"render", input.string(), file("named.wav").string(), "--set", c.byName});
  const ProcessResult indexed =
      zem({"render", input.string(), file("indexed.wav").string(), "--param", c.byIndex});
  const ProcessResult untouched = zem({"render", input.string(), file("default.wav").string()});
  ASSERT_EQ(named.status, 0) << c.byName << ": " << named.err;
  ASSERT_EQ(indexed.status, 0) << c.byIndex << ": " << indexed.err;
  ASSERT_EQ(untouched.status, 0) << untouched.err;
  const Sound byName = readSound(file("named.wav"));
  const Sound byIndex = readSound(file("indexed.wav"));
  const Sound byDefault = readSound(file("default.wav"));
  ASSERT_EQ(byName.channels, 2);
  ASSERT_EQ(byIndex.channels, 2);
  EXPECT_TRUE(sameBits(byName.samples[0], byIndex.samples[0]) &&
              sameBits(byName.samples[1], byIndex.samples[1]))
      << "--set " << c.byName << " and --param " << c.byIndex << " differ";
  // The setting must have reached the effect at all.
  EXPECT_FALSE(sameBits(byName.samples[0], byDefault.samples[0]) &&
               sameBits(byName.samples[1], byDefault.samples[1]))
      << "--set " << c.byName << " changed nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, ZemSetByNameTest, ::testing::ValuesIn(kNameAndIndexCases),
                         zemtest::caseName);

}  // namespace
