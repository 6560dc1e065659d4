#include "tools/zem/demo.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tools/zem/audio_file.h"
#include "tools/zem/clipping.h"
#include "tools/zem/demo_page.h"
#include "tools/zem/impulse_response.h"
#include "tools/zem/nominal_rate.h"
#include "tools/zem/number_checks.h"
#include "tools/zem/pending_file.h"
#include "tools/zem/plot.h"
#include "tools/zem/signal_render.h"
#include "tools/zem/spectrum.h"
#include "tools/zem/test_signal.h"

namespace {

// MIX 0 is the filter alone, so every picture shows what the filter does.
constexpr float kFilterOnly = 0.0F;
// Impulse responses this long (about 0.74 s) let the sharpest resonance ring out fully;
// a power of two keeps the FFT simple.
constexpr std::size_t kImpulseFrames = 1U << 15U;
// Test signals shorter than this show too little of a sweep; longer ones only take time.
constexpr double kShortestSeconds = 0.5;
constexpr double kLongestSeconds = 60.0;

ParameterAssignment named(const char* name, float value) {
  ParameterAssignment assignment;
  assignment.name = name;
  assignment.value = value;
  return assignment;
}

ParameterAssignment indexed(vst::int32 index, float value) {
  ParameterAssignment assignment;
  assignment.index = index;
  assignment.value = value;
  return assignment;
}

// Every demo setting starts from the first program with the dry signal mixed out, a wide
// sweep and a clear resonance; each case then changes what it is about.
EffectSettings demoSettings(const std::vector<ParameterAssignment>& changes) {
  EffectSettings settings;
  settings.program = 0;
  settings.assignments = {named("MIX", kFilterOnly), named("Fres", 0.25F),
                          named("SweepRange", 0.5F), named("Resonance", 0.6F),
                          indexed(kPoles, kFourPolesValue)};
  settings.assignments.insert(settings.assignments.end(), changes.begin(), changes.end());
  return settings;
}

struct DemoRender {
  const char* name;  // file names are made from it
  const char* heading;
  const char* text;
  std::vector<ParameterAssignment> changes;
  double inputGainDb = 0.0;  // on the test signal, before the effect
};

// The render that shows the limiter: the high-resonance setting with the test signal this
// much louder, which drives the resonant peak far past full scale.
constexpr double kLimiterDemoGainDb = 18.0;

const std::vector<DemoRender>& demoRenders() {
  static const std::vector<DemoRender> renders = {
      {"sweep-off",
       "Sweep off",
       "The cutoff stands still: the bright band keeps one height.",
       {named("SWEEP", kSweepOffValue)}},
      {"sweep-triangle",
       "Triangle sweep",
       "The cutoff rises and falls at an even rate: straight ramps between the bounds.",
       {named("SWEEP", kSweepTriangleValue)}},
      {"sweep-sine",
       "Sine sweep",
       "The cutoff swings smoothly, lingering at the top and the bottom of its range.",
       {named("SWEEP", kSweepSineValue)}},
      {"two-pole",
       "Sine sweep, two-pole filter",
       "Only the first filter section: a gentler slope lets more of the highs through.",
       {named("SWEEP", kSweepSineValue), indexed(kPoles, kTwoPolesValue)}},
      {"resonance-low",
       "Sine sweep, low resonance",
       "Little emphasis at the cutoff: a soft, rounded filter.",
       {named("SWEEP", kSweepSineValue), named("Resonance", 0.1F)}},
      {"resonance-high",
       "Sine sweep, high resonance",
       "A sharp peak at the cutoff picks out the harmonics one by one as it passes them.",
       {named("SWEEP", kSweepSineValue), named("Resonance", 0.95F)}},
      {"limiter",
       "High resonance into the limiter",
       "The same setting with the test signal 18 dB louder, on purpose: the resonant peak "
       "drives the output past full scale, the limiter flattens it at ±1, and the flattened "
       "waves add fainter copies of the ridge at three and five times its frequency, and a "
       "haze between them. zem render reports such samples and "
       "the --input-gain that keeps a file clear of them.",
       {named("SWEEP", kSweepSineValue), named("Resonance", 0.95F)},
       kLimiterDemoGainDb},
  };
  return renders;
}

struct ResponseCase {
  std::vector<ParameterAssignment> changes;
  std::vector<const char*> shownInKey;  // the parameters that tell the curves apart
};

struct ResponseFamily {
  const char* name;
  const char* heading;
  const char* text;
  std::vector<ResponseCase> cases;
};

const std::vector<ResponseFamily>& responseFamilies() {
  const auto fresCase = [](float fres) {
    return ResponseCase{{named("SWEEP", kSweepOffValue), named("Fres", fres)}, {"Fres"}};
  };
  const auto resonanceCase = [](float resonance) {
    return ResponseCase{{named("SWEEP", kSweepOffValue), named("Resonance", resonance)},
                        {"Resonance"}};
  };
  const auto polesCase = [](float poles) {
    return ResponseCase{{named("SWEEP", kSweepOffValue), indexed(kPoles, poles)}, {}};
  };
  static const std::vector<ResponseFamily> families = {
      {"response-fres",
       "Magnitude response against Fres",
       "Fres moves the cutoff, and the resonant peak with it.",
       {fresCase(0.1F), fresCase(0.25F), fresCase(0.5F), fresCase(0.75F)}},
      {"response-resonance",
       "Magnitude response against Resonance",
       "Resonance raises a peak at the cutoff.",
       {resonanceCase(0.1F), resonanceCase(0.4F), resonanceCase(0.7F), resonanceCase(0.95F)}},
      {"response-poles",
       "Four-pole and two-pole filter",
       "Both filter orders at the same settings. At the centre pan the two-pole mode "
       "sends half its signal to each side, hence its lower level.",
       {polesCase(kFourPolesValue), polesCase(kTwoPolesValue)}},
  };
  return families;
}

std::string shownValue(const std::vector<ShownSetting>& shown, const std::string& name) {
  for (const ShownSetting& setting : shown) {
    if (setting.name == name) return setting.value;
  }
  return "?";
}

std::vector<float> amplified(const std::vector<float>& signal, double decibels) {
  const auto gain = static_cast<float>(std::pow(10.0, decibels / 20.0));
  std::vector<float> louder = signal;
  for (float& sample : louder) sample *= gain;
  return louder;
}

// What the page says about the limiter under each sound.
std::string limiterNote(const RenderedSignal& result) {
  LimiterCount count;
  count.add(result.left.data(), static_cast<std::int64_t>(result.left.size()));
  count.add(result.right.data(), static_cast<std::int64_t>(result.right.size()));
  if (count.atLimiter() == 0) return "No sample reaches the limiter.";
  char note[160];
  std::snprintf(
      note, sizeof note, "%.1f %% of the output samples are held at the limiter.",
      100.0 * static_cast<double>(count.atLimiter()) / static_cast<double>(count.samples()));
  return note;
}

std::vector<std::string> settingsList(const std::vector<ShownSetting>& shown) {
  std::vector<std::string> list;
  for (const ShownSetting& setting : shown) list.push_back(setting.name + " " + setting.value);
  return list;
}

// The pole mode is not among the host parameters, so its own value text is added to
// what a host would show.
std::string poleModeText(const EffectSettings& settings) {
  float poles = kFourPolesValue;
  for (const ParameterAssignment& assignment : settings.assignments) {
    if (!assignment.name && assignment.index == kPoles) poles = assignment.value;
  }
  return poles == kTwoPolesValue ? "two-pole" : "four-pole";
}

void writeSound(const std::filesystem::path& path, const std::vector<float>& left,
                const std::vector<float>* right) {
  const int channels = right != nullptr ? 2 : 1;
  std::vector<float> frames;
  frames.reserve(left.size() * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < left.size(); ++i) {
    frames.push_back(left[i]);
    if (right != nullptr) frames.push_back((*right)[i]);
  }
  PendingFile file(path);
  SoundFileWriter writer(file.path(), path.string(), outputFormat(kDefaultOutputFormat),
                         kNominalSampleRate, channels, static_cast<std::int64_t>(left.size()));
  writer.write(frames.data(), static_cast<std::int64_t>(left.size()));
  writer.close();
  file.commit();
}

PagePicture picture(const std::string& file, const std::string& caption) {
  return PagePicture{file, caption, kPictureWidth, kPictureHeight};
}

}  // namespace

