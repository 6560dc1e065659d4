// The names, unit labels and value texts a host's generic display asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/unknown_indices.h"

namespace {

using vst::int32;

const std::string kMarker = "marker text";

// A cutoff in Hz as the display shows it: the product with 22050 in double, truncated.
std::string hertz(float normalised) {
  return std::to_string(static_cast<long long>(std::trunc(22050.0 * normalised)));
}

enum class Op { kName, kLabel, kDisplay };

const char* opName(Op op) {
  switch (op) {
    case Op::kName:
      return "name";
    case Op::kLabel:
      return "label";
    case Op::kDisplay:
      return "display";
  }
  return "?";
}

std::string request(const zemtest::LoadedPlugin& plugin, Op op, int32 index,
                    const std::string& marker) {
  switch (op) {
    case Op::kName:
      return plugin.name(index, marker);
    case Op::kLabel:
      return plugin.label(index, marker);
    case Op::kDisplay:
      return plugin.display(index, marker);
  }
  return {};
}

}  // namespace

TEST(Texts, NamesAndLabelsWithTheirExactSpaces) {
  struct Case {
    int32 index;
    const char* name;   // null: the name request writes nothing
    const char* label;  // null: the label request writes nothing
  };
  const Case cases[] = {
      {kFres, "Fres", "Hz"},
      {kResonance, "Resonance", "      "},
      {kQ, "Q        ", "      "},
      {kSweepTime, "SweepTime", "ms"},
      {kSweepRange, "SweepRange", "Hz"},
      {kSweep, "SWEEP", "    "},
      {kPan, "      PAN   ", "l<------------>r"},
      {kMix, "MIX", "FX<->Clean"},
      {1000, nullptr, "bpm     "},
      {1001, "Measure   ", "beat    "},
      {1002, "Delay 1   ", "measures"},
      {1003, "Delay 2   ", "measures"},
      {1004, nullptr, "amount  "},
      {1005, nullptr, "amount  "},
      {1006, nullptr, "L-R     "},
      {1007, nullptr, "L-R     "},
      {1008, nullptr, "amount  "},
      {1009, nullptr, "amount  "},
      {kPoles, " 4<->2pole", " "},
      {kFmin, "Fmin", "Hz"},
      {kFmax, "Fmax", "Hz"},
      {kFeedback, "Feedback", nullptr},
  };
  zemtest::LoadedPlugin plugin;
  for (const Case& c : cases) {
    for (Op op : {Op::kName, Op::kLabel}) {
      const char* expected = op == Op::kName ? c.name : c.label;
      if (expected != nullptr) {
        // From an empty buffer, so the reach shows the text and its NUL and nothing more.
        EXPECT_EQ(request(plugin, op, c.index, ""), expected)
            << opName(op) << " of index " << c.index;
        EXPECT_EQ(zemtest::LoadedPlugin::writtenBytes(), std::string(expected).size() + 1)
            << opName(op) << " of index " << c.index;
      } else {
        EXPECT_EQ(request(plugin, op, c.index, kMarker), kMarker)
            << opName(op) << " of index " << c.index << " must write nothing";
        EXPECT_EQ(zemtest::LoadedPlugin::writtenBytes(), kMarker.size() + 1)
            << opName(op) << " of index " << c.index;
      }
    }
  }
}

TEST(Texts, IndicesWithoutATextLeaveTheBufferAsItWas) {
  zemtest::LoadedPlugin plugin;
  for (int32 index : zemtest::kUnknownIndices) {
    for (Op op : {Op::kName, Op::kLabel, Op::kDisplay}) {
      EXPECT_EQ(request(plugin, op, index, kMarker), kMarker)
          << opName(op) << " of index " << index;
      EXPECT_EQ(zemtest::LoadedPlugin::writtenBytes(), kMarker.size() + 1)
          << opName(op) << " of index " << index;
    }
  }
  // The texts-only indices have a label at most, never a value text.
  for (int32 index = 1000; index <= 1009; ++index) {
    EXPECT_EQ(plugin.display(index, kMarker), kMarker) << "display of index " << index;
  }
}

