// One running instance of an LV2 plug-in, every port connected as a host connects it:
// audio ports to buffers of the longest block, control inputs to values that start at the
// port's default, control outputs and CV ports to buffers of their own, atom ports to an
// empty input sequence and an output of known capacity. Construction instantiates and
// activates the plug-in; destruction deactivates and frees it.
#pragma once

#include <lilv/lilv.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/lv2/host_features.h"

namespace lv2host {

class Lv2Plugin {
 public:
  // Throws std::runtime_error when the plug-in needs a feature the host lacks, has a
  // port this host cannot connect, or does not instantiate.
  Lv2Plugin(LilvWorld* world, const LilvPlugin* plugin, double sampleRate,
            std::int32_t maxBlockFrames);
  ~Lv2Plugin();
  Lv2Plugin(const Lv2Plugin&) = delete;
  Lv2Plugin& operator=(const Lv2Plugin&) = delete;

  std::size_t audioInputs() const { return audioInputs_.size(); }
  std::size_t audioOutputs() const { return audioOutputs_.size(); }
  // The buffer each audio port is connected to now: the instance's own, of the longest block.
  float* audioInput(std::size_t k) { return audioInputs_[k].buffer; }
  const float* audioOutput(std::size_t k) const { return audioOutputs_[k].buffer; }
  // Points an audio input at samples of the caller's; the plug-in only reads them.
  void connectAudioInput(std::size_t k, const float* samples);

  // The value of the control input with this symbol, or null when there is none.
  float* controlInput(const std::string& symbol);
  // Its range as the plug-in declares it (NaN where it declares none).
  struct Range {
    float minimum;
    float maximum;
  };
  Range controlRange(const std::string& symbol) const;
  std::vector<std::string> controlSymbols() const;

  // Where the song is, as a host tells it in a time:Position object: bars and beats
  // counted from 0, speed 1 while the transport rolls and 0 while it stands.
  struct SongPosition {
    double bar;
    double barBeat;
    double beatsPerBar;
    double beatUnit;
    double beatsPerMinute;
    double speed;
    std::int64_t frame;
  };
  // The next run() tells the plug-in `position` at its first frame, on every event input.
  void tellPosition(const SongPosition& position);

  // Runs one block of `frames` (at most the longest block) with no events but a position
  // told since the last run.
  void run(std::uint32_t frames);

  const LilvPlugin* plugin() const { return plugin_; }
  LilvInstance* instance() const { return instance_; }
  HostFeatures& features() { return features_; }

 private:
  struct AudioPort {
    std::uint32_t index;
    float* buffer;
  };
  struct ControlPort {
    float minimum;
    float maximum;
  };
  void connectPorts(LilvWorld* world, std::int32_t maxBlockFrames);
  void checkRequiredFeatures(LilvWorld* world) const;
  void resetEvents();
  void writePosition(std::uint64_t* buffer);

  const LilvPlugin* plugin_;
  HostFeatures features_;
  LilvInstance* instance_ = nullptr;
  // Buffers that never move once the ports point at them.
  std::vector<std::unique_ptr<float[]>> sampleBuffers_;
  std::vector<std::unique_ptr<std::uint64_t[]>> eventBuffers_;
  std::vector<AudioPort> audioInputs_;
  std::vector<AudioPort> audioOutputs_;
  std::vector<std::uint64_t*> eventInputs_;
  std::vector<std::uint64_t*> eventOutputs_;
  // One per port, used by control ports only. The values lie in one array, one after
  // another, as a host's audio engine most often keeps them.
  std::unique_ptr<ControlPort[]> controls_;
  std::unique_ptr<float[]> controlValues_;
  std::map<std::string, std::uint32_t> controlInputOf_;
  LV2_URID sequenceType_;
  LV2_URID chunkType_;
  SongPosition position_{};
  bool positionTold_ = false;
};

}  // namespace lv2host
