/*
 * Reads sound files as one channel and writes interleaved frames through libsndfile. The reader
 * gathers whole blocks, then picks a channel or averages them all. The writer takes one of two
 * paths, chosen in its constructor: libsndfile frames the file itself, or, for a WAV whose known
 * length fits RIFF, this code writes the header and libsndfile only converts samples, handing the
 * bytes back through the riff calls. Those calls share one RiffOutput, which holds the descriptor,
 * the position in the sound data and the first write error. A writer needs close() after its last
 * write, because that is where late failures are reported.
 */
#include "tools/zem/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/zem/claimed_length.h"

namespace {

// libsndfile's messages come as "System error : No such file or directory.", "Error : this
// file format does not support pipe write" or "Format not recognised."; one error line reads better
// without the prefix and the stop.
std::runtime_error fileError(const std::string& what, const std::string& path, SNDFILE* file) {
  // With a null handle libsndfile answers for the last failed open, so callers pass nullptr when
  // there is no file yet. The text is copied before anything else can replace it.
  std::string message = sf_strerror(file);
  for (const std::string prefix : {"System error : ", "Error : "}) {
    if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
  }
  while (!message.empty() && (message.back() == '.' || message.back() == '\n')) message.pop_back();
  return std::runtime_error(what + " " + path + ": " + message);
}

// RIFF's sizes are 32-bit: the RIFF chunk's size counts everything after its 8-byte header.
constexpr std::uint64_t kLargestRiffSize = 0xFFFFFFFFULL;

bool isFloat(int subtype) {
  return subtype == SF_FORMAT_FLOAT;
}

int bytesPerSampleOf(int subtype) {
  switch (subtype) {
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_PCM_24:
      return 3;
    // The formats that take the RIFF path are float, 24-bit and 16-bit, so what is left here is
    // 16-bit.
    default:
      return 2;
  }
}

// The header before the samples: the RIFF chunk's, the format chunk (18 bytes with the
// size of an extension that is empty, for float, which is not PCM), for float the fact
// chunk with the frame count, and the data chunk's.
std::uint64_t riffHeaderBytes(int subtype) {
  // This comes to 44 bytes for PCM and 58 for float. It must agree with what writeRiffHeader puts
  // out, since the RIFF size is computed from it.
  return 12 + 8 + (isFloat(subtype) ? 18 + 12 : 16) + 8;
}

std::uint64_t riffDataBytes(int subtype, std::int64_t frames, int channels) {
  return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) *
         static_cast<std::uint64_t>(bytesPerSampleOf(subtype));
}

bool fitsRiff(int subtype, std::int64_t frames, int channels) {
  if (frames < 0 || channels <= 0) return false;
  const std::uint64_t data = riffDataBytes(subtype, frames, channels);
  // The data is tested alone first, so that the sum below starts from a value of at most 32 bits
  // and cannot wrap.
  if (data > kLargestRiffSize) return false;
  // For stereo float the most that fits is 536870905 frames: 4294967240 bytes of data and 50 of
  // header make 4294967290, and one more frame goes past 4294967295. An odd data size costs one
  // more byte for the pad.
  return riffHeaderBytes(subtype) - 8 + data + (data & 1U) <= kLargestRiffSize;
}

