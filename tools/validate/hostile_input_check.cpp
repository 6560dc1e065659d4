// Input samples no instrument makes but a host's bus can carry: NaN and infinity from a
// broken plug-in upstream, huge values from a feedback loop, denormals from a decaying
// tail. The output must stay finite, and the effect play on from the next block. An effect
// that lets a NaN or infinite sample through in the block that brought it (a plain gain
// does) only gets a warning: the sample was the host's. Anything not finite after finite
// input, in that block or a later one, fails.
#include <limits>

#include "tools/validate/guarded_stream.h"
#include "tools/validate/probe_signals.h"
#include "tools/validate/validation_checks.h"

namespace {

constexpr vst::int32 kBlockFrames = 512;
// Where in its block the hostile sample sits.
constexpr vst::int32 kHostileFrame = 100;
// Clean blocks before the hostile one, and after it.
constexpr int kBlocksBefore = 1;
constexpr int kBlocksAfter = 3;

struct HostileInput {
  const char* name;
  float sample;
  bool wholeBlock;  // every sample of the block scaled to this size, not one sample
};

constexpr float kInf = std::numeric_limits<float>::infinity();
const HostileInput kHostileInputs[] = {
    {"one NaN sample", std::numeric_limits<float>::quiet_NaN(), false},
    {"one +inf sample", kInf, false},
    {"one -inf sample", -kInf, false},
    {"one 1e30 sample", 1e30F, false},
    {"one -3.4e38 sample", -std::numeric_limits<float>::max(), false},
    {"a block of noise at 1e30", 1e30F, true},
    {"a block of denormal noise", 1e-40F, true},
};

std::vector<float> poisonedNoise(const HostileInput& hostile) {
  const std::size_t start = static_cast<std::size_t>(kBlocksBefore) * kBlockFrames;
  std::vector<float> input =
      probeNoise(static_cast<std::size_t>(kBlocksBefore + 1 + kBlocksAfter) * kBlockFrames, 9);
  if (hostile.wholeBlock) {
    for (std::size_t i = start; i < start + kBlockFrames; ++i) input[i] *= hostile.sample;
  } else {
    input[start + kHostileFrame] = hostile.sample;
  }
  return input;
}

}  // namespace

void checkHostileInput(const ValidationSettings& settings, CheckReport& report) {
  PluginLibrary library(settings.plugin);
  int streams = 0;
  int passedThrough = 0;
  for (const ProcessingMode mode : {ProcessingMode::kReplacing, ProcessingMode::kAccumulating}) {
    for (const HostileInput& hostile : kHostileInputs) {
      std::unique_ptr<PluginInstance> plugin = startedInstance(library);
      if (!(mode == ProcessingMode::kReplacing ? plugin->canReplace() : plugin->canAccumulate())) {
        break;
      }
      const std::string about = std::string(entryName(mode)) + ", " + hostile.name;
      report.step(about);
      const std::vector<float> input = poisonedNoise(hostile);
      const StreamResult result = runGuardedStream(
          *plugin, input, evenSplit(input.size(), kBlockFrames), mode, Placement::kSeparate, 0);
      ++streams;
      if (!result.fault.empty()) {
        report.fail(about + ": " + result.fault);
      } else if (!result.passedThrough.empty()) {
        ++passedThrough;
        report.warn(about + ": " + result.passedThrough +
                    ", in the block whose input held it: the host's sample passed through");
      }
    }
  }
  report.seen(std::to_string(streams) +
              " streams with NaN, infinite, huge or denormal input in one block: output finite" +
              (passedThrough > 0 ? " but for the samples " + std::to_string(passedThrough) +
                                       " of them passed through"
                                 : std::string()));
}
