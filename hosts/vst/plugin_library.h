// A VST 1.0 plug-in module loaded the way a host loads it: by path, through the platform's
// loader, with its entry point looked up by name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/aeffect.h"
#include "hosts/shared_library.h"
#include "hosts/vst/plugin_instance.h"

class PluginLibrary {
 public:
  // Loads the module and finds its entry point; throws std::runtime_error with the
  // loader's own message when either fails.
  explicit PluginLibrary(const std::filesystem::path& path);
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Asks the entry point for a fresh instance. Every call gives a new effect with its
  // own state, as a host gets when it inserts the same plug-in twice.
  std::unique_ptr<PluginInstance> createInstance();

  // The entry point itself, for a host that drives the record on its own. The callback it
  // is given answers the version query alone, as hostCallback() does.
  vst::PluginEntryProc entry() const { return entry_; }
  static intptr_t hostCallback(vst::AEffect* effect, vst::int32 opcode, vst::int32 index,
                               intptr_t value, void* ptr, float opt);

  const std::filesystem::path& path() const { return path_; }

  // The path the user asked for, or when none, the plug-in next to the executable, the
  // installed one (PREFIX/lib/vst for PREFIX/bin/zem), the one built with this tool, or the
  // one in ~/.vst, the first that exists.
  static std::filesystem::path chosenPath(const std::string& requested);

 private:
  std::filesystem::path path_;
  SharedLibrary library_;
  vst::PluginEntryProc entry_ = nullptr;
};
