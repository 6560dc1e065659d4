// Names, unit labels and value texts for the host's generic parameter display.
// Spaces inside the texts are part of them: hosts show them as they are.
#include <array>
#include <cstring>

#include "engine/zem.h"
#include "params/modes.h"
#include "params/parameter_index.h"
#include "params/text_buffer.h"

namespace {

struct ParameterTexts {
  ZEM::int32 index;
  const char* name;   // null: the index has no name
  const char* label;  // null: the index has no label
};

constexpr std::array<ParameterTexts, 22> kTexts{{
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
}};

const ParameterTexts* textsOf(ZEM::int32 index) {
  for (const ParameterTexts& texts : kTexts) {
    if (texts.index == index) return &texts;
  }
  return nullptr;
}

// Factors from stored values to shown numbers. The float ones are exact in double, so
// their products are exact too; shown integers truncate the product, never round it.
constexpr float kHertzPerUnit = 22050.0F;  // normalised cutoff to Hz
constexpr float kResonanceShown = 75.0F;
constexpr double kQShownScale = 7.9;
constexpr double kQShownOffset = 3.1;
constexpr float kMillisecondsPerUnit = 20000.0F;  // SweepTime to ms
constexpr float kPercent = 100.0F;

constexpr char kPanBar[] = "-------------------";
constexpr std::int32_t kPanBarLast = sizeof(kPanBar) - 2;  // 19 positions, 0 to 18
constexpr float kPanMarkScale = 18.0F;
constexpr char kPanMark = 'I';

std::int32_t shown(float factor, float value) {
  return saturatingTrunc(static_cast<double>(factor) * static_cast<double>(value));
}

void writeSweepText(std::int32_t mode, float sweepValue, char* text) {
  switch (mode) {
    case sweep::kOff:
      writeText(text, "OFF      ");
      break;
    case sweep::kTriangle:
      writeText(text, "Triangle ");
      break;
    case sweep::kSine:
      writeText(text, "Sin      ");
      break;
    default:
      writeNumber(text, "i=%d f=%f", mode, static_cast<double>(sweepValue));
      break;
  }
}

// The pan position as a bar with one mark; a pan outside 0..1 puts the mark at the end
// it lies beyond.
void writePanBar(float pan, char* text) {
  std::int32_t mark = shown(kPanMarkScale, pan);
  if (mark < 0) mark = 0;
  if (mark > kPanBarLast) mark = kPanBarLast;
  writeText(text, kPanBar);
  text[mark] = kPanMark;
}

}  // namespace

void ZEM::getParameterName(int32 index, char* text) {
  const ParameterTexts* texts = textsOf(index);
  if (texts != nullptr && texts->name != nullptr) writeText(text, texts->name);
}

void ZEM::getParameterLabel(int32 index, char* label) {
  const ParameterTexts* texts = textsOf(index);
  if (texts != nullptr && texts->label != nullptr) writeText(label, texts->label);
}

void ZEM::deriveForDisplay(int32 index) {
  switch (index) {
    case kSweep:
      // Showing the waveform re-derives the mode the engine runs in.
      sweepMode = sweepModeOf(fSweep);
      break;
    case kPoles:
      poleMode = poleModeOf(fPoles);
      break;
    case kFmin:
    case kFmax:
      // Either bound shown below the other raises the upper one to meet it.
      if (fMax < fMin) fMax = fMin;
      break;
    default:
      break;
  }
}

void ZEM::getParameterDisplay(int32 index, char* text) {
  switch (index) {
    case kFres:
      writeNumber(text, " %d ", shown(kHertzPerUnit, fBase));
      break;
    case kResonance:
      writeNumber(text, " %1.1f", static_cast<double>(kResonanceShown) * fResonance);
      break;
    case kQ:
      writeNumber(text, "  %1.1f", kQShownScale * fQ + kQShownOffset);
      break;
    case kSweepTime:
      writeNumber(text, "%d", shown(kMillisecondsPerUnit, fSweepTime));
      break;
    case kSweepRange:
      writeNumber(text, "f = %d", shown(kHertzPerUnit, fRange));
      break;
    case kSweep:
      deriveForDisplay(index);
      writeSweepText(sweepMode, fSweep, text);
      break;
    case kPan:
      writePanBar(fPan, text);
      break;
    case kMix:
      writeNumber(text, " %d %%", shown(kPercent, fMix));
      break;
    case kPoles:
      deriveForDisplay(index);
      writeText(text, poleMode == poles::kFour ? "4PoleFilter" : "2PoleFilter");
      break;
    case kFmin:
    case kFmax: {
      // Shows the bound as it was; a raise of the upper one appears on the next request.
      const int32 hertz = shown(kHertzPerUnit, index == kFmin ? fMin : fMax);
      deriveForDisplay(index);
      writeNumber(text, "f = %d", hertz);
      break;
    }
    case kFeedback:
      writeNumber(text, " i %d", shown(kPercent, fFeedback));
      break;
    default:
      break;  // no value text: the buffer keeps what it holds
  }
}
