// A module whose entry point hands back no effect, as a plug-in does when it cannot
// start: a host must say so and stop, not crash.
#include "host/aeffect.h"

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(
    vst::audioMasterCallback /*host*/) {
  return nullptr;
}
