// A minimal host for tests: loads the built plug-in, creates an instance through its
// exported entry point and drives it only through the record and the dispatcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/aeffect.h"
#include "hosts/shared_library.h"

namespace zemtest {

// A host callback that answers the version query like a VST 2.4 host.
intptr_t acceptingHost(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, intptr_t value,
                       void* ptr, float opt);
// A host callback that answers every query with 0, version included.
intptr_t versionZeroHost(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, intptr_t value,
                         void* ptr, float opt);

// The plug-in under test: the built library, or the one ZEM_TEST_PLUGIN names.
const char* pluginPath();
// The plug-in library, opened once per test program and kept open until it ends; null
// (and a test failure) when the loader refuses it.
const SharedLibrary* pluginLibrary();
// An exported entry point of the plug-in ("main" or "VSTPluginMain"), or null.
vst::PluginEntryProc pluginEntry(const char* symbol);
// Whether the code at `address` is the plug-in library's; `module` names the file it is in.
bool inPluginLibrary(const void* address, std::string& module);

// The two output channels of one processing call.
struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
};

class LoadedPlugin {
 public:
  explicit LoadedPlugin(vst::audioMasterCallback host = acceptingHost);
  ~LoadedPlugin();
  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  vst::AEffect* effect() const { return effect_; }

  intptr_t dispatch(vst::int32 opcode, vst::int32 index = 0, intptr_t value = 0,
                    void* ptr = nullptr, float opt = 0.0F) const;
  void set(vst::int32 index, float value) const;
  float get(vst::int32 index) const;

  // Texts through the dispatcher, read from a buffer pre-filled with `marker` (so a
  // request that writes nothing returns the marker). The buffer is far larger than the
  // 24 bytes the plug-in may write; writtenBytes() tells how far the last one reached.
  std::string name(vst::int32 index, const std::string& marker = "") const;
  std::string label(vst::int32 index, const std::string& marker = "") const;
  std::string display(vst::int32 index, const std::string& marker = "") const;
  std::string programName() const;
  void setProgramName(const std::string& name) const;
  void setProgram(vst::int32 program) const;
  vst::int32 program() const;
  static std::size_t writtenBytes() { return lastWrittenBytes; }

  // Processing of a whole signal in blocks of `blockSize` (the last may be shorter).
  Stereo processReplacing(const std::vector<float>& input, std::size_t blockSize = 512) const;
  // Adds into the given outputs, which must be as long as the input.
  void process(const std::vector<float>& input, Stereo& outputs, std::size_t blockSize = 512) const;

  // Closes the instance now (the destructor then does nothing).
  void close();

 private:
  std::string text(vst::int32 opcode, vst::int32 index, const std::string& marker) const;

  vst::AEffect* effect_ = nullptr;
  static inline std::size_t lastWrittenBytes = 0;
};

}  // namespace zemtest