void putLittleEndian(std::vector<unsigned char>& bytes, std::uint64_t value, int count) {
  // The lowest byte goes first whatever the machine's own order: 44100 in 4 bytes becomes 44 AC 00
  // 00 in hexadecimal.
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putTag(std::vector<unsigned char>& bytes, const char* tag) {
  bytes.insert(bytes.end(), tag, tag + 4);
}

// Writes all of `bytes`; false with errno set when the descriptor refuses.
bool writeAll(int descriptor, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    const ssize_t written = ::write(descriptor, next, count);
    // A signal that arrives before any byte is written is no failure. A short write is none
    // either: the loop goes on with the bytes that are left, as pipes may take a block in pieces.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// libsndfile's view of the sound data of a RIFF WAV that zem frames: a stream it appends to.
using RiffOutput = SoundFileWriter::RiffOutput;

sf_count_t riffLength(void* user) {
  // Nothing is ever overwritten, so the length and the write position are the same number.
  return static_cast<RiffOutput*>(user)->position;
}

sf_count_t riffSeek(sf_count_t offset, int whence, void* user) {
  RiffOutput& output = *static_cast<RiffOutput*>(user);
  // Taking every other origin as the current position also serves SEEK_END, because the end is the
  // current position. At position 4096, a seek to 4096 succeeds and a seek to 0 is refused.
  const sf_count_t target = whence == SEEK_SET ? offset : output.position + offset;
  // Raw data is only ever appended; asking where it is answers here.
  return target == output.position ? target : -1;
}

sf_count_t riffRead(void*, sf_count_t, void*) {
  return 0;
}

sf_count_t riffWrite(const void* bytes, sf_count_t count, void* user) {
  RiffOutput& output = *static_cast<RiffOutput*>(user);
  if (count <= 0) return 0;
  if (!writeAll(output.descriptor, bytes, static_cast<std::size_t>(count))) {
    // Only the first error is kept, as it is the cause of those after it. EIO stands in when errno
    // is 0, because 0 in this field means that no write has failed.
    if (output.error == 0) output.error = errno != 0 ? errno : EIO;
    return 0;
  }
  output.position += count;
  return count;
}

sf_count_t riffTell(void* user) {
  return static_cast<RiffOutput*>(user)->position;
}

SF_VIRTUAL_IO riffCalls = {riffLength, riffSeek, riffRead, riffWrite, riffTell};

}  // namespace

// A constructor that throws never reaches the destructor, so each check that fails after the open
// closes the file itself before it throws.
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
  // A claim is kept only when it exceeds the frames found, so an empty headerFrames() means that
  // the header promises no more than the file holds.
  if (claimed && *claimed > info_.frames) claimedFrames_ = claimed;
}

SoundFileReader::~SoundFileReader() {
  sf_close(file_);
}