TEST(Texts, ValueTexts) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32, float>> sets;
    int32 index;
    const char* text;
  };
  const Case cases[] = {
      {"mix 0.5", {{kMix, 0.5F}}, kMix, " 50 %"},
      {"mix 1.0", {{kMix, 1.0F}}, kMix, " 100 %"},
      {"mix 0.0", {{kMix, 0.0F}}, kMix, " 0 %"},
      {"mix 0.29 truncates", {{kMix, 0.29F}}, kMix, " 28 %"},
      {"mix 0.58 truncates", {{kMix, 0.58F}}, kMix, " 57 %"},
      {"sweep time 0.2", {{kSweepTime, 0.2F}}, kSweepTime, "4000"},
      {"sweep time at its floor", {{kSweepTime, 0.0F}}, kSweepTime, "299"},
      {"sweep time 1.0", {{kSweepTime, 1.0F}}, kSweepTime, "20000"},
      {"q 0.1", {{kQ, 0.1F}}, kQ, "  3.9"},
      {"q 1.0", {{kQ, 1.0F}}, kQ, "  11.0"},
      {"q at its floor", {{kQ, 0.0F}}, kQ, "  3.5"},
      {"resonance 0.5", {{kResonance, 0.5F}}, kResonance, " 37.5"},
      {"resonance at its floor", {{kResonance, 0.0F}}, kResonance, " 2.2"},
      {"resonance 1.0", {{kResonance, 1.0F}}, kResonance, " 75.0"},
      {"pan 0.0", {{kPan, 0.0F}}, kPan, "I------------------"},
      {"pan 0.25", {{kPan, 0.25F}}, kPan, "----I--------------"},
      {"pan 0.5", {{kPan, 0.5F}}, kPan, "---------I---------"},
      {"pan 0.75", {{kPan, 0.75F}}, kPan, "-------------I-----"},
      {"pan 1.0", {{kPan, 1.0F}}, kPan, "------------------I"},
      {"sweep 0.0", {{kSweep, 0.0F}}, kSweep, "OFF      "},
      {"sweep 0.3", {{kSweep, 0.3F}}, kSweep, "OFF      "},
      {"sweep 0.35", {{kSweep, 0.35F}}, kSweep, "Triangle "},
      {"sweep 0.7", {{kSweep, 0.7F}}, kSweep, "Sin      "},
      {"sweep 0.9", {{kSweep, 0.9F}}, kSweep, "Sin      "},
      {"poles 0.0", {{kPoles, 0.0F}}, kPoles, "4PoleFilter"},
      {"poles 0.5", {{kPoles, 0.5F}}, kPoles, "4PoleFilter"},
      {"poles 0.53", {{kPoles, 0.53F}}, kPoles, "2PoleFilter"},
      {"poles 1.0", {{kPoles, 1.0F}}, kPoles, "2PoleFilter"},
      {"fres at its floor", {{kFres, 0.0F}}, kFres, " 44 "},
      {"closed sweep range", {{kSweepRange, 0.0F}}, kSweepRange, "f = 0"},
      {"feedback on a new instance", {}, kFeedback, " i 0"},
      {"feedback after a set", {{kFeedback, 0.7F}}, kFeedback, " i 0"},
  };
  for (const Case& c : cases) {
    zemtest::LoadedPlugin plugin;
    for (const auto& [index, value] : c.sets) plugin.set(index, value);
    EXPECT_EQ(plugin.display(c.index), c.text) << c.name;
    EXPECT_EQ(zemtest::LoadedPlugin::writtenBytes(), std::string(c.text).size() + 1) << c.name;
  }
}

