#include "tools/zem/audio_file.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tools/zem/claimed_length.h"

namespace {

// libsndfile's messages come as "System error : No such file or directory." or
// "Format not recognised."; one error line reads better without the prefix and the stop.
std::runtime_error fileError(const std::string& what, const std::string& path, SNDFILE* file) {
  std::string message = sf_strerror(file);
  const std::string systemPrefix = "System error : ";
  if (message.compare(0, systemPrefix.size(), systemPrefix) == 0) {
    message.erase(0, systemPrefix.size());
  }
  while (!message.empty() && (message.back() == '.' || message.back() == '\n')) message.pop_back();
  return std::runtime_error(what + " " + path + ": " + message);
}

}  // namespace

SoundFileReader::SoundFileReader(const std::filesystem::path& path, std::optional<int> channel)
    : path_(path.string()), channel_(channel) {
  file_ = sf_open(path_.c_str(), SFM_READ, &info_);
  if (file_ == nullptr) throw fileError("cannot read", path_, nullptr);
  if (info_.channels < 1) {
    sf_close(file_);
    throw std::runtime_error("cannot read " + path_ + ": it has no channels");
  }
  if (channel_ && (*channel_ < 1 || *channel_ > info_.channels)) {
    const std::string count = std::to_string(info_.channels);
    sf_close(file_);
    throw std::runtime_error("channel " + std::to_string(*channel_) + " does not exist: " + path_ +
                             " has " + count + " channel" + (info_.channels == 1 ? "" : "s"));
  }
  const std::optional<std::int64_t> claimed = claimedFrames(file_, info_);
  if (claimed && *claimed > info_.frames) claimedFrames_ = claimed;
}

SoundFileReader::~SoundFileReader() {
  sf_close(file_);
}

std::int64_t SoundFileReader::readMono(float* mono, std::int64_t maxFrames) {
  const std::size_t channels = static_cast<std::size_t>(info_.channels);
  const std::size_t needed = static_cast<std::size_t>(maxFrames) * channels;
  if (interleaved_.size() < needed) interleaved_.resize(needed);
  // Some decoders hand out less than asked before the end; keep reading so that every
  // block but the last is whole and block boundaries do not depend on the format.
  sf_count_t read = 0;
  while (read < maxFrames) {
    const sf_count_t got =
        sf_readf_float(file_, interleaved_.data() + read * info_.channels, maxFrames - read);
    if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) throw fileError("cannot read", path_, file_);
    if (got == 0) break;
    read += got;
  }
  framesRead_ += read;
  const std::size_t frames = static_cast<std::size_t>(read);
  if (channel_) {
    const std::size_t picked = static_cast<std::size_t>(*channel_ - 1);
    for (std::size_t i = 0; i < frames; ++i) mono[i] = interleaved_[i * channels + picked];
  } else {
    const float scale = 1.0F / static_cast<float>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
      float sum = 0.0F;
      for (std::size_t c = 0; c < channels; ++c) sum += interleaved_[i * channels + c];
      mono[i] = sum * scale;
    }
  }
  return read;
}

namespace {

// AIFF describes its chunks with signed 32-bit sizes, and the FORM chunk that holds the
// audio also counts the header chunks: this leaves them ample room.
constexpr std::uint64_t kAiffMaxDataBytes = (std::uint64_t{1} << 31U) - 4096U;

struct Extension {
  const char* extension;  // in lower case, with its dot
  const char* format;
};

constexpr Extension kExtensions[] = {
    {".wav", "wav"},   {".flac", "flac"}, {".ogg", "ogg"}, {".oga", "ogg"},
    {".aiff", "aiff"}, {".aif", "aiff"},  {".w64", "w64"}, {".rf64", "rf64"},
};

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const std::vector<OutputFormat>& outputFormats() {
  static const std::vector<OutputFormat> formats = {
      {"wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "32-bit float WAV", 4, true},
      {"wav24", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "24-bit WAV", 3, true},
      {"wav16", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "16-bit WAV", 2, true},
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "24-bit FLAC", 0},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "32-bit float AIFF, up to 2 GiB", 4, false,
       kAiffMaxDataBytes},
      {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis", 0},
      {"w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, "32-bit float Wave64", 4},
      {"rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "32-bit float RF64", 4},
  };
  return formats;
}

const OutputFormat& outputFormat(const std::string& name) {
  const auto& formats = outputFormats();
  const auto found = std::find_if(formats.begin(), formats.end(),
                                  [&](const OutputFormat& format) { return name == format.name; });
  if (found != formats.end()) return *found;
  std::string names;
  for (const OutputFormat& format : formats)
    names += (names.empty() ? "" : ", ") + std::string(format.name);
  throw std::runtime_error("unknown output format '" + name + "'; choose one of " + names);
}

const OutputFormat& outputFormatFor(const std::filesystem::path& path,
                                    const std::string& requested) {
  if (!requested.empty()) return outputFormat(requested);
  const std::string extension = lowerCase(path.extension().string());
  for (const Extension& known : kExtensions) {
    if (extension == known.extension) return outputFormat(known.format);
  }
  std::string extensions;
  for (const Extension& known : kExtensions) {
    extensions += (extensions.empty() ? "" : ", ") + std::string(known.extension);
  }
  const std::string what =
      extension.empty() ? "has no extension" : "ends in '" + path.extension().string() + "'";
  throw std::runtime_error(path.string() + " " + what +
                           ", which names no format zem writes; end it in " + extensions +
                           ", or choose a format with --format");
}

std::uint64_t audioDataBytes(const OutputFormat& format, std::int64_t frames, int channels) {
  if (frames <= 0 || channels <= 0) return 0;
  return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) *
         static_cast<std::uint64_t>(format.bytesPerSample);
}

SoundFileWriter::SoundFileWriter(const std::filesystem::path& path, std::string shownName,
                                 const OutputFormat& format, int sampleRate, int channels)
    : path_(path.string()), shownName_(std::move(shownName)), format_(format), channels_(channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format.sndfileFormat;
  if (sf_format_check(&info) == 0) {
    throw std::runtime_error(std::string("cannot write ") + format.description + " at " +
                             std::to_string(sampleRate) + " Hz");
  }
  file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) throw fileError("cannot write", shownName_, nullptr);
  // Integer formats cannot hold values beyond full scale: clip them rather than let them
  // wrap round.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (format.wavUnlessLarge &&
      sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE) {
    sf_close(file_);
    file_ = nullptr;
    throw std::runtime_error("cannot write " + shownName_ +
                             ": this libsndfile cannot write WAV files beyond 4 GiB");
  }
}

SoundFileWriter::~SoundFileWriter() {
  if (file_ != nullptr) sf_close(file_);
}

void SoundFileWriter::write(const float* interleaved, std::int64_t frames) {
  if (format_.maxDataBytes != 0 &&
      audioDataBytes(format_, framesWritten_ + frames, channels_) > format_.maxDataBytes) {
    throw std::runtime_error("cannot write " + shownName_ + ": " + format_.description +
                             " cannot hold this much sound; choose w64, rf64 or wav");
  }
  framesWritten_ += frames;
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    throw fileError("cannot write", shownName_, file_);
  }
}

void SoundFileWriter::close() {
  const int result = sf_close(file_);
  file_ = nullptr;
  if (result != 0)
    throw std::runtime_error("cannot finish " + shownName_ + ": " + sf_error_number(result));
}
