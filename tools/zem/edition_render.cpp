/*
 * Renders a sound file offline through the editions' effect. Control values start from the
 * defaults or a preset and are then changed by the --set texts in order; the input is read whole,
 * spread over a left and a right buffer and lengthened by a silent tail. The effect is run block
 * by block with a song position computed for the start of the block, and its two outputs are
 * interleaved into a pending file. That file is committed after the writer has closed, so an
 * exception on the way skips the commit.
 */
#include "tools/zem/edition_render.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/tempo_sync.h"
#include "params/edition_effect.h"
#include "params/edition_parameters.h"
#include "params/presets.h"
#include "tools/zem/audio_file.h"
#include "tools/zem/clipping.h"
#include "tools/zem/interruption.h"
#include "tools/zem/pending_file.h"

namespace {

// The cast to unsigned char matters: tolower is undefined for a negative char, which bytes above
// 0x7F can be.
std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Trims blanks at both ends but not tabs. For "  1/4 " first is 2 and the last non-blank is at 4,
// so three characters are kept; a text of blanks alone gives an empty string.
std::string unpadded(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Matches without regard to case or outer blanks, so " input " finds Input. An unknown name gives
// nullopt, which the caller turns into an error listing the controls.
std::optional<std::uint32_t> parameterNamed(const std::string& name) {
  for (std::uint32_t p = 0; p < edition::kParameterCount; ++p) {
    if (lowered(unpadded(name)) == lowered(edition::infoOf(p).name)) return p;
  }
  return std::nullopt;
}

std::string controlNames() {
  std::string names;
  for (std::uint32_t p = 0; p < edition::kParameterCount; ++p)
    names += std::string(p == 0 ? "" : ", ") + edition::infoOf(p).name;
  return names;
}

// A control's value as written: a number in the control's own units, or for Sync a note
// value's name ("1/4", "1 bar", "Off"), for SWEEP "Off", "Triangle" or "Sine".
float valueOf(std::uint32_t parameter, const std::string& text) {
  const std::string word = lowered(unpadded(text));
  // Note names are tried before numbers, because stod would read "1/4" as 1 and stop at the slash.
  // A text that names no note falls through to the number parser.
  if (parameter == edition::kSync) {
    const std::int32_t note = tempo_sync::syncIndexNamed(unpadded(text).c_str());
    if (note >= 0) return static_cast<float>(note);
  }
  if (parameter == edition::kSweep) {
    if (word == "off") return edition::kSweepOffValue;
    if (word == "triangle") return edition::kSweepTriangleValue;
    if (word == "sine") return edition::kSweepSineValue;
  }
  std::size_t used = 0;
  double value = 0.0;
  try {
    value = std::stod(word, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The number must use up the whole word: "12db" stops after two characters and is refused. The
  // finite check catches "inf" and "nan", which stod accepts, and a text stod throws on arrives
  // here with used at 0.
  if (used == 0 || used != word.size() || !std::isfinite(value)) {
    std::string hint;
    if (parameter == edition::kSync) {
      hint = "; Sync takes Off or a note value:";
      for (std::int32_t n = 1; n <= tempo_sync::kNoteValueCount; ++n)
        hint += std::string(" ") + tempo_sync::noteValueAt(n).name +
                (n < tempo_sync::kNoteValueCount ? "," : "");
    }
    throw std::runtime_error("--set " + std::string(edition::infoOf(parameter).name) + "=" + text +
                             ": not a value" + hint);
  }
  return static_cast<float>(value);
}

// Every channel of a file, read whole.
struct Sound {
  int rate = 0;
  int channels = 0;
  std::vector<float> frames;  // interleaved
};

Sound readSound(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr)
    throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
  // The length comes from reading until nothing more arrives, not from the header's frame count.
  // libsndfile counts frames here, so the number of floats is got times the channels: 100 stereo
  // frames append 200 values.
  Sound sound;
  sound.rate = info.samplerate;
  sound.channels = info.channels;
  constexpr sf_count_t kChunk = 65536;
  std::vector<float> chunk(static_cast<std::size_t>(kChunk * info.channels));
  for (sf_count_t got; (got = sf_readf_float(file, chunk.data(), kChunk)) > 0;)
    sound.frames.insert(sound.frames.end(), chunk.begin(), chunk.begin() + got * info.channels);
  sf_close(file);
  // Checked after sf_close, so this throw does not leave the file open.
  if (sound.channels < 1 || sound.rate < 1) throw std::runtime_error(path + " holds no sound");
  return sound;
}

struct Meter {
  int beatsPerBar = 4;
  int beatType = 4;
};

Meter meterOf(const std::string& text) {
  Meter meter;
  if (text.empty()) return meter;
  // The fourth conversion is there to fail: "6/8" yields exactly three items, while "6/8x" yields
  // four and is refused. Beats run from 1 to 64 and the beat type is a power of two up to 32; an
  // empty text has already returned 4/4.
  int n = 0;
  int d = 0;
  char slash = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%d %c %d %c", &n, &slash, &d, &extra) != 3 || slash != '/' ||
      n < 1 || n > 64 || (d != 1 && d != 2 && d != 4 && d != 8 && d != 16 && d != 32)) {
    throw std::runtime_error("--meter " + text +
                             ": give beats per bar and the beat, as 4/4 or 6/8");
  }
  return {n, d};
}

}  // namespace

bool rendersThroughEdition(const RenderOptions& options) {
  if (!options.preset.empty() || !options.edition.empty() || options.tempo || options.startBar ||
      !options.meter.empty())
    return true;
  for (const AssignmentText& assignment : options.assignments) {
    if (!assignment.byName) continue;
    // A text without '=' is taken whole, as substr accepts npos for the length. "--set sync"
    // therefore still comes this way and gets the NAME=VALUE error from runEditionRender.
    const std::string name =
        lowered(unpadded(assignment.text.substr(0, assignment.text.find('='))));
    if (name == "sync" || name == "stereo") return true;
  }
  return false;
}

void runEditionRender(const RenderOptions& options) {
  const InterruptGuard interruptGuard;
  if (options.program)
    throw std::runtime_error(
        "--program is the VST 1.0 library's; with the editions' controls use --preset");
  for (const AssignmentText& assignment : options.assignments) {
    if (!assignment.byName)
      throw std::runtime_error(
          "--param reaches the VST 1.0 library by index; the editions' controls take --set "
          "NAME=VALUE");
  }
  // The error-code form gives false instead of throwing when OUT does not exist yet. The test has
  // to come before anything is written, or the render could replace its own input.
  std::error_code same;
  if (std::filesystem::equivalent(options.input, options.output, same))
    throw std::runtime_error("OUT " + options.output + " is the same file as IN " + options.input);

  edition::Values values = edition::defaultValues();
  if (!options.preset.empty()) {
    const edition::Preset* preset = edition::presetNamed(options.preset.c_str());
    if (preset == nullptr)
      throw std::runtime_error("no preset " + options.preset + "; zem info lists them");
    values = preset->values;
  }
  for (const AssignmentText& assignment : options.assignments) {
    const auto equals = assignment.text.find('=');
    if (equals == std::string::npos)
      throw std::runtime_error("--set " + assignment.text + ": give NAME=VALUE");
    const std::optional<std::uint32_t> parameter =
        parameterNamed(assignment.text.substr(0, equals));
    if (!parameter)
      throw std::runtime_error("--set " + assignment.text +
                               ": the editions have no control by that name (" + controlNames() +
                               ")");
    // Assignments apply on top of the preset in the order given, and a repeated control sees the
    // value left by the one before.
    values[*parameter] = edition::heldValue(
        *parameter, valueOf(*parameter, assignment.text.substr(equals + 1)), values[*parameter]);
  }

  Sound sound = readSound(options.input);
  // Without --edition the file decides: two or more channels play in stereo, unless --channel
  // picks a single one.
  bool stereo = sound.channels >= 2 && !options.channel;
  if (options.edition == "mono") {
    if (stereo) {
      std::fprintf(stderr,
                   "zem: warning: %s has %d channels and the mono edition takes one: they are "
                   "mixed to one (ZEM Stereo, --edition stereo, keeps two apart)\n",
                   options.input.c_str(), sound.channels);
    }
    stereo = false;
  } else if (options.edition == "stereo") {
    stereo = true;
  } else if (!options.edition.empty()) {
    throw std::runtime_error("--edition " + options.edition + ": mono or stereo");
  }
  if (sound.channels > 2 && stereo) {
    std::fprintf(stderr, "zem: warning: %s has %d channels; ZEM Stereo takes the first two\n",
                 options.input.c_str(), sound.channels);
  }

  // Decibels to a factor: -20 dB gives 0.1. Zero is taken as exactly 1, leaving the samples
  // unchanged.
  const double gain = options.inputGainDb == 0.0 ? 1.0 : std::pow(10.0, options.inputGainDb / 20.0);
  const auto frames =
      static_cast<std::size_t>(sound.frames.size() / static_cast<std::size_t>(sound.channels));
  // Frames of silence after the input, in which the effect can ring out: 0.5 s at 44100 Hz adds
  // 22050.
  const auto tail = static_cast<std::size_t>(std::llround(options.tailSeconds * sound.rate));
  std::vector<float> left(frames + tail, 0.0F);
  std::vector<float> right(frames + tail, 0.0F);
  for (std::size_t i = 0; i < frames; ++i) {
    const float* frame = sound.frames.data() + i * static_cast<std::size_t>(sound.channels);
    if (options.channel) {
      // Channels count from 1, and a number beyond the last falls back to the last: 5 on a stereo
      // file reads index 1.
      const int k = std::min(*options.channel, sound.channels) - 1;
      left[i] = right[i] = static_cast<float>(gain * frame[k]);
    } else if (stereo) {
      left[i] = static_cast<float>(gain * frame[0]);
      // A one-channel file rendered in stereo feeds its channel to both sides.
      right[i] = static_cast<float>(gain * frame[sound.channels > 1 ? 1 : 0]);
    } else {
      // The mono mix is the mean, not the sum, so channels that agree keep their level: 0.5 and
      // 0.3 give 0.4.
      double sum = 0.0;
      for (int c = 0; c < sound.channels; ++c) sum += frame[c];
      left[i] = right[i] = static_cast<float>(gain * sum / sound.channels);
    }
  }
  sound.frames.clear();

  edition::EditionEffect effect(stereo);
  if (!effect.ready()) throw std::runtime_error("out of memory for the effect");
  effect.setSampleRate(sound.rate);
  effect.restart();
  effect.apply(values);

  const Meter meter = meterOf(options.meter);
  const double bpm = options.tempo.value_or(tempo_sync::TempoSync::kTempoBeforeAny);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(bpm >= 1.0 && bpm <= 1000.0)) throw std::runtime_error("--tempo: from 1 to 1000 BPM");
  const double startBar = options.startBar.value_or(1.0);
  if (!(startBar >= 1.0 && startBar <= 100000.0))
    throw std::runtime_error("--start-bar: from 1 on");
  // Position in beats counted from zero, while bars count from one: bar 3 in 4/4 starts at beat 8.
  double beats = (startBar - 1.0) * meter.beatsPerBar;

