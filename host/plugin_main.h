// Creating an instance for a host: what the exported entry point does.
#pragma once

#include "host/aeffect.h"

// Asks the host for its version, builds one effect and returns its record, or null when
// the host answers version 0, there is no callback, or memory runs out.
vst::AEffect* zemPluginMain(vst::audioMasterCallback audioMaster) noexcept;
