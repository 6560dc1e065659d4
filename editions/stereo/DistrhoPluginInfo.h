// Who ZEM Stereo is, as DPF's format wrappers declare it to their hosts: the editions'
// adapter built with two inputs, its own ids beside the mono edition's.
#pragma once

#include "../edition_formats.h"

#define DISTRHO_PLUGIN_NAME "ZEM Stereo"
#define DISTRHO_PLUGIN_URI "urn:zem:zem-stereo"
#define DISTRHO_PLUGIN_CLAP_ID "zem.zem-stereo"

#define DISTRHO_PLUGIN_NUM_INPUTS 2   // left and right, each through its own engine
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2  // left and right

// The window: the mono edition's, with the Stereo knob (DGL with OpenGL and NanoVG, scaled
// with the host).
#define DISTRHO_PLUGIN_HAS_UI 1
#define DISTRHO_UI_USE_NANOVG 1
#define DISTRHO_UI_USER_RESIZABLE 0
#define DISTRHO_UI_DEFAULT_WIDTH 836
#define DISTRHO_UI_DEFAULT_HEIGHT 484