  const OutputFormat& format = outputFormatFor(options.output, options.format);
  PendingFile pending(options.output);
  SoundFileWriter writer(pending.path(), options.output, format, sound.rate, 2);
  const auto block = static_cast<std::size_t>(options.blockFrames);
  std::vector<float> outLeft(block);
  std::vector<float> outRight(block);
  std::vector<float> interleaved(2 * block);
  LimiterCount limiter;
  for (std::size_t start = 0; start < left.size(); start += block) {
    // The last block may be short: 1000 frames in blocks of 512 run as 512 and 488.
    const std::size_t n = std::min(block, left.size() - start);
    tempo_sync::HostTime time;
    time.playing = true;
    time.hasPosition = true;
    // Splits the running position into one-based bar and beat plus ticks. In 4/4, 8.5 beats give
    // bar 3, beat 1 and tick 960.
    const double bar = std::floor(beats / meter.beatsPerBar);
    const double inBar = beats - bar * meter.beatsPerBar;
    time.bar = bar + 1.0;
    time.beat = std::floor(inBar) + 1.0;
    time.ticksPerBeat = 1920.0;
    time.tick = (inBar - std::floor(inBar)) * time.ticksPerBeat;
    time.beatsPerBar = meter.beatsPerBar;
    time.beatType = meter.beatType;
    time.beatsPerMinute = bpm;
    const float* inputs[] = {left.data() + start, right.data() + start};
    float* outputs[] = {outLeft.data(), outRight.data()};
    effect.process(inputs, outputs, static_cast<std::uint32_t>(n), time);
    for (std::size_t i = 0; i < n; ++i) {
      interleaved[2 * i] = outLeft[i];
      interleaved[2 * i + 1] = outRight[i];
    }
    // The limiter count takes single samples, two a frame, whereas the writer takes frames.
    limiter.add(interleaved.data(), static_cast<std::int64_t>(2 * n));
    writer.write(interleaved.data(), static_cast<std::int64_t>(n));
    // Advanced after processing, so the time passed in belongs to the block's first frame. At 120
    // BPM and 48000 Hz, 480 frames add 0.02 beats.
    beats += static_cast<double>(n) * bpm / 60.0 / sound.rate;
    interruptGuard.check();
  }
  writer.close();
  // One more check between closing and committing, for an interruption that came after the last
  // block's check.
  interruptGuard.check();
  pending.commit();
  if (limiter.atLimiter() > 0) {
    std::fprintf(stderr,
                 "zem: warning: %lld of %lld output samples are held at the limiter's ±1; turn "
                 "Input down (--set Input=DB)\n",
                 static_cast<long long>(limiter.atLimiter()),
                 static_cast<long long>(limiter.samples()));
  }
}

std::string editionPresetList() {
  std::string list = "Edition presets (zem render --preset NAME):\n";
  for (std::uint32_t p = 0; p < edition::presetCount(); ++p) {
    // snprintf cuts a line that would overflow the buffer rather than writing past it.
    char line[96];
    std::snprintf(line, sizeof line, "  %8u  %s\n", p, edition::presetAt(p).name);
    list += line;
  }
  return list;
}
