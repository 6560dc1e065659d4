// The presets every edition offers: the VST 1.0 library's 16 programs, then factory presets
// that show what the effect can do.
#pragma once

#include <cstdint>

#include "params/edition_parameters.h"

namespace edition {

struct Preset {
  const char* name;
  Values values;
};

constexpr std::uint32_t kLibraryPrograms = 16;
std::uint32_t presetCount();
// Any number gives a preset: past the end, the last one.
const Preset& presetAt(std::uint32_t index);

}  // namespace edition
