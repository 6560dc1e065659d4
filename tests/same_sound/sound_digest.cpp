// Plays a long fixed session through the built plug-in and prints digests of everything it
// answered: every output sample, every text, every number. The Linux library and the
// Windows DLL run the same session, and the two printouts must be identical, line for line,
// which holds only when both give the same samples bit for bit and the same texts.
//
// The session covers every sweep waveform with both filter orders, through both processing
// entries and both exported entry points, with separate, in-place and shared buffers, odd
// and empty blocks, parameter changes (hostile values among them) between blocks, program
// changes and renames, suspends and sample-rate changes. The input is made of integers
// alone (no library mathematics), so it is the same on every platform.
//
// Prints one line per stage, "<stage> samples <digest> texts <digest> (...)", and a last line
// "session <digest> samples <count> texts <count>". Exits 1 when the plug-in cannot be
// loaded or refuses an instance.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/aeffect.h"
#include "hosts/shared_library.h"
#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/digest.h"
#include "tests/support/signals.h"

namespace {

using vst::int32;

using zemtest::Digest;
using zemtest::PortableNoise;

constexpr intptr_t kHostVersion = 2400;

intptr_t host(vst::AEffect* /*effect*/, int32 opcode, int32 /*index*/, intptr_t /*value*/,
              void* /*ptr*/, float /*opt*/) {
  return opcode == vst::audioMasterVersion ? kHostVersion : 0;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Values a host may set, the hostile ones included.
const float kValues[] = {0.0F, 1.0F, 0.5F,  0.123F, 0.999F, 0.01F, 0.77F, -0.5F, 1.5F,
                         kNaN, kInf, -kInf, 1e30F,  1e-40F, 0.3F,  0.62F, 0.05F, 0.9F};
// Every index the effect answers, and some it does not.
const int32 kIndices[] = {kFres,       kResonance, kQ,    kSweepTime,
                          kSweepRange, kSweep,     kPan,  kMix,
                          kPoles,      kFmin,      kFmax, kFeedback,
                          -1,          8,          1000,  std::numeric_limits<int32>::max()};
// The parameters changed while audio runs: every host parameter but the stage's waveform.
const int32 kPlayedIndices[] = {kFres, kResonance, kQ, kSweepTime, kSweepRange, kPan, kMix};
// Block sizes, cycled: single samples, odd sizes, an empty block, larger than a host's.
const int32 kBlocks[] = {1, 7, 64, 511, 0, 4096, 3, 1000, 129, 2};

enum class Entry { kReplacing, kAccumulating };
enum class Layout { kSeparate, kInPlace, kSharedOutputs };

const char* entryName(Entry e) {
  return e == Entry::kReplacing ? "processReplacing" : "process";
}
class Session {
 public:
  explicit Session(const SharedLibrary& library) : library_(library) {}

  // One instance, created through the named entry point.
  bool open(const char* entryPoint) {
    auto entry = reinterpret_cast<vst::PluginEntryProc>(library_.symbol(entryPoint));
    effect_ = entry != nullptr ? entry(host) : nullptr;
    if (effect_ == nullptr) return false;
    dispatch(vst::effOpen);
    dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0F);
    dispatch(vst::effSetBlockSize, 0, 4096);
    dispatch(vst::effMainsChanged, 0, 1);
    return true;
  }

  void close() {
    if (effect_ != nullptr) dispatch(vst::effClose);
    effect_ = nullptr;
  }

  intptr_t dispatch(int32 opcode, int32 index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0F) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }

  // A text request, read from a buffer far larger than the plug-in may write and filled
  // beforehand, so the digest sees every byte the plug-in wrote, past the NUL included.
  void text(int32 opcode, int32 index) {
    char buffer[64];
    std::memset(buffer, 0x7f, sizeof buffer);
    texts.addWord(static_cast<std::uint64_t>(dispatch(opcode, index, 0, buffer)));
    texts.addBytes(buffer, sizeof buffer);
    ++textCount;
  }

  void number(std::uint64_t value) {
    texts.addWord(value);
    ++textCount;
  }

  // Everything a host's generic display reads about one index.
  void describe(int32 index) {
    text(vst::effGetParamName, index);
    text(vst::effGetParamLabel, index);
    text(vst::effGetParamDisplay, index);
    const float value = effect_->getParameter(effect_, index);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    number(bits);
  }

  void set(int32 index, float value) {
    effect_->setParameter(effect_, index, value);
    describe(index);
  }

  void describeAll() {
    for (int32 index : kIndices) describe(index);
    text(vst::effGetProgramName, 0);
    number(static_cast<std::uint64_t>(dispatch(vst::effGetProgram)));
  }

  void program(int32 number, const char* name) {
    dispatch(vst::effSetProgram, 0, number);
    if (name != nullptr) {
      std::vector<char> copy(name, name + std::strlen(name) + 1);
      dispatch(vst::effSetProgramName, 0, 0, copy.data());
    }
    describeAll();
  }

