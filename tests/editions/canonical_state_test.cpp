// The editions play the VST 1.0 library's sound, bit for bit at 44100 Hz, for any order the
// values arrive in: the library's own result of a fresh instance given all nine values in
// index order and then a switch to its current program, or, with every value at its
// default, of a plain fresh instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "params/edition_parameters.h"
#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/editions/edition_instance.h"
#include "tests/support/case_name.h"
#include "tests/support/signals.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

using zemtest::EditionInstance;
using zemtest::Format;
using zemtest::Stereo;

constexpr std::size_t kFrames = 44100;  // one second: the default sweep moves a good way
constexpr std::array<std::int32_t, 9> kLibraryIndex = {
    ::kFres, ::kResonance, ::kQ, ::kSweepTime, ::kSweepRange, ::kSweep, ::kPan, ::kMix, ::kPoles};
// Program 0 of the library.
constexpr std::array<float, 9> kDefaults = {0.25F, 0.25F, 0.1F, 0.2F, 0.2F, 0.9F, 0.5F, 0.0F, 0.0F};

// A value set: each parameter either given or left at its default.
using ValueSet = std::array<std::optional<float>, 9>;

struct Case {
  const char* name;
  ValueSet values;
};

const Case kCases[] = {
    {"defaults", {}},
    {"sweep_off",
     {0.4F, 0.7F, 0.3F, std::nullopt, std::nullopt, 0.0F, std::nullopt, std::nullopt,
      std::nullopt}},
    {"two_poles", {0.3F, 0.8F, std::nullopt, 0.1F, 0.5F, 0.5F, 0.3F, std::nullopt, 1.0F}},
    {"triangle_wide", {0.1F, 0.9F, 0.9F, 0.05F, 1.0F, 0.5F, 0.5F, 0.2F, std::nullopt}},
    {"extremes_low", {0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F}},
    {"extremes_high", {1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F, 1.0F}},
    {"only_pan",
     {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.2F,
      std::nullopt, std::nullopt}},
    {"mix_and_sine", {0.6F, 0.5F, 0.5F, 0.3F, 0.3F, 0.9F, 0.7F, 0.4F, std::nullopt}},
};

bool allDefault(const ValueSet& values) {
  return std::none_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
}

const std::vector<float>& testInput() {
  static const std::vector<float> input = zemtest::noise(kFrames, 0.05F, 7);
  return input;
}

// What the VST 1.0 library plays for the value set.
Stereo libraryReference(const ValueSet& values) {
  zemtest::LoadedPlugin library;
  if (!allDefault(values)) {
    for (std::size_t p = 0; p < kLibraryIndex.size(); ++p) {
      library.set(kLibraryIndex[p], values[p].value_or(kDefaults[p]));
    }
    library.setProgram(library.program());
  }
  return library.processReplacing(testInput(), 512);
}

// Orders in which a host may send the values.
enum class Order { kIndex, kReverse, kSwept, kTwiceWithDetour };
constexpr Order kOrders[] = {Order::kIndex, Order::kReverse, Order::kSwept,
                             Order::kTwiceWithDetour};

std::vector<std::uint32_t> sequenceOf(Order order) {
  std::vector<std::uint32_t> seq = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  if (order == Order::kReverse) std::reverse(seq.begin(), seq.end());
  if (order == Order::kSwept) seq = {5, 4, 3, 0, 8, 1, 6, 2, 7};  // waveform first, Fres late
  return seq;
}

void sendValues(EditionInstance& edition, const ValueSet& values, Order order) {
  if (order == Order::kTwiceWithDetour) {
    // Every parameter first set elsewhere, then to its value: only the last value counts.
    for (std::uint32_t p = 0; p < 9; ++p) edition.set(p, 0.77);
  }
  for (std::uint32_t p : sequenceOf(order)) {
    if (values[p] || order == Order::kTwiceWithDetour)
      edition.set(p, values[p].value_or(kDefaults[p]));
  }
}

