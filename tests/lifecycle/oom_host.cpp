// A host that creates one effect through the plug-in's "main" while the allocation-failing
// allocator (preloaded) fails a chosen request, and reports what came of it:
//
//   zem_oom_host PLUGIN FAILING
//
// FAILING numbers the request that fails, counted over the whole process from the call of
// main to its return; 0 fails none. The host loads the library before arming, so only the
// creation is measured. It prints one line:
//
//   record=null|effect attempts=A live_after_main=B retry=ok|null|skipped live_after_close=C
//
// After a failed creation it creates and closes a second effect, unarmed, to show the failure
// left the library usable. live_after_close is what remains of the armed blocks after every
// effect is closed. An abort or crash of the plug-in ends this process by a signal.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "host/aeffect.h"
#include "tests/lifecycle/failing_allocator.h"

namespace {

constexpr intptr_t kHostVersion = 2400;
constexpr int kUsageError = 2;

intptr_t host(vst::AEffect* /*effect*/, vst::int32 opcode, vst::int32 /*index*/, intptr_t /*value*/,
              void* /*ptr*/, float /*opt*/) {
  return opcode == vst::audioMasterVersion ? kHostVersion : 0;
}

template <typename Function>
Function allocatorFunction(const char* name) {
  void* symbol = dlsym(RTLD_DEFAULT, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "zem_oom_host: %s not found; preload the failing allocator\n", name);
    std::exit(kUsageError);
  }
  return reinterpret_cast<Function>(symbol);
}

void closeEffect(vst::AEffect* effect) {
  effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0F);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zem_oom_host PLUGIN FAILING\n");
    return kUsageError;
  }
  char* end = nullptr;
  const long failing = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || failing < 0) {
    std::fprintf(stderr, "zem_oom_host: FAILING must be a count, not %s\n", argv[2]);
    return kUsageError;
  }

  using namespace failing_allocator;
  const auto arm = allocatorFunction<ArmFunction>(kArm);
  const auto disarm = allocatorFunction<DisarmFunction>(kDisarm);
  const auto attempts = allocatorFunction<AttemptsFunction>(kAttempts);
  const auto liveBytes = allocatorFunction<LiveBytesFunction>(kLiveBytes);

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "zem_oom_host: %s\n", dlerror());
    return kUsageError;
  }
  const auto entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(library, "main"));
  if (entry == nullptr) {
    std::fprintf(stderr, "zem_oom_host: %s exports no main\n", argv[1]);
    return kUsageError;
  }

  arm(failing);
  vst::AEffect* effect = entry(host);
  disarm();
  const long made = attempts();
  const std::size_t liveAfterMain = liveBytes();

  const char* retry = "skipped";
  if (effect == nullptr) {
    vst::AEffect* second = entry(host);
    retry = second != nullptr ? "ok" : "null";
    if (second != nullptr) closeEffect(second);
  } else {
    closeEffect(effect);
  }

  std::printf("record=%s attempts=%ld live_after_main=%zu retry=%s live_after_close=%zu\n",
              effect != nullptr ? "effect" : "null", made, liveAfterMain, retry, liveBytes());
  dlclose(library);
  return 0;
}