  // Plays `frames` samples of the input in cycled block sizes, with a parameter change
  // and a look at the meter between blocks.
  void play(Entry entry, Layout layout, std::size_t frames, PortableNoise& random) {
    std::vector<float> input = sessionInput(frames, random);
    // What process adds to: a low-level pattern already there.
    auto [left, right] = prefilledOutputs(frames, random);
    if (layout == Layout::kInPlace) left = input;  // left plays over the input itself

    std::size_t start = 0;
    for (std::size_t b = 0; start < frames; ++b) {
      const std::size_t n = std::min<std::size_t>(
          static_cast<std::size_t>(kBlocks[(b + blockPhase_) % std::size(kBlocks)]),
          frames - start);
      float* in = layout == Layout::kInPlace ? left.data() + start : input.data() + start;
      float* outL = left.data() + start;
      float* outR = layout == Layout::kSharedOutputs ? outL : right.data() + start;
      float* ins[] = {in};
      float* outs[] = {outL, outR};
      if (entry == Entry::kReplacing) {
        effect_->processReplacing(effect_, ins, outs, static_cast<int32>(n));
      } else {
        effect_->process(effect_, ins, outs, static_cast<int32>(n));
      }
      start += n;
      number(static_cast<std::uint64_t>(dispatch(vst::effGetVu)));
      if (b % 5 == 4) {
        set(kPlayedIndices[change_ % std::size(kPlayedIndices)],
            kValues[(change_ * 7) % std::size(kValues)]);
        ++change_;
      }
    }
    ++blockPhase_;
    addStereo(samples, left, right, frames, sounding, nonFinite);
    sampleCount += 2 * frames;
  }

  Digest samples;
  Digest texts;
  std::uint64_t sampleCount = 0;
  std::uint64_t textCount = 0;
  std::uint64_t sounding = 0;   // samples other than zero
  std::uint64_t nonFinite = 0;  // samples that are infinite or not a number

 private:
  const SharedLibrary& library_;
  vst::AEffect* effect_ = nullptr;
  std::size_t change_ = 0;
  std::size_t blockPhase_ = 0;
};

struct Mode {
  const char* name;
  float sweep;
  float poles;
};

const Mode kModes[] = {
    {"off/four-pole", kSweepOffValue, kFourPolesValue},
    {"off/two-pole", kSweepOffValue, kTwoPolesValue},
    {"triangle/four-pole", kSweepTriangleValue, kFourPolesValue},
    {"triangle/two-pole", kSweepTriangleValue, kTwoPolesValue},
    {"sine/four-pole", kSweepSineValue, kFourPolesValue},
    {"sine/two-pole", kSweepSineValue, kTwoPolesValue},
};

constexpr std::size_t kStageFrames = 30000;
constexpr float kFastSweep = 0.002F;  // SweepTime: a full sweep cycle in well under a stage
constexpr int32 kNumPrograms = 16;

void report(const std::string& stage, Session& session, Digest& all) {
  std::printf("%s samples %016" PRIx64 " texts %016" PRIx64 " (%" PRIu64 " of %" PRIu64
              " samples sounding, %" PRIu64 " not finite)\n",
              stage.c_str(), session.samples.value(), session.texts.value(), session.sounding,
              session.sampleCount, session.nonFinite);
  all.addWord(session.samples.value());
  all.addWord(session.texts.value());
}

}  // namespace

int main() {
  const SharedLibrary library(ZEM_PLUGIN_PATH);
  if (!library.loaded()) {
    std::fprintf(stderr, "cannot load the plug-in: %s\n", library.error().c_str());
    return 1;
  }
  Digest all;
  std::uint64_t samples = 0;
  std::uint64_t texts = 0;
  PortableNoise random(20240611U);

  // What a host reads before it plays: every text and value of a fresh instance, and every
  // program, renamed with names of every length.
  {
    Session session(library);
    if (!session.open("VSTPluginMain")) return 1;
    session.describeAll();
    const std::string longName(300, 'x');
    for (int32 p = 0; p < kNumPrograms; ++p) {
      const std::string name = "Program " + std::to_string(p) + std::string(p, '#');
      session.program(p, p == 7 ? longName.c_str() : name.c_str());
    }
    session.program(-1, nullptr);  // outside the bank: changes nothing
    session.program(kNumPrograms, nullptr);
    session.close();
    report("programs", session, all);
    samples += session.sampleCount;
    texts += session.textCount;
  }

  // Every waveform and order, through both processing entries and both entry points.
  const Entry entries[] = {Entry::kReplacing, Entry::kAccumulating};
  const Layout layouts[] = {Layout::kSeparate, Layout::kInPlace, Layout::kSharedOutputs};
  int32 programNumber = 0;
  for (const Mode& mode : kModes) {
    for (Entry entry : entries) {
      Session session(library);
      if (!session.open(entry == Entry::kReplacing ? "main" : "VSTPluginMain")) return 1;
      session.program(programNumber % kNumPrograms, nullptr);
      session.set(kSweep, mode.sweep);
      session.set(kPoles, mode.poles);
      session.set(kSweepTime, kFastSweep);
      for (Layout layout : layouts) {
        session.play(entry, layout, kStageFrames, random);
        // A program change mid-session loads that program's values, waveform included;
        // the stage's waveform and order come back after it.
        session.program((programNumber + 5) % kNumPrograms, nullptr);
        session.set(kSweep, mode.sweep);
        session.set(kPoles, mode.poles);
      }
      // Switched off and on again, at another sample rate, then played once more.
      session.dispatch(vst::effMainsChanged, 0, 0);
      session.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0F);
      session.dispatch(vst::effMainsChanged, 0, 1);
      session.describeAll();
      session.play(entry, Layout::kSeparate, kStageFrames / 3, random);
      session.close();
      report(std::string(mode.name) + "/" + entryName(entry), session, all);
      samples += session.sampleCount;
      texts += session.textCount;
      ++programNumber;
    }
  }

  std::printf("session %016" PRIx64 " samples %" PRIu64 " texts %" PRIu64 "\n", all.value(),
              samples, texts);
  return 0;
}
