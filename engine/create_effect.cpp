// The factory every host adapter creates its effect through.
#include <cstdlib>

#include "engine/allocation.h"
#include "engine/effect.h"
#include "engine/thread_safe_zem.h"

Effect* createEffect() noexcept {
  ThreadSafeZEM* effect = allocateObject<ThreadSafeZEM>();
  if (effect == nullptr) return nullptr;
  if (!effect->complete()) {
    releaseObject(effect);  // releases only the parts that were allocated
    return nullptr;
  }
  return effect;
}

void destroyEffect(Effect* effect) noexcept {
  if (effect == nullptr) return;
  void* block = dynamic_cast<void*>(effect);  // where the whole object starts
  effect->~Effect();
  std::free(block);
}