// Reads interleaved frames into a buffer that grows to the largest block asked for and is then
// reused. An answer below maxFrames means that the end was reached; asking for 0 frames also
// answers 0, which looks the same as the end.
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
    // A decoder can report an error along with frames it did deliver, so the handle's error state
    // is tested as well as the count.
    if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) throw fileError("cannot read", path_, file_);
    if (got == 0) break;
    read += got;
  }
  framesRead_ += read;
  const std::size_t frames = static_cast<std::size_t>(read);
  if (channel_) {
    // Channels count from 1 for the user and from 0 in the buffer: channel 2 of a stereo file
    // takes samples 1, 3, 5 and so on.
    const std::size_t picked = static_cast<std::size_t>(*channel_ - 1);
    for (std::size_t i = 0; i < frames; ++i) mono[i] = interleaved_[i * channels + picked];
  } else {
    // Dividing by the channel count gives the mean, so the mix is never louder than the loudest
    // channel: 1.0 and 0.5 give 0.75.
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

// Each format named here must also be a name in outputFormats(), or outputFormat() would throw for
// a known extension.
constexpr Extension kExtensions[] = {
    {".wav", "wav"},   {".flac", "flac"}, {".ogg", "ogg"}, {".oga", "ogg"},
    {".aiff", "aiff"}, {".aif", "aiff"},  {".w64", "w64"}, {".rf64", "rf64"},
};

std::string lowerCase(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes beyond ASCII may be where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

const std::vector<OutputFormat>& outputFormats() {
  // The list lives until the program ends, which matters because callers and SoundFileWriter keep
  // references into it. The entries wav and rf64 have the same libsndfile format and differ in
  // wavUnlessLarge: only the first may become plain RIFF.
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
  // A format named by the user wins over the extension, so a path with an unknown extension, or
  // none, is accepted here.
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
  // One second of stereo float at 44100 Hz takes 44100 * 2 * 4 = 352800 bytes. Compressed formats
  // have 0 bytes per sample, which makes the product 0.
  return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) *
         static_cast<std::uint64_t>(format.bytesPerSample);
}

SoundFileWriter::SoundFileWriter(const std::filesystem::path& path, std::string shownName,
                                 const OutputFormat& format, int sampleRate, int channels,
                                 std::int64_t expectedFrames)
    : path_(path.string()), shownName_(std::move(shownName)), format_(format), channels_(channels) {
  const int subtype = format.sndfileFormat & SF_FORMAT_SUBMASK;
  // A negative length means unknown and goes to libsndfile as RF64, as does a known length that is
  // too long for RIFF.
  if (format.wavUnlessLarge && expectedFrames >= 0 && fitsRiff(subtype, expectedFrames, channels)) {
    openRiff(format, sampleRate, expectedFrames);
    return;
  }
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format.sndfileFormat;
  // Asked before the open, so that a rate or channel count the format cannot take is refused
  // without creating or emptying the file.
  if (sf_format_check(&info) == 0) {
    throw std::runtime_error(std::string("cannot write ") + format.description + " at " +
                             std::to_string(sampleRate) + " Hz");
  }
  file_ = sf_open(path_.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) throw fileError("cannot write", shownName_, nullptr);
  // Integer formats cannot hold values beyond full scale: clip them rather than let them
  // wrap round.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // Of a known length too long for RIFF, a WAV stays RF64.
  if (format.wavUnlessLarge && expectedFrames < 0 &&
      sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE) {
    sf_close(file_);
    file_ = nullptr;
    throw std::runtime_error("cannot write " + shownName_ +
                             ": this libsndfile cannot write WAV files beyond 4 GiB");
  }
}

void SoundFileWriter::openRiff(const OutputFormat& format, int sampleRate, std::int64_t frames) {
  // The fields set here are read by writeRiffHeader, so they come before it; the header in turn
  // must be out before libsndfile is given the descriptor to append samples to.
  riff_ = true;
  expectedFrames_ = frames;
  sampleRate_ = sampleRate;
  subtype_ = format.sndfileFormat & SF_FORMAT_SUBMASK;
  const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    throw std::runtime_error("cannot write " + shownName_ + ": " + std::strerror(errno));
  }
  struct stat status {};
  riffOutput_.descriptor = descriptor;
  riffOutput_.seekable = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  writeRiffHeader(frames, false);
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels_;
  // As raw data libsndfile adds no header of its own. The byte order is fixed because RIFF samples
  // are little-endian on every machine.
  info.format = SF_FORMAT_RAW | subtype_ | SF_ENDIAN_LITTLE;
  // libsndfile keeps the address of riffOutput_ and uses it until sf_close, so this object must
  // not move; its copy operations are deleted.
  file_ = sf_open_virtual(&riffCalls, SFM_WRITE, &info, &riffOutput_);
  if (file_ == nullptr) throw fileError("cannot write", shownName_, nullptr);
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

void SoundFileWriter::writeRiffHeader(std::int64_t frames, bool rewrite) {
  const std::uint64_t data = riffDataBytes(subtype_, frames, channels_);
  const bool floating = isFloat(subtype_);
  const auto bytesPerSample = static_cast<std::uint64_t>(bytesPerSampleOf(subtype_));
  const auto channels = static_cast<std::uint64_t>(channels_);
  std::vector<unsigned char> header;
  putTag(header, "RIFF");
  // The pad byte counts in the RIFF size but not in the data size below. Three frames of 24-bit
  // mono are 9 bytes: this field holds 36 + 9 + 1 = 46, and the data size holds 9.
  putLittleEndian(header, riffHeaderBytes(subtype_) - 8 + data + (data & 1U), 4);
  putTag(header, "WAVE");
  putTag(header, "fmt ");
  putLittleEndian(header, floating ? 18 : 16, 4);
  putLittleEndian(header, floating ? 3 : 1, 2);  // IEEE float or PCM
  putLittleEndian(header, channels, 2);
  putLittleEndian(header, static_cast<std::uint64_t>(sampleRate_), 4);
  // The bytes per second, then the bytes of one frame across all channels: for 16-bit stereo at
  // 44100 Hz they are 176400 and 4.
  putLittleEndian(header, static_cast<std::uint64_t>(sampleRate_) * channels * bytesPerSample, 4);
  putLittleEndian(header, channels * bytesPerSample, 2);
  putLittleEndian(header, 8 * bytesPerSample, 2);
  if (floating) {
    putLittleEndian(header, 0, 2);  // no extension
    putTag(header, "fact");
    putLittleEndian(header, 4, 4);
    putLittleEndian(header, static_cast<std::uint64_t>(frames), 4);
  }
  putTag(header, "data");
  putLittleEndian(header, data, 4);
  const bool written = rewrite ? pwrite(riffOutput_.descriptor, header.data(), header.size(), 0) ==
                                     static_cast<ssize_t>(header.size())
                               : writeAll(riffOutput_.descriptor, header.data(), header.size());
  if (!written) {
    throw std::runtime_error("cannot write " + shownName_ + ": " + std::strerror(errno));
  }
}

void SoundFileWriter::finishRiff() {
  // Closing comes first, because libsndfile may still hand over bytes through riffWrite; only then
  // is the recorded error final.
  const int result = sf_close(file_);
  file_ = nullptr;
  const int descriptor = riffOutput_.descriptor;
  riffOutput_.descriptor = -1;
  // The reason arrives as a finished string, so closing the descriptor here cannot change the
  // errno it was made from.
  const auto fail = [&](const std::string& why) {
    ::close(descriptor);
    return std::runtime_error("cannot finish " + shownName_ + ": " + why);
  };
  // The error recorded by riffWrite is tested before libsndfile's result because it gives the
  // system's own reason, such as a full disk.
  if (riffOutput_.error != 0) throw fail(std::strerror(riffOutput_.error));
  if (result != 0) throw fail(sf_error_number(result));
  std::int64_t frames = framesWritten_;
  if (frames != expectedFrames_) {
    if (riffOutput_.seekable && fitsRiff(subtype_, frames, channels_)) {
      writeRiffHeader(frames, true);
    } else if (!riffOutput_.seekable && frames < expectedFrames_) {
      // A stream's header has gone out: silence makes up the frames it announced.
      const std::vector<unsigned char> silence(
          static_cast<std::size_t>(riffDataBytes(subtype_, 1, channels_)) * 4096, 0);
      // If 10000 frames of 16-bit stereo were announced and 9000 came, 1000 * 4 = 4000 bytes are
      // missing. Zero bytes are silence in signed PCM and in float alike.
      std::uint64_t missing = riffDataBytes(subtype_, expectedFrames_ - frames, channels_);
      while (missing > 0) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(missing, silence.size()));
        if (!writeAll(descriptor, silence.data(), count)) throw fail(std::strerror(errno));
        missing -= count;
      }
      // The pad below must follow from the frames now in the stream, not from those the caller
      // wrote.
      frames = expectedFrames_;
    } else {
      throw fail("more sound than its header announces");
    }
  }
  // RIFF chunks start at even offsets. Only 24-bit sound with an odd number of samples needs the
  // pad, as the other sample sizes are even.
  if ((riffDataBytes(subtype_, frames, channels_) & 1U) != 0) {
    const unsigned char pad = 0;
    if (!writeAll(descriptor, &pad, 1)) throw fail(std::strerror(errno));
  }
  // A delayed write error may show only here. This does not go through fail, which would close the
  // descriptor a second time.
  if (::close(descriptor) != 0) {
    throw std::runtime_error("cannot finish " + shownName_ + ": " + std::strerror(errno));
  }
}

