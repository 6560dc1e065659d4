#include "tests/support/loaded_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zemtest {

namespace {

constexpr intptr_t kHostVersion = 2400;
constexpr std::size_t kTextBufferBytes = 256;
constexpr char kFill = '\x7f';  // what an untouched byte of a text buffer holds

}  // namespace

intptr_t acceptingHost(vst::AEffect* /*effect*/, vst::int32 opcode, vst::int32 /*index*/,
                       intptr_t /*value*/, void* /*ptr*/, float /*opt*/) {
  return opcode == vst::audioMasterVersion ? kHostVersion : 0;
}

intptr_t versionZeroHost(vst::AEffect* /*effect*/, vst::int32 /*opcode*/, vst::int32 /*index*/,
                         intptr_t /*value*/, void* /*ptr*/, float /*opt*/) {
  return 0;
}

const char* pluginPath() {
  // ZEM_TEST_PLUGIN runs the same tests on another build of the library, such as an
  // earlier one whose output digests a test records.
  const char* chosen = std::getenv("ZEM_TEST_PLUGIN");
  return chosen != nullptr && *chosen != '\0' ? chosen : ZEM_PLUGIN_PATH;
}

const SharedLibrary* pluginLibrary() {
  static const SharedLibrary* const library = new SharedLibrary(pluginPath());
  if (!library->loaded()) {
    ADD_FAILURE() << "cannot load the plug-in " << pluginPath() << ": " << library->error();
    return nullptr;
  }
  return library;
}

vst::PluginEntryProc pluginEntry(const char* symbol) {
  const SharedLibrary* library = pluginLibrary();
  if (library == nullptr) return nullptr;
  return reinterpret_cast<vst::PluginEntryProc>(library->symbol(symbol));
}

bool inPluginLibrary(const void* address, std::string& module) {
  const SharedLibrary* library = pluginLibrary();
  module = "no library";
  return library != nullptr && library->contains(address, module);
}

LoadedPlugin::LoadedPlugin(vst::audioMasterCallback host) {
  vst::PluginEntryProc entry = pluginEntry("VSTPluginMain");
  if (entry == nullptr) {
    ADD_FAILURE() << "the plug-in exports no VSTPluginMain";
    return;
  }
  effect_ = entry(host);
  if (effect_ != nullptr) dispatch(vst::effOpen);
}

LoadedPlugin::~LoadedPlugin() {
  close();
}

void LoadedPlugin::close() {
  if (effect_ != nullptr) effect_->dispatcher(effect_, vst::effClose, 0, 0, nullptr, 0.0F);
  effect_ = nullptr;
}

intptr_t LoadedPlugin::dispatch(vst::int32 opcode, vst::int32 index, intptr_t value, void* ptr,
                                float opt) const {
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void LoadedPlugin::set(vst::int32 index, float value) const {
  effect_->setParameter(effect_, index, value);
}

float LoadedPlugin::get(vst::int32 index) const {
  return effect_->getParameter(effect_, index);
}

std::string LoadedPlugin::text(vst::int32 opcode, vst::int32 index,
                               const std::string& marker) const {
  char buffer[kTextBufferBytes];
  std::memset(buffer, kFill, sizeof buffer);
  std::memcpy(buffer, marker.c_str(), std::min(marker.size() + 1, sizeof buffer - 1));
  dispatch(opcode, index, 0, buffer);
  // The furthest byte the call changed (or the marker reached).
  std::size_t reach = sizeof buffer;
  while (reach > 0 && buffer[reach - 1] == kFill) --reach;
  lastWrittenBytes = reach;
  buffer[sizeof buffer - 1] = '\0';
  return std::string(buffer);
}

std::string LoadedPlugin::name(vst::int32 index, const std::string& marker) const {
  return text(vst::effGetParamName, index, marker);
}

std::string LoadedPlugin::label(vst::int32 index, const std::string& marker) const {
  return text(vst::effGetParamLabel, index, marker);
}

std::string LoadedPlugin::display(vst::int32 index, const std::string& marker) const {
  return text(vst::effGetParamDisplay, index, marker);
}

std::string LoadedPlugin::programName() const {
  return text(vst::effGetProgramName, 0, "");
}

void LoadedPlugin::setProgramName(const std::string& name) const {
  std::vector<char> copy(name.begin(), name.end());
  copy.push_back('\0');
  dispatch(vst::effSetProgramName, 0, 0, copy.data());
}

void LoadedPlugin::setProgram(vst::int32 program) const {
  dispatch(vst::effSetProgram, 0, program);
}

vst::int32 LoadedPlugin::program() const {
  return static_cast<vst::int32>(dispatch(vst::effGetProgram));
}

Stereo LoadedPlugin::processReplacing(const std::vector<float>& input,
                                      std::size_t blockSize) const {
  Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
  for (std::size_t start = 0; start < input.size(); start += blockSize) {
    const std::size_t n = std::min(blockSize, input.size() - start);
    float* ins[] = {const_cast<float*>(input.data() + start)};
    float* outs[] = {out.left.data() + start, out.right.data() + start};
    effect_->processReplacing(effect_, ins, outs, static_cast<vst::int32>(n));
  }
  return out;
}

void LoadedPlugin::process(const std::vector<float>& input, Stereo& outputs,
                           std::size_t blockSize) const {
  for (std::size_t start = 0; start < input.size(); start += blockSize) {
    const std::size_t n = std::min(blockSize, input.size() - start);
    float* ins[] = {const_cast<float*>(input.data() + start)};
    float* outs[] = {outputs.left.data() + start, outputs.right.data() + start};
    effect_->process(effect_, ins, outs, static_cast<vst::int32>(n));
  }
}

}  // namespace zemtest