TEST(Texts, CutoffTextsShowTheDerivedBoundsInHertz) {
  for (float fres : {0.0F, 0.3F, 0.5F, 1.0F}) {
    for (float range : {0.0F, 0.4F, 1.0F}) {
      zemtest::LoadedPlugin plugin;
      plugin.set(kFres, fres);
      // Right after Fres the lower bound is the base cutoff.
      const float base = plugin.get(kFmin);
      EXPECT_EQ(plugin.display(kFres), " " + hertz(base) + " ") << "fres " << fres;
      plugin.set(kSweepRange, range);
      const float low = plugin.get(kFmin);
      const float high = plugin.get(kFmax);
      EXPECT_EQ(plugin.display(kFmin), "f = " + hertz(low))
          << "fres " << fres << " range " << range;
      EXPECT_EQ(plugin.display(kFmax), "f = " + hertz(high))
          << "fres " << fres << " range " << range;
      if (range >= 1.0F) {
        // The full range reaches the ceiling, so its width is the distance between the bounds.
        const float width = static_cast<float>(static_cast<double>(high) - low);
        EXPECT_EQ(plugin.display(kSweepRange), "f = " + hertz(width)) << "fres " << fres;
      }
    }
  }
}

TEST(Texts, SweepTextLeavesTheModeItShows) {
  struct Case {
    float value;
    const char* text;
    float reported;  // kSweep's report of the mode the text left
  };
  const Case cases[] = {
      {0.3F, "OFF      ", 0.0F},
      {0.35F, "Triangle ", static_cast<float>(0.5263157894736842)},
      {0.7F, "Sin      ", static_cast<float>(0.99)},
      {0.9F, "Sin      ", static_cast<float>(0.99)},
  };
  for (const Case& c : cases) {
    zemtest::LoadedPlugin plugin;
    plugin.set(kSweep, c.value);
    EXPECT_EQ(plugin.display(kSweep), c.text) << "sweep " << c.value;
    EXPECT_EQ(plugin.get(kSweep), c.reported) << "sweep " << c.value;
    EXPECT_EQ(plugin.display(kSweep), c.text) << "sweep " << c.value << ", asked again";
  }
}

TEST(Texts, RaisedUpperBoundShowsOneRequestLate) {
  zemtest::LoadedPlugin plugin;
  // A negative sweep range puts the upper bound under the lower one.
  plugin.set(kSweepRange, -0.5F);
  const float low = plugin.get(kFmin);
  const float high = plugin.get(kFmax);
  ASSERT_LT(high, low);
  ASSERT_NE(hertz(high), hertz(low));

  EXPECT_EQ(plugin.display(kFmax), "f = " + hertz(high));
  EXPECT_EQ(plugin.get(kFmax), low);
  EXPECT_EQ(plugin.get(kFmin), low);
  EXPECT_EQ(plugin.display(kFmax), "f = " + hertz(low));
  EXPECT_EQ(plugin.get(kSweepRange), -0.5F);
}

TEST(Texts, LowerBoundTextRaisesTheUpperBound) {
  zemtest::LoadedPlugin plugin;
  plugin.set(kSweepRange, -0.5F);
  const float low = plugin.get(kFmin);
  ASSERT_LT(plugin.get(kFmax), low);

  EXPECT_EQ(plugin.display(kFmin), "f = " + hertz(low));
  EXPECT_EQ(plugin.get(kFmax), low);
  EXPECT_EQ(plugin.get(kFmin), low);
  EXPECT_EQ(plugin.display(kFmax), "f = " + hertz(low));
}

TEST(Texts, BoundTextsChangeNothingWhileTheBoundsAreInOrder) {
  zemtest::LoadedPlugin plugin;
  plugin.set(kSweepRange, 0.5F);
  const float low = plugin.get(kFmin);
  const float high = plugin.get(kFmax);
  ASSERT_LT(low, high);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(plugin.display(kFmin), "f = " + hertz(low));
    EXPECT_EQ(plugin.display(kFmax), "f = " + hertz(high));
  }
  EXPECT_EQ(plugin.get(kFmin), low);
  EXPECT_EQ(plugin.get(kFmax), high);
}
