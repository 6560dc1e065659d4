#include "bench/bench_host.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/floor_effect.h"
#include "engine/allocation.h"
#include "host/vst_effect.h"

namespace bench {

namespace {

constexpr intptr_t kHostVersion = 2400;

intptr_t host(vst::AEffect* /*effect*/, vst::int32 opcode, vst::int32 /*index*/, intptr_t /*value*/,
              void* /*ptr*/, float /*opt*/) {
  return opcode == vst::audioMasterVersion ? kHostVersion : 0;
}

const char* pluginPath() {
  // ZEM_BENCH_PLUGIN measures another build of the library, such as an earlier one.
  const char* chosen = std::getenv("ZEM_BENCH_PLUGIN");
  return chosen != nullptr && *chosen != '\0' ? chosen : ZEM_PLUGIN_PATH;
}

[[noreturn]] void fail(const char* what, const char* detail) {
  std::fprintf(stderr, "zem_bench: %s%s\n", what, detail);
  std::exit(1);
}

}  // namespace

vst::AEffect* openEffect() {
  static void* library = dlopen(pluginPath(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) fail("cannot load the plug-in: ", dlerror());
  static auto entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(library, "VSTPluginMain"));
  vst::AEffect* effect = entry != nullptr ? entry(host) : nullptr;
  if (effect == nullptr) fail("the plug-in gave no instance", "");
  effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0F);
  return effect;
}

vst::AEffect* openFloor() {
  FloorEffect* floor = allocateObject<FloorEffect>();
  auto* frame = floor != nullptr ? new (std::nothrow) VstEffect(host, floor) : nullptr;
  if (frame == nullptr) fail("out of memory for the floor", "");
  return frame->getAeffect();
}

void closeEffect(vst::AEffect* effect) {
  effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0F);
}

std::vector<float> noise(std::size_t n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-0.5F, 0.5F);
  std::vector<float> out(n);
  for (float& x : out) x = sample(random);
  return out;
}

}  // namespace bench
