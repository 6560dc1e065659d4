// A VST3 module as a host holds it: opened with the platform's loader, entered
// (ModuleEntry with the loader's handle on Linux, InitDll on Windows), its factory taken;
// the factory released and the module left (ModuleExit, ExitDll) before it is closed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosts/shared_library.h"
#include "travesty/factory.h"

namespace vst3host {

// The category of a plug-in's audio component in its factory's class list.
constexpr char kAudioModuleClass[] = "Audio Module Class";

class Vst3Module {
 public:
  // Throws std::runtime_error saying why when the module does not load, has no entry or
  // refuses it, or gives no factory.
  explicit Vst3Module(const std::string& path);
  ~Vst3Module();
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  // The factory object, and its functions.
  void** factory() const { return factory_; }
  const v3_plugin_factory& table() const;
  // Every class the factory lists, in its order.
  std::vector<v3_class_info> classes() const;
  // The first class of `category`, if the factory lists one.
  std::optional<v3_class_info> firstClass(const char* category = kAudioModuleClass) const;
  const std::string& path() const { return library_.path(); }

 private:
  SharedLibrary library_;
  void** factory_ = nullptr;
  bool entered_ = false;
};

}  // namespace vst3host
