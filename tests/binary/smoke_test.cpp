#include <gtest/gtest.h>

#include "tests/support/loaded_plugin.h"

TEST(Smoke, LoadsAndProcesses) {
  zemtest::LoadedPlugin plugin;
  ASSERT_NE(plugin.effect(), nullptr);
  const auto out = plugin.processReplacing(std::vector<float>(1000, 0.0F));
  EXPECT_EQ(plugin.name(0), "Fres");
  EXPECT_EQ(plugin.programName(), "ZEM Draskolien");
  printf("out %g %g disp0 '%s' disp5 '%s' disp6 '%s'\n", out.left.back(), out.right.back(),
         plugin.display(0).c_str(), plugin.display(5).c_str(), plugin.display(6).c_str());
}
