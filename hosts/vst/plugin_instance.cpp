/*
 * Drives a VST effect through its record: requests with an opcode go through dispatch(),
 * parameters and audio through the record's own function pointers. The constructor checks the
 * record before opening it, and start() has to come before process(). running_ remembers whether
 * the effect is on, so that the destructor can switch it off before closing it.
 */
#include "hosts/vst/plugin_instance.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace {

// Room for any text a plug-in writes, with a wide margin: the interface promises far
// shorter texts, but plug-ins in the field are known to write past those limits.
constexpr std::size_t kTextBufferBytes = 256;

// The limit itself is allowed: with a limit of 64, counts 0 and 64 pass, -1 and 65 do not.
bool countIsPlausible(vst::int32 count, vst::int32 limit) {
  return count >= 0 && count <= limit;
}

// Counts beyond this are taken for a damaged record rather than a real bank.
constexpr vst::int32 kMaxParamsOrPrograms = 1 << 20;

}  // namespace

PluginInstance::PluginInstance(vst::AEffect* effect, std::string origin)
    : effect_(effect), origin_(std::move(origin)) {
  // The two audio entries are not required here, so a caller asks canReplace() or canAccumulate()
  // before process().
  const bool valid = effect_->magic == vst::kEffectMagic && effect_->dispatcher != nullptr &&
                     effect_->setParameter != nullptr && effect_->getParameter != nullptr &&
                     countIsPlausible(effect_->numInputs, kMaxChannels) &&
                     countIsPlausible(effect_->numOutputs, kMaxChannels) &&
                     countIsPlausible(effect_->numParams, kMaxParamsOrPrograms) &&
                     countIsPlausible(effect_->numPrograms, kMaxParamsOrPrograms);
  if (!valid) {
    // A record that fails these checks cannot be trusted to close itself either.
    throw std::runtime_error("plug-in " + origin_ +
                             ": its entry point returned a damaged effect record");
  }
  // Sent once the checks have passed. A throw above also skips the destructor, so a refused record
  // gets neither effOpen nor effClose.
  dispatch(vst::effOpen, 0, 0, nullptr, 0.0F);
}

PluginInstance::~PluginInstance() {
  if (running_) dispatch(vst::effMainsChanged, 0, 0, nullptr, 0.0F);
  dispatch(vst::effClose, 0, 0, nullptr, 0.0F);
}

intptr_t PluginInstance::dispatch(int32 opcode, int32 index, intptr_t value, void* ptr, float opt) {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginInstance::readText(int32 opcode, int32 index) {
  // Starts as all zeros, so a plug-in that writes nothing yields an empty string. The last byte is
  // reset below, so at most 255 characters come back.
  std::array<char, kTextBufferBytes> buffer{};
  dispatch(opcode, index, 0, buffer.data(), 0.0F);
  buffer.back() = '\0';
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

std::string PluginInstance::parameterName(int32 index) {
  return readText(vst::effGetParamName, index);
}

std::string PluginInstance::parameterLabel(int32 index) {
  return readText(vst::effGetParamLabel, index);
}

std::string PluginInstance::parameterDisplay(int32 index) {
  return readText(vst::effGetParamDisplay, index);
}

float PluginInstance::parameter(int32 index) {
  return effect_->getParameter(effect_, index);
}

void PluginInstance::setParameter(int32 index, float value) {
  effect_->setParameter(effect_, index, value);
}

vst::int32 PluginInstance::program() {
  const intptr_t answer = dispatch(vst::effGetProgram, 0, 0, nullptr, 0.0F);
  // Compared at full width before narrowing, so a large answer cannot wrap into range. With 3
  // programs, 0 to 2 are kept, while 3 or -1 becomes 0.
  return answer >= 0 && answer < numPrograms() ? static_cast<int32>(answer) : 0;
}

void PluginInstance::setProgram(int32 program) {
  dispatch(vst::effSetProgram, 0, program, nullptr, 0.0F);
}

std::string PluginInstance::programName() {
  return readText(vst::effGetProgramName, 0);
}

void PluginInstance::setProgramName(const std::string& name) {
  // The interface passes the name as a writable C string.
  std::string copy = name;
  dispatch(vst::effSetProgramName, 0, 0, copy.data(), 0.0F);
}

void PluginInstance::requestText(int32 opcode, int32 index, char* buffer) {
  dispatch(opcode, index, 0, buffer, 0.0F);
}

void PluginInstance::suspend() {
  dispatch(vst::effMainsChanged, 0, 0, nullptr, 0.0F);
  running_ = false;
}

void PluginInstance::resume() {
  // The rate and block size given to start() are not sent again.
  dispatch(vst::effMainsChanged, 0, 1, nullptr, 0.0F);
  running_ = true;
}

void PluginInstance::start(float sampleRate, int32 maxBlockFrames) {
  // Rate and block size go first, so the effect knows both when it is switched on.
  dispatch(vst::effSetSampleRate, 0, 0, nullptr, sampleRate);
  dispatch(vst::effSetBlockSize, 0, maxBlockFrames, nullptr, 0.0F);
  dispatch(vst::effMainsChanged, 0, 1, nullptr, 0.0F);
  running_ = true;
}

void PluginInstance::process(float** inputs, float** outputs, int32 frames, ProcessingMode mode) {
  const vst::ProcessProc entry =
      mode == ProcessingMode::kReplacing ? effect_->processReplacing : effect_->process;
  entry(effect_, inputs, outputs, frames);
}
