// Loading, using and unloading the plug-in many times, as a host that rescans or reloads
// its plug-ins does, in a program built with AddressSanitizer: its LeakSanitizer finds any
// block the library made and can no longer reach once it is unloaded, and its allocator
// counts the bytes live between the cycles.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "host/aeffect.h"
#include "params/parameter_index.h"
#include "tests/support/case_name.h"
#include "tests/support/loaded_plugin.h"

// The sanitizer allocator's count of bytes in live blocks. GCC installs no header that
// declares it; the runtime exports it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// Each test asks LeakSanitizer itself, when its cycles are done; the check it would run
// again at exit would report the planted leak a second time and fail that test's program.
extern "C" const char* __asan_default_options() {
  return "leak_check_at_exit=0";
}

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr int kCycles = 100;
// The dynamic loader keeps some memory once per process: a table for finding loaded
// objects, allocated by the first load and grown by the second, is reused ever after.
constexpr int kWarmUpCycles = 2;
constexpr int kInstances = 2;
constexpr int kBlocks = 4;
constexpr vst::int32 kBlockFrames = 256;
constexpr vst::int32 kSecondProgram = 3;

vst::AEffect* create(vst::PluginEntryProc entry) {
  vst::AEffect* effect = entry(zemtest::acceptingHost);
  if (effect != nullptr) effect->dispatcher(effect, vst::effOpen, 0, 0, nullptr, 0.0F);
  return effect;
}

// What a host does with an instance between opening and closing it.
void use(vst::AEffect* effect) {
  std::array<float, kBlockFrames> input{}, left{}, right{};
  input[0] = 1.0F;
  float* inputs[] = {input.data()};
  float* outputs[] = {left.data(), right.data()};
  effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0F);
  for (int block = 0; block < kBlocks; ++block) {
    effect->processReplacing(effect, inputs, outputs, kBlockFrames);
    if (block == 1) {
      effect->dispatcher(effect, vst::effSetProgram, 0, kSecondProgram, nullptr, 0.0F);
      char name[] = "Reloaded";
      effect->dispatcher(effect, vst::effSetProgramName, 0, 0, name, 0.0F);
      effect->setParameter(effect, kSweep, 0.5F);
    }
  }
  effect->dispatcher(effect, vst::effMainsChanged, 0, 0, nullptr, 0.0F);
}

struct Cycle {
  std::string failure;  // empty when the cycle went as a host expects
};

// One load, two instances used side by side, both closed, one unload.
Cycle loadUseUnload(const char* path, int cycle) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {std::string("cannot load: ") + dlerror()};
  // Hosts look the entry point up by either name.
  const char* name = cycle % 2 == 0 ? "VSTPluginMain" : "main";
  const auto entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(library, name));
  if (entry == nullptr) return {std::string("no ") + name};

  std::vector<vst::AEffect*> effects;
  for (int i = 0; i < kInstances; ++i) effects.push_back(create(entry));
  for (vst::AEffect* effect : effects) {
    if (effect == nullptr) return {"main gave no effect"};
    use(effect);
  }
  for (vst::AEffect* effect : effects) {
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0F);
  }
  if (dlclose(library) != 0) return {std::string("cannot unload: ") + dlerror()};
  // Unloaded for real: a library that stays mapped would keep its blocks reachable.
  if (void* still = dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
    return {"still loaded after dlclose"};
  }
  return {};
}

struct UnloadCase {
  const char* name;
  const char* path;
  bool keepsBlocks;  // whether each load leaves a block behind
};

const UnloadCase kCases[] = {
    {"Plugin", ZEM_PLUGIN_PATH, false},
    // A library that mallocs a block at load and never frees it: shows the check sees it.
    {"PlantedLeak", ZEM_LEAKING_PLUGIN, true},
};

class UnloadCycles : public ::testing::TestWithParam<UnloadCase> {};

TEST_P(UnloadCycles, KeepNothingOnceUnloaded) {
  const UnloadCase& c = GetParam();
  for (int cycle = 0; cycle < kWarmUpCycles; ++cycle) {
    const Cycle done = loadUseUnload(c.path, cycle);
    ASSERT_EQ(done.failure, "") << c.name << ", warm-up cycle " << cycle;
  }
  const std::size_t liveBefore = __sanitizer_get_current_allocated_bytes();
  for (int cycle = kWarmUpCycles; cycle < kWarmUpCycles + kCycles; ++cycle) {
    const Cycle done = loadUseUnload(c.path, cycle);
    ASSERT_EQ(done.failure, "") << c.name << ", cycle " << cycle;
  }
  const std::size_t liveAfter = __sanitizer_get_current_allocated_bytes();
  const long kept = static_cast<long>(liveAfter) - static_cast<long>(liveBefore);
  std::printf("%s: %d cycles, %ld bytes live afterwards that were not before\n", c.name, kCycles,
              kept);

  // A leak report goes to the log; the call tells whether there was one.
  const bool leaked = __lsan_do_recoverable_leak_check() != 0;
  if (c.keepsBlocks) {
    EXPECT_TRUE(leaked) << "LeakSanitizer did not see the planted leak";
    EXPECT_GT(kept, 0);
  } else {
    EXPECT_FALSE(leaked) << "LeakSanitizer found blocks the plug-in lost (report above)";
    EXPECT_EQ(kept, 0) << kCycles << " cycles kept " << kept << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Libraries, UnloadCycles, ::testing::ValuesIn(kCases), zemtest::caseName);

}  // namespace
