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
// A fresh instance of the floor, reached through the same frame and record calls.
vst::AEffect* openFloor();
// Ends an instance from either.
void closeEffect(vst::AEffect* effect);

// Uniform white noise within ±0.5, the same on every call.
std::vector<float> noise(std::size_t n);

}  // namespace bench
