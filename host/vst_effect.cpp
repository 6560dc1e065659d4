#include "host/vst_effect.h"

#include "engine/zem_info.h"

VstEffect::VstEffect(vst::audioMasterCallback audioMaster, Effect* effect)
    : AudioEffect(audioMaster, zem_info::kNumPrograms, zem_info::kNumParams), effect_(effect) {
  canProcessReplacing(true);
  setNumInputs(zem_info::kNumInputs);
  setNumOutputs(zem_info::kNumOutputs);
  hasVu(true);
  setUniqueID(zem_info::kUniqueId);
  cEffect.version = zem_info::kVersion;
}

VstEffect::~VstEffect() {
  destroyEffect(effect_);
}

void VstEffect::setParameter(int32 index, float value) {
  effect_->setParameter(index, value);
}

float VstEffect::getParameter(int32 index) {
  return effect_->getParameter(index);
}

void VstEffect::process(float** inputs, float** outputs, int32 sampleFrames) {
  effect_->process(inputs, outputs, sampleFrames);
}

void VstEffect::processReplacing(float** inputs, float** outputs, int32 sampleFrames) {
  effect_->processReplacing(inputs, outputs, sampleFrames);
}

VstEffect::int32 VstEffect::getProgram() {
  return effect_->getProgram();
}

void VstEffect::setProgram(int32 program) {
  effect_->setProgram(program);
}

void VstEffect::setProgramName(char* name) {
  effect_->setProgramName(name);
}

void VstEffect::getProgramName(char* name) {
  effect_->getProgramName(name);
}

void VstEffect::getParameterLabel(int32 index, char* label) {
  effect_->getParameterLabel(index, label);
}

void VstEffect::getParameterDisplay(int32 index, char* text) {
  effect_->getParameterDisplay(index, text);
}

void VstEffect::getParameterName(int32 index, char* text) {
  effect_->getParameterName(index, text);
}

float VstEffect::getVu() {
  return effect_->getVu();
}

void VstEffect::suspend() {
  effect_->suspend();
}
