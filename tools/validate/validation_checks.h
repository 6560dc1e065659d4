// The checks of `zem validate`. Each one runs in a child process of its own (see
// isolated_check.h): it loads the plug-in itself, drives it as a host does, and tells
// what it saw through `report`.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/vst/plugin_library.h"
#include "tools/validate/isolated_check.h"

struct ValidationSettings {
  std::filesystem::path plugin;
  double threadSeconds = 1.5;  // how long the cross-thread check hammers
};

using CheckFunction = void (*)(const ValidationSettings& settings, CheckReport& report);

struct ValidationCheck {
  const char* name;
  CheckFunction run;
};

// Every check, in the order they run.
const std::vector<ValidationCheck>& validationChecks();

void checkLoad(const ValidationSettings& settings, CheckReport& report);
void checkOpenClose(const ValidationSettings& settings, CheckReport& report);
void checkManyInstances(const ValidationSettings& settings, CheckReport& report);
void checkParameters(const ValidationSettings& settings, CheckReport& report);
void checkTexts(const ValidationSettings& settings, CheckReport& report);
void checkPrograms(const ValidationSettings& settings, CheckReport& report);
void checkReplacingBlocks(const ValidationSettings& settings, CheckReport& report);
void checkAccumulatingBlocks(const ValidationSettings& settings, CheckReport& report);
void checkSuspendResume(const ValidationSettings& settings, CheckReport& report);
void checkHostileInput(const ValidationSettings& settings, CheckReport& report);
void checkThreads(const ValidationSettings& settings, CheckReport& report);

// Shared by the checks.

// The rate every check streams at.
constexpr float kProbeRate = 44100.0F;
// The block a check processes after each host call whose effect it looks at.
constexpr vst::int32 kProbeBlockFrames = 64;

// An instance switched on for a stream at kProbeRate with blocks up to kMaxProbeFrames.
std::unique_ptr<PluginInstance> startedInstance(PluginLibrary& library);

// Processes one block of noise with the effect's preferred entry; the fault seen (output
// not finite, a write outside the block), empty when none. `salt` varies the noise.
std::string probeBlock(PluginInstance& plugin, unsigned salt = 0);

// Every parameter index a host might send: -2 to numParams + 2, and a few far outside.
std::vector<vst::int32> probeIndices(vst::int32 numParams);

// Programs beyond this many are left out of the checks that visit every program.
constexpr vst::int32 kMaxProgramsVisited = 256;
