// A plug-in module loaded the way a host loads it: by path, through the dynamic loader,
// with its entry point looked up by name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/aeffect.h"
#include "tools/zem/plugin_instance.h"

class PluginLibrary {
 public:
  // Loads the module and finds its entry point; throws std::runtime_error with the
  // loader's own message when either fails.
  explicit PluginLibrary(const std::filesystem::path& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Asks the entry point for a fresh instance. Every call gives a new effect with its
  // own state, as a host gets when it inserts the same plug-in twice.
  std::unique_ptr<PluginInstance> createInstance();

  const std::filesystem::path& path() const { return path_; }

  // The path the user asked for, or when none, the plug-in built with this tool (or, for
  // a copy of zem moved elsewhere, the one next to the executable).
  static std::filesystem::path chosenPath(const std::string& requested);

 private:
  std::filesystem::path path_;
  void* handle_ = nullptr;
  vst::PluginEntryProc entry_ = nullptr;
};
