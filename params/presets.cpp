#include "params/presets.h"

#include <array>
#include <cctype>

#include "engine/tempo_sync.h"

namespace edition {

namespace {

float syncOf(const char* note) {
  return static_cast<float>(tempo_sync::syncIndexNamed(note));
}

constexpr float kOff = kSyncOffValue;
constexpr float kMidPan = 0.5F;
constexpr float kNoDry = 0.0F;
constexpr float kNoLead = 0.0F;

// Chosen from their renders and spectrograms (tools/preset_sheet draws them side by side).
// Input keeps each one clear of the limiter, with two decibels or more to spare, on a track
// peaking at -1 dBFS: speech, a sawtooth chord and pink noise.
std::array<Preset, 11> buildPresets() {
  const float quarter = syncOf("1/4");
  const float bar = syncOf("1 bar");
  const float fourBars = syncOf("4 bars");
  // clang-format off
  return {{
    {"Default", defaultValues()},
    //                 Fres   Res    Q      Time   Range  SWEEP                PAN      MIX    Poles            Input   Sync      Stereo
    // About 440 Hz to 8 kHz and back in 8.2 s; the sine lingers at both ends.
    {"Slow Sine Wah",      {0.30F, 0.75F, 0.30F, 0.40F, 0.60F, kSweepSineValue,     kMidPan, kNoDry, kFourPolesValue, -26.0F, kOff,     kNoLead}},
    // About 400 Hz to 6 kHz at an even rate, 1.6 cycles a second.
    {"Fast Triangle",      {0.25F, 0.60F, 0.20F, 0.03F, 0.50F, kSweepTriangleValue, kMidPan, kNoDry, kFourPolesValue, -26.0F, kOff,     kNoLead}},
    // The single section at its sharpest, about 200 Hz to 2.6 kHz once a second; two poles
    // at the centre pan give each output half.
    {"Two-Pole Squelch",   {0.15F, 0.95F, 0.10F, 0.05F, 0.25F, kSweepSineValue,     kMidPan, kNoDry, kTwoPolesValue,  -3.0F,  kOff,     kNoLead}},
    // Almost no resonance and a low base: the sound opens from its bass and closes again in
    // 11 s, with no peak to whistle.
    {"Gentle Dark Sweep",  {0.12F, 0.05F, 0.10F, 0.55F, 0.20F, kSweepSineValue,     kMidPan, kNoDry, kFourPolesValue, -7.0F,  kOff,     kNoLead}},
    // No sweep: one ringing resonance held near 1.8 kHz.
    {"Still Resonant Peak",{0.40F, 0.90F, 0.50F, 0.20F, 0.20F, kSweepOffValue,      kMidPan, kNoDry, kFourPolesValue, -31.0F, kOff,     kNoLead}},
    // Four poles, where PAN moves the signal: far left, the right output 14 dB down; a
    // quarter of the dry sound under a 5 s sweep.
    {"Wide Pan Left",      {0.28F, 0.60F, 0.30F, 0.25F, 0.55F, kSweepSineValue,     0.1F,    0.25F,  kFourPolesValue, -22.0F, kOff,     kNoLead}},
    // A wah on every beat: a sharp peak from about 500 Hz to 3 kHz and back each quarter note.
    {"Quarter-Note Wah",   {0.32F, 0.85F, 0.40F, 0.20F, 0.35F, kSweepSineValue,     kMidPan, kNoDry, kFourPolesValue, -30.0F, quarter,  kNoLead}},
    // Up on the first half of the bar, down on the second, from the bass to about 5 kHz.
    {"One-Bar Sweep",      {0.20F, 0.70F, 0.30F, 0.20F, 0.55F, kSweepSineValue,     kMidPan, kNoDry, kFourPolesValue, -28.0F, bar,      kNoLead}},
    // An even rise over two bars and fall over the next two, gentle in resonance.
    {"Four-Bar Rise and Fall", {0.10F, 0.45F, 0.20F, 0.20F, 0.75F, kSweepTriangleValue, kMidPan, 0.1F, kFourPolesValue, -23.0F, fourBars, kNoLead}},
    // ZEM Stereo: the right channel's sweep a third of a cycle ahead of the left's, so the
    // peak circles between the sides every 6 s. One sweep in the mono edition.
    {"Stereo Swirl",       {0.26F, 0.70F, 0.30F, 0.30F, 0.50F, kSweepSineValue,     kMidPan, kNoDry, kFourPolesValue, -30.0F, kOff,     120.0F}},
  }};
  // clang-format on
}

const auto& presets() {
  static const auto all = buildPresets();
  return all;
}

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == *b;
}

}  // namespace

std::uint32_t presetCount() {
  return static_cast<std::uint32_t>(presets().size());
}

const Preset& presetAt(std::uint32_t index) {
  const auto& all = presets();
  return all[index < all.size() ? index : all.size() - 1];
}

const Preset* presetNamed(const char* name) {
  if (name == nullptr) return nullptr;
  for (const Preset& preset : presets()) {
    if (sameName(preset.name, name)) return &preset;
  }
  return nullptr;
}

}  // namespace edition
