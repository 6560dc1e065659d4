// Switching the effect off and on in mid-stream, as a host does when the transport stops
// or a track is bypassed: processing goes on safely afterwards, and how the stream was
// cut into blocks still does not change the sound.
#include "tools/validate/guarded_stream.h"
#include "tools/validate/probe_signals.h"
#include "tools/validate/validation_checks.h"

namespace {

constexpr std::size_t kSegmentFrames = 5000;
// A few sizes: the block checks try every other way of cutting a stream.
constexpr vst::int32 kBlockSizes[] = {1, 64, 511, 4096};

// Appends one segment's frames to a whole stream's.
void append(StreamResult& whole, const StreamResult& segment) {
  if (whole.outputs.empty()) {
    whole = segment;
    return;
  }
  for (std::size_t c = 0; c < whole.outputs.size(); ++c) {
    whole.outputs[c].insert(whole.outputs[c].end(), segment.outputs[c].begin(),
                            segment.outputs[c].end());
    whole.held[c].insert(whole.held[c].end(), segment.held[c].begin(), segment.held[c].end());
  }
  if (whole.fault.empty() && !segment.fault.empty())
    whole.fault = "after resuming: " + segment.fault;
}

// The second segment's frames of a two-segment stream.
StreamResult secondSegment(const StreamResult& whole) {
  StreamResult part = whole;
  for (auto& channel : part.outputs)
    channel.erase(channel.begin(), channel.begin() + kSegmentFrames);
  for (auto& channel : part.held) channel.erase(channel.begin(), channel.begin() + kSegmentFrames);
  return part;
}

}  // namespace

void checkSuspendResume(const ValidationSettings& settings, CheckReport& report) {
  PluginLibrary library(settings.plugin);
  const std::vector<float> noise = probeNoise(2 * kSegmentFrames, 3);
  const std::vector<float> first(noise.begin(), noise.begin() + kSegmentFrames);
  const std::vector<float> second(noise.begin() + kSegmentFrames, noise.end());

  std::vector<std::pair<std::string, std::vector<vst::int32>>> splits;
  for (const vst::int32 size : kBlockSizes) {
    splits.emplace_back(std::to_string(size) + "-frame blocks", evenSplit(kSegmentFrames, size));
  }

  StreamResult reference;
  ProcessingMode mode = ProcessingMode::kReplacing;
  int streams = 0;
  for (const auto& [name, blocks] : splits) {
    std::unique_ptr<PluginInstance> plugin = startedInstance(library);
    mode = preferredMode(*plugin);
    if (!plugin->canReplace() && !plugin->canAccumulate()) {
      report.fail("the record offers no processing entry");
      return;
    }
    const std::string about = std::string(entryName(mode)) + ", noise, " + name;
    report.step(about + ", before suspending");
    StreamResult whole = runGuardedStream(*plugin, first, blocks, mode, Placement::kSeparate, 0);
    // Twice, as hosts that stop and start the transport quickly do.
    report.step(about + ", suspending and resuming");
    plugin->suspend();
    plugin->resume();
    plugin->suspend();
    plugin->resume();
    report.step(about + ", after resuming");
    append(whole, runGuardedStream(*plugin, second, blocks, mode, Placement::kSeparate, 0));
    ++streams;
    if (!whole.fault.empty()) {
      report.fail(about + ": " + whole.fault);
      continue;
    }
    if (reference.outputs.empty()) {
      reference = whole;
    } else if (const std::string difference = streamDifference(whole, reference, mode);
               !difference.empty()) {
      report.fail(about + ": differs from " + splits.front().first + ": " + difference);
    }
  }

  // What resuming does to the sound is the effect's choice; say which it made.
  if (!reference.outputs.empty()) {
    report.step("comparing with streams that were not suspended");
    std::unique_ptr<PluginInstance> uninterrupted = startedInstance(library);
    const StreamResult through = runGuardedStream(*uninterrupted, noise, evenSplit(noise.size(), 1),
                                                  mode, Placement::kSeparate, 0);
    std::unique_ptr<PluginInstance> fresh = startedInstance(library);
    const StreamResult afresh = runGuardedStream(*fresh, second, evenSplit(second.size(), 1), mode,
                                                 Placement::kSeparate, 0);
    const StreamResult resumed = secondSegment(reference);
    if (streamDifference(resumed, secondSegment(through), mode).empty()) {
      report.note("after resuming the effect carries on as if never suspended");
    } else if (streamDifference(resumed, afresh, mode).empty()) {
      report.note("after resuming the effect sounds as a fresh instance");
    } else {
      report.note(
          "after resuming the effect sounds neither as before nor as a fresh instance "
          "(some of its state is reset)");
    }
  }
  report.seen(std::to_string(streams) +
              " streams of noise suspended and resumed in mid-stream: finite, nothing written "
              "outside a block, every split the same as 1-frame blocks");
}
