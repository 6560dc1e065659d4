// Who ZEM Stereo is, as DPF's format wrappers declare it to their hosts: the editions'
// adapter built with two inputs, its own ids beside the mono edition's.
#pragma once

#define DISTRHO_PLUGIN_BRAND "ZEM"
#define DISTRHO_PLUGIN_NAME "ZEM Stereo"
#define DISTRHO_PLUGIN_URI "urn:zem:zem-stereo"
#define DISTRHO_PLUGIN_CLAP_ID "zem.zem-stereo"

#define DISTRHO_PLUGIN_HAS_UI 0
#define DISTRHO_PLUGIN_IS_RT_SAFE 1
#define DISTRHO_PLUGIN_NUM_INPUTS 2   // left and right, each through its own engine
#define DISTRHO_PLUGIN_NUM_OUTPUTS 2  // left and right

#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1  // the song position and tempo, for Sync
// State as in the mono edition: CLAP and VST3 keep every parameter in it, the LV2 edition
// (built with ZEM_EDITION_LV2) has none, its hosts saving the ports themselves.
#ifdef ZEM_EDITION_LV2
#define DISTRHO_PLUGIN_WANT_STATE 0
#define DISTRHO_PLUGIN_WANT_FULL_STATE 0
#else
#define DISTRHO_PLUGIN_WANT_STATE 1
#define DISTRHO_PLUGIN_WANT_FULL_STATE 1
#endif

#define DISTRHO_PLUGIN_LV2_CATEGORY "lv2:LowpassPlugin"
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx|Filter|Stereo"
#define DISTRHO_PLUGIN_CLAP_FEATURES "audio-effect", "filter", "stereo"
