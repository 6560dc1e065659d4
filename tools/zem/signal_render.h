// A whole signal held in memory, through a fresh instance of the effect, at the nominal
// rate: what the demo and its measurements need, where `zem render` streams a file.
#pragma once

#include <string>
#include <vector>

#include "hosts/vst/plugin_library.h"
#include "tools/zem/parameter_settings.h"

// One parameter as the plug-in's generic display shows it.
struct ShownSetting {
  std::string name;   // padding trimmed
  std::string value;  // value text and unit label
};

struct RenderedSignal {
  std::vector<float> left;
  std::vector<float> right;
  // Every host parameter as the plug-in showed it once the settings were applied.
  std::vector<ShownSetting> shownSettings;
};

RenderedSignal renderSignal(PluginLibrary& library, const EffectSettings& settings,
                            const std::vector<float>& mono);
