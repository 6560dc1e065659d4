#include "tools/zem/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "hosts/vst/plugin_library.h"
#include "tools/zem/audio_file.h"
#include "tools/zem/clipping.h"
#include "tools/zem/input_blocks.h"
#include "tools/zem/interruption.h"
#include "tools/zem/nominal_rate.h"
#include "tools/zem/number_checks.h"
#include "tools/zem/parameter_settings.h"
#include "tools/zem/pending_file.h"
#include "tools/zem/progress_bar.h"

namespace {

// Most renders a batch runs at once.
constexpr unsigned kMaxJobs = 1024;

// Longest ring-out offered: far more than any resonance needs.
constexpr double kMaxTailSeconds = 3600.0;

// Writing OUT over IN would replace the sound while it is being read; a link or another
// spelling of the path names the same file as well.
void refuseToOverwriteInput(const std::string& input, const std::string& output) {
  std::error_code error;
  if (std::filesystem::equivalent(input, output, error)) {
    throw std::runtime_error("OUT " + output + " is the same file as IN " + input +
                             "; name another file for the result (the input is left as it is)");
  }
}

void warnOfMissingFrames(const std::string& input, const SoundFileReader& reader) {
  if (const std::optional<std::int64_t> claimed = reader.headerFrames()) {
    std::fprintf(stderr,
                 "zem: warning: %s is cut short: its header claims %lld frames, the file holds "
                 "%lld; rendered the %lld frames read\n",
                 input.c_str(), static_cast<long long>(*claimed),
                 static_cast<long long>(reader.frames()),
                 static_cast<long long>(reader.framesRead()));
  } else if (reader.framesRead() < reader.frames()) {
    std::fprintf(stderr,
                 "zem: warning: %s ended after %lld of the %lld frames its header announces; "
                 "rendered the %lld frames read\n",
                 input.c_str(), static_cast<long long>(reader.framesRead()),
                 static_cast<long long>(reader.frames()),
                 static_cast<long long>(reader.framesRead()));
  }
}

// Input gains offered, in dB: from far below the quietest step of 24-bit sound to far
// more than any quiet recording needs.
constexpr double kLowestInputGainDb = -120.0;
constexpr double kHighestInputGainDb = 60.0;

float inputGain(double decibels) {
  return decibels == 0.0 ? 1.0F : static_cast<float>(std::pow(10.0, decibels / 20.0));
}

std::string gibibytes(std::uint64_t bytes) {
  constexpr double kBytesPerGibibyte = 1024.0 * 1024.0 * 1024.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / kBytesPerGibibyte);
  return text;
}

}  // namespace

