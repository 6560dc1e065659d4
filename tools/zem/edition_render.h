// `zem render` through the editions' controls: the mono edition's effect or ZEM Stereo's,
// played from the framework-free edition engine (params/edition_effect.h) with its
// presets, its controls by name and a song transport for Sync: a tempo, a meter and the bar
// the file starts at, the transport rolling from there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/zem/render.h"

// Whether the render goes through the editions' controls: asked for by --preset,
// --edition, --tempo, --meter or --start-bar, or by a --set of Sync or Stereo.
bool rendersThroughEdition(const RenderOptions& options);

// The render of options.input into options.output. Throws std::runtime_error on any
// failure, leaving no output file behind.
void runEditionRender(const RenderOptions& options);

// The editions' presets, one a line, for zem info.
std::string editionPresetList();
