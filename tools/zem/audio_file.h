// Sound files through libsndfile: any format it reads comes in as a mono stream, and the
// effect's stereo result goes out in the format the user picks.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Reads a file block by block, reducing its channels to the one channel the effect takes.
class SoundFileReader {
 public:
  // `channel` picks one channel, counted from 1; without it all channels are mixed.
  // Throws std::runtime_error when the file cannot be read or has no such channel.
  SoundFileReader(const std::filesystem::path& path, std::optional<int> channel);
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  int sampleRate() const { return info_.samplerate; }
  int channels() const { return info_.channels; }
  std::int64_t frames() const { return info_.frames; }

  // Fills `mono` with up to `maxFrames` frames; answers how many were read, 0 at the end.
  std::int64_t readMono(float* mono, std::int64_t maxFrames);

 private:
  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  std::optional<int> channel_;
  std::vector<float> interleaved_;
};

// The output formats offered, by the names the command line takes.
struct OutputFormat {
  const char* name;
  int sndfileFormat;
  const char* description;
};
const std::vector<OutputFormat>& outputFormats();
// The format with that name; throws std::runtime_error listing the names otherwise.
const OutputFormat& outputFormat(const std::string& name);
// The format written when the user asks for none: 32-bit float WAV, which keeps every
// sample exactly as the plug-in made it.
constexpr const char* kDefaultOutputFormat = "wav";

// Writes interleaved frames to a new file.
class SoundFileWriter {
 public:
  // `shownName` is what error messages call the file: the name the user gave, not the
  // temporary one being written.
  SoundFileWriter(const std::filesystem::path& path, std::string shownName,
                  const OutputFormat& format, int sampleRate, int channels);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  void write(const float* interleaved, std::int64_t frames);
  // Finishes the file; throws std::runtime_error when the last write fails.
  void close();

 private:
  std::string path_;
  std::string shownName_;
  SNDFILE* file_ = nullptr;
};
