#include "hosts/vst/plugin_library.h"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// Hosts look for the newer name first; modules written for the first hosts export only
// "main".
constexpr std::array<const char*, 2> kEntryPointNames = {"VSTPluginMain", "main"};

// The version a host of the interface's later generations reports. The plug-in only
// checks that the answer is not zero.
constexpr intptr_t kHostVersion = 2400;

std::filesystem::path executableDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

// The host offers nothing but its version: it has no editor, no automation and no time
// line to report.
intptr_t PluginLibrary::hostCallback(vst::AEffect* /*effect*/, vst::int32 opcode,
                                     vst::int32 /*index*/, intptr_t /*value*/, void* /*ptr*/,
                                     float /*opt*/) {
  return opcode == vst::audioMasterVersion ? kHostVersion : 0;
}

PluginLibrary::PluginLibrary(const std::filesystem::path& path)
    : path_(path), library_(path.string()) {
  if (!library_.loaded()) throw std::runtime_error("cannot load plug-in: " + library_.error());
  for (const char* name : kEntryPointNames) {
    entry_ = reinterpret_cast<vst::PluginEntryProc>(library_.symbol(name));
    if (entry_ != nullptr) break;
  }
  if (entry_ == nullptr) {
    throw std::runtime_error("cannot load plug-in " + path.string() +
                             ": it exports neither VSTPluginMain nor main");
  }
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
  const std::filesystem::path name = built.filename();
  const std::filesystem::path here = executableDirectory();
  // Beside the program, then where an installation puts it (PREFIX/bin/zem beside
  // PREFIX/lib/vst), then this build's, then the user's own plug-in folder.
  std::vector<std::filesystem::path> candidates = {here / name, here / ".." / "lib" / "vst" / name,
                                                   built};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    candidates.push_back(std::filesystem::path(home) / ".vst" / name);
  }
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal();
  }
  return here / name;
}
