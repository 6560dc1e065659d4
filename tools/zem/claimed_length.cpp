#include "tools/zem/claimed_length.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// libsndfile's log of the header it parsed; ample for any header it logs.
constexpr int kLogBytes = 16384;

// The log line that gives a container's data size, and the bytes that size counts
// besides the sound: Wave64 counts its 24-byte chunk header, AIFF's SSND chunk its
// offset and block size.
struct DataSizeLine {
  int majorFormat;
  const char* key;
  std::uint64_t overheadBytes;
};

constexpr DataSizeLine kDataSizeLines[] = {
    {SF_FORMAT_WAV, "data", 0},  {SF_FORMAT_WAVEX, "data", 0}, {SF_FORMAT_RF64, "Data size", 0},
    {SF_FORMAT_W64, "data", 24}, {SF_FORMAT_AIFF, "SSND", 8},
};

// Bytes per sample of the uncompressed encodings; 0 for the others.
std::uint64_t bytesPerSample(int subtype) {
  switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

// The number after "KEY :" at the start of a log line (indentation aside).
std::optional<std::uint64_t> loggedSize(const std::string& log, const std::string& key) {
  std::istringstream lines(log);
  const std::string prefix = key + " : ";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    const char* digits = line.c_str() + start + prefix.size();
    char* end = nullptr;
    const unsigned long long size = std::strtoull(digits, &end, 10);
    if (end == digits) return std::nullopt;
    return size;
  }
  return std::nullopt;
}

// A WAV file cut inside its data chunk's size field logs that size as 0. The RIFF chunk's
// size still tells the whole take's length: the data is what follows the header that the
// RIFF, format and data chunk headers make, when the format chunk leads straight to data,
// as it must for the cut to fall there.
std::optional<std::uint64_t> sizeFromRiff(const std::string& log) {
  const std::optional<std::uint64_t> riff = loggedSize(log, "RIFF");
  const std::optional<std::uint64_t> format = loggedSize(log, "fmt ");
  if (!riff || !format) return std::nullopt;
  const std::uint64_t header = 4 + 8 + *format + 8;  // after the RIFF chunk's own 8 bytes
  if (*riff <= header) return std::nullopt;
  return *riff - header;
}

}  // namespace

std::optional<std::int64_t> claimedFrames(SNDFILE* file, const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const std::uint64_t frameBytes =
      bytesPerSample(info.format & SF_FORMAT_SUBMASK) * static_cast<std::uint64_t>(info.channels);
  if (frameBytes == 0) return std::nullopt;
  for (const DataSizeLine& line : kDataSizeLines) {
    if (line.majorFormat != major) continue;
    std::vector<char> log(kLogBytes, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), kLogBytes);
    log.back() = '\0';
    std::optional<std::uint64_t> size = loggedSize(log.data(), line.key);
    if (size && *size == 0 && major == SF_FORMAT_WAV) size = sizeFromRiff(log.data());
    if (!size || *size < line.overheadBytes) return std::nullopt;
    return static_cast<std::int64_t>((*size - line.overheadBytes) / frameBytes);
  }
  return std::nullopt;
}
