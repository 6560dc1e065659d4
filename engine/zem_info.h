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
constexpr std::int32_t kVersion = 1;  // the record's version field, as the library always had

// The release, for every format, the zem program and the package alike. The build reads
// kVersionText from here (CMakeLists.txt), so a release changes these lines and nothing else.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 3;
constexpr int kVersionPatch = 0;
constexpr char kVersionText[] = "1.3.0";
// The project's home page, which hosts show beside the plug-in's name.
constexpr char kUrl[] = "https://zem.example/";
constexpr std::int32_t kNumInputs = 1;   // one mono input
constexpr std::int32_t kNumOutputs = 2;  // the panned pair
constexpr std::int32_t kNumParams = 8;   // Fres .. MIX, the parameters a host lists
constexpr std::int32_t kNumPrograms = 16;
constexpr char kDefaultProgramName[] = "ZEM Draskolien";

// The text is the three numbers, so no two formats can say different releases.
constexpr bool versionTextIs(const char* text, int major, int minor, int patch) {
  const int numbers[] = {major, minor, patch};
  for (int n = 0; n < 3; ++n) {
    int value = 0;
    bool digits = false;
    for (; *text >= '0' && *text <= '9'; ++text, digits = true) value = value * 10 + (*text - '0');
    if (!digits || value != numbers[n]) return false;
    if (n < 2 && *text++ != '.') return false;
  }
  return *text == '\0';
}
static_assert(versionTextIs(kVersionText, kVersionMajor, kVersionMinor, kVersionPatch),
              "kVersionText must spell kVersionMajor.kVersionMinor.kVersionPatch");

// The sample rate the cutoffs and sweep times are tuned for.
constexpr double kNominalRate = 44100.0;

}  // namespace zem_info
