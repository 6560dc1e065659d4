// The effect's impulse response, measured through the plug-in as a host sees it.
#pragma once

#include <vector>

#include "hosts/vst/plugin_library.h"
#include "tools/zem/parameter_settings.h"
#include "tools/zem/signal_render.h"

struct ImpulseResponse {
  std::vector<float> samples;
  std::vector<ShownSetting> shownSettings;
};

// The first output's response to a unit impulse, `frames` long. Settings should hold
// the cutoff still (sweep off): a moving filter has no single response.
ImpulseResponse measureImpulseResponse(PluginLibrary& library, const EffectSettings& settings,
                                       std::size_t frames);
