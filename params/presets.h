// The presets every edition offers, in this order in every host: "Default" (every value at
// its default), then factory presets that show what the effect can do, the tempo-synced ones
// and the one made for ZEM Stereo last.
#pragma once

#include <cstdint>

#include "params/edition_parameters.h"

namespace edition {

struct Preset {
  const char* name;
  Values values;
};

std::uint32_t presetCount();
// Any number gives a preset: past the end, the last one.
const Preset& presetAt(std::uint32_t index);
// The preset of that name (case ignored), or nullptr.
const Preset* presetNamed(const char* name);

}  // namespace edition
