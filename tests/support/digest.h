// A 64-bit FNV-1a digest of samples' bit patterns, texts and numbers: equal digests mean the
// same samples, bit for bit, so a long output can be checked against one recorded number, or
// against the digest another platform's build prints.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zemtest {

class Digest {
 public:
  void addBytes(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) value_ = (value_ ^ p[i]) * kPrime;
  }
  // A number as its eight bytes, least significant first, on every platform.
  void addWord(std::uint64_t word) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    addBytes(bytes, sizeof bytes);
  }
  // A sample as its four bytes of bit pattern, least significant first.
  void addFloat(float sample) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &sample, sizeof bits);
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    addBytes(bytes, sizeof bytes);
  }
  void addDouble(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    addWord(bits);
  }
  void add(const float* samples, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) addFloat(samples[i]);
  }
  void add(const std::vector<float>& samples) { add(samples.data(), samples.size()); }
  std::uint64_t value() const { return value_; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// Adds a block's two outputs to a digest, frame by frame (left, then right), and counts the
// samples that sound (are not zero) and those that are not finite.
inline void addStereo(Digest& digest, const std::vector<float>& left,
                      const std::vector<float>& right, std::size_t frames, std::uint64_t& sounding,
                      std::uint64_t& nonFinite) {
  for (std::size_t i = 0; i < frames; ++i) {
    for (float sample : {left[i], right[i]}) {
      digest.addFloat(sample);
      if (sample != 0.0F) ++sounding;
      if (!std::isfinite(sample)) ++nonFinite;
    }
  }
}

}  // namespace zemtest
