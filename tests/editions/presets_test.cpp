// The editions' presets: "Default" first and the rest in one fixed order, no two named
// alike, no two sounding alike (their spectrograms lie apart), and each one plays the same
// whether a CLAP host sets its values or an LV2 host loads it from the bundle's presets.
#include "params/presets.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "hosts/lv2/lv2_plugin.h"
#include "hosts/lv2/lv2_world.h"
#include "params/edition_parameters.h"
#include "tests/editions/sync_hosts.h"

namespace {

using zemtest::Format;
using zemtest::Stereo;

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kBlock = 256;

// The order every host shows.
const char* const kExpectedOrder[] = {
    "Default",           "Slow Sine Wah",          "Fast Triangle", "Two-Pole Squelch",
    "Gentle Dark Sweep", "Still Resonant Peak",    "Wide Pan Left", "Quarter-Note Wah",
    "One-Bar Sweep",     "Four-Bar Rise and Fall", "Stereo Swirl"};

TEST(Presets, NamesAreUniqueAndInTheirOrder) {
  ASSERT_EQ(edition::presetCount(), std::size(kExpectedOrder));
  std::set<std::string> names;
  for (std::uint32_t p = 0; p < edition::presetCount(); ++p) {
    EXPECT_STREQ(edition::presetAt(p).name, kExpectedOrder[p]);
    EXPECT_TRUE(names.insert(edition::presetAt(p).name).second) << edition::presetAt(p).name;
    EXPECT_EQ(edition::presetNamed(kExpectedOrder[p]), &edition::presetAt(p));
  }
  EXPECT_EQ(edition::presetNamed("quarter-note wah"), &edition::presetAt(7));
  EXPECT_EQ(edition::presetNamed("ZEM Draskolien 1"), nullptr);
  EXPECT_EQ(edition::presetAt(0).values, edition::defaultValues());
}

// A sawtooth chord, four seconds: rich enough that every preset's filter shows.
std::vector<float> chord() {
  std::vector<float> samples(static_cast<std::size_t>(4 * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double sum = 0.0;
    for (double f : {110.0, 164.81, 277.18}) {
      const double phase = f * static_cast<double>(i) / kRate;
      sum += 0.1 * (2.0 * (phase - std::floor(phase)) - 1.0);
    }
    samples[i] = static_cast<float>(sum);
  }
  return samples;
}

Stereo renderThroughClap(const edition::Preset& preset, bool stereo) {
  auto edition = zemtest::openTimed(Format::kClap, stereo);
  if (!edition) return {};
  for (std::uint32_t v = 0; v < edition::kParameterCount; ++v) {
    if (stereo || v < edition::kMonoParameterCount) edition->set(v, preset.values[v]);
  }
  zemtest::Transport transport;
  return edition->render(chord(), &transport, kBlock);
}

// Log-magnitude spectrogram of both sides, frames of 2048 samples every 1024, in dB.
std::vector<float> spectrogram(const Stereo& sound) {
  constexpr int kFrame = 2048;
  std::vector<float> frame(kFrame);
  std::vector<fftwf_complex> bins(kFrame / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kFrame, frame.data(), bins.data(), FFTW_ESTIMATE);
  std::vector<float> out;
  for (const std::vector<float>* side : {&sound.left, &sound.right}) {
    for (std::size_t start = 0; start + kFrame <= side->size(); start += kFrame / 2) {
      for (int i = 0; i < kFrame; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kFrame);
        frame[i] = static_cast<float>(window * (*side)[start + i]);
      }
      fftwf_execute(plan);
      for (const auto& bin : bins) {
        const double power = bin[0] * bin[0] + bin[1] * bin[1];
        out.push_back(static_cast<float>(10.0 * std::log10(power + 1e-12)));
      }
    }
  }
  fftwf_destroy_plan(plan);
  return out;
}

// The mean difference between two spectrograms, in dB.
double distance(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

class PresetSound : public testing::TestWithParam<bool> {};

// Every two presets lie at least 2 dB apart on average over the whole spectrogram.
TEST_P(PresetSound, EachSoundsUnlikeTheOthers) {
  const bool stereo = GetParam();
  std::vector<std::vector<float>> pictures;
  for (std::uint32_t p = 0; p < edition::presetCount(); ++p)
    pictures.push_back(spectrogram(renderThroughClap(edition::presetAt(p), stereo)));
  for (std::size_t a = 0; a < pictures.size(); ++a) {
    ASSERT_FALSE(pictures[a].empty());
    for (std::size_t b = a + 1; b < pictures.size(); ++b) {
      EXPECT_GT(distance(pictures[a], pictures[b]), 2.0)
          << edition::presetAt(a).name << " and " << edition::presetAt(b).name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, PresetSound, testing::Bool(),
                         [](const auto& info) { return info.param ? "Stereo" : "Mono"; });

// The bundle's presets, loaded as an LV2 host loads them: every port value restored.
struct Lv2Preset {
  std::string name;
  Stereo sound;
};

// A preset's port value as Ardour takes it: DPF writes whole numbers as integers, which
// lilv hands over as atom:Int, the rest as atom:Float.
void setPort(const char* symbol, void* data, const void* value, std::uint32_t size,
             std::uint32_t type) {
  auto* plugin = static_cast<lv2host::Lv2Plugin*>(data);
  lv2host::UridMap& urids = plugin->features().urids();
  float* port = plugin->controlInput(symbol);
  if (port == nullptr) return;
  if (type == urids.map(LV2_ATOM__Float) && size == sizeof(float)) {
    *port = *static_cast<const float*>(value);
  } else if (type == urids.map(LV2_ATOM__Int) && size == sizeof(std::int32_t)) {
    *port = static_cast<float>(*static_cast<const std::int32_t*>(value));
  } else if (type == urids.map(LV2_ATOM__Double) && size == sizeof(double)) {
    *port = static_cast<float>(*static_cast<const double*>(value));
  } else {
    ADD_FAILURE() << "the preset's value of " << symbol << " has a type no host reads";
  }
}

std::vector<Lv2Preset> lv2Presets(bool stereo) {
  static const lv2host::Lv2World world({ZEM_LV2_BUNDLE, ZEM_STEREO_LV2_BUNDLE}, false);
  const LilvPlugin* plugin = world.plugin(stereo ? "urn:zem:zem-stereo" : "urn:zem:zem");
  if (plugin == nullptr) return {};
  LilvNode* psetPreset = lilv_new_uri(world.get(), "http://lv2plug.in/ns/ext/presets#Preset");
  LilvNodes* presets = lilv_plugin_get_related(plugin, psetPreset);
  // In the order of their addresses, which DPF numbers in the table's order.
  std::vector<std::string> uris;
  LILV_FOREACH(nodes, i, presets) uris.emplace_back(lilv_node_as_uri(lilv_nodes_get(presets, i)));
  std::sort(uris.begin(), uris.end());
  std::vector<Lv2Preset> out;
  const std::vector<float> input = chord();
  for (const std::string& uri : uris) {
    LilvNode* node = lilv_new_uri(world.get(), uri.c_str());
    lilv_world_load_resource(world.get(), node);
    lv2host::Lv2Plugin host(world.get(), plugin, kRate, kBlock);
    LilvState* state =
        lilv_state_new_from_world(world.get(), host.features().urids().mapFeature(), node);
    Lv2Preset preset;
    if (state != nullptr) {
      preset.name = lilv_state_get_label(state) != nullptr ? lilv_state_get_label(state) : "";
      lilv_state_restore(state, host.instance(), setPort, &host, 0, nullptr);
      lilv_state_free(state);
    }
    lilv_node_free(node);
    preset.sound = {std::vector<float>(input.size()), std::vector<float>(input.size())};
    // The same transport the CLAP renders hear: 120 BPM in 4/4 from bar 1.
    double beats = 0.0;
    for (std::size_t start = 0; start < input.size(); start += kBlock) {
      const auto n =
          static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, input.size() - start));
      const double bar = std::floor(beats / 4.0);
      host.tellPosition(
          {bar, beats - 4.0 * bar, 4.0, 4.0, 120.0, 1.0, static_cast<std::int64_t>(start)});
      for (std::size_t k = 0; k < host.audioInputs(); ++k)
        std::copy_n(input.data() + start, n, host.audioInput(k));
      host.run(n);
      std::copy_n(host.audioOutput(0), n, preset.sound.left.data() + start);
      std::copy_n(host.audioOutput(1), n, preset.sound.right.data() + start);
      beats += n * 120.0 / 60.0 / kRate;
    }
    out.push_back(std::move(preset));
  }
  lilv_nodes_free(presets);
  lilv_node_free(psetPreset);
  return out;
}

class PresetLoading : public testing::TestWithParam<bool> {};

// The largest difference between two renders.
double largestGap(const Stereo& a, const Stereo& b) {
  double gap = 0.0;
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    gap = std::max(gap, std::fabs(static_cast<double>(a.left[i]) - b.left[i]));
    gap = std::max(gap, std::fabs(static_cast<double>(a.right[i]) - b.right[i]));
  }
  return gap;
}

// LV2 lists the presets in the table's order, and each plays as the CLAP edition plays the
// table's values: sample for sample, but for the synced presets, which hear the song
// position as each format carries it (CLAP in 31-bit fractions of a beat, DPF's LV2 side
// in single precision), and so may place the sweep a rounding apart.
TEST_P(PresetLoading, LoadsAlikeInClapAndLv2) {
  const bool stereo = GetParam();
  const std::vector<Lv2Preset> loaded = lv2Presets(stereo);
  ASSERT_EQ(loaded.size(), edition::presetCount());
  for (std::uint32_t p = 0; p < edition::presetCount(); ++p) {
    const edition::Preset& preset = edition::presetAt(p);
    EXPECT_EQ(loaded[p].name, preset.name);
    const Stereo clap = renderThroughClap(preset, stereo);
    ASSERT_EQ(clap.left.size(), loaded[p].sound.left.size());
    if (preset.values[edition::kSync] == edition::kSyncOffValue) {
      EXPECT_TRUE(clap.left == loaded[p].sound.left && clap.right == loaded[p].sound.right)
          << preset.name;
    } else {
      EXPECT_LT(largestGap(clap, loaded[p].sound), 1e-3) << preset.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, PresetLoading, testing::Bool(),
                         [](const auto& info) { return info.param ? "Stereo" : "Mono"; });

}  // namespace
