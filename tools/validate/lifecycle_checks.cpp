// Loading, opening and closing: what a host does when it scans, inserts and removes a
// plug-in, and when it runs many copies of it at once.
#include <sstream>

#include "tools/validate/guarded_stream.h"
#include "tools/validate/probe_signals.h"
#include "tools/validate/validation_checks.h"

namespace {

// How often an instance is made and closed within one load, and how often the module
// itself is loaded and unloaded.
constexpr int kOpenCloseCycles = 100;
constexpr int kLoadCycles = 20;
// Instances alive at once, and blocks each processes among the others.
constexpr int kInstancesAtOnce = 32;
constexpr int kInterleavedBlocks = 4;

// Both entries are tested for first: an effect with both would also pass either single test below
// and be reported as having only one.
std::string entries(const PluginInstance& plugin) {
  if (plugin.canAccumulate() && plugin.canReplace()) return "process and processReplacing";
  if (plugin.canReplace()) return "processReplacing only";
  if (plugin.canAccumulate()) return "process only";
  return "no processing entry";
}

// The first blocks of noise a fresh instance gives, for comparing instances.
ChannelFrames firstBlocks(PluginInstance& plugin, int blocks, std::string& fault) {
  const StreamResult result = runGuardedStream(
      plugin, probeNoise(static_cast<std::size_t>(kProbeBlockFrames) * blocks, 1),
      evenSplit(static_cast<std::size_t>(kProbeBlockFrames) * blocks, kProbeBlockFrames),
      preferredMode(plugin), Placement::kSeparate, 0);
  // The first fault stays: checkManyInstances passes one string through two runs, and the second
  // must not overwrite what the first found.
  if (fault.empty()) fault = result.fault;
  return result.outputs;
}

}  // namespace

// Creates and starts the instance in separate calls, where the other checks here use
// startedInstance, so the record is read before anything runs and every stage comes under a step
// of its own.
void checkLoad(const ValidationSettings& settings, CheckReport& report) {
  report.step("loading the module");
  PluginLibrary library(settings.plugin);
  report.step("asking the entry point for an effect");
  std::unique_ptr<PluginInstance> plugin = library.createInstance();
  const vst::AEffect& record = plugin->record();
  std::ostringstream seen;
  seen << "unique ID " << record.uniqueID << ", " << record.numInputs << " in, "
       << record.numOutputs << " out, " << record.numParams << " parameters, " << record.numPrograms
       << " programs, " << entries(*plugin);
  if (!plugin->canReplace() && !plugin->canAccumulate()) {
    report.fail("the record offers no processing entry");
  }
  report.step("processing a first block");
  plugin->start(kProbeRate, kMaxProbeFrames);
  if (const std::string fault = probeBlock(*plugin); !fault.empty()) report.fail(fault);
  report.step("closing the effect");
  // Closed here rather than at the end of the scope, so that it falls under the step just named.
  // The record is a reference obtained from this instance, which is why its numbers were put into
  // text beforehand.
  plugin.reset();
  report.seen(seen.str());
}

// Runs two loops: many instances in turn from one library object, then a new library object for
// each instance. A processing fault fails the check, while a first block unlike the first
// instance's is only counted and noted.
void checkOpenClose(const ValidationSettings& settings, CheckReport& report) {
  int differing = 0;
  {
    // The scope destroys this library before the second loop makes its own. Inside it, each
    // instance is declared later than the library and so is closed before it.
    PluginLibrary library(settings.plugin);
    ChannelFrames first;
    for (int cycle = 0; cycle < kOpenCloseCycles; ++cycle) {
      report.step("instance " + std::to_string(cycle + 1) + " of " +
                  std::to_string(kOpenCloseCycles) + " in one load");
      std::unique_ptr<PluginInstance> plugin = startedInstance(library);
      std::string fault;
      const ChannelFrames output = firstBlocks(*plugin, 1, fault);
      if (!fault.empty()) report.fail("instance " + std::to_string(cycle + 1) + ": " + fault);
      // Instance 1 is the measure for the rest. With finite output it equals itself, so at most 99
      // of 100 can be counted; a NaN compares unequal even to itself.
      if (cycle == 0) first = output;
      if (output != first) ++differing;
    }
  }
  for (int cycle = 0; cycle < kLoadCycles; ++cycle) {
    report.step("load " + std::to_string(cycle + 1) + " of " + std::to_string(kLoadCycles));
    PluginLibrary library(settings.plugin);
    std::unique_ptr<PluginInstance> plugin = startedInstance(library);
    if (const std::string fault = probeBlock(*plugin); !fault.empty()) {
      report.fail("load " + std::to_string(cycle + 1) + ": " + fault);
    }
  }
  if (differing > 0) {
    report.note(std::to_string(differing) + " of " + std::to_string(kOpenCloseCycles) +
                " fresh instances gave another first block than the first instance");
  }
  report.seen(std::to_string(kOpenCloseCycles) + " instances opened, run and closed in one load, " +
              std::to_string(kLoadCycles) + " loads and unloads of the module");
}

