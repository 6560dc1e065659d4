#include "host/plugin_main.h"

#include <new>

#include "engine/zem.h"

vst::AEffect* zemPluginMain(vst::audioMasterCallback audioMaster) noexcept {
  if (audioMaster == nullptr) return nullptr;
  if (audioMaster(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0F) == 0) return nullptr;

  ZEM* effect = new (std::nothrow) ZEM(audioMaster);
  if (effect == nullptr) return nullptr;
  if (effect->oome) {
    delete effect;  // releases only the parts that were allocated
    return nullptr;
  }
  return effect->getAeffect();
}
