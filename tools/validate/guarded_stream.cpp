/*
 * Streams one input through an effect block by block, and compares two such runs. For each block
 * runGuardedStream arms the guards, fills the buffers, records what the outputs hold, calls the
 * effect, then checks guards and samples and records the outputs again. streamDifference needs
 * both records, because an accumulating call adds to what was there. evenSplit and randomSplit
 * supply block sizes that add up to the input's length.
 */
#include "tools/validate/guarded_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "tools/validate/guarded_channels.h"

namespace {

// What an output buffer holds before a call: small values that differ from sample to
// sample and from run to run, so that a sample the effect forgot to write shows.
float stalePattern(std::size_t frame, std::size_t channel, unsigned salt) {
  // The step runs from 0 to 16, so values lie between -0.25 and 0.25. Frame 2 of channel 1 with
  // salt 0 gives 17 % 17 = 0, hence -0.25. The next frame moves the step by 7, so neighbours
  // differ.
  const auto step = static_cast<int>((frame * 7 + channel * 3 + salt) % 17);
  return static_cast<float>(step - 8) / 32.0F;
}

// Larger blocks are rarer: a random split should reach every size, and many blocks.
vst::int32 randomBlockFrames(std::mt19937& random) {
  // Draws an exponent first, then a size up to that power of two: a 3 allows 0 to 8 frames, and
  // only a 12 reaches kMaxProbeFrames. Empty blocks can come out of any exponent.
  std::uniform_int_distribution<int> scale(0, 12);
  std::uniform_int_distribution<vst::int32> frames(0,
                                                   std::min(kMaxProbeFrames, 1 << scale(random)));
  return frames(random);
}

}  // namespace

StreamResult runGuardedStream(PluginInstance& plugin, const std::vector<float>& input,
                              const std::vector<vst::int32>& blocks, ProcessingMode mode,
                              Placement placement, unsigned salt) {
  const vst::int32 inputs = plugin.numInputs();
  const vst::int32 outputs = plugin.numOutputs();
  // With one input and two outputs in place, output 0 uses the input's buffer and output 1 keeps
  // its own.
  const vst::int32 shared = placement == Placement::kInPlace ? std::min(inputs, outputs) : 0;
  GuardedChannels in(inputs, kMaxProbeFrames);
  GuardedChannels out(outputs, kMaxProbeFrames);
  // The extra element copies the closing null, so the array is not empty even for an effect
  // without outputs.
  std::vector<float*> outputPointers(out.pointers(), out.pointers() + outputs + 1);
  for (vst::int32 c = 0; c < shared; ++c) outputPointers[c] = in.block(c);

  StreamResult result;
  result.outputs.assign(outputs, std::vector<float>(input.size()));
  result.held.assign(outputs, std::vector<float>(input.size()));
  std::size_t start = 0;
  for (const vst::int32 frames : blocks) {
    in.arm(frames);
    out.arm(frames);
    for (vst::int32 c = 0; c < inputs; ++c) {
      std::copy_n(input.begin() + start, frames, in.block(c));
    }
    const bool finiteInput =
        std::all_of(input.begin() + static_cast<std::ptrdiff_t>(start),
                    input.begin() + static_cast<std::ptrdiff_t>(start) + frames,
                    [](float s) { return std::isfinite(s); });
    // Chosen anew for each block: an effect that still gives NaN in a later block of finite input
    // is recorded as a fault, not as passing the sample through.
    std::string& nonFinite = finiteInput ? result.fault : result.passedThrough;
    // Starts after the shared channels, where the pattern would overwrite the input just copied
    // in.
    for (vst::int32 c = shared; c < outputs; ++c) {
      for (vst::int32 i = 0; i < frames; ++i) out.block(c)[i] = stalePattern(start + i, c, salt);
    }
    // Has to come before the call, which changes these buffers. For a shared channel this records
    // the input.
    for (vst::int32 c = 0; c < outputs; ++c) {
      std::copy_n(outputPointers[c], frames, result.held[c].begin() + start);
    }

    plugin.process(in.pointers(), outputPointers.data(), frames, mode);

    // Made only for a fault: most blocks have none.
    const auto where = [&] {
      return " (" + std::to_string(frames) + "-frame block at frame " + std::to_string(start) + ")";
    };
    if (auto damage = out.damagedGuard(); damage && result.overrun.empty()) {
      result.overrun = "wrote outside the block: output " + *damage + where();
    }
    // In place, a shared output that runs past its block damages the input's guards, so it is
    // reported here under the input's number.
    if (auto damage = in.damagedGuard(); damage && result.overrun.empty()) {
      result.overrun = "wrote outside the block: input " + *damage + where();
    }
    for (vst::int32 c = 0; c < outputs; ++c) {
      for (vst::int32 i = 0; i < frames; ++i) {
        const float sample = outputPointers[c][i];
        if (!std::isfinite(sample) && nonFinite.empty()) {
          nonFinite = "output " + std::to_string(c) + " frame " + std::to_string(start + i) +
                      " is " + floatText(sample) + where();
        }
      }
      std::copy_n(outputPointers[c], frames, result.outputs[c].begin() + start);
    }
    start += static_cast<std::size_t>(frames);
  }
  return result;
}

