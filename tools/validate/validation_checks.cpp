/*
 * Gives the list of named checks and the helpers they share. The helpers start an instance at the
 * common rate, push one block of noise through it to look for a fault, and choose the parameter
 * indices to try. A fault comes back as text, so an empty string means that nothing was seen.
 */
#include "tools/validate/validation_checks.h"

#include <limits>

#include "tools/validate/guarded_stream.h"
#include "tools/validate/probe_signals.h"

std::unique_ptr<PluginInstance> startedInstance(PluginLibrary& library) {
  std::unique_ptr<PluginInstance> plugin = library.createInstance();
  plugin->start(kProbeRate, kMaxProbeFrames);
  return plugin;
}

std::string probeBlock(PluginInstance& plugin, unsigned salt) {
  // With neither entry there is nothing to process, which counts as no fault.
  if (!plugin.canReplace() && !plugin.canAccumulate()) return "";
  const StreamResult result =
      runGuardedStream(plugin, probeNoise(kProbeBlockFrames, salt + 1), {kProbeBlockFrames},
                       preferredMode(plugin), Placement::kSeparate, salt);
  return result.fault;
}

std::vector<vst::int32> probeIndices(vst::int32 numParams) {
  // A bank too large to visit whole is visited at its start and its end.
  constexpr vst::int32 kMaxVisited = 1024;
  std::vector<vst::int32> indices;
  for (vst::int32 index = -2; index <= numParams + 2; ++index) {
    // With 5000 parameters this visits -2 to 1023, then jumps to 4998 and ends at 5002; with 10 it
    // never jumps and visits -2 to 12.
    if (index >= kMaxVisited && index < numParams - 2) index = numParams - 2;
    indices.push_back(index);
  }
  constexpr vst::int32 kLowest = std::numeric_limits<vst::int32>::lowest();
  constexpr vst::int32 kHighest = std::numeric_limits<vst::int32>::max();
  for (const vst::int32 far : {kLowest, kLowest + 1, -65536, 65536, 1 << 24, kHighest}) {
    indices.push_back(far);
  }
  return indices;
}

const std::vector<ValidationCheck>& validationChecks() {
  static const std::vector<ValidationCheck> checks = {
      {"load", checkLoad},
      {"open-close", checkOpenClose},
      {"many-instances", checkManyInstances},
      {"parameters", checkParameters},
      {"texts", checkTexts},
      {"programs", checkPrograms},
      {"replacing-blocks", checkReplacingBlocks},
      {"accumulating-blocks", checkAccumulatingBlocks},
      {"suspend-resume", checkSuspendResume},
      {"hostile-input", checkHostileInput},
      {"threads", checkThreads},
  };
  return checks;
}
