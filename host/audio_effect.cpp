#include "host/audio_effect.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "host/host_input.h"

namespace {

AudioEffect* effectOf(vst::AEffect* e) {
  return e != nullptr ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// The record's function pointers. A host may pass any record pointer, so each thunk
// finds its instance through the record and does nothing for a record it cannot use.
intptr_t dispatchThunk(vst::AEffect* e, vst::int32 opcode, vst::int32 index, intptr_t value,
                       void* ptr, float opt) {
  AudioEffect* fx = effectOf(e);
  return fx != nullptr ? fx->dispatcher(opcode, index, value, ptr, opt) : 0;
}

void processThunk(vst::AEffect* e, float** inputs, float** outputs, vst::int32 sampleFrames) {
  if (AudioEffect* fx = effectOf(e)) fx->process(inputs, outputs, sampleFrames);
}

void processReplacingThunk(vst::AEffect* e, float** inputs, float** outputs,
                           vst::int32 sampleFrames) {
  if (AudioEffect* fx = effectOf(e)) fx->processReplacing(inputs, outputs, sampleFrames);
}

void setParameterThunk(vst::AEffect* e, vst::int32 index, float value) {
  if (AudioEffect* fx = effectOf(e)) fx->setParameter(index, value);
}

float getParameterThunk(vst::AEffect* e, vst::int32 index) {
  AudioEffect* fx = effectOf(e);
  return fx != nullptr ? fx->getParameter(index) : 0.0F;
}

constexpr float kVuScale = 32767.0F;  // effGetVu reports the meter level in 16-bit steps

}  // namespace

AudioEffect::AudioEffect(vst::audioMasterCallback audioMaster, int32 numPrograms, int32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
  cEffect.magic = vst::kEffectMagic;
  cEffect.dispatcher = dispatchThunk;
  cEffect.process = processThunk;
  cEffect.setParameter = setParameterThunk;
  cEffect.getParameter = getParameterThunk;
  cEffect.numPrograms = numPrograms;
  cEffect.numParams = numParams;
  // Channel counts, flags and the identifier are the effect's to declare.
  cEffect.ioRatio = 1.0F;
  cEffect.object = this;
  cEffect.version = 1;
  cEffect.processReplacing = processReplacingThunk;
}

AudioEffect::~AudioEffect() {
  delete editor;
}

intptr_t AudioEffect::dispatcher(int32 opcode, int32 index, intptr_t value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case vst::effOpen:
      open();
      return 0;
    case vst::effClose:
      close();
      delete this;  // the host's close request ends the instance; touch nothing after it
      return 1;
    case vst::effSetProgram:
      if (value >= 0 && value < numPrograms) setProgram(static_cast<int32>(value));
      return 0;
    case vst::effGetProgram:
      return getProgram();
    case vst::effSetProgramName:
      if (text != nullptr) setProgramName(text);
      return 0;
    case vst::effGetProgramName:
      if (text != nullptr) getProgramName(text);
      return 0;
    case vst::effGetParamLabel:
      if (text != nullptr) getParameterLabel(index, text);
      return 0;
    case vst::effGetParamDisplay:
      if (text != nullptr) getParameterDisplay(index, text);
      return 0;
    case vst::effGetParamName:
      if (text != nullptr) getParameterName(index, text);
      return 0;
    case vst::effGetVu:
      return saturatingTrunc(static_cast<double>(getVu()) * kVuScale);
    case vst::effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case vst::effSetBlockSize:
      setBlockSize(saturatingInt32(value));
      return 0;
    case vst::effMainsChanged:
      if (value == 0) {
        suspend();
      } else {
        resume();
      }
      return 0;
    case vst::effIdentify:
      return vst::kIdentifyAnswer;
    default:
      return 0;  // editor opcodes and everything newer than the frame know nothing to say
  }
}

