// The host-interface frame: the base class an effect derives from.
//
// AudioEffect owns the AEffect record handed to the host, routes the record's calls and
// the dispatcher's opcodes to virtual operations, and keeps the few host-facing values
// (program count, current program, channel counts). The effect overrides what it needs
// and never sees an opcode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "host/aeffect.h"

class AudioEffect {
 public:
  using int32 = vst::int32;

  AudioEffect(vst::audioMasterCallback audioMaster, int32 numPrograms, int32 numParams);
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;
  AudioEffect(AudioEffect&&) = delete;
  AudioEffect& operator=(AudioEffect&&) = delete;

  // The virtual operations, in the order of the frame's table.
  virtual ~AudioEffect();
  virtual void setParameter(int32 index, float value);
  virtual float getParameter(int32 index);
  virtual void setParameterAutomated(int32 index, float value);
  virtual void process(float** inputs, float** outputs, int32 sampleFrames);
  virtual void processReplacing(float** inputs, float** outputs, int32 sampleFrames);
  virtual intptr_t dispatcher(int32 opcode, int32 index, intptr_t value, void* ptr, float opt);
  virtual void open();
  virtual void close();
  virtual int32 getProgram();
  virtual void setProgram(int32 program);
  virtual void setProgramName(char* name);
  virtual void getProgramName(char* name);
  virtual void getParameterLabel(int32 index, char* label);
  virtual void getParameterDisplay(int32 index, char* text);
  virtual void getParameterName(int32 index, char* text);
  virtual float getVu();
  virtual void setSampleRate(float sampleRate);
  virtual void setBlockSize(int32 blockSize);
  virtual void suspend();
  virtual void resume();
  virtual void setUniqueID(int32 uniqueID);
  virtual void setNumInputs(int32 inputs);
  virtual void setNumOutputs(int32 outputs);
  virtual void hasVu(bool state);
  virtual void hasClip(bool state);
  virtual void canMono(bool state);
  virtual void canProcessReplacing(bool state);
  virtual void setRealtimeQualities(int32 qualities);
  virtual void setOfflineQualities(int32 qualities);
  virtual void setInitialDelay(int32 delay);
  virtual float getSampleRate();
  virtual int32 getBlockSize();
  virtual int32 getMasterVersion();
  virtual int32 getCurrentUniqueId();
  virtual void masterIdle();
  virtual bool isInputConnected(int32 input);
  virtual bool isOutputConnected(int32 output);
  virtual void dB2string(float value, char* text);
  virtual void Hz2string(float samples, char* text);
  virtual void ms2string(float samples, char* text);
  virtual void float2string(float value, char* text);
  virtual void long2string(int32 value, char* text);

  vst::AEffect* getAeffect() { return &cEffect; }

  // Frames are made only by the nothrow new, straight from malloc, and end in the
  // dispatcher's delete on the host's close request. A failed malloc is a plain null,
  // where the runtime's nothrow new would throw and catch inside and keep memory.
  static void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return std::malloc(size);
  }
  static void operator delete(void* frame) noexcept { std::free(frame); }
  static void operator delete(void* frame, const std::nothrow_t& /*tag*/) noexcept {
    std::free(frame);
  }

 protected:
  // An editor window; this frame's effects have none, so it stays null.
  struct Editor {
    virtual ~Editor() = default;
    virtual void postUpdate() {}
  };

  vst::audioMasterCallback audioMaster;
  int32 numPrograms;
  int32 numParams;
  int32 curProgram = 0;
  Editor* editor = nullptr;
  float sampleRate = 44100.0F;
  int32 blockSize = 1024;
  vst::AEffect cEffect{};

 private:
  void setFlag(int32 flag, bool state);
};
