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
  // The frames libsndfile found in the file.
  std::int64_t frames() const { return info_.frames; }
  // The frames the header claims, when it claims more than the file holds.
  std::optional<std::int64_t> headerFrames() const { return claimedFrames_; }
  std::int64_t framesRead() const { return framesRead_; }

  // Fills `mono` with up to `maxFrames` frames; answers how many were read, 0 at the end.
  std::int64_t readMono(float* mono, std::int64_t maxFrames);

 private:
  std::string path_;
  SF_INFO info_{};
  SNDFILE* file_ = nullptr;
  std::optional<int> channel_;
  std::optional<std::int64_t> claimedFrames_;
  std::int64_t framesRead_ = 0;
  std::vector<float> interleaved_;
};

// The output formats offered, by the names the command line takes.
struct OutputFormat {
  const char* name;
  int sndfileFormat;
  const char* description;
  int bytesPerSample;  // 0 for a compressed format
  // A WAV file of a known length is written as plain RIFF WAV, with a complete format
  // chunk, when it fits RIFF's 4 GiB, and as RF64 only when it does not: small files stay
  // readable by every program, long ones keep their true length. Of an unknown length it
  // is written as RF64, which libsndfile turns back into plain RIFF on closing when it fits.
  bool wavUnlessLarge = false;
  // Largest audio data the container's 32-bit sizes can describe; 0 for no limit.
  std::uint64_t maxDataBytes = 0;
};
const std::vector<OutputFormat>& outputFormats();
// The format with that name; throws std::runtime_error listing the names otherwise.
const OutputFormat& outputFormat(const std::string& name);
// The format `requested` names, or when it is empty, the one `path`'s extension (in any
// case) stands for; throws std::runtime_error for an extension zem does not know.
const OutputFormat& outputFormatFor(const std::filesystem::path& path,
                                    const std::string& requested);
// Bytes of audio data a stereo render of `frames` frames takes in `format`, when the
// format stores a fixed number of bytes per sample; 0 otherwise.
std::uint64_t audioDataBytes(const OutputFormat& format, std::int64_t frames, int channels);
// The format the demo writes: 32-bit float WAV, which keeps every sample exactly as the
// plug-in made it.
constexpr const char* kDefaultOutputFormat = "wav";

// Writes interleaved frames to a new file, or to a stream (a FIFO, a character device).
class SoundFileWriter {
 public:
  // `shownName` is what error messages call the file: the name the user gave, not the
  // temporary one being written. `expectedFrames`, when known (0 or more), decides between
  // RIFF and RF64 for WAV before anything is written; a WAV stream needs it, as its header
  // comes first and cannot be rewritten: if fewer frames come, silence makes up the rest.
  SoundFileWriter(const std::filesystem::path& path, std::string shownName,
                  const OutputFormat& format, int sampleRate, int channels,
                  std::int64_t expectedFrames = -1);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  void write(const float* interleaved, std::int64_t frames);
  // Finishes the file; throws std::runtime_error when the last write fails.
  void close();

  // libsndfile's calls for the sound of a RIFF WAV written here: the bytes after the header.
  struct RiffOutput {
    int descriptor = -1;
    bool seekable = false;
    std::int64_t position = 0;  // within the sound data
    int error = 0;              // errno of the first failed write
  };

 private:
  void openRiff(const OutputFormat& format, int sampleRate, std::int64_t frames);
  void writeRiffHeader(std::int64_t frames, bool rewrite);
  void finishRiff();

  std::string path_;
  std::string shownName_;
  SNDFILE* file_ = nullptr;
  const OutputFormat& format_;
  int channels_;
  std::int64_t framesWritten_ = 0;
  // Plain RIFF WAV: zem writes the header, libsndfile the samples (as raw data) through
  // `riff_`.
  bool riff_ = false;
  RiffOutput riffOutput_;
  std::int64_t expectedFrames_ = -1;
  int sampleRate_ = 0;
  int subtype_ = 0;
};
