// The editions behind one interface for the tests, each instance driven through its
// format's binary interface by the project's hosts (hosts/clap, hosts/lv2) as a real host
// does: the CLAP module through clap_entry, the LV2 bundle through lilv with the features
// DPF asks for. What a host refuses becomes a test failure here.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/loaded_plugin.h"

namespace zemtest {

class EditionInstance {
 public:
  virtual ~EditionInstance() = default;
  // A parameter, by its place in the editions' list (params/edition_parameters.h); it
  // reaches the plug-in with the next block.
  virtual void set(std::uint32_t parameter, double value) = 0;
  // The value the plug-in reports now.
  virtual double get(std::uint32_t parameter) = 0;
  // Processes the whole signal in blocks of `blockSize` (the last may be shorter), the same
  // signal on every input the edition has.
  virtual Stereo render(const std::vector<float>& input, std::size_t blockSize = 512) = 0;
  // The plug-in's saved state, and a restore of one (empty when the format has none here).
  virtual std::string saveState() = 0;
  virtual bool loadState(const std::string& state) = 0;
};

// The formats of the editions' hosts here; openEdition() opens the hosted ones below, and
// the sync tests (sync_hosts.h) the VST3 edition too.
enum class Format { kClap, kLv2, kVst3 };
const char* formatName(Format format);

// The mono edition, or ZEM Stereo (its Stereo control is a parameter of its own there).
enum class Edition { kMono, kStereo };
constexpr Edition kEditions[] = {Edition::kMono, Edition::kStereo};
// What a test's name gains for the edition: nothing for the mono one.
const char* editionSuffix(Edition edition);
inline void PrintTo(Edition edition, std::ostream* out) {
  *out << (edition == Edition::kStereo ? "ZEM Stereo" : "the mono edition");
}

// The formats hosted here. The LV2 host stands on lilv, which Debian builds for Linux only:
// a Windows build tests the CLAP edition alone.
#if ZEM_HOSTS_LV2
constexpr Format kHostedFormats[] = {Format::kClap, Format::kLv2};
#else
constexpr Format kHostedFormats[] = {Format::kClap};
#endif

// A new activated instance of `edition` at `rate`, or null with a test failure added;
// `format` is one of the hosted formats.
std::unique_ptr<EditionInstance> openEdition(Format format, double rate = 44100.0,
                                             Edition edition = Edition::kMono);

}  // namespace zemtest
