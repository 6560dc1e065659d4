#include "bench/bench_host.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <random>

#include "bench/floor_effect.h"
#include "engine/allocation.h"
#include "host/vst_effect.h"
#include "hosts/vst/plugin_library.h"

namespace bench {

namespace {

[[noreturn]] void fail(const char* what, const char* detail) {
  std::fprintf(stderr, "zem_bench: %s%s\n", what, detail);
  std::exit(1);
}

// The plug-in's module, loaded at the first instance and kept until the program ends.
const PluginLibrary& library() {
  try {
    static const PluginLibrary loaded(pluginPath());
    return loaded;
  } catch (const std::exception& error) {
    fail(error.what(), "");
  }
}

}  // namespace

const char* pluginPath() {
  // ZEM_BENCH_PLUGIN measures another build of the library, such as an earlier one.
  const char* chosen = std::getenv("ZEM_BENCH_PLUGIN");
  return chosen != nullptr && *chosen != '\0' ? chosen : ZEM_PLUGIN_PATH;
}

vst::PluginEntryProc loadEntry(const char* path) {
  // Kept loaded until the program ends, as the instances made from them may be.
  static std::vector<std::unique_ptr<PluginLibrary>> loaded;
  try {
    loaded.push_back(std::make_unique<PluginLibrary>(path));
  } catch (const std::exception& error) {
    fail(error.what(), "");
  }
  return loaded.back()->entry();
}

// The instances are driven through the bare record, as the benchmarks measure it.
vst::AEffect* openEffect() {
  return openEffectFrom(library().entry());
}

vst::AEffect* openEffectFrom(vst::PluginEntryProc entry) {
  vst::AEffect* effect = entry(&PluginLibrary::hostCallback);
  if (effect == nullptr) fail("the plug-in gave no instance", "");
  effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0F);
  return effect;
}

vst::AEffect* openFloor() {
  FloorEffect* floor = allocateObject<FloorEffect>();
  auto* frame = floor != nullptr ? new (std::nothrow) VstEffect(&PluginLibrary::hostCallback, floor)
                                 : nullptr;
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
