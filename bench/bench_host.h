// What every benchmark needs of a host: the plug-in's instances, opened through its
// entry point as a host opens them, and instances of the floor behind the same frame.
#pragma once

#include <cstddef>
#include <vector>

#include "host/aeffect.h"

namespace bench {

// A fresh instance of the plug-in (the built one, or the library ZEM_BENCH_PLUGIN names),
// opened as a host opens it. Exits the program when there is none.
vst::AEffect* openEffect();
// The library measured: the built one, or the one ZEM_BENCH_PLUGIN names.
const char* pluginPath();
// Loads a library and finds its entry point (a path the loader has loaded already gives the
// same library again). Exits the program when either fails.
vst::PluginEntryProc loadEntry(const char* path);
// A fresh instance from that entry, opened as a host opens it.
vst::AEffect* openEffectFrom(vst::PluginEntryProc entry);
// A fresh instance of the floor, reached through the same frame and record calls.
vst::AEffect* openFloor();
// Ends an instance from either.
void closeEffect(vst::AEffect* effect);

// Uniform white noise within ±0.5, the same on every call.
std::vector<float> noise(std::size_t n);

}  // namespace bench
