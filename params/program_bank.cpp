// The bank of 16 programs. Every parameter change is already recorded in the current
// program by setParameter, so selecting a program only has to apply its values again.
#include <cstdio>

#include "engine/zem.h"
#include "params/parameter_index.h"
#include "params/text_buffer.h"

void ZEM::setProgram(int32 program) {
  if (program < 0 || program >= kNumPrograms) return;  // only programs of the bank
  // Current first, so that each set below records into the program being applied.
  curProgram = program;
  const ZEMProgram& p = programs[program];

  // The order matters: Fres is derived under the sweep mode and width in force before
  // the switch, the sweep bounds then from this program's SweepRange, and the sweep
  // waveform comes last. Each field is read just before its set.
  setParameter(kFres, p.fFres);
  setParameter(kFeedback, p.fFeedback);
  setParameter(kResonance, p.fResonance);
  setParameter(kMix, p.fMix);
  setParameter(kQ, p.fQ);
  setParameter(kPoles, p.fPoles);
  setParameter(kPan, p.fPan);
  setParameter(kSweepTime, p.fSweepTime);
  setParameter(kSweepRange, p.fSweepRange);
  setParameter(kFmin, p.fMin);
  setParameter(kFmax, p.fMax);
  setParameter(kSweep, p.fSweep);
}

void ZEM::setProgramName(const char* name) {
  // A host's name may be of any length: at most 23 characters of it are read and kept.
  if (name == nullptr) return;
  ZEMProgram& program = programs[curProgram];
  std::snprintf(program.name, sizeof program.name, "%.*s",
                static_cast<int>(sizeof program.name - 1), name);
}

void ZEM::getProgramName(char* name) {
  writeText(name, programs[curProgram].name);
}
