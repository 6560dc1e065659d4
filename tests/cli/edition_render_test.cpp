// zem render through the editions' controls: a preset, controls by name, a tempo and a
// start bar for Sync, the mono edition or ZEM Stereo; what it writes is what the editions'
// engine makes of the same samples at the same song position.
#include <cmath>
#include <string>
#include <vector>

#include "engine/tempo_sync.h"
#include "params/edition_effect.h"
#include "params/presets.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/sound_file.h"

namespace {

constexpr std::size_t kFrames = 2 * kTestRate;
constexpr std::uint32_t kBlock = 512;  // zem render's default block

// What the editions' engine plays of `left` and `right` with `values`, its transport at
// `bpm` in 4/4 rolling from `startBar`, in zem's blocks.
Sound reference(const edition::Values& values, bool stereo, const std::vector<float>& left,
                const std::vector<float>& right, double bpm, double startBar) {
  edition::EditionEffect effect(stereo);
  effect.setSampleRate(kTestRate);
  effect.restart();
  effect.apply(values);
  Sound out{kTestRate, 2, {std::vector<float>(left.size()), std::vector<float>(left.size())}};
  double beats = (startBar - 1.0) * 4.0;
  for (std::size_t start = 0; start < left.size(); start += kBlock) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, left.size() - start));
    tempo_sync::HostTime time;
    time.playing = true;
    time.hasPosition = true;
    const double bar = std::floor(beats / 4.0);
    const double inBar = beats - 4.0 * bar;
    time.bar = bar + 1.0;
    time.beat = std::floor(inBar) + 1.0;
    time.ticksPerBeat = 1920.0;
    time.tick = (inBar - std::floor(inBar)) * 1920.0;
    time.beatsPerBar = 4.0;
    time.beatType = 4.0;
    time.beatsPerMinute = bpm;
    const float* in[] = {left.data() + start, right.data() + start};
    float* outs[] = {out.samples[0].data() + start, out.samples[1].data() + start};
    effect.process(in, outs, n, time);
    beats += n * bpm / 60.0 / kTestRate;
  }
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> options;
  int inputChannels;
  const char* preset;
  std::vector<std::pair<std::uint32_t, float>> values;  // over the preset
  bool stereo;
  double bpm;
  double startBar;
};

class EditionRender : public ZemCliTest, public testing::WithParamInterface<Case> {};

TEST_P(EditionRender, WritesWhatTheEditionsEnginePlays) {
  const Case& c = GetParam();
  const std::vector<float> left = testNoise(kFrames, 3);
  const std::vector<float> right = testNoise(kFrames, 4);
  std::vector<std::vector<float>> channels = {left};
  if (c.inputChannels == 2) channels.push_back(right);
  const auto in = writeInput("in.wav", channels);
  std::vector<std::string> arguments = {"render", in.string(), file("out.wav").string()};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ProcessResult result = zem(arguments);
  ASSERT_EQ(result.status, 0) << result.err;

  edition::Values values = edition::presetNamed(c.preset)->values;
  for (const auto& [parameter, value] : c.values) values[parameter] = value;
  const Sound expected =
      reference(values, c.stereo, left, c.inputChannels == 2 ? right : left, c.bpm, c.startBar);
  const Sound written = readSound(file("out.wav"));
  ASSERT_EQ(written.samples.size(), 2U);
  EXPECT_TRUE(written.samples[0] == expected.samples[0] &&
              written.samples[1] == expected.samples[1])
      << c.name;
}

const float kQuarter = static_cast<float>(tempo_sync::syncIndexNamed("1/4"));

const Case kCases[] = {
    {"Preset", {"--preset", "slow sine wah"}, 1, "Slow Sine Wah", {}, false, 120.0, 1.0},
    {"SyncedPresetAtATempoFromBarFive",
     {"--preset", "Quarter-Note Wah", "--tempo", "97", "--start-bar", "5"},
     1,
     "Quarter-Note Wah",
     {},
     false,
     97.0,
     5.0},
    {"ControlsByName",
     {"--set", "Sync=1/4", "--set", "resonance=0.8", "--set", "Input=-24"},
     1,
     "Default",
     {{edition::kSync, kQuarter}, {edition::kResonance, 0.8F}, {edition::kInput, -24.0F}},
     false,
     120.0,
     1.0},
    {"StereoFileThroughZemStereo",
     {"--preset", "Stereo Swirl"},
     2,
     "Stereo Swirl",
     {},
     true,
     120.0,
     1.0},
    {"StereoEditionOfAMonoFile",
     {"--edition", "stereo", "--set", "Stereo=45"},
     1,
     "Default",
     {{edition::kStereo, 45.0F}},
     true,
     120.0,
     1.0},
};

INSTANTIATE_TEST_SUITE_P(Options, EditionRender, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class EditionRenderTest : public ZemCliTest {};

// A stereo file given to the mono edition is mixed to one channel, and zem says so.
TEST_F(EditionRenderTest, MixesAStereoFileForTheMonoEditionWithAWarning) {
  const std::vector<float> left = testNoise(kFrames, 3);
  const std::vector<float> right = testNoise(kFrames, 4);
  const auto in = writeInput("in.wav", {left, right});
  const ProcessResult result =
      zem({"render", in.string(), file("out.wav").string(), "--edition", "mono"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("the mono edition takes one: they are mixed to one"), std::string::npos)
      << result.err;
  std::vector<float> mixed(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i)
    mixed[i] = static_cast<float>((double(left[i]) + right[i]) / 2.0);
  const Sound expected = reference(edition::defaultValues(), false, mixed, mixed, 120.0, 1.0);
  EXPECT_TRUE(readSound(file("out.wav")).samples[0] == expected.samples[0]);
}

TEST_F(EditionRenderTest, RefusesWhatTheEditionsDoNotKnow) {
  const auto in = writeInput("in.wav", {testNoise(4410, 1)});
  struct Refusal {
    std::vector<std::string> options;
    const char* says;
  };
  const Refusal refusals[] = {
      {{"--preset", "ZEM Draskolien 3"}, "no preset ZEM Draskolien 3"},
      {{"--set", "Sync=1/5"}, "Sync takes Off or a note value: 1/16T"},
      {{"--preset", "Default", "--set", "Wobble=1"}, "no control by that name"},
      {{"--preset", "Default", "--program", "2"}, "use --preset"},
      {{"--tempo", "0"}, "--tempo: from 1 to 1000 BPM"},
      {{"--tempo", "120", "--meter", "4/3"}, "--meter 4/3"},
      {{"--edition", "surround"}, "mono or stereo"},
  };
  for (const Refusal& r : refusals) {
    std::vector<std::string> arguments = {"render", in.string(), file("out.wav").string()};
    arguments.insert(arguments.end(), r.options.begin(), r.options.end());
    const ProcessResult result = zem(arguments);
    EXPECT_NE(result.status, 0) << r.says;
    EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(file("out.wav"))) << r.says;
  }
}

TEST_F(EditionRenderTest, InfoListsThePresets) {
  const ProcessResult text = zem({"info"});
  const ProcessResult json = zem({"info", "--json"});
  for (std::uint32_t p = 0; p < edition::presetCount(); ++p) {
    const std::string name = edition::presetAt(p).name;
    EXPECT_NE(text.out.find("  " + std::to_string(p) + "  " + name + "\n"), std::string::npos)
        << name;
    EXPECT_NE(json.out.find("\"" + name + "\""), std::string::npos) << name;
  }
  EXPECT_NE(json.out.find("\"editionPresets\": [\"Default\", "), std::string::npos);
}

}  // namespace
