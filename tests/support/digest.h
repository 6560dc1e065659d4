// A 64-bit FNV-1a digest of samples' bit patterns: equal digests mean the same samples,
// bit for bit, so a long output can be checked against one recorded number.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace zemtest {

class Digest {
 public:
  void add(const float* samples, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &samples[i], sizeof bits);
      for (int byte = 0; byte < 4; ++byte) {
        value_ ^= (bits >> (8 * byte)) & 0xFFU;
        value_ *= kPrime;
      }
    }
  }
  void add(const std::vector<float>& samples) { add(samples.data(), samples.size()); }
  std::uint64_t value() const { return value_; }

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

}  // namespace zemtest
