// Everything one effect instance knows about its sound, in one plain struct of values: the
// memory it plays through (the filter rings, the program bank) belongs to the engine
// object (engine/zem.h), so copying or assigning a ZEMState never shares or loses it.
// engine/zem_state_fields.h says what playing does to each field.
//
// Cutoffs are normalised: 1.0 stands for 22050 Hz, half the nominal 44100 Hz rate the
// effect is tuned for. Fields are 32-bit values (but the rate scale); the engine computes in
// double and rounds to float once, when it stores a result.
#pragma once

#include <cstdint>

// The sweep generator's waveforms, as sweepMode holds them. Any other value stops the
// sweep like kOff, but only kOff itself lets a parameter change reshape the sweep range.
namespace sweep {
constexpr std::int32_t kOff = 0;
constexpr std::int32_t kTriangle = 1;
constexpr std::int32_t kSine = 2;
}  // namespace sweep

// The filter order, as poleMode holds it: kFour runs both sections, any other value the
// first section alone.
namespace poles {
constexpr std::int32_t kFour = 0;
constexpr std::int32_t kTwo = 1;
}  // namespace poles

struct ZEMState {
  using int32 = std::int32_t;

  int32 curProgram = 0;  // the program every parameter change is recorded in

  // Sweep generator.
  int32 sweepCount = 0;    // samples left before the next step of a running sweep
  float fTriStep = 0.0F;   // signed triangle step last chosen
  float fSinStep = 0.0F;   // signed sine phase step last chosen
  float fFreqRest = 0.0F;  // cutoff that switching the sweep off returns to

  // Filter state: the engine's four rings share one read slot.
  float fVu = 0.0F;   // level for the host's meter
  int32 readPos = 0;  // read slot of the next sample, 0 to kRingSize - 1

  // Filter terms (CalcAB) and coefficients (CalcFil).
  float fW1 = 0.0F;  // damping of the first section
  float fK = 0.0F;   // s² coefficient of both analog prototypes
  float fW2 = 0.0F;  // damping of the second section
  float fG1 = 0.0F;  // first section: input gain and feedback on its last two outputs
  float fB1 = 0.0F;
  float fA1 = 0.0F;
  float fG2 = 0.0F;  // second section: the same
  float fB2 = 0.0F;
  float fA2 = 0.0F;

  // Parameter values and what is derived from them.
  float fFres = 0.0F;       // Fres as set
  float fFreq = 0.0F;       // current cutoff; the sweep moves it
  float fPhase = 0.0F;      // sine sweep position, in CosTable entries
  float fResonance = 0.0F;  // Resonance, at least its floor
  float fQ = 0.0F;          // Q, at least its floor
  float fPan = 0.0F;        // PAN as set
  float fRange = 0.0F;      // width of the sweep above fBase
  float fSweep = 0.0F;      // SWEEP as set
  float fSweepTime = 0.0F;  // SweepTime, at least its floor
  float fMin = 0.0F;        // lower sweep bound
  float fMax = 0.0F;        // upper sweep bound
  float fTriDelta = 0.0F;   // size of one triangle step
  float fSinDelta = 0.0F;   // size of one sine phase step
  float fBase = 0.0F;       // base cutoff derived from Fres, the bottom of the sweep
  float fFeedback = 0.0F;   // Feedback; nothing changes it
  float fPoles = 0.0F;      // filter-order value as set
  float fLimit = 0.0F;      // frequency scale: the first section's resonance peak
  float fCeiling = 0.0F;    // highest cutoff a parameter change derives, 0.85 × fLimit
  float fMix = 0.0F;        // MIX as set: 0 all filtered, 1 all dry
  int32 sweepMode = 0;      // a sweep:: waveform
  int32 poleMode = 0;       // a poles:: order
  float fGetRange = 0.0F;   // SweepRange as last set

  // The nominal rate over the rate the effect runs at (engine/sample_rate.cpp). At exactly
  // 1.0 the filter design and the sweep steps run the nominal arithmetic untouched.
  double rateScale = 1.0;
};
