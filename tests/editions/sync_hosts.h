// The editions as hosts with a transport drive them: a CLAP host passing a transport with
// every process call, an LV2 host telling a time:Position before every block, a VST3 host
// passing a process context with every call. Parameters by the editions' own table
// (params/edition_parameters.h); either edition, mono or ZEM Stereo.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/editions/edition_instance.h"

namespace zemtest {

// What the host says about the time at a block's start.
struct Transport {
  bool playing = true;
  double beats = 0.0;  // the song position since bar 1's first beat, in beats
  double bpm = 120.0;
  int beatsPerBar = 4;
  int beatType = 4;
};

class TimedEdition {
 public:
  virtual ~TimedEdition() = default;
  // A parameter of params/edition_parameters.h; it reaches the plug-in with the next block.
  virtual void set(std::uint32_t parameter, double value) = 0;
  // One block, with the transport (none when null); inputs as the edition has, two outputs.
  virtual void block(const float* const* inputs, float* const* outputs, std::uint32_t frames,
                     const Transport* transport) = 0;
  virtual std::uint32_t inputs() const = 0;

  // Plays `input` (one channel, fed to every input) in blocks of `blockSize`; while the
  // transport plays, it moves on at its tempo. Null: no transport at all.
  Stereo render(const std::vector<float>& input, Transport* transport,
                std::uint32_t blockSize = 256, double rate = 44100.0);
  // The same with a signal for each input.
  Stereo render(const std::vector<float>& left, const std::vector<float>& right,
                Transport* transport, std::uint32_t blockSize = 256, double rate = 44100.0);
};

// The formats whose hosts here pass a transport: the hosted ones and VST3.
#if ZEM_HOSTS_LV2
constexpr Format kTimedFormats[] = {Format::kClap, Format::kLv2, Format::kVst3};
#else
constexpr Format kTimedFormats[] = {Format::kClap, Format::kVst3};
#endif

// A new activated instance of the mono edition or of ZEM Stereo, or null with a failure.
std::unique_ptr<TimedEdition> openTimed(Format format, bool stereo = false, double rate = 44100.0);

}  // namespace zemtest
