// What the editions report back to the host: read-only, never automated, never saved, and
// what the engine holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "hosts/clap/clap_plugin.h"
#include "params/edition_parameters.h"
#include "tests/support/case_name.h"
#include "tests/support/limit_scan.h"

namespace {

const claphost::ClapModule& module() {
  static const claphost::ClapModule m(ZEM_CLAP_PATH);
  return m;
}

const char* const kOutputs[] = {"Cutoff now", "Limiter"};

TEST(Outputs, AreReadOnlyAndNotAutomatable) {
  claphost::ClapPlugin plugin(module());
  const clap_plugin_params_t* params = plugin.params();
  ASSERT_NE(params, nullptr);
  for (const char* name : kOutputs) {
    bool found = false;
    for (uint32_t i = 0; i < params->count(plugin.plugin()); ++i) {
      clap_param_info_t info{};
      if (!params->get_info(plugin.plugin(), i, &info) || std::string(info.name) != name) continue;
      found = true;
      EXPECT_NE(info.flags & CLAP_PARAM_IS_READONLY, 0U) << name;
      EXPECT_EQ(info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0U) << name;
    }
    EXPECT_TRUE(found) << name;
  }
}

// The state a host saves is the same whatever the outputs said when it was saved.
TEST(Outputs, AreNotSavedInState) {
  claphost::ClapPlugin plugin(module());
  ASSERT_TRUE(plugin.activate(48000.0, 1, 4096));
  ASSERT_TRUE(plugin.startProcessing());
  // Above the default Input, which keeps a track peaking at -1 dBFS off the limiter.
  claphost::EventList louder;
  louder.addParameterValue(*plugin.parameterId("Input"), 12.0);
  std::vector<float> silence(64, 0.0F);
  std::vector<float> quietLeft;
  std::vector<float> quietRight;
  plugin.renderMonoToStereo(silence, quietLeft, quietRight, 64, louder);
  const std::optional<std::string> before = plugin.saveState();
  ASSERT_TRUE(before.has_value());
  // Loud noise through the sweep: the cutoff moves and the limiter lights.
  std::vector<float> input(48000);
  std::uint32_t state = 1;
  for (float& x : input) {
    state = state * 1664525U + 1013904223U;
    x = static_cast<float>(state >> 8U) / 8388608.0F - 1.0F;
  }
  std::vector<float> left;
  std::vector<float> right;
  claphost::EventList events;
  plugin.renderMonoToStereo(input, left, right, 512, events);
  const double limiter = plugin.parameterValue(*plugin.parameterId("Limiter"));
  const double cutoff = plugin.parameterValue(*plugin.parameterId("Cutoff now"));
  EXPECT_EQ(limiter, 1.0);
  EXPECT_GT(cutoff, 20.0);
  EXPECT_EQ(plugin.saveState(), before);
}

// The light against a scan of what each block put out: it shows, at each block, whether any
// output sample of the last hold time lay at ±1 (or beyond, or was no number), as of the
// last block that refreshed the reports. The reports refresh at the first block and then
// at the end of the block that completes the next span of samples; between refreshes
// neither report moves.
enum class Feed { kLoudNoise, kQuietNoise, kNaNBursts, kDryOnes, kDryJustUnder, kClipsThenQuiet };

struct LightCase {
  const char* name;
  Feed feed;
  std::uint32_t block;
  double inputDb;
  double mix;
  bool lights;  // whether the light comes on at all
};

using zemtest::operator<<;  // prints each case by its name

const LightCase kLightCases[] = {
    {"LoudNoiseBlocksOfOne", Feed::kLoudNoise, 1, 12.0, 0.0, true},
    {"LoudNoiseBlocksOf16", Feed::kLoudNoise, 16, 12.0, 0.0, true},
    {"LoudNoiseBlocksOf4096", Feed::kLoudNoise, 4096, 12.0, 0.0, true},
    {"QuietNeverLights", Feed::kQuietNoise, 16, -18.0, 0.0, false},
    {"NaNBurstsAreSilence", Feed::kNaNBursts, 64, -18.0, 0.0, false},
    {"DryOnesSitAtTheBound", Feed::kDryOnes, 32, 0.0, 1.0, true},
    {"DryJustUnderOneStaysDark", Feed::kDryJustUnder, 32, 0.0, 1.0, false},
    {"ClipsThenGoesDark", Feed::kClipsThenQuiet, 100, 12.0, 0.0, true},
};

constexpr double kLightRate = 48000.0;
constexpr std::size_t kLightFrames = 48000;  // a second: the light's hold runs out within it

std::vector<float> feedOf(Feed feed) {
  std::vector<float> x(kLightFrames);
  std::uint32_t state = 11;
  for (std::size_t i = 0; i < x.size(); ++i) {
    state = state * 1664525U + 1013904223U;
    const float noise = static_cast<float>(state >> 8U) / 8388608.0F - 1.0F;
    switch (feed) {
      case Feed::kLoudNoise:
        x[i] = noise;
        break;
      case Feed::kQuietNoise:
        x[i] = 0.01F * noise;
        break;
      case Feed::kNaNBursts:
        x[i] = i % 5000 < 50 ? std::numeric_limits<float>::quiet_NaN() : 0.01F * noise;
        break;
      case Feed::kDryOnes:
        x[i] = i % 2 == 0 ? 1.0F : -1.0F;
        break;
      case Feed::kDryJustUnder:
        x[i] = i % 2 == 0 ? 0.99999994F : -0.99999994F;
        break;
      case Feed::kClipsThenQuiet:
        x[i] = i < 3000 ? noise : 0.0001F * noise;
        break;
    }
  }
  return x;
}

class Light : public testing::TestWithParam<LightCase> {};

TEST_P(Light, FollowsTheScanOfTheOutputsAtEachRefresh) {
  const LightCase& c = GetParam();
  claphost::ClapPlugin plugin(module());
  ASSERT_TRUE(plugin.activate(kLightRate, 1, 4096));
  ASSERT_TRUE(plugin.startProcessing());
  const clap_id limiter = *plugin.parameterId("Limiter");
  const clap_id cutoff = *plugin.parameterId("Cutoff now");
  claphost::EventList settings;
  settings.addParameterValue(edition::kInput, c.inputDb);
  settings.addParameterValue(edition::kMix, c.mix);
  std::vector<float> silence(c.block, 0.0F);
  std::vector<float> l(c.block);
  std::vector<float> r(c.block);
  {
    const float* ins[] = {silence.data()};
    float* outs[] = {l.data(), r.data()};
    ASSERT_EQ(plugin.process(ins, 1, outs, 2, c.block, settings.list()), CLAP_PROCESS_CONTINUE);
  }
  const auto hold = static_cast<std::uint32_t>(edition::kLimiterHoldSeconds * kLightRate);
  const auto span = static_cast<std::uint32_t>(kLightRate / edition::kReportsPerSecond);
  std::uint32_t holdLeft = 0;
  std::uint32_t sinceRefresh = 0;  // the settings' block, the first, refreshed
  double lastCutoff = plugin.parameterValue(cutoff);
  double lastShown = plugin.parameterValue(limiter);
  const std::vector<float> input = feedOf(c.feed);
  bool lit = false;
  std::size_t refreshes = 0;
  for (std::size_t at = 0; at + c.block <= input.size(); at += c.block) {
    const float* ins[] = {input.data() + at};
    float* outs[] = {l.data(), r.data()};
    ASSERT_EQ(plugin.process(ins, 1, outs, 2, c.block), CLAP_PROCESS_CONTINUE);
    const bool atBound = anyAtTheBound(l.data(), c.block) || anyAtTheBound(r.data(), c.block);
    holdLeft = atBound ? hold : (c.block < holdLeft ? holdLeft - c.block : 0);
    sinceRefresh += c.block;
    const double shown = plugin.parameterValue(limiter);
    const double cutoffNow = plugin.parameterValue(cutoff);
    if (sinceRefresh >= span) {
      sinceRefresh = 0;
      ++refreshes;
      ASSERT_EQ(shown, holdLeft > 0 ? 1.0 : 0.0) << "block at " << at;
    } else {
      ASSERT_EQ(cutoffNow, lastCutoff) << "block at " << at;
      ASSERT_EQ(shown, lastShown) << "block at " << at;
    }
    lastCutoff = cutoffNow;
    lastShown = shown;
    lit = lit || shown == 1.0;
  }
  EXPECT_EQ(lit, c.lights);
  // A refresh at the latest one block after each span.
  EXPECT_GE(refreshes, kLightFrames / (span + c.block - 1));
  if (c.feed == Feed::kClipsThenQuiet) {
    EXPECT_EQ(plugin.parameterValue(limiter), 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Light, testing::ValuesIn(kLightCases), zemtest::caseName);

}  // namespace