void defineDemoCommand(CLI::App& command, DemoOptions& options) {
  command.add_option("--out", options.outputFolder, "folder for the sounds, pictures and page")
      ->type_name("DIR")
      ->capture_default_str();
  command.add_option("--seconds", options.seconds, "length of the test signal")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->check(finiteWithin(kShortestSeconds, kLongestSeconds));
  command.add_option("--plugin", options.plugin, "plug-in to load instead of the built one")
      ->type_name("PATH");
}

void runDemo(const DemoOptions& options) {
  const std::filesystem::path folder = options.outputFolder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
  PluginLibrary library(PluginLibrary::chosenPath(options.plugin));

  std::vector<PageSection> sections;
  std::size_t sounds = 0;
  std::size_t pictures = 0;

  const std::vector<float> input = sawtoothChord(options.seconds, kNominalSampleRate);
  writeSound(folder / "input.wav", input, nullptr);
  plotSpectrogram(computeSpectrogram(input, kNominalSampleRate),
                  "Spectrogram: the test signal, unfiltered", folder / "spectrogram-input.png");
  sections.push_back({"The test signal",
                      "A sawtooth chord (A minor, from 110 Hz up) with a little noise, "
                      "bright all the way up: what every setting below filters. It peaks "
                      "near -26 dBFS, because the resonance lifts what lies under its peak "
                      "and the effect limits its output to full scale (±1): at this level "
                      "only the one setting that shows the limiter reaches it.",
                      {},
                      {picture("spectrogram-input.png", "The unfiltered test signal")},
                      "input.wav"});
  ++sounds;
  ++pictures;

  for (const DemoRender& render : demoRenders()) {
    const EffectSettings settings = demoSettings(render.changes);
    const RenderedSignal result =
        render.inputGainDb == 0.0
            ? renderSignal(library, settings, input)
            : renderSignal(library, settings, amplified(input, render.inputGainDb));
    const std::string sound = std::string(render.name) + ".wav";
    const std::string image = "spectrogram-" + std::string(render.name) + ".png";
    writeSound(folder / sound, result.left, &result.right);
    plotSpectrogram(computeSpectrogram(result.left, kNominalSampleRate),
                    std::string("Spectrogram: ") + render.heading + " (left output)",
                    folder / image);
    std::vector<std::string> shown = settingsList(result.shownSettings);
    shown.push_back(poleModeText(settings));
    if (render.inputGainDb != 0.0) {
      char gain[48];
      std::snprintf(gain, sizeof gain, "input gain %+.0f dB", render.inputGainDb);
      shown.push_back(gain);
    }
    sections.push_back({render.heading,
                        std::string(render.text) + " " + limiterNote(result),
                        shown,
                        {picture(image, std::string(render.heading) + ", left output")},
                        sound});
    ++sounds;
    ++pictures;
  }

  PageSection responses{"Magnitude responses",
                        "Measured through the plug-in with the sweep off: an impulse in, the "
                        "FFT of what comes out of the left output. Other settings as above.",
                        {},
                        {},
                        ""};
  for (const ResponseFamily& family : responseFamilies()) {
    std::vector<ResponseCurve> curves;
    for (const ResponseCase& response : family.cases) {
      const EffectSettings settings = demoSettings(response.changes);
      const ImpulseResponse measured = measureImpulseResponse(library, settings, kImpulseFrames);
      std::string key;
      for (const char* name : response.shownInKey) {
        key += (key.empty() ? "" : ", ") + std::string(name) + " " +
               shownValue(measured.shownSettings, name);
      }
      if (key.empty()) key = poleModeText(settings);
      curves.push_back({key, computeMagnitudeResponse(measured.samples, kNominalSampleRate)});
    }
    const std::string image = std::string(family.name) + ".png";
    plotResponses(curves, family.heading, folder / image);
    responses.pictures.push_back(picture(image, std::string(family.heading) + ". " + family.text));
    ++pictures;
  }
  sections.push_back(responses);

  writeDemoPage("ZEM: a swept resonant low-pass filter",
                "What the effect does to a test signal in a handful of settings. Each "
                "spectrogram shows time across, frequency up (on a log scale) and level as "
                "colour; the bright ridge is the filter's cutoff, lifted by the resonance.",
                sections, folder / "index.html");
  std::printf("zem demo: %zu sounds and %zu pictures are in %s\n", sounds, pictures,
              folder.string().c_str());
  std::printf("open %s in a browser to see and hear them\n",
              (folder / "index.html").string().c_str());
}
