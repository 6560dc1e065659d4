// zem_preset_sheet: the editions' factory presets as a listener meets them. Each one is
// played through the built CLAP edition, by the project's own CLAP host, from the demo's
// test signal, and the left outputs are drawn as spectrograms side by side on one picture.
// It prints each preset's peak level on both outputs and any samples at the limiter, and
// can keep the renders to listen to.
#include <sndfile.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/clap/clap_plugin.h"
#include "params/edition_parameters.h"
#include "params/presets.h"
#include "tools/zem/number_checks.h"
#include "tools/zem/plot.h"
#include "tools/zem/spectrum.h"
#include "tools/zem/test_signal.h"

namespace {

// The editions play at any rate; the pictures are drawn at the rate the presets were
// chosen at.
constexpr int kRate = 44100;
// Long enough for one whole cycle of the slowest factory sweep.
constexpr double kDefaultSeconds = 12.0;
constexpr double kShortestSeconds = 0.5;
constexpr double kLongestSeconds = 60.0;
// From near silence to a signal far into the limiter.
constexpr double kLowestSignalGainDb = -60.0;
constexpr double kHighestSignalGainDb = 40.0;
// Two spectrograms to a row keep each one wide enough to follow a sweep.
constexpr std::size_t kSheetColumns = 2;
// The limiter holds the output within ±1; a sample this close to it sits on it.
constexpr float kLimiterLevel = 0.999F;

// The blocks the sheet plays, and the longest the edition is told to expect.
constexpr std::uint32_t kBlockFrames = 512;
constexpr std::uint32_t kMaxBlockFrames = 4096;

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
};

struct Options {
  std::string out = "presets.png";
  std::string sounds;
  double seconds = kDefaultSeconds;
  double signalGainDb = 0.0;
};

float peakOf(const std::vector<float>& samples) {
  float peak = 0.0F;
  for (const float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

std::size_t atLimiter(const std::vector<float>& samples) {
  return static_cast<std::size_t>(std::count_if(
      samples.begin(), samples.end(), [](float s) { return std::fabs(s) >= kLimiterLevel; }));
}

std::string decibels(float level) {
  if (level <= 0.0F) return "silent";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(level));
  return text;
}

std::vector<float> amplified(std::vector<float> signal, double decibels) {
  const auto gain = static_cast<float>(std::pow(10.0, decibels / 20.0));
  for (float& sample : signal) sample *= gain;
  return signal;
}

// A preset's name as a file name: letters and digits kept, the rest one dash.
std::string fileNameOf(const std::string& name) {
  std::string file;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!file.empty() && file.back() != '-') {
      file += '-';
    }
  }
  return file;
}

void writeStereoWav(const std::filesystem::path& path, const Stereo& sound) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) throw std::runtime_error("cannot write " + path.string());
  std::vector<float> frames;
  frames.reserve(2 * sound.left.size());
  for (std::size_t i = 0; i < sound.left.size(); ++i) {
    frames.push_back(sound.left[i]);
    frames.push_back(sound.right[i]);
  }
  const sf_count_t written = sf_writef_float(file, frames.data(), sound.left.size());
  sf_close(file);
  if (written != static_cast<sf_count_t>(sound.left.size())) {
    throw std::runtime_error("cannot write all of " + path.string());
  }
}

// Every value of the preset reaches the edition before its first sample, as when a host
// loads a preset into a new instance.
Stereo renderPreset(const claphost::ClapModule& module, const edition::Preset& preset,
                    const std::vector<float>& input) {
  claphost::ClapPlugin instance(module, 0, "zem_preset_sheet");
  claphost::EventList values;
  for (std::uint32_t p = 0; p < edition::kMonoParameterCount; ++p) {
    const char* name = edition::infoOf(p).name;
    const std::optional<clap_id> id = instance.parameterId(name);
    if (!id) throw std::runtime_error(module.path() + " has no parameter " + name);
    values.addParameterValue(*id, preset.values[p]);
  }
  if (!instance.activate(kRate, 1, kMaxBlockFrames) || !instance.startProcessing()) {
    throw std::runtime_error("the CLAP edition " + module.path() + " does not start");
  }
  Stereo sound;
  instance.renderMonoToStereo(input, sound.left, sound.right, kBlockFrames, values);
  return sound;
}

void run(const Options& options) {
  const std::vector<float> input =
      amplified(sawtoothChord(options.seconds, kRate), options.signalGainDb);
  if (!options.sounds.empty()) std::filesystem::create_directories(options.sounds);
  const claphost::ClapModule module(ZEM_CLAP_PATH);
  std::vector<SpectrogramPanel> panels;
  for (std::uint32_t i = 1; i < edition::presetCount(); ++i) {
    const edition::Preset& preset = edition::presetAt(i);
    const Stereo sound = renderPreset(module, preset, input);
    const std::string levels =
        "peak L " + decibels(peakOf(sound.left)) + ", R " + decibels(peakOf(sound.right));
    const std::size_t limited = atLimiter(sound.left) + atLimiter(sound.right);
    std::printf("%-22s %s; %zu samples at the limiter\n", preset.name, levels.c_str(), limited);
    if (!options.sounds.empty()) {
      writeStereoWav(std::filesystem::path(options.sounds) / (fileNameOf(preset.name) + ".wav"),
                     sound);
    }
    panels.push_back({preset.name, levels, computeSpectrogram(sound.left, kRate)});
  }
  plotSpectrogramSheet(panels, kSheetColumns,
                       "ZEM's factory presets: the demo's sawtooth chord (peak " +
                           decibels(peakOf(input)) + ") through the CLAP edition, left output",
                       options.out);
  std::printf("%s\n", options.out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Renders the factory presets through the CLAP edition and draws their "
      "spectrograms side by side."};
  Options options;
  app.add_option("--out", options.out, "the picture to write (PNG)")
      ->type_name("PNG")
      ->capture_default_str();
  app.add_option("--seconds", options.seconds, "length of the test signal")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->check(finiteWithin(kShortestSeconds, kLongestSeconds));
  app.add_option("--signal-gain", options.signalGainDb,
                 "raise or lower the test signal (about -26 dBFS) by this much first")
      ->type_name("DB")
      ->capture_default_str()
      ->check(finiteWithin(kLowestSignalGainDb, kHighestSignalGainDb));
  app.add_option("--sounds", options.sounds, "also keep each render as a WAV file in this folder")
      ->type_name("DIR");
  CLI11_PARSE(app, argc, argv);
  try {
    run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zem_preset_sheet: %s\n", error.what());
    return 1;
  }
  return 0;
}
