#include "engine/zem.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace {

constexpr vst::int32 kUniqueId = vst::fourCharCode('K', 'W', 'V', '1');
constexpr ZEM::int32 kFirstSweepStepAfter = 100;  // samples before a new instance's first step

// Allocates one filter ring; a failure is recorded and leaves the ring absent. Like the
// instance (engine/zem.h), the rings and the bank take their memory from malloc.
float* allocateRing(bool& outOfMemory) {
  auto* ring = static_cast<float*>(std::calloc(ZEM::kRingSize, sizeof(float)));
  if (ring == nullptr) outOfMemory = true;
  return ring;
}

// Allocates the bank with every program at its defaults, or gives null.
ZEMProgram* allocateBank(std::size_t count) {
  auto* bank = static_cast<ZEMProgram*>(std::calloc(count, sizeof(ZEMProgram)));
  if (bank != nullptr) {
    for (std::size_t i = 0; i < count; ++i) new (&bank[i]) ZEMProgram();
  }
  return bank;
}

void releaseBank(ZEMProgram* bank, std::size_t count) {
  if (bank == nullptr) return;
  std::destroy_n(bank, count);
  std::free(bank);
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
      name("ZEM Draskolien") {}

ZEM::ZEM(vst::audioMasterCallback audioMaster)
    : AudioEffect(audioMaster, kNumPrograms, kNumParams) {
  canProcessReplacing(true);

  bufA = allocateRing(oome);
  bufB = allocateRing(oome);
  bufC = allocateRing(oome);
  bufD = allocateRing(oome);
  programs = allocateBank(static_cast<std::size_t>(numPrograms));
  if (programs == nullptr) oome = true;

  fVu = 0.0F;
  poleMode = 0;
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

  setNumInputs(1);
  setNumOutputs(2);
  hasVu(true);
  setUniqueID(kUniqueId);

  sweepCount = kFirstSweepStepAfter;
  fTriStep = 1.0F;

  if (bufA != nullptr && bufB != nullptr && bufC != nullptr && bufD != nullptr) ZEM::suspend();
}

ZEM::~ZEM() {
  std::free(bufA);
  std::free(bufB);
  std::free(bufC);
  std::free(bufD);
  releaseBank(programs, static_cast<std::size_t>(numPrograms));
}
