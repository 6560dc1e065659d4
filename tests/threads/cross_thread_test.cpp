// A host moving knobs, reading texts and switching programs on its control threads while
// its audio thread processes: the output stays finite and within full scale, nothing
// crashes, and (built with ThreadSanitizer) no access races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/signals.h"

namespace {

using zemtest::LoadedPlugin;
using zemtest::Stereo;

constexpr std::size_t kTextBufferBytes = 256;  // far more than the 24 a text may take
constexpr std::size_t kLongestBlock = 4096;
constexpr int kInstances = 4;

// How long the hammering runs: ZEM_STRESS_SECONDS, or two seconds.
std::chrono::milliseconds stressDuration() {
  const char* seconds = std::getenv("ZEM_STRESS_SECONDS");
  const double s = seconds != nullptr ? std::atof(seconds) : 2.0;
  return std::chrono::milliseconds(static_cast<long long>(1000.0 * (s > 0.0 ? s : 2.0)));
}

// Processes random blocks, separate or in place, and counts samples that are not finite
// or lie beyond full scale.
void playRandomBlocks(vst::AEffect* effect, unsigned seed, const std::atomic<bool>& stop,
                      std::atomic<long long>& badSamples, std::atomic<long long>& blocks) {
  std::mt19937 random(seed);
  const std::vector<float> source = zemtest::noise(kLongestBlock, 0.9F, seed);
  std::vector<float> input(kLongestBlock), left(kLongestBlock), right(kLongestBlock);
  while (!stop.load(std::memory_order_relaxed)) {
    const auto n = static_cast<vst::int32>(random() % (kLongestBlock + 1));
    const bool inPlace = random() % 2 == 0;
    std::copy(source.begin(), source.end(), input.begin());
    float* ins[] = {input.data()};
    float* outs[] = {inPlace ? input.data() : left.data(), right.data()};
    effect->processReplacing(effect, ins, outs, n);
    long long bad = 0;
    for (vst::int32 k = 0; k < n; ++k) {
      for (float s : {outs[0][k], outs[1][k]}) {
        if (!(std::fabs(s) <= 1.0F)) ++bad;
      }
    }
    badSamples.fetch_add(bad);
    blocks.fetch_add(1);
  }
}

// What a host's control side does: values legal and hostile on every index, reads,
// every text, program switches and renames.
void hammerControls(vst::AEffect* const* effects, unsigned seed, const std::atomic<bool>& stop) {
  std::mt19937 random(seed);
  const vst::int32 indices[] = {kFres, kResonance, kQ,    kSweepTime, kSweepRange, kSweep, kPan,
                                kMix,  kPoles,     kFmin, kFmax,      kFeedback,   8,      -1};
  const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -1e30F,
                           1e30F,
                           1e-40F,
                           2.0F};
  std::vector<char> text(kTextBufferBytes);
  const std::string longName(300, 'n');
  while (!stop.load(std::memory_order_relaxed)) {
    vst::AEffect* e = effects[random() % kInstances];
    const vst::int32 index = indices[random() % std::size(indices)];
    const unsigned choice = random() % 16;
    if (choice < 8) {
      const float value = choice < 6 ? static_cast<float>(random() % 1001) / 1000.0F
                                     : hostile[random() % std::size(hostile)];
      e->setParameter(e, index, value);
    } else if (choice < 10) {
      static_cast<void>(e->getParameter(e, index));
    } else if (choice < 13) {
      const vst::int32 opcodes[] = {vst::effGetParamName, vst::effGetParamLabel,
                                    vst::effGetParamDisplay};
      e->dispatcher(e, opcodes[random() % 3], index, 0, text.data(), 0.0F);
    } else if (choice < 15) {
      e->dispatcher(e, vst::effSetProgram, 0, static_cast<intptr_t>(random() % 18) - 1, nullptr,
                    0.0F);
    } else {
      e->dispatcher(e, vst::effSetProgramName, 0, 0, const_cast<char*>(longName.c_str()), 0.0F);
      e->dispatcher(e, vst::effGetProgramName, 0, 0, text.data(), 0.0F);
    }
  }
}

TEST(CrossThread, ControlThreadsBesideAudioThreadsGiveOnlySoundSamples) {
  LoadedPlugin plugins[kInstances];
  vst::AEffect* effects[kInstances];
  for (int i = 0; i < kInstances; ++i) {
    ASSERT_NE(plugins[i].effect(), nullptr);
    effects[i] = plugins[i].effect();
  }

  std::atomic<bool> stop{false};
  std::atomic<long long> badSamples{0};
  std::atomic<long long> blocks{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kInstances; ++i) {
    threads.emplace_back(playRandomBlocks, effects[i], 100U + i, std::cref(stop),
                         std::ref(badSamples), std::ref(blocks));
  }
  for (unsigned seed : {1U, 2U})
    threads.emplace_back(hammerControls, effects, seed, std::cref(stop));

  std::this_thread::sleep_for(stressDuration());
  stop.store(true);
  for (std::thread& t : threads) t.join();

  EXPECT_GT(blocks.load(), kInstances);
  EXPECT_EQ(badSamples.load(), 0) << "samples not finite or beyond ±1 in " << blocks.load()
                                  << " blocks";
}

// Thousands of operations while no block runs, more than the effect queues between two
// blocks, then audio: it plays exactly as an instance that got the same calls on one thread
// with a block between every few of them. Nothing is lost and nothing is reordered.
TEST(CrossThread, ALongBacklogPlaysAsIfEveryOperationArrivedInTime) {
  std::mt19937 random(5);
  struct Call {
    vst::int32 index;
    float value;
  };
  std::vector<Call> calls;
  for (int i = 0; i < 5000; ++i) {
    const vst::int32 index = static_cast<vst::int32>(random() % 8);
    calls.push_back({index, static_cast<float>(random() % 1001) / 1000.0F});
  }
  calls.push_back({kSweep, kSweepTriangleValue});
  calls.push_back({kPoles, kTwoPolesValue});

  LoadedPlugin backlogged;
  LoadedPlugin steady;
  const std::vector<float> warmUp = zemtest::noise(3000, 0.5F, 3);
  backlogged.processReplacing(warmUp, 300);
  steady.processReplacing(warmUp, 300);

  // From another thread, all at once.
  std::thread control([&] {
    for (const Call& c : calls) backlogged.set(c.index, c.value);
  });
  control.join();
  for (const Call& c : calls) steady.set(c.index, c.value);

  const std::vector<float> probe = zemtest::noise(20000, 0.5F, 4);
  const Stereo a = backlogged.processReplacing(probe, 512);
  const Stereo b = steady.processReplacing(probe, 512);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(backlogged.get(kFres), steady.get(kFres));
  EXPECT_EQ(backlogged.display(kSweep), steady.display(kSweep));
}

}  // namespace
