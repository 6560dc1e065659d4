// What every edition asks of DPF's format wrappers, the mono one and ZEM Stereo alike; each
// edition's DistrhoPluginInfo.h adds who it is and its channels.
#pragma once

#define DISTRHO_PLUGIN_BRAND "ZEM"
#define DISTRHO_PLUGIN_IS_RT_SAFE 1

#define DISTRHO_PLUGIN_WANT_PROGRAMS 1
#define DISTRHO_PLUGIN_WANT_TIMEPOS 1  // the song position and tempo, for Sync
// With state, CLAP hosts get the state extension and save every parameter; with programs
// too, DPF asks for the full state interface, which holds nothing beyond the parameters.
// LV2 hosts save the parameter ports themselves, so the LV2 edition (built with
// ZEM_EDITION_LV2) has no state: no state interface, and no worker or atom ports for it.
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
