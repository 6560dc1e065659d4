// The texts the window shows for each control, read from the same place the window reads
// them: the values' own units, from the engine state the values build.
#include "params/control_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/order_free_zem.h"
#include "params/edition_parameters.h"

namespace {

std::string textOf(std::uint32_t p, const edition::Values& values) {
  OrderFreeZEM engine;
  edition::applyTo(engine, values);
  engine.rebuild();
  char text[32];
  edition::controlText(p, values.data(), *engine.engine(), text, sizeof text);
  return text;
}

struct Case {
  const char* name;
  std::uint32_t parameter;
  float value;  // NaN: the default
  const char* text;
};

constexpr float kDefault = std::numeric_limits<float>::quiet_NaN();

// The first program shows what the VST 1.0 library's texts show, in the window's units.
const Case kCases[] = {
    {"FresIsTheDerivedBaseCutoff", edition::kFres, kDefault, "397 Hz"},
    {"ResonanceIsItsEffectiveFigure", edition::kResonance, kDefault, "18.8"},
    {"QIsItsEffectiveFigure", edition::kQ, kDefault, "3.9"},
    {"SweepTimeInSeconds", edition::kSweepTime, kDefault, "4.00 s"},
    {"ShortSweepTimeInMilliseconds", edition::kSweepTime, 0.03F, "600 ms"},
    {"SweepTimeHeldAtItsFloor", edition::kSweepTime, 0.0F, "300 ms"},
    {"SweepRangeIsTheTopOfTheSweep", edition::kSweepRange, kDefault, "2.47 kHz"},
    {"SweepSine", edition::kSweep, kDefault, "Sine"},
    {"SweepTriangle", edition::kSweep, edition::kSweepTriangleValue, "Triangle"},
    {"SweepOff", edition::kSweep, edition::kSweepOffValue, "Off"},
    {"PanCentre", edition::kPan, kDefault, "C"},
    {"PanLeft", edition::kPan, 0.0F, "L 100"},
    {"PanRight", edition::kPan, 0.75F, "R 50"},
    {"MixPercent", edition::kMix, 0.25F, "25 %"},
    {"FourPoles", edition::kPoles, kDefault, "4"},
    {"TwoPoles", edition::kPoles, edition::kTwoPolesValue, "2"},
    {"InputDecibels", edition::kInput, -12.0F, "-12.0 dB"},
    {"InputUnity", edition::kInput, 0.0F, "+0.0 dB"},
    {"InputDefault", edition::kInput, kDefault, "-18.0 dB"},
    {"SyncOffByDefault", edition::kSync, kDefault, "Off"},
    {"SyncAQuarterNote", edition::kSync, 8.0F, "1/4"},
    {"SyncTheShortestNoteValue", edition::kSync, 1.0F, "1/16T"},
    {"SyncOneBar", edition::kSync, 13.0F, "1 bar"},
    {"SyncTheLongestNoteValue", edition::kSync, 17.0F, "16 bars"},
    {"SyncBetweenStepsIsTheNearest", edition::kSync, 7.6F, "1/4"},
    {"StereoDefaultInDegrees", edition::kStereo, kDefault, "90°"},
    {"StereoAThirdOfACycle", edition::kStereo, 120.0F, "120°"},
};

class ControlText : public testing::TestWithParam<Case> {};

TEST_P(ControlText, ShowsTheValueInItsUnits) {
  const Case& c = GetParam();
  edition::Values values = edition::defaultValues();
  if (!std::isnan(c.value)) values[c.parameter] = c.value;
  EXPECT_EQ(textOf(c.parameter, values), c.text);
}

INSTANTIATE_TEST_SUITE_P(Controls, ControlText, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Fres follows what the engine derives from the other settings, as the VST 1.0 library's
// text does: the sweep off leaves the whole range under the ceiling to it.
TEST(ControlText, FresFollowsTheSweep) {
  edition::Values values = edition::defaultValues();
  values[edition::kFres] = 0.5F;
  const std::string sweeping = textOf(edition::kFres, values);
  values[edition::kSweep] = edition::kSweepOffValue;
  EXPECT_NE(textOf(edition::kFres, values), sweeping);
}

// Short buffers get a cut, terminated text; no buffer, an unknown index or values no
// setting gives write nothing beyond the buffer.
TEST(ControlText, StaysInsideItsBuffer) {
  OrderFreeZEM engine;
  const edition::Values values = edition::defaultValues();
  char small[4] = {'x', 'x', 'x', 'x'};
  edition::controlText(edition::kFres, values.data(), *engine.engine(), small, sizeof small);
  EXPECT_STREQ(small, "397");
  char none[2] = {'x', 'x'};
  edition::controlText(edition::kParameterCount, values.data(), *engine.engine(), none, 2);
  EXPECT_STREQ(none, "");
  edition::controlText(edition::kFres, values.data(), *engine.engine(), nullptr, 8);
  edition::controlText(edition::kFres, nullptr, *engine.engine(), none, 2);
  EXPECT_STREQ(none, "");
  edition::Values wild = values;
  wild[edition::kInput] = std::numeric_limits<float>::infinity();
  wild[edition::kPan] = std::numeric_limits<float>::quiet_NaN();
  char text[32];
  edition::controlText(edition::kInput, wild.data(), *engine.engine(), text, sizeof text);
  EXPECT_LT(std::string(text).size(), sizeof text);
  edition::controlText(edition::kPan, wild.data(), *engine.engine(), text, sizeof text);
  EXPECT_STREQ(text, "L 100");
}

TEST(HertzText, ChangesItsUnitAtAThousand) {
  char text[16];
  edition::hertzText(999.4, text, sizeof text);
  EXPECT_STREQ(text, "999 Hz");
  edition::hertzText(2470.0, text, sizeof text);
  EXPECT_STREQ(text, "2.47 kHz");
  edition::hertzText(12345.0, text, sizeof text);
  EXPECT_STREQ(text, "12.3 kHz");
}

}  // namespace
