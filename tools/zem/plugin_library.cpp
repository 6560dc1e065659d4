#include "tools/zem/plugin_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <system_error>

namespace {

// Hosts look for the newer name first; modules written for the first hosts export only
// "main".
constexpr std::array<const char*, 2> kEntryPointNames = {"VSTPluginMain", "main"};

// The version a host of the interface's later generations reports. The plug-in only
// checks that the answer is not zero.
constexpr intptr_t kHostVersion = 2400;

// The host callback. zem offers nothing but its version: it has no editor, no automation
// and no time line to report.
intptr_t hostCallback(vst::AEffect* /*effect*/, vst::int32 opcode, vst::int32 /*index*/,
                      intptr_t /*value*/, void* /*ptr*/, float /*opt*/) {
  return opcode == vst::audioMasterVersion ? kHostVersion : 0;
}

std::string loaderMessage() {
  const char* message = dlerror();
  return message != nullptr ? message : "unknown loader error";
}

std::filesystem::path executableDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

PluginLibrary::PluginLibrary(const std::filesystem::path& path) : path_(path) {
  // A bare name would make the loader search the library path instead of opening the file
  // the user named.
  std::filesystem::path toOpen = path;
  if (!toOpen.has_parent_path()) toOpen = std::filesystem::path(".") / toOpen;
  dlerror();
  handle_ = dlopen(toOpen.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot load plug-in: " + loaderMessage());
  }
  for (const char* name : kEntryPointNames) {
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (symbol != nullptr && dlerror() == nullptr) {
      entry_ = reinterpret_cast<vst::PluginEntryProc>(symbol);
      break;
    }
  }
  if (entry_ == nullptr) {
    dlclose(handle_);
    throw std::runtime_error("cannot load plug-in " + path.string() +
                             ": it exports neither VSTPluginMain nor main");
  }
}

PluginLibrary::~PluginLibrary() {
  dlclose(handle_);
}

std::unique_ptr<PluginInstance> PluginLibrary::createInstance() {
  vst::AEffect* effect = entry_(&hostCallback);
  if (effect == nullptr) {
    throw std::runtime_error("plug-in " + path_.string() + ": its entry point returned no effect");
  }
  return std::make_unique<PluginInstance>(effect, path_.string());
}

std::filesystem::path PluginLibrary::chosenPath(const std::string& requested) {
  if (!requested.empty()) return requested;
  const std::filesystem::path built = ZEM_BUILT_PLUGIN;
  std::error_code error;
  if (std::filesystem::exists(built, error)) return built;
  return executableDirectory() / built.filename();
}
