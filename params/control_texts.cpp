/*
 * Formats each control's value into a buffer the caller owns. controlText picks the unit by
 * parameter number: cutoffs, resonance, Q and sweep figures come from the derived engine state,
 * while pan, mix, input, sync and stereo are read from the raw values. Numbers pass through
 * shown() and then snprintf, so no text runs past the given size.
 */
#include "params/control_texts.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "engine/tempo_sync.h"

namespace edition {

namespace {

constexpr double kHertzPerUnit = 22050.0;  // normalised cutoff to Hz
constexpr double kResonanceShown = 75.0;   // Resonance as the VST 1.0 library shows it
constexpr double kQShownScale = 7.9;
constexpr double kQShownOffset = 3.1;
constexpr double kMillisecondsPerUnit = 20000.0;
constexpr double kPercent = 100.0;
constexpr double kCentrePan = 0.5;

// Indexed by parameter number, so the order must follow the parameter enumeration.
constexpr std::array<const char*, kParameterCount> kLabels{
    "Fres", "Resonance", "Q",     "Sweep time", "Sweep top", "Sweep",
    "Pan",  "Mix (dry)", "Poles", "Input",      "Sync",      "Stereo"};

// Figures beyond any a setting gives are shown as their sign's end; NaN as 0.
double shown(double figure) {
  // Only NaN is unequal to itself.
  if (!(figure == figure)) return 0.0;
  constexpr double kLargest = 1e9;
  if (figure > kLargest) return kLargest;
  if (figure < -kLargest) return -kLargest;
  return figure;
}

// The format must take exactly one double, the only argument passed on.
void write(char* text, std::size_t size, const char* format, double figure) {
  if (text == nullptr || size == 0) return;
  std::snprintf(text, size, format, shown(figure));
}

void writeName(char* text, std::size_t size, const char* name) {
  if (text == nullptr || size == 0) return;
  std::snprintf(text, size, "%s", name);
}

void panText(double pan, char* text, std::size_t size) {
  const double off = shown(pan) - kCentrePan;
  // Rounded before the test for the centre, so a pan of 0.501 reads "C" and not "R 0". A pan of
  // 0.25 is 0.25 off the centre and reads "L 50".
  const double percent = std::round(std::fabs(off) * 2.0 * kPercent);
  if (percent == 0.0) {
    writeName(text, size, "C");
  } else {
    write(text, size, off < 0.0 ? "L %.0f" : "R %.0f", percent);
  }
}

}  // namespace

const char* controlLabel(std::uint32_t parameter) {
  return parameter < kParameterCount ? kLabels[parameter] : "";
}

void hertzText(double hz, char* text, std::size_t size) {
  const double f = shown(hz);
  if (f < 1000.0) {
    write(text, size, "%.0f Hz", f);
  } else if (f < 10000.0) {
    write(text, size, "%.2f kHz", f / 1000.0);
  } else {
    write(text, size, "%.1f kHz", f / 1000.0);
  }
}

void controlText(std::uint32_t parameter, const float* values, const ZEMState& derived, char* text,
                 std::size_t size) {
  if (text == nullptr || size == 0) return;
  // Emptied first, so a null values pointer or an unknown index leaves a valid empty text.
  text[0] = '\0';
  if (values == nullptr || parameter >= kParameterCount) return;
  switch (parameter) {
    case kFres:
      // An fBase of 0.5 is 11025 Hz and reads "11.0 kHz".
      hertzText(kHertzPerUnit * derived.fBase, text, size);
      break;
    case kResonance:
      write(text, size, "%.1f", kResonanceShown * derived.fResonance);
      break;
    case kQ:
      write(text, size, "%.1f", kQShownScale * derived.fQ + kQShownOffset);
      break;
    case kSweepTime: {
      // An fSweepTime of 0.125 is 2500 ms and reads "2.50 s"; 0.025 is 500 and stays in ms.
      const double ms = kMillisecondsPerUnit * derived.fSweepTime;
      if (ms < 1000.0) {
        write(text, size, "%.0f ms", ms);
      } else {
        write(text, size, "%.2f s", ms / 1000.0);
      }
      break;
    }
    case kSweepRange:
      hertzText(kHertzPerUnit * derived.fMax, text, size);
      break;
    case kSweep:
      writeName(text, size,
                derived.sweepMode == sweep::kTriangle ? kSweepTriangleName
                : derived.sweepMode == sweep::kSine   ? kSweepSineName
                                                      : kSweepOffName);
      break;
    case kPan:
      panText(values[kPan], text, size);
      break;
    case kMix:
      write(text, size, "%.0f %%", kPercent * values[kMix]);
      break;
    case kPoles:
      writeName(text, size, derived.poleMode == poles::kFour ? "4" : "2");
      break;
    case kInput:
      // The plus flag shows the sign of a gain too: 6 reads "+6.0 dB".
      write(text, size, "%+.1f dB", values[kInput]);
      break;
    case kSync: {
      const std::int32_t note = tempo_sync::syncIndexOf(values[kSync]);
      // Index 0 means no sync, so noteValueAt is asked only for other indices.
      writeName(text, size, note == 0 ? kSyncOffName : tempo_sync::noteValueAt(note).name);
      break;
    }
    case kStereo:  // how far ahead the right channel's sweep runs, in degrees of its cycle
      write(text, size, "%.0f°", values[kStereo]);
      break;
    default:
      break;
  }
}

}  // namespace edition
