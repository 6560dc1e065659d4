// setParameter and getParameter: each value is kept as set in the current program, then
// turned into the engine's working values.
#include <cmath>

#include "engine/zem.h"
#include "params/modes.h"
#include "params/parameter_index.h"

namespace {

constexpr double kLowestCutoff = 0.002;     // floor of fBase and fMin
constexpr double kHighestSweepTop = 0.995;  // cap of fMax when Fres derives it
constexpr double kShortestSweepTime = 0.015;
constexpr double kLowestResonance = 0.03;
constexpr double kLowestQ = 0.05;
constexpr double kTriangleStepFactor = 0.00011335;
constexpr double kSineStepNumerator = 0.028960925;         // 255.5 × kTriangleStepFactor
constexpr double kSweepReportFactor = 0.5263157894736842;  // 1 / 1.9
constexpr double kHighestSweepReport = 0.99;

// Raises a field to a floor given in double precision.
void raiseTo(float& field, double floor) {
  if (static_cast<double>(field) < floor) field = static_cast<float>(floor);
}

}  // namespace

// The sweep's step sizes follow the bounds and the sweep time. A step comes every 51
// samples at any rate, so away from the nominal rate each step is scaled to keep the
// sweep's period in seconds.
void ZEM::updateSweepSteps() {
  double triDelta = (static_cast<double>(fMax) - fMin) * kTriangleStepFactor / fSweepTime;
  if (rateScale != 1.0) triDelta *= rateScale;
  fTriDelta = static_cast<float>(triDelta);
  raiseTo(fSweepTime, kShortestSweepTime);
  double sinDelta = kSineStepNumerator / fSweepTime;
  if (rateScale != 1.0) sinDelta *= rateScale;
  fSinDelta = static_cast<float>(sinDelta);
}

void ZEM::setParameter(int32 index, float value) {
  // NaN and infinity mean nothing as a setting and would poison the filter.
  if (!std::isfinite(value)) return;
  ZEMProgram& program = programs[curProgram];

  switch (index) {
    case kFres: {
      program.fFres = value;
      fFres = value;
      const double width =
          sweepMode != sweep::kOff ? static_cast<double>(fCeiling) - fRange : fCeiling;
      fBase = static_cast<float>(static_cast<double>(fFres) * fFres * width);
      CalcAB();
      if (fBase > fCeiling) fBase = fCeiling;
      raiseTo(fBase, kLowestCutoff);
      fPhase = fBase;
      fFreq = fBase;
      fFreqRest = fBase;
      fMax = static_cast<float>(static_cast<double>(fBase) + fRange);
      fMin = fBase;
      if (static_cast<double>(fMax) > kHighestSweepTop) fMax = static_cast<float>(kHighestSweepTop);
      updateSweepSteps();
      CalcFil();
      break;
    }
    case kResonance:
      program.fResonance = value;
      fResonance = value;
      raiseTo(fResonance, kLowestResonance);
      CalcAB();
      CalcFil();
      break;
    case kQ:
      program.fQ = value;
      fQ = value;
      raiseTo(fQ, kLowestQ);
      CalcAB();
      CalcFil();
      break;
    case kSweepTime:
      program.fSweepTime = value;
      fSweepTime = value;
      raiseTo(fSweepTime, kShortestSweepTime);
      updateSweepSteps();
      break;
    case kSweepRange: {
      program.fSweepRange = value;
      fGetRange = value;
      const double range = (static_cast<double>(fCeiling) - fBase) * value;
      fRange = static_cast<float>(range);
      fMax = static_cast<float>(fBase + range);
      fMin = fBase;
      if (fBase + range > fCeiling)
        fRange = static_cast<float>(static_cast<double>(fCeiling) - fBase);
      raiseTo(fMin, kLowestCutoff);
      if (fMax > fCeiling) fMax = fCeiling;
      updateSweepSteps();
      break;
    }
    case kSweep:
      program.fSweep = value;
      fSweep = value;
      sweepMode = sweepModeOf(fSweep);
      if (sweepMode == sweep::kOff) {
        fFreq = fFreqRest;
        fPhase = 0.0F;
      }
      CalcAB();
      CalcFil();
      break;
    case kPan:
      program.fPan = value;
      fPan = value;
      break;
    case kMix:
      program.fMix = value;
      fMix = value;
      break;
    case kPoles:
      // The audio path follows the new order at once; the terms follow at the next CalcAB.
      program.fPoles = value;
      fPoles = value;
      poleMode = poleModeOf(fPoles);
      break;
    default:
      break;  // kFmin, kFmax, kFeedback and every other index change nothing
  }
}

float ZEM::getParameter(int32 index) {
  switch (index) {
    case kFres:
      return fFres;
    case kResonance:
      return fResonance;
    case kQ:
      return fQ;
    case kSweepTime:
      return fSweepTime;
    case kSweepRange:
      return fGetRange;
    case kSweep: {
      const double report = sweepMode * kSweepReportFactor;
      return static_cast<float>(report > kHighestSweepReport ? kHighestSweepReport : report);
    }
    case kPan:
      return fPan;
    case kMix:
      return fMix;
    case kPoles:
      return fPoles;
    case kFmin:
      return fMin;
    case kFmax:
      return fMax;
    case kFeedback:
      return fFeedback;
    default:
      return 0.0F;
  }
}
