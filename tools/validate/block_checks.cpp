// Both processing entries under every signal and every way of cutting a stream into
// blocks: a host may call with any block size up to the one announced, change it from
// call to call, and process in place. None of that may change the sound.
#include <random>
#include <sstream>

#include "tools/validate/guarded_stream.h"
#include "tools/validate/probe_signals.h"
#include "tools/validate/validation_checks.h"

namespace {

// Long enough for several of the largest blocks, and a multiple of none of the sizes.
constexpr std::size_t kStreamFrames = 10000;
constexpr vst::int32 kBlockSizes[] = {1, 2, 3, 7, 64, 511, 512, 513, 4096};
// Seeds of the random block sizes: two fixed sizes and one split that changes its size
// from block to block (and holds empty blocks).
constexpr unsigned kRandomSizeSeed = 2024;
constexpr unsigned kRandomSplitSeed = 77;
// Output buffers of a second reference hold other values than the first's.
constexpr unsigned kOtherContentsSalt = 1000;

struct Split {
  std::string name;
  std::vector<vst::int32> blocks;
};

std::vector<Split> probeSplits() {
  std::vector<Split> splits;
  for (const vst::int32 size : kBlockSizes) {
    splits.push_back({std::to_string(size) + "-frame blocks", evenSplit(kStreamFrames, size)});
  }
  std::mt19937 random(kRandomSizeSeed);
  std::uniform_int_distribution<vst::int32> size(8, kMaxProbeFrames - 1);
  for (int i = 0; i < 2; ++i) {
    const vst::int32 frames = size(random);
    splits.push_back(
        {std::to_string(frames) + "-frame blocks (random size)", evenSplit(kStreamFrames, frames)});
  }
  splits.push_back(
      {"random blocks of 0 to 4096 frames", randomSplit(kStreamFrames, kRandomSplitSeed)});
  return splits;
}

StreamResult freshStream(PluginLibrary& library, const std::vector<float>& input,
                         const Split& split, ProcessingMode mode, Placement placement,
                         unsigned salt) {
  std::unique_ptr<PluginInstance> plugin = startedInstance(library);
  return runGuardedStream(*plugin, input, split.blocks, mode, placement, salt);
}

void checkBlocks(const ValidationSettings& settings, CheckReport& report, ProcessingMode mode) {
  PluginLibrary library(settings.plugin);
  {
    std::unique_ptr<PluginInstance> plugin = library.createInstance();
    const bool offered =
        mode == ProcessingMode::kReplacing ? plugin->canReplace() : plugin->canAccumulate();
    if (!offered) {
      report.seen(std::string("not offered: the record has no ") + entryName(mode));
      return;
    }
  }
  const std::vector<Split> splits = probeSplits();
  const Split& referenceSplit = splits.front();
  int runs = 0;
  unsigned salt = 0;
  for (const ProbeSignal& signal : probeSignals(kStreamFrames)) {
    const std::string about = std::string(entryName(mode)) + ", " + signal.name + ", ";
    report.step(about + referenceSplit.name + ", separate (the reference)");
    const StreamResult reference =
        freshStream(library, signal.samples, referenceSplit, mode, Placement::kSeparate, salt++);
    ++runs;
    if (!reference.overrun.empty() || !reference.fault.empty()) {
      report.fail(about + referenceSplit.name + ", separate: " + reference.overrun +
                  (reference.overrun.empty() ? reference.fault : ""));
    } else if (mode == ProcessingMode::kAccumulating) {
      // The same stream into buffers that held other values: what the effect adds must
      // not change. An effect that stores instead of adding gives the same output.
      const StreamResult other = freshStream(library, signal.samples, referenceSplit, mode,
                                             Placement::kSeparate, kOtherContentsSalt);
      if (streamDifference(other, reference, mode).empty()) {
        // Agrees: nothing to say.
      } else if (other.outputs == reference.outputs) {
        report.fail(about + referenceSplit.name +
                    ": stores its output instead of adding it to what the buffers held");
        continue;
      } else {
        report.fail(about + referenceSplit.name +
                    ": what it adds depends on what the buffers held: " +
                    streamDifference(other, reference, mode));
        continue;
      }
    }
    for (const Split& split : splits) {
      for (const Placement placement : {Placement::kSeparate, Placement::kInPlace}) {
        if (&split == &referenceSplit && placement == Placement::kSeparate) continue;
        const std::string run = about + split.name + ", " + placementName(placement);
        report.step(run);
        const StreamResult result =
            freshStream(library, signal.samples, split, mode, placement, salt++);
        ++runs;
        if (!result.overrun.empty()) {
          report.fail(run + ": " + result.overrun);
        } else if (!result.fault.empty()) {
          report.fail(run + ": " + result.fault);
        } else if (reference.fault.empty() && reference.overrun.empty()) {
          if (const std::string difference = streamDifference(result, reference, mode);
              !difference.empty()) {
            report.fail(run + ": differs from " + referenceSplit.name + ": " + difference);
          }
        }
      }
    }
  }
  std::ostringstream seen;
  seen << runs << " streams (silence, noise, impulse, square; blocks of 1 to 4096 and random "
       << "frames; separate and in place): finite, nothing written outside a block, "
       << (mode == ProcessingMode::kReplacing ? "every split bit-identical to "
                                              : "every split adds what ")
       << referenceSplit.name << (mode == ProcessingMode::kReplacing ? "" : " add");
  report.seen(seen.str());
}

}  // namespace

void checkReplacingBlocks(const ValidationSettings& settings, CheckReport& report) {
  checkBlocks(settings, report, ProcessingMode::kReplacing);
}

void checkAccumulatingBlocks(const ValidationSettings& settings, CheckReport& report) {
  checkBlocks(settings, report, ProcessingMode::kAccumulating);
}