void defineRenderCommand(CLI::App& command, RenderOptions& options) {
  command
      .add_option("FILES", options.files,
                  "IN OUT: the audio file to process (any format libsndfile reads) and the "
                  "stereo result to write; with --out-dir, every file (or folder of files) to "
                  "process")
      ->required()
      ->type_name("IN OUT | IN...");
  command
      .add_option("--out-dir", options.outDir,
                  "render every file named (and every file in the folders named) into DIR, "
                  "each as DIR/NAME.wav (or the --format's extension), several at once")
      ->type_name("DIR");
  command
      .add_option("--jobs", options.jobs, "renders at once with --out-dir (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1U, kMaxJobs));
  command.add_option("--program", options.program, "program to start from (0 is the first)")
      ->type_name("N");
  CLI::Option* const named =
      command
          .add_option("--set", options.named,
                      "set a parameter by the name the plug-in reports "
                      "(case and padding spaces ignored) to a value from 0 to 1; repeatable, "
                      "applied in the order given, mixed with --param")
          ->type_name("NAME=VALUE")
          ->allow_extra_args(false);
  CLI::Option* const indexed =
      command
          .add_option("--param", options.indexed,
                      "set a parameter by index to a value from 0 to 1; repeatable")
          ->type_name("INDEX=VALUE")
          ->allow_extra_args(false);
  // --set and --param reach the effect in the order they were given, mixed as they were.
  command.final_callback([&command, &options, named, indexed] {
    if (options.outDir.empty()) {
      if (options.files.size() != 2) {
        throw CLI::ValidationError("render", "give IN and OUT, or the inputs with --out-dir DIR");
      }
      options.input = options.files[0];
      options.output = options.files[1];
    }
    options.assignments.clear();
    std::size_t nextNamed = 0;
    std::size_t nextIndexed = 0;
    for (const CLI::Option* option : command.parse_order()) {
      if (option == named && nextNamed < options.named.size()) {
        options.assignments.push_back({true, options.named[nextNamed++]});
      } else if (option == indexed && nextIndexed < options.indexed.size()) {
        options.assignments.push_back({false, options.indexed[nextIndexed++]});
      }
    }
  });
  command.add_option("--block", options.blockFrames, "frames per processing block")
      ->type_name("FRAMES")
      ->capture_default_str()
      ->check(CLI::Range(1, BlockRenderer::kMaxBlockFrames));
  command.add_flag("--accumulate", options.accumulate,
                   "use the accumulating entry (process) instead of processReplacing");
  command
      .add_option("--channel", options.channel,
                  "take only this channel of IN (1 is the first) instead of mixing all")
      ->type_name("K")
      ->check(CLI::PositiveNumber);
  command
      .add_option("--tail", options.tailSeconds,
                  "seconds of silence fed after IN so that the resonance rings out")
      ->type_name("SECONDS")
      ->check(finiteWithin(0.0, kMaxTailSeconds));
  command
      .add_option("--input-gain", options.inputGainDb,
                  "scale IN by this many dB before the effect; a negative gain makes room for "
                  "the resonant peak, which the output limiter at full scale would cut")
      ->type_name("DB")
      ->check(finiteWithin(kLowestInputGainDb, kHighestInputGainDb))
      // A gain added to the end of a command line, as a suggested one is, counts.
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::string formats;
  for (const OutputFormat& format : outputFormats()) {
    formats +=
        std::string(formats.empty() ? "" : ", ") + format.name + " (" + format.description + ")";
  }
  command
      .add_option("--format", options.format,
                  "output format, instead of the one OUT's extension (.wav .flac .ogg .aiff .aif "
                  ".w64 .rf64) names: " +
                      formats)
      ->type_name("FORMAT");
  command.add_option("--plugin", options.plugin, "plug-in to load instead of the built one")
      ->type_name("PATH");
}

void runRender(const RenderOptions& options) {
  const InterruptGuard interruptGuard;
  refuseToOverwriteInput(options.input, options.output);
  const OutputTarget target = outputTarget(options.output);
  refuseToOverwriteInput(options.input, target.path.string());
  const EffectSettings settings = parseSettings(options.program, options.assignments);
  if (target.stream && options.format.empty() && target.path.extension().empty() &&
      std::filesystem::path(options.output).extension().empty()) {
    throw std::runtime_error("OUT " + options.output +
                             " is a stream, which has no extension: name its format with --format");
  }
  const OutputFormat& format = outputFormatFor(
      target.path.extension().empty() ? std::filesystem::path(options.output) : target.path,
      options.format);
  SoundFileReader reader(options.input, options.channel);
  const int sampleRate = reader.sampleRate();
  const auto tailFrames = static_cast<std::int64_t>(std::llround(options.tailSeconds * sampleRate));
  const std::uint64_t dataBytes = audioDataBytes(format, reader.frames() + tailFrames, 2);
  if (format.maxDataBytes != 0 && dataBytes > format.maxDataBytes) {
    throw std::runtime_error(std::string(format.description) + " cannot hold this render (" +
                             gibibytes(dataBytes) + "); choose w64, rf64 or wav");
  }
  const float gain = inputGain(options.inputGainDb);

  PluginLibrary library(PluginLibrary::chosenPath(options.plugin));
  const std::unique_ptr<PluginInstance> plugin = library.createInstance();
  applySettings(*plugin, settings);
  const ProcessingMode mode =
      options.accumulate ? ProcessingMode::kAccumulating : ProcessingMode::kReplacing;
  BlockRenderer renderer(*plugin, static_cast<float>(sampleRate), options.blockFrames, mode);

  if (sampleRate != kNominalSampleRate) {
    std::fprintf(stderr,
                 "zem: warning: %s is at %d Hz, but the effect's timing and cutoffs assume %d Hz; "
                 "processing it as it is\n",
                 options.input.c_str(), sampleRate, kNominalSampleRate);
  }
  std::optional<PendingFile> pending;
  if (!target.stream) pending.emplace(target.path);
  SoundFileWriter writer(target.stream ? target.path : pending->path(), options.output, format,
                         sampleRate, 2, reader.frames() + tailFrames);
  const auto block = static_cast<std::size_t>(options.blockFrames);
  std::vector<float> mono(block);
  std::vector<float> stereo(2 * block);
  ProgressBar progress(reader.frames() + tailFrames);
  LimiterCount limiter;

  InputBlocks blocks(reader, gain, options.blockFrames, tailFrames);
  std::int64_t done = 0;
  for (std::int64_t frames; (frames = blocks.next(mono.data())) > 0;) {
    renderer.render(mono.data(), static_cast<vst::int32>(frames), stereo.data());
    limiter.add(stereo.data(), 2 * frames);
    interruptGuard.blame([&] { writer.write(stereo.data(), frames); });
    done += frames;
    progress.update(done);
    interruptGuard.check();
  }
  progress.finish();
  warnOfMissingFrames(options.input, reader);
  interruptGuard.blame([&] { writer.close(); });
  interruptGuard.check();
  if (pending) pending->commit();

  if (limiter.atLimiter() == 0) return;
  // The file is complete; a second pass over IN measures how far past the limiter the
  // effect went, for a gain to suggest. A signal now only cuts the suggestion.
  SoundFileReader again(options.input, options.channel);
  InputBlocks sameBlocks(again, gain, options.blockFrames, tailFrames);
  UnlimitedPeak unlimited(library, settings, static_cast<float>(sampleRate), options.blockFrames,
                          mode);
  ProgressBar measuring(reader.frames() + tailFrames);
  done = 0;
  for (std::int64_t frames;
       !interruptGuard.arrived() && (frames = sameBlocks.next(mono.data())) > 0;) {
    unlimited.add(mono.data(), static_cast<vst::int32>(frames));
    done += frames;
    measuring.update(done);
  }
  measuring.finish();
  const std::optional<double> peak =
      interruptGuard.arrived() ? std::nullopt : std::optional<double>(unlimited.peak());
  std::fprintf(stderr, "zem: warning: %s\n",
               clippingWarning(limiter, options.inputGainDb, peak).c_str());
}