std::vector<vst::int32> evenSplit(std::size_t frames, vst::int32 size) {
  std::vector<vst::int32> blocks;
  for (std::size_t done = 0; done < frames;) {
    // 1000 frames with size 512 give 512 and 488. The size must not be 0, or the loop would never
    // advance.
    const auto block = static_cast<vst::int32>(std::min<std::size_t>(size, frames - done));
    blocks.push_back(block);
    done += static_cast<std::size_t>(block);
  }
  return blocks;
}

std::vector<vst::int32> randomSplit(std::size_t frames, unsigned seed) {
  // The seed fixes the sequence of draws, so a split can be repeated from its seed.
  std::mt19937 random(seed);
  std::vector<vst::int32> blocks;
  for (std::size_t done = 0; done < frames;) {
    // An empty block is kept in the list but leaves `done` where it is. The last draw is cut to
    // the frames that remain.
    const auto block =
        static_cast<vst::int32>(std::min<std::size_t>(randomBlockFrames(random), frames - done));
    blocks.push_back(block);
    done += static_cast<std::size_t>(block);
  }
  return blocks;
}

ProcessingMode preferredMode(const PluginInstance& plugin) {
  return plugin.canReplace() ? ProcessingMode::kReplacing : ProcessingMode::kAccumulating;
}

const char* entryName(ProcessingMode mode) {
  return mode == ProcessingMode::kReplacing ? "processReplacing" : "process";
}

const char* placementName(Placement placement) {
  return placement == Placement::kInPlace ? "in place" : "separate";
}

std::string floatText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

namespace {

// Rounding allowed when an effect adds its output in parts, relative to the sizes added.
constexpr float kAccumulatingTolerance = 1e-6F;

// Unlike ==, this tells 0 from -0 and lets a NaN match a NaN of the same bits.
bool sameBits(float a, float b) {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

}  // namespace

std::string streamDifference(const StreamResult& run, const StreamResult& reference,
                             ProcessingMode mode) {
  // Both runs must have the same channels and length, as the reference is indexed by the run's own
  // sizes. The block splits and salts may differ.
  for (std::size_t c = 0; c < run.outputs.size(); ++c) {
    for (std::size_t i = 0; i < run.outputs[c].size(); ++i) {
      const float got = run.outputs[c][i];
      const auto where = [&] {
        return "output " + std::to_string(c) + " frame " + std::to_string(i);
      };
      if (mode == ProcessingMode::kReplacing) {
        if (!sameBits(got, reference.outputs[c][i])) {
          return where() + " is " + floatText(got) + " where the reference gives " +
                 floatText(reference.outputs[c][i]);
        }
        continue;
      }
      // If the reference went from 0.125 to 0.625, the effect added 0.5. A run whose buffer held
      // -0.25 is then expected to give 0.25, with a tolerance of 1.75e-6.
      const float added = reference.outputs[c][i] - reference.held[c][i];
      const float held = run.held[c][i];
      const float expected = held + added;
      const float tolerance = kAccumulatingTolerance * (1.0F + std::fabs(held) + std::fabs(added));
      // Written as a negated <= so that a NaN, for which the comparison is false, counts as a
      // difference.
      if (!(std::fabs(got - expected) <= tolerance)) {
        return where() + " is " + floatText(got) + " where the buffer's " + floatText(held) +
               " plus the reference's " + floatText(added) + " make " + floatText(expected);
      }
    }
  }
  return "";
}
