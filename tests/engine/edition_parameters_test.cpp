// The editions' parameter table: what a host's value becomes.
#include "params/edition_parameters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Values a host rounds near the default are the default.
TEST(HeldValue, SnapsNearTheDefaultAndHoldsTheRange) {
  EXPECT_EQ(edition::heldValue(edition::kInput, 0.000001F, -3.0F), 0.0F);
  EXPECT_EQ(edition::heldValue(edition::kFres, 0.2500001F, 0.0F), 0.25F);
  EXPECT_EQ(edition::heldValue(edition::kFres, 0.2501F, 0.0F), 0.2501F);
  EXPECT_EQ(edition::heldValue(edition::kInput, 100.0F, 0.0F), 12.0F);
  EXPECT_EQ(edition::heldValue(edition::kMix, -1.0F, 0.3F), 0.0F);
  EXPECT_EQ(edition::heldValue(edition::kMix, std::numeric_limits<float>::quiet_NaN(), 0.3F), 0.3F);
}

}  // namespace
