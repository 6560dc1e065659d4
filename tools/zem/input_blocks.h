// IN as the effect receives it: its channels reduced to one, scaled by the input gain,
// block by block, then the silent ring-out.
#pragma once

#include <cstdint>

#include "tools/zem/audio_file.h"

class InputBlocks {
 public:
  InputBlocks(SoundFileReader& reader, float gain, std::int64_t blockFrames,
              std::int64_t tailFrames);

  // Fills `mono` with the next block (up to blockFrames frames); answers its length,
  // 0 once input and tail are through.
  std::int64_t next(float* mono);

 private:
  SoundFileReader& reader_;
  float gain_;
  std::int64_t blockFrames_;
  std::int64_t tailLeft_;
  bool inputDone_ = false;
};
