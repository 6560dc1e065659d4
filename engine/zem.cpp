#include "engine/zem.h"

#include <algorithm>
#include <cstring>

#include "engine/allocation.h"
#include "engine/zem_state_fields.h"  // every field classified, checked as the engine builds

namespace {

constexpr ZEM::int32 kFirstSweepStepAfter = 100;  // samples before a new instance's first step

// Allocates one filter ring; a failure is recorded and leaves the ring absent.
float* allocateRing(bool& outOfMemory) {
  float* ring = allocateArray<float>(ZEM::kRingSize);
  if (ring == nullptr) outOfMemory = true;
  return ring;
}

}  // namespace

ZEMProgram::ZEMProgram()
    : fFeedback(0.0F),
      fFres(0.25F),
      fResonance(0.25F),
      fQ(0.1F),
      fPan(0.5F),
      fSweepRange(0.2F),
      fSweepTime(0.2F),
      fMin(static_cast<float>(static_cast<double>(fFres) - static_cast<double>(0.1F))),
      fMax(static_cast<float>(static_cast<double>(fFres) + static_cast<double>(0.1F))),
      fPoles(0.0F),
      fSweep(0.9F),
      fMix(0.0F),  // a fresh instance plays the filter alone
      name() {
  static_assert(sizeof zem_info::kDefaultProgramName <= kNameBytes, "the name fits");
  std::memcpy(name, zem_info::kDefaultProgramName, sizeof zem_info::kDefaultProgramName);
}

ZEM::ZEM() : ZEM(true) {}

ZEM::ZEM(ControlsOnly) : ZEM(false) {}

ZEM::ZEM(bool withRings) {
  if (withRings) {
    bufA = allocateRing(oome);
    bufB = allocateRing(oome);
    bufC = allocateRing(oome);
    bufD = allocateRing(oome);
  }
  programs = allocateArray<ZEMProgram>(kNumPrograms);
  if (programs == nullptr) oome = true;

  fVu = 0.0F;
  poleMode = poles::kFour;
  fPoles = 0.0F;
  fSweep = 0.9F;
  sweepMode = sweep::kSine;
  fRange = 0.2F;
  fFres = 1.0F;
  fFeedback = 0.0F;
  fResonance = 0.25F;
  fQ = 0.1F;
  fPan = 0.5F;
  // Applying program 0 sets Fres before SweepTime, and the sweep steps that Fres derives
  // divide by it: start where the program bank starts.
  fSweepTime = 0.2F;

  fillTables();
  CalcAB();
  CalcFil();

  // During construction the effect's own versions run; naming them says so.
  if (programs != nullptr) ZEM::setProgram(0);

  sweepCount = kFirstSweepStepAfter;
  fTriStep = 1.0F;

  if (bufA != nullptr && bufB != nullptr && bufC != nullptr && bufD != nullptr) ZEM::suspend();
}

void ZEM::resetTo(const ZEMState& state) {
  static_cast<ZEMState&>(*this) = state;
  if (programs != nullptr) std::fill_n(programs, kNumPrograms, ZEMProgram());
  stepDesignKnown = false;
}

ZEM::~ZEM() {
  releaseArray(bufA, kRingSize);
  releaseArray(bufB, kRingSize);
  releaseArray(bufC, kRingSize);
  releaseArray(bufD, kRingSize);
  releaseArray(programs, kNumPrograms);
}