SoundFileWriter::~SoundFileWriter() {
  // The file goes before the descriptor, as sf_close may still write through it. After close()
  // there is no file and the descriptor is -1, so nothing is closed twice; failures here go
  // unreported.
  if (file_ != nullptr) sf_close(file_);
  if (riffOutput_.descriptor >= 0) ::close(riffOutput_.descriptor);
}

void SoundFileWriter::write(const float* interleaved, std::int64_t frames) {
  // The whole total is tested before any of this block is written. Stereo float AIFF takes 8 bytes
  // a frame, so 268434944 frames are accepted and one more is refused.
  if (format_.maxDataBytes != 0 &&
      audioDataBytes(format_, framesWritten_ + frames, channels_) > format_.maxDataBytes) {
    throw std::runtime_error("cannot write " + shownName_ + ": " + format_.description +
                             " cannot hold this much sound; choose w64, rf64 or wav");
  }
  framesWritten_ += frames;
  if (sf_writef_float(file_, interleaved, frames) != frames) {
    if (riff_ && riffOutput_.error != 0) {
      throw std::runtime_error("cannot write " + shownName_ + ": " +
                               std::strerror(riffOutput_.error));
    }
    throw fileError("cannot write", shownName_, file_);
  }
}

void SoundFileWriter::close() {
  if (riff_) {
    finishRiff();
    return;
  }
  const int result = sf_close(file_);
  file_ = nullptr;
  // The handle is gone by now, so the message comes from the error number and not from the file.
  if (result != 0)
    throw std::runtime_error("cannot finish " + shownName_ + ": " + sf_error_number(result));
}
