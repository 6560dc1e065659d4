// One effect instance as a host drives it: the record handed back by the entry point,
// reached only through its dispatcher and its function pointers.
//
// Everything the plug-in says is untrusted: texts are read from zero-filled buffers far
// larger than any text the interface allows and terminated here; the record's counts are
// checked once, when the instance is taken over.
#pragma once

#include <string>

#include "host/aeffect.h"

// How a block's result reaches the output buffers.
enum class ProcessingMode {
  kReplacing,    // processReplacing: the plug-in stores its result
  kAccumulating  // process: the plug-in adds its result to what the buffers hold
};

class PluginInstance {
 public:
  using int32 = vst::int32;

  // Most channels a record may declare before this host refuses it as damaged.
  static constexpr int32 kMaxChannels = 64;

  // Takes ownership of a record the entry point returned; `origin` names the plug-in in
  // error messages. Throws std::runtime_error when the record is not a plug-in's.
  PluginInstance(vst::AEffect* effect, std::string origin);
  // Switches the effect off if it is on, then lets it delete itself.
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  const vst::AEffect& record() const { return *effect_; }
  const std::string& origin() const { return origin_; }
  int32 numParams() const { return effect_->numParams; }
  int32 numPrograms() const { return effect_->numPrograms; }
  int32 numInputs() const { return effect_->numInputs; }
  int32 numOutputs() const { return effect_->numOutputs; }
  bool canReplace() const { return effect_->processReplacing != nullptr; }
  bool canAccumulate() const { return effect_->process != nullptr; }

  std::string parameterName(int32 index);
  std::string parameterLabel(int32 index);
  std::string parameterDisplay(int32 index);
  float parameter(int32 index);
  void setParameter(int32 index, float value);

  int32 program();
  void setProgram(int32 program);
  std::string programName();
  void setProgramName(const std::string& name);

  // Hands the plug-in a text buffer of the caller's own for a text request (a parameter's
  // name, label or display, or the program's name), with no margin added here.
  void requestText(int32 opcode, int32 index, char* buffer);

  // Tells the effect the stream's rate and largest block, then switches it on.
  void start(float sampleRate, int32 maxBlockFrames);
  // Switches the effect off and on again in mid-stream, as a host does when it pauses.
  void suspend();
  void resume();

  // One block: `inputs` holds numInputs() channels and `outputs` numOutputs() channels of
  // `frames` samples each. The caller checks that the mode is offered.
  void process(float** inputs, float** outputs, int32 frames, ProcessingMode mode);

 private:
  std::string readText(int32 opcode, int32 index);
  intptr_t dispatch(int32 opcode, int32 index, intptr_t value, void* ptr, float opt);

  vst::AEffect* effect_;
  std::string origin_;
  bool running_ = false;
};
