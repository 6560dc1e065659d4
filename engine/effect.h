// The effect as the VST 1.0 adapter (host/) sees it: parameters, texts, programs and
// audio, with no notion of any host's record, opcodes or threads. The adapter creates its
// instance through createEffect and turns its host's calls into these. The editions
// (editions/) play the engine through OrderFreeZEM (engine/order_free_zem.h) instead, whose
// sound does not depend on the order of the calls.
#pragma once

#include <cstdint>

class Effect {
 public:
  using int32 = std::int32_t;

  Effect() = default;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;
  Effect(Effect&&) = delete;
  Effect& operator=(Effect&&) = delete;
  virtual ~Effect() = default;

  // Parameter values, nominally 0..1, kept as received. Any index may be asked for:
  // one outside the index space changes nothing and reads 0.
  virtual void setParameter(int32 index, float value) = 0;
  virtual float getParameter(int32 index) = 0;

  // Texts, each at most kTextBytes (params/text_buffer.h) long, NUL included. An index
  // without a text writes nothing.
  virtual void getParameterName(int32 index, char* text) = 0;
  virtual void getParameterLabel(int32 index, char* text) = 0;
  virtual void getParameterDisplay(int32 index, char* text) = 0;

  // Programs. A number outside the bank changes nothing; a name of any length is cut.
  virtual int32 getProgram() = 0;
  virtual void setProgram(int32 program) = 0;
  virtual void setProgramName(const char* name) = 0;
  virtual void getProgramName(char* name) = 0;

  // Audio: inputs[0] in, outputs[0] and outputs[1] out, any of them the same buffer.
  // process adds into the outputs, processReplacing stores into them.
  virtual void process(float** inputs, float** outputs, int32 sampleFrames) = 0;
  virtual void processReplacing(float** inputs, float** outputs, int32 sampleFrames) = 0;

  // Clears the filter's memory, as when the host switches the effect off.
  virtual void suspend() = 0;
  virtual float getVu() = 0;
};

// A new instance that any number of host threads may call, processing on one of them,
// or null when memory runs out. Never throws.
Effect* createEffect() noexcept;
void destroyEffect(Effect* effect) noexcept;
