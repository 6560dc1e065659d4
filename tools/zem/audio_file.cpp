#include "tools/zem/audio_file.h"

#include <algorithm>
#include <stdexcept>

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

const std::vector<OutputFormat>& outputFormats() {
  static const std::vector<OutputFormat> formats = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "32-bit float WAV"},
      {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "24-bit WAV"},
      {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "16-bit WAV"},
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "24-bit FLAC"},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "32-bit float AIFF"},
      {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis"},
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

SoundFileWriter::SoundFileWriter(const std::filesystem::path& path, std::string shownName,
                                 const OutputFormat& format, int sampleRate, int channels)
    : path_(path.string()), shownName_(std::move(shownName)) {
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
}

SoundFileWriter::~SoundFileWriter() {
  if (file_ != nullptr) sf_close(file_);
}

void SoundFileWriter::write(const float* interleaved, std::int64_t frames) {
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
