// Who ZEM Stereo is, as DPF's format wrappers declare it to their hosts: the editions'
// adapter built with two inputs, its own ids beside the mono edition's.
#pragma once

#include "../edition_formats.h"

#define DISTRHO_PLUGIN_NAME "ZEM Stereo"
#define DISTRHO_PLUGIN_URI "urn:zem:zem-stereo"
#define DISTRHO_PLUGIN_CLAP_ID "zem.zem-stereo"

#define DISTRHO_PLUGIN_NUM_INPUTS 2   // left and right, each through its own engine
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2  // left and right

#define DISTRHO_PLUGIN_HAS_UI 0
