// The plug-in's exported entry point, under the two names hosts look it up by:
// "VSTPluginMain" (current hosts) and "main" (older ones). C++ reserves the name main
// for a program's own entry, so the second is an ordinary function whose symbol is
// named with an asm label. The linker exports these two and nothing else: through the
// version script exports.map on Linux, the module definition ZEM1_03.def on Windows.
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

}  // extern "C"
