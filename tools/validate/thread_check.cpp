// A host's two threads at once: its audio thread inside a processing entry while its
// user-interface thread moves knobs, reads the displays and switches programs, as
// automation and a generic parameter window do.
#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "host/aeffect.h"
#include "tools/validate/guarded_channels.h"
#include "tools/validate/guarded_stream.h"
#include "tools/validate/probe_signals.h"
#include "tools/validate/validation_checks.h"

namespace {

// The block sizes hosts run with; the block checks try every other one.
constexpr vst::int32 kHostBlockSizes[] = {32, 64, 128, 256, 512, 1024};
// A program switch among this many parameter changes, as a preset menu is used now and
// then.
constexpr int kChangesPerProgramSwitch = 64;

struct AudioThreadResult {
  long blocks = 0;
  long nonFinite = 0;
  std::string firstNonFinite;
};

void processUntilStopped(PluginInstance& plugin, const std::atomic<bool>& stop,
                         AudioThreadResult& result) {
  const ProcessingMode mode =
      plugin.canReplace() ? ProcessingMode::kReplacing : ProcessingMode::kAccumulating;
  // Buffers with room past every block: a write past one lands there, not in zem's memory.
  GuardedChannels in(plugin.numInputs(), kMaxProbeFrames);
  GuardedChannels out(plugin.numOutputs(), kMaxProbeFrames);
  const std::vector<float> noise = probeNoise(kMaxProbeFrames, 11);
  while (!stop.load(std::memory_order_relaxed)) {
    const vst::int32 frames = kHostBlockSizes[result.blocks % std::size(kHostBlockSizes)];
    for (vst::int32 c = 0; c < in.channels(); ++c) std::copy_n(noise.begin(), frames, in.block(c));
    for (vst::int32 c = 0; c < out.channels(); ++c) std::fill_n(out.block(c), frames, 0.0F);
    plugin.process(in.pointers(), out.pointers(), frames, mode);
    ++result.blocks;
    for (vst::int32 c = 0; c < out.channels(); ++c) {
      for (vst::int32 i = 0; i < frames; ++i) {
        if (std::isfinite(out.block(c)[i])) continue;
        if (result.nonFinite++ == 0) {
          std::ostringstream where;
          where << "output " << c << " is " << out.block(c)[i] << " in block " << result.blocks;
          result.firstNonFinite = where.str();
        }
      }
    }
  }
}

}  // namespace

void checkThreads(const ValidationSettings& settings, CheckReport& report) {
  PluginLibrary library(settings.plugin);
  std::unique_ptr<PluginInstance> plugin = startedInstance(library);
  if (!plugin->canReplace() && !plugin->canAccumulate()) {
    report.fail("the record offers no processing entry");
    return;
  }
  report.step("processing on one thread while another changes parameters");
  std::atomic<bool> stop{false};
  AudioThreadResult audio;
  std::thread audioThread(processUntilStopped, std::ref(*plugin), std::cref(stop), std::ref(audio));

  // The user-interface thread: legal values only; hostile values are the parameter
  // check's, so that a fault here is one of threads.
  std::mt19937 random(0x7EAD);
  std::uniform_real_distribution<float> unit(0.0F, 1.0F);
  std::vector<char> text(8192);
  long changes = 0;
  const vst::int32 params = plugin->numParams();
  const vst::int32 programs = plugin->numPrograms();
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(settings.threadSeconds));
  while (std::chrono::steady_clock::now() < end) {
    for (vst::int32 index = 0; index < params; ++index) {
      plugin->setParameter(index, unit(random));
      plugin->parameter(index);
      plugin->requestText(vst::effGetParamDisplay, index, text.data());
      if (++changes % kChangesPerProgramSwitch == 0 && programs > 0) {
        plugin->setProgram(static_cast<vst::int32>(changes / kChangesPerProgramSwitch % programs));
        plugin->requestText(vst::effGetProgramName, 0, text.data());
      }
    }
    if (params == 0) std::this_thread::yield();
  }
  stop = true;
  audioThread.join();

  std::ostringstream seen;
  seen << audio.blocks << " blocks processed while " << changes << " parameter changes were made"
       << " from another thread in " << settings.threadSeconds << " s";
  if (audio.nonFinite > 0) {
    report.fail(seen.str() + ": " + std::to_string(audio.nonFinite) +
                " non-finite output samples, the first: " + audio.firstNonFinite);
  }
  report.seen(seen.str() + ", every output sample finite");
}