std::size_t firstDifference(const Stereo& a, const Stereo& b) {
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) return i;
  }
  return a.left.size();
}

class CanonicalState : public testing::TestWithParam<std::tuple<Format, Case, Order>> {};

TEST_P(CanonicalState, PlaysTheLibrarysSoundBitForBit) {
  const auto& [format, c, order] = GetParam();
  auto edition = zemtest::openEdition(format);
  ASSERT_NE(edition, nullptr);
  edition->set(edition::kInput, 0.0);  // the library hears its input untouched
  sendValues(*edition, c.values, order);
  const Stereo played = edition->render(testInput(), 300);
  const Stereo reference = libraryReference(c.values);
  EXPECT_EQ(firstDifference(played, reference), kFrames)
      << zemtest::formatName(format) << " edition, " << c.name << ": the first differing frame";
}

std::string caseName(const testing::TestParamInfo<CanonicalState::ParamType>& info) {
  static const char* kOrderNames[] = {"index_order", "reverse_order", "swept_order", "twice"};
  const auto& [format, c, order] = info.param;
  return std::string(zemtest::formatName(format)) + "_" + c.name + "_" +
         kOrderNames[static_cast<int>(order)];
}

INSTANTIATE_TEST_SUITE_P(ValueSets, CanonicalState,
                         testing::Combine(testing::Values(Format::kClap), testing::ValuesIn(kCases),
                                          testing::ValuesIn(kOrders)),
                         caseName);
#if ZEM_HOSTS_LV2
// An LV2 host hands over every control port before each run, in port order: what can vary
// is only which values were written before.
INSTANTIATE_TEST_SUITE_P(Lv2ValueSets, CanonicalState,
                         testing::Combine(testing::Values(Format::kLv2), testing::ValuesIn(kCases),
                                          testing::Values(Order::kIndex, Order::kTwiceWithDetour)),
                         caseName);
#endif

// The comparison above means something only because the library itself hears the order of
// its calls, and whether a program switch followed them.
TEST(Library, HearsTheOrderOfItsCallsAndAProgramSwitch) {
  const ValueSet& values = kCases[3].values;  // triangle_wide
  zemtest::LoadedPlugin indexed;
  zemtest::LoadedPlugin reversed;
  for (std::size_t p = 0; p < kLibraryIndex.size(); ++p) {
    indexed.set(kLibraryIndex[p], values[p].value_or(kDefaults[p]));
    const std::size_t q = kLibraryIndex.size() - 1 - p;
    reversed.set(kLibraryIndex[q], values[q].value_or(kDefaults[q]));
  }
  EXPECT_LT(firstDifference(indexed.processReplacing(testInput(), 512),
                            reversed.processReplacing(testInput(), 512)),
            kFrames);

  zemtest::LoadedPlugin switched;
  switched.setProgram(0);
  EXPECT_LT(firstDifference(switched.processReplacing(testInput(), 512), libraryReference({})),
            kFrames);
}

// The input gain: at 0 dB (or what a host's round trip makes of it) nothing changes; at
// -12 dB the sound does.
struct GainCase {
  const char* name;
  double db;
  bool identical;
};

class InputGain : public testing::TestWithParam<std::tuple<Format, GainCase>> {};

TEST_P(InputGain, LeavesTheSoundAloneOnlyAtUnity) {
  const auto& [format, g] = GetParam();
  const ValueSet values = {0.4F, 0.9F,         std::nullopt, 0.1F,        0.5F,
                           0.9F, std::nullopt, std::nullopt, std::nullopt};
  auto edition = zemtest::openEdition(format);
  ASSERT_NE(edition, nullptr);
  sendValues(*edition, values, Order::kIndex);
  edition->set(edition::kInput, g.db);
  const Stereo played = edition->render(testInput(), 512);
  const bool same = firstDifference(played, libraryReference(values)) == kFrames;
  EXPECT_EQ(same, g.identical) << zemtest::formatName(format) << ", Input " << g.db << " dB";
}

