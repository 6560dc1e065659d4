#include "params/presets.h"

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

// Chosen from their renders and spectrograms (tools/preset_sheet draws them side by side).
// Input keeps each one's loudest moment on the demo chord raised to -6 dBFS, a hot track,
// at least a decibel clear of the limiter.
const std::array<FactoryPreset, 6> kFactory{{
    // About 440 Hz to 8 kHz and back in 8.2 s; the sine lingers at both ends.
    {"Slow Sine Wah",
     {0.30F, 0.75F, 0.30F, 0.40F, 0.60F, kSweepSineValue, 0.5F, 0.0F, kFourPolesValue, -18.0F}},
    // About 400 Hz to 6 kHz at an even rate, 1.6 cycles a second.
    {"Fast Triangle",
     {0.25F, 0.60F, 0.20F, 0.03F, 0.50F, kSweepTriangleValue, 0.5F, 0.0F, kFourPolesValue, -18.0F}},
    // The single section at its sharpest, about 200 Hz to 2.6 kHz once a second; two poles
    // at the centre pan give each output half, which the +4 dB makes up.
    {"Two-Pole Squelch",
     {0.15F, 0.95F, 0.10F, 0.05F, 0.25F, kSweepSineValue, 0.5F, 0.0F, kTwoPolesValue, 4.0F}},
    // Almost no resonance and a low base: the chord opens from its bass and closes again
    // in 11 s, with no peak to whistle.
    {"Gentle Dark Sweep",
     {0.12F, 0.05F, 0.10F, 0.55F, 0.20F, kSweepSineValue, 0.5F, 0.0F, kFourPolesValue, 0.0F}},
    // No sweep: one ringing resonance held near 1.8 kHz.
    {"Still Resonant Peak",
     {0.40F, 0.90F, 0.50F, 0.20F, 0.20F, kSweepOffValue, 0.5F, 0.0F, kFourPolesValue, -18.0F}},
    // Four poles, where PAN moves the signal: far left, the right output 14 dB down; a
    // quarter of the dry chord under a 5 s sweep.
    {"Wide Pan Left",
     {0.28F, 0.60F, 0.30F, 0.25F, 0.55F, kSweepSineValue, 0.1F, 0.25F, kFourPolesValue, -16.0F}},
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