void AudioEffect::setParameter(int32 /*index*/, float /*value*/) {}
float AudioEffect::getParameter(int32 /*index*/) {
  return 0.0F;
}
void AudioEffect::setParameterAutomated(int32 index, float value) {
  setParameter(index, value);
}
void AudioEffect::process(float** /*inputs*/, float** /*outputs*/, int32 /*sampleFrames*/) {}
void AudioEffect::processReplacing(float** /*inputs*/, float** /*outputs*/,
                                   int32 /*sampleFrames*/) {}
void AudioEffect::open() {}
void AudioEffect::close() {}
AudioEffect::int32 AudioEffect::getProgram() {
  return curProgram;
}
void AudioEffect::setProgram(int32 program) {
  curProgram = program;
}
void AudioEffect::setProgramName(char* /*name*/) {}
void AudioEffect::getProgramName(char* name) {
  writeText(name, "");
}
void AudioEffect::getParameterLabel(int32 /*index*/, char* /*label*/) {}
void AudioEffect::getParameterDisplay(int32 /*index*/, char* /*text*/) {}
void AudioEffect::getParameterName(int32 /*index*/, char* /*text*/) {}
float AudioEffect::getVu() {
  return 0.0F;
}
void AudioEffect::setSampleRate(float rate) {
  sampleRate = rate;
}
void AudioEffect::setBlockSize(int32 size) {
  blockSize = size;
}
void AudioEffect::suspend() {}
void AudioEffect::resume() {}
void AudioEffect::setUniqueID(int32 uniqueID) {
  cEffect.uniqueID = uniqueID;
}
void AudioEffect::setNumInputs(int32 inputs) {
  cEffect.numInputs = inputs;
}
void AudioEffect::setNumOutputs(int32 outputs) {
  cEffect.numOutputs = outputs;
}
void AudioEffect::hasVu(bool state) {
  setFlag(vst::effFlagsHasVu, state);
}
void AudioEffect::hasClip(bool /*state*/) {}
void AudioEffect::canMono(bool /*state*/) {}
void AudioEffect::canProcessReplacing(bool state) {
  setFlag(vst::effFlagsCanReplacing, state);
}
void AudioEffect::setRealtimeQualities(int32 qualities) {
  cEffect.realQualities = qualities;
}
void AudioEffect::setOfflineQualities(int32 qualities) {
  cEffect.offQualities = qualities;
}
void AudioEffect::setInitialDelay(int32 delay) {
  cEffect.initialDelay = delay;
}
float AudioEffect::getSampleRate() {
  return sampleRate;
}
AudioEffect::int32 AudioEffect::getBlockSize() {
  return blockSize;
}

AudioEffect::int32 AudioEffect::getMasterVersion() {
  if (audioMaster == nullptr) return 0;
  return saturatingInt32(audioMaster(&cEffect, vst::audioMasterVersion, 0, 0, nullptr, 0.0F));
}

AudioEffect::int32 AudioEffect::getCurrentUniqueId() {
  return 0;
}
void AudioEffect::masterIdle() {}
bool AudioEffect::isInputConnected(int32 /*input*/) {
  return true;
}
bool AudioEffect::isOutputConnected(int32 /*output*/) {
  return true;
}

void AudioEffect::dB2string(float value, char* text) {
  if (!(value > 0.0F)) {
    writeText(text, "-oo");
    return;
  }
  writeNumber(text, "%.2f", 20.0 * std::log10(static_cast<double>(value)));
}

void AudioEffect::Hz2string(float samples, char* text) {
  if (samples == 0.0F) {
    writeText(text, "0");
    return;
  }
  writeNumber(text, "%.2f", static_cast<double>(sampleRate) / static_cast<double>(samples));
}

void AudioEffect::ms2string(float samples, char* text) {
  writeNumber(text, "%.2f",
              static_cast<double>(samples) * 1000.0 / static_cast<double>(sampleRate));
}

void AudioEffect::float2string(float value, char* text) {
  writeNumber(text, "%.2f", static_cast<double>(value));
}

void AudioEffect::long2string(int32 value, char* text) {
  writeNumber(text, "%d", value);
}

void AudioEffect::setFlag(int32 flag, bool state) {
  if (state) {
    cEffect.flags |= flag;
  } else {
    cEffect.flags &= ~flag;
  }
}
