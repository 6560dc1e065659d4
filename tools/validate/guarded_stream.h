// A whole input run through one instance in blocks, the way a host streams it, every
// call handed guarded buffers and every block checked: outputs finite, nothing written
// outside the block.
#pragma once

#include <string>
#include <vector>

#include "hosts/vst/plugin_instance.h"

// Every frame of every output channel.
using ChannelFrames = std::vector<std::vector<float>>;

// Where the outputs of a call are.
enum class Placement {
  kSeparate,  // outputs in buffers of their own
  kInPlace    // each output with an input of the same number is that input's buffer
};

struct StreamResult {
  ChannelFrames outputs;  // what the output buffers held after each call
  ChannelFrames held;     // what they held before it: process adds to this
  // The first fault of each kind, with where; empty when none. Only the block checks
  // judge writes outside the block, so that each fault fails the check that is about it.
  std::string fault;    // an output sample not finite, in a block of finite input
  std::string overrun;  // a write outside the block
  // The first output sample not finite in a block whose input held one that is not: the
  // effect may have passed the host's own sample through, as a plain gain does.
  std::string passedThrough;
};

// Largest block a validation hands an effect; it is told so before it starts.
constexpr vst::int32 kMaxProbeFrames = 4096;

// Runs `input` (given to every input channel) through `plugin` in blocks of the sizes in
// `blocks`, which add up to the input's length. Before each call an output buffer holds
// a pattern made from `salt`, or the input for a channel processed in place.
StreamResult runGuardedStream(PluginInstance& plugin, const std::vector<float>& input,
                              const std::vector<vst::int32>& blocks, ProcessingMode mode,
                              Placement placement, unsigned salt);

// Block sizes that cut `frames` into blocks of `size`, the last one shorter.
std::vector<vst::int32> evenSplit(std::size_t frames, vst::int32 size);
// Block sizes from 0 to kMaxProbeFrames drawn from `seed`, adding up to `frames`.
std::vector<vst::int32> randomSplit(std::size_t frames, unsigned seed);

// The entry a check uses when either would do: replacing where offered.
ProcessingMode preferredMode(const PluginInstance& plugin);
const char* entryName(ProcessingMode mode);
const char* placementName(Placement placement);

// A float as the report shows it: "nan", "inf", "-1e+30", "0.25".
std::string floatText(float value);

// Where `run` differs from `reference`, both made with `mode` from the same input, as
// "output C frame F: ..."; empty when they agree. Replacing output must agree bit for
// bit. Accumulating output is compared by what the effect added to what each buffer
// held, within rounding: an effect may add its parts one by one.
std::string streamDifference(const StreamResult& run, const StreamResult& reference,
                             ProcessingMode mode);