// Takes the output of one instance running alone as the reference, feeds 32 open instances the
// same noise in turn, and expects the reference from each. State shared between instances would
// show up as a difference.
void checkManyInstances(const ValidationSettings& settings, CheckReport& report) {
  PluginLibrary library(settings.plugin);
  // Length and seed must match what firstBlocks uses for kInterleavedBlocks blocks; with other
  // noise the outputs could not be held against the reference.
  const std::size_t frames = static_cast<std::size_t>(kProbeBlockFrames) * kInterleavedBlocks;
  const std::vector<float> noise = probeNoise(frames, 1);

  // What one instance gives alone, twice: an effect whose fresh instances differ (a
  // random seed) cannot be compared with itself.
  report.step("one instance alone");
  std::string fault;
  ChannelFrames alone;
  {
    std::unique_ptr<PluginInstance> plugin = startedInstance(library);
    alone = firstBlocks(*plugin, kInterleavedBlocks, fault);
  }
  bool deterministic = false;
  {
    std::unique_ptr<PluginInstance> plugin = startedInstance(library);
    deterministic = firstBlocks(*plugin, kInterleavedBlocks, fault) == alone;
  }
  if (!fault.empty()) report.fail("alone: " + fault);

  report.step("opening " + std::to_string(kInstancesAtOnce) + " instances");
  std::vector<std::unique_ptr<PluginInstance>> plugins;
  for (int i = 0; i < kInstancesAtOnce; ++i) plugins.push_back(startedInstance(library));
  std::vector<ChannelFrames> outputs(plugins.size());
  for (auto& output : outputs) output.assign(alone.size(), std::vector<float>(frames));
  // Round robin, one block each, as a host with many tracks runs them.
  for (int block = 0; block < kInterleavedBlocks; ++block) {
    for (std::size_t i = 0; i < plugins.size(); ++i) {
      report.step("block " + std::to_string(block + 1) + " of instance " + std::to_string(i + 1));
      // Where the block sits in the whole stream: with block = 2 it covers frames 2 *
      // kProbeBlockFrames up to, but not including, 3 * kProbeBlockFrames, in the noise as in
      // outputs.
      const std::size_t start = static_cast<std::size_t>(block) * kProbeBlockFrames;
      const std::vector<float> input(noise.begin() + start,
                                     noise.begin() + start + kProbeBlockFrames);
      // Each call hands over a single block, so an instance has to carry its state from one call
      // to the next while the other 31 run in between.
      const StreamResult result =
          runGuardedStream(*plugins[i], input, {kProbeBlockFrames}, preferredMode(*plugins[i]),
                           Placement::kSeparate, 0);
      if (!result.fault.empty()) {
        report.fail("instance " + std::to_string(i + 1) + ": " + result.fault);
      }
      for (std::size_t c = 0; c < alone.size(); ++c) {
        std::copy(result.outputs[c].begin(), result.outputs[c].end(),
                  outputs[i][c].begin() + start);
      }
    }
  }
  int differing = 0;
  for (const ChannelFrames& output : outputs) differing += output != alone ? 1 : 0;
  // A difference fails the check only if two lone instances agreed; otherwise it could come from
  // the effect's own variation and says nothing about sharing.
  if (deterministic && differing > 0) {
    report.fail(std::to_string(differing) + " of " + std::to_string(kInstancesAtOnce) +
                " instances running together sounded other than one instance alone");
  }
  if (!deterministic) {
    report.note("two fresh instances alone gave different output: instances not compared");
  }

  // Closed out of the order they were opened in.
  report.step("closing the instances");
  // Closes the 1st, 3rd and so on up to the 31st; clear() then destroys the other 16 and finds the
  // pointers already reset to be null.
  for (std::size_t i = 0; i < plugins.size(); i += 2) plugins[i].reset();
  plugins.clear();
  report.seen(std::to_string(kInstancesAtOnce) + " instances open at once, " +
              std::to_string(kInterleavedBlocks) +
              " blocks each in turn, each sounding as one alone");
}
