#include "editions/presets.h"

#include <array>

namespace edition {

namespace {

// The library's programs all start as its default program; each keeps its number here so
// that hosts listing them by name can tell them apart.
constexpr std::array<const char*, kLibraryPrograms> kProgramNames{
    "ZEM Draskolien 1",  "ZEM Draskolien 2",  "ZEM Draskolien 3",  "ZEM Draskolien 4",
    "ZEM Draskolien 5",  "ZEM Draskolien 6",  "ZEM Draskolien 7",  "ZEM Draskolien 8",
    "ZEM Draskolien 9",  "ZEM Draskolien 10", "ZEM Draskolien 11", "ZEM Draskolien 12",
    "ZEM Draskolien 13", "ZEM Draskolien 14", "ZEM Draskolien 15", "ZEM Draskolien 16"};

struct FactoryPreset {
  const char* name;
  //          Fres   Res    Q      Time   Range  SWEEP  PAN    MIX    Poles  Input dB
  Values values;
};

// Chosen by ear and by their spectrograms (README, "Presets").
const std::array<FactoryPreset, 6> kFactory{{
    {"Slow Sine Wah",
     {0.30F, 0.75F, 0.30F, 0.60F, 0.60F, kSweepSineValue, 0.5F, 0.0F, kFourPolesValue, -12.0F}},
    {"Fast Triangle",
     {0.25F, 0.60F, 0.20F, 0.04F, 0.50F, kSweepTriangleValue, 0.5F, 0.0F, kFourPolesValue, -12.0F}},
    {"Two-Pole Squelch",
     {0.20F, 0.95F, 0.10F, 0.08F, 0.70F, kSweepSineValue, 0.5F, 0.0F, kTwoPolesValue, -12.0F}},
    {"Gentle Dark Sweep",
     {0.15F, 0.10F, 0.10F, 0.80F, 0.25F, kSweepSineValue, 0.5F, 0.0F, kFourPolesValue, 0.0F}},
    {"Still Resonant Peak",
     {0.45F, 0.90F, 0.50F, 0.20F, 0.20F, kSweepOffValue, 0.5F, 0.0F, kFourPolesValue, -18.0F}},
    {"Wide Stereo Pan",
     {0.30F, 0.50F, 0.20F, 0.30F, 0.50F, kSweepTriangleValue, 0.0F, 0.3F, kTwoPolesValue, -6.0F}},
}};

std::array<Preset, kLibraryPrograms + kFactory.size()> buildPresets() {
  std::array<Preset, kLibraryPrograms + kFactory.size()> presets{};
  for (std::uint32_t i = 0; i < kLibraryPrograms; ++i)
    presets[i] = {kProgramNames[i], defaultValues()};
  for (std::uint32_t i = 0; i < kFactory.size(); ++i) {
    presets[kLibraryPrograms + i] = {kFactory[i].name, kFactory[i].values};
  }
  return presets;
}

const auto& presets() {
  static const auto all = buildPresets();
  return all;
}

}  // namespace

std::uint32_t presetCount() {
  return static_cast<std::uint32_t>(presets().size());
}

const Preset& presetAt(std::uint32_t index) {
  const auto& all = presets();
  return all[index < all.size() ? index : all.size() - 1];
}

}  // namespace edition