const GainCase kGains[] = {
    {"unity", 0.0, true},
    {"round_trip_of_unity", 0.000001, true},
    {"minus_12_dB", -12.0, false},
    {"plus_6_dB", 6.0, false},
};

INSTANTIATE_TEST_SUITE_P(Levels, InputGain,
                         testing::Combine(testing::ValuesIn(zemtest::kHostedFormats),
                                          testing::ValuesIn(kGains)),
                         [](const auto& info) {
                           return std::string(zemtest::formatName(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

// -12 dB of input is, for a signal the limiter leaves alone, the library fed 12 dB less.
TEST(InputGain, IsTheSameAsAQuieterInput) {
  auto edition = zemtest::openEdition(Format::kClap);
  ASSERT_NE(edition, nullptr);
  edition->set(edition::kInput, -12.0);
  edition->set(0, 0.3);
  const Stereo played = edition->render(testInput(), 512);

  std::vector<float> quieter = testInput();
  const float gain = static_cast<float>(std::pow(10.0, -12.0 / 20.0));
  for (float& s : quieter) s *= gain;
  zemtest::LoadedPlugin library;
  for (std::size_t p = 0; p < kLibraryIndex.size(); ++p) {
    library.set(kLibraryIndex[p], p == 0 ? 0.3F : kDefaults[p]);
  }
  library.setProgram(0);
  const Stereo reference = library.processReplacing(quieter, 512);
  EXPECT_EQ(firstDifference(played, reference), kFrames);
}

// A saved state, restored into a new instance, plays what the original values play; in ZEM
// Stereo with its right sweep led by a Stereo angle of its own.
class StateRoundTrip : public testing::TestWithParam<std::tuple<Format, zemtest::Edition>> {};

TEST_P(StateRoundTrip, RestoresTheSameSound) {
  const auto& [format, kind] = GetParam();
  const bool stereo = kind == zemtest::Edition::kStereo;
  const ValueSet values = {0.35F, 0.85F, 0.4F, 0.07F, 0.6F, 0.5F, 0.3F, 0.1F, 1.0F};
  auto setAll = [&](EditionInstance& edition, Order order) {
    sendValues(edition, values, order);
    edition.set(edition::kInput, -6.0);
    if (stereo) edition.set(edition::kStereo, 75.0);
  };
  auto original = zemtest::openEdition(format, 44100.0, kind);
  ASSERT_NE(original, nullptr);
  setAll(*original, Order::kSwept);
  original->render(std::vector<float>(64, 0.0F), 64);  // the values reach the plug-in
  const std::string state = original->saveState();
  ASSERT_FALSE(state.empty());

  auto restored = zemtest::openEdition(format, 44100.0, kind);
  ASSERT_NE(restored, nullptr);
  ASSERT_TRUE(restored->loadState(state));
  auto direct = zemtest::openEdition(format, 44100.0, kind);
  ASSERT_NE(direct, nullptr);
  setAll(*direct, Order::kIndex);
  const Stereo fromState = restored->render(testInput(), 512);
  const Stereo fromValues = direct->render(testInput(), 512);
  EXPECT_EQ(firstDifference(fromState, fromValues), kFrames);
  if (stereo) {
    EXPECT_NE(fromState.left, fromState.right) << "the Stereo angle is lost";
  }
  for (std::uint32_t p = 0; p < edition::controlsShown(stereo); ++p) {
    EXPECT_EQ(restored->get(p), direct->get(p)) << edition::infoOf(p).name;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, StateRoundTrip,
                         testing::Combine(testing::ValuesIn(zemtest::kHostedFormats),
                                          testing::ValuesIn(zemtest::kEditions)),
                         [](const auto& info) {
                           return std::string(zemtest::formatName(std::get<0>(info.param))) +
                                  zemtest::editionSuffix(std::get<1>(info.param));
                         });

}  // namespace
