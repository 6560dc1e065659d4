// The floor of the effect's processing cost: the same two cascaded sections with exactly
// the same float roundings (double intermediates, each state rounded to float when it is
// stored), the four states in registers for the whole block, and nothing else: no sweep,
// mix, pan, limiter or ring. It is an Effect, so that a benchmark reaches it through the
// same frame and the same record calls as the plug-in.
#pragma once

#include "engine/effect.h"

class FloorEffect : public Effect {
 public:
  void process(float** inputs, float** outputs, int32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, int32 sampleFrames) override;

  // Nothing but the audio path is of interest here.
  void setParameter(int32 /*index*/, float /*value*/) override {}
  float getParameter(int32 /*index*/) override { return 0.0F; }
  void getParameterName(int32 /*index*/, char* /*text*/) override {}
  void getParameterLabel(int32 /*index*/, char* /*text*/) override {}
  void getParameterDisplay(int32 /*index*/, char* /*text*/) override {}
  int32 getProgram() override { return 0; }
  void setProgram(int32 /*program*/) override {}
  void setProgramName(const char* /*name*/) override {}
  void getProgramName(char* /*name*/) override {}
  void suspend() override;
  float getVu() override { return 0.0F; }

 private:
  template <bool kAccumulate>
  void run(float** inputs, float** outputs, int32 sampleFrames);

  float stage1Second_ = 0.0F;
  float stage1First_ = 0.0F;
  float stage2Second_ = 0.0F;
  float stage2First_ = 0.0F;
};
