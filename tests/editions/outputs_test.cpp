// What the editions report back to the host: read-only, never automated, never saved, and
// what the engine holds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosts/clap/clap_plugin.h"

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

}  // namespace
