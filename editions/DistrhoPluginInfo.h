// Who the mono edition is, as DPF's format wrappers declare it to their hosts.
#pragma once

#include "edition_formats.h"

#define DISTRHO_PLUGIN_NAME "ZEM"
#define DISTRHO_PLUGIN_URI "urn:zem:zem"
#define DISTRHO_PLUGIN_CLAP_ID "zem.zem"

#define DISTRHO_PLUGIN_NUM_INPUTS 1   // one mono input
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2  // the panned pair

// The window: DGL with OpenGL and NanoVG, at a fixed aspect, scaled with the host.
#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_UI_USE_NANOVG 1
#define DISTRHO_UI_USER_RESIZABLE 0
#define DISTRHO_UI_DEFAULT_WIDTH 836
#define DISTRHO_UI_DEFAULT_HEIGHT 484
