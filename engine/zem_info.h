// Who the effect is, in one place: every host adapter declares these to its host.
#pragma once

#include <cstdint>

namespace zem_info {

// Four characters packed big-endian into 32 bits, as hosts store plug-in identifiers.
constexpr std::int32_t fourCharCode(char a, char b, char c, char d) {
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24U) |
      (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16U) |
      (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8U) |
      static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr char kName[] = "ZEM";
constexpr std::int32_t kUniqueId = fourCharCode('K', 'W', 'V', '1');
constexpr std::int32_t kVersion = 1;
constexpr std::int32_t kNumInputs = 1;   // one mono input
constexpr std::int32_t kNumOutputs = 2;  // the panned pair
constexpr std::int32_t kNumParams = 8;   // Fres .. MIX, the parameters a host lists
constexpr std::int32_t kNumPrograms = 16;
constexpr char kDefaultProgramName[] = "ZEM Draskolien";

// The sample rate the cutoffs and sweep times are tuned for.
constexpr double kNominalRate = 44100.0;

}  // namespace zem_info
