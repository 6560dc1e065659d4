// The plug-in's exported entry point, under the two names hosts look it up by:
// "VSTPluginMain" (current hosts) and "main" (older ones). C++ reserves the name main
// for a program's own entry, so the second is an ordinary function whose symbol is
// named with an asm label. The linker's version script exports these two and nothing else.
#include <cstdint>

#include "host/plugin_main.h"

extern "C" {

__attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(
    vst::audioMasterCallback audioMaster) noexcept {
  return zemPluginMain(audioMaster);
}

__attribute__((visibility("default"))) vst::AEffect* legacyPluginMain(
    vst::audioMasterCallback audioMaster) noexcept __asm__("main");

vst::AEffect* legacyPluginMain(vst::audioMasterCallback audioMaster) noexcept {
  return zemPluginMain(audioMaster);
}

// The load-time entry of the Windows library, where the loader calls it on every attach
// and detach. There is nothing to set up or tear down: every notification succeeds.
int DllEntryPoint(void* /*module*/, std::uint32_t /*reason*/, void* /*reserved*/) noexcept {
  return 1;
}

}  // extern "C"
