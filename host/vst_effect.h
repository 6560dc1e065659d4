// The effect behind a VST 1.0 record: the frame's virtual operations passed on to an
// Effect, which the adapter owns from creation to the host's close request.
#pragma once

#include <cstddef>
#include <new>

#include "engine/effect.h"
#include "host/audio_effect.h"

class VstEffect : public AudioEffect {
 public:
  // Takes ownership of effect and declares it to the frame: channels, identifier, meter.
  VstEffect(vst::audioMasterCallback audioMaster, Effect* effect);
  ~VstEffect() override;
  VstEffect(const VstEffect&) = delete;
  VstEffect& operator=(const VstEffect&) = delete;
  VstEffect(VstEffect&&) = delete;
  VstEffect& operator=(VstEffect&&) = delete;

  void setParameter(int32 index, float value) override;
  float getParameter(int32 index) override;
  void process(float** inputs, float** outputs, int32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, int32 sampleFrames) override;
  int32 getProgram() override;
  void setProgram(int32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(int32 index, char* label) override;
  void getParameterDisplay(int32 index, char* text) override;
  void getParameterName(int32 index, char* text) override;
  float getVu() override;
  void suspend() override;

 private:
  Effect* effect_;
};
