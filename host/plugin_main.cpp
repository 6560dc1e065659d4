#include "host/plugin_main.h"

#include "engine/allocation.h"
#include "engine/effect.h"
#include "host/vst_effect.h"

vst::AEffect* zemPluginMain(vst::audioMasterCallback audioMaster) noexcept {
  if (audioMaster == nullptr) return nullptr;
  if (audioMaster(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0F) == 0) return nullptr;

  Effect* effect = createEffect();
  if (effect == nullptr) return nullptr;
  auto* frame = new (std::nothrow) VstEffect(audioMaster, effect);
  if (frame == nullptr) {
    destroyEffect(effect);
    return nullptr;
  }
  return frame->getAeffect();
}
