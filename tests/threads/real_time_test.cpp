// The audio thread's side of a host's threads: however far the control side runs ahead, a
// block replays at most the replay budget's worth of queued operations, so its cost stays
// near a quiet block's; and a parameter change made on the audio thread itself returns at
// once while control threads keep the control side busy.
//
// The budget is checked by what is heard, which does not depend on the machine. Costs are
// measured in the audio thread's own CPU time, which a descheduled thread does not
// accumulate, against a quiet instance measured in the same run; the one wall-clock figure,
// the return time of a call, takes the best of a few rounds. Costs are only judged in an
// optimised build without sanitizers; elsewhere the same sessions run for what they prove
// besides.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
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
using Clock = std::chrono::steady_clock;

// The plug-in's replay budget, written down here to be checked rather than shared.
constexpr int kReplayBudget = 512;

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kCostsAreJudged = true;
#else
constexpr bool kCostsAreJudged = false;
#endif

constexpr double kMillisecond = 1e-3;

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Processes blocks of one instance and keeps what each cost in CPU time.
class Blocks {
 public:
  Blocks(const LoadedPlugin& plugin, std::size_t frames)
      : effect_(plugin.effect()),
        input_(zemtest::noise(8192, 0.5F, 21)),
        left_(frames),
        right_(frames),
        frames_(frames) {}

  // One block; the next part of the input, both channels appended to `heard` if given.
  double play(std::vector<float>* heard = nullptr) {
    float* ins[] = {input_.data() + offset_};
    float* outs[] = {left_.data(), right_.data()};
    const double start = threadCpuSeconds();
    effect_->processReplacing(effect_, ins, outs, static_cast<vst::int32>(frames_));
    const double cost = threadCpuSeconds() - start;
    offset_ = (offset_ + frames_) % (input_.size() - frames_);
    if (heard != nullptr) {
      heard->insert(heard->end(), left_.begin(), left_.end());
      heard->insert(heard->end(), right_.begin(), right_.end());
    }
    for (float s : left_) finite_ = finite_ && std::fabs(s) <= 1.0F;
    for (float s : right_) finite_ = finite_ && std::fabs(s) <= 1.0F;
    return cost;
  }
  bool allWithinFullScale() const { return finite_; }

 private:
  vst::AEffect* effect_;
  std::vector<float> input_;
  std::vector<float> left_;
  std::vector<float> right_;
  std::size_t frames_;
  std::size_t offset_ = 0;
  bool finite_ = true;
};

// The median CPU cost of a quiet instance's blocks of `frames`.
double quietBlockCost(std::size_t frames) {
  LoadedPlugin quiet;
  Blocks blocks(quiet, frames);
  std::vector<double> costs;
  for (int i = 0; i < 2000; ++i) costs.push_back(blocks.play());
  std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
  return costs[costs.size() / 2];
}

// The n-th call of a long automation: Fres and MIX in turn, each a new value.
void setNth(const LoadedPlugin& plugin, int n) {
  const float value = static_cast<float>(n % 997) / 997.0F;
  plugin.set(n % 2 == 0 ? kFres : kMix, value);
}

// A million calls queued from a control thread while no block runs. Each block replays the
// next budget's worth, so that the instance sounds, block by block, like one that got the
// calls a budget at a time before each of its blocks; and no block costs more than a
// millisecond over a quiet block.
TEST(RealTime, AMillionQueuedCallsArePlayedABudgetPerBlock) {
  constexpr int kCalls = 1000000;
  constexpr std::size_t kFrames = 512;
  const double quiet = quietBlockCost(kFrames);

  LoadedPlugin backlogged;
  LoadedPlugin paced;
  Blocks backloggedBlocks(backlogged, kFrames);
  Blocks pacedBlocks(paced, kFrames);
  backloggedBlocks.play();
  pacedBlocks.play();

  std::thread control([&] {
    for (int n = 0; n < kCalls; ++n) setNth(backlogged, n);
  });
  control.join();

  constexpr int kBlocks = (kCalls + kReplayBudget - 1) / kReplayBudget + 2;
  double worst = 0.0;
  int blockOfWorst = -1;
  int firstDifferent = -1;
  std::vector<float> heardBacklogged;
  std::vector<float> heardPaced;
  for (int b = 0; b < kBlocks; ++b) {
    for (int n = b * kReplayBudget; n < std::min(kCalls, (b + 1) * kReplayBudget); ++n) {
      setNth(paced, n);
    }
    heardBacklogged.clear();
    heardPaced.clear();
    const double cost = backloggedBlocks.play(&heardBacklogged);
    pacedBlocks.play(&heardPaced);
    if (cost > worst) {
      worst = cost;
      blockOfWorst = b;
    }
    if (firstDifferent < 0 && heardBacklogged != heardPaced) firstDifferent = b;
  }
  EXPECT_EQ(firstDifferent, -1) << "the backlog was not played a budget per block";
  EXPECT_EQ(backlogged.get(kFres), paced.get(kFres));
  EXPECT_EQ(backlogged.get(kMix), paced.get(kMix));
  EXPECT_TRUE(backloggedBlocks.allWithinFullScale());
  RecordProperty("quiet_block_us", std::to_string(quiet * 1e6));
  RecordProperty("worst_block_us", std::to_string(worst * 1e6));
  if (kCostsAreJudged) {
    EXPECT_LE(worst, quiet + kMillisecond) << "block " << blockOfWorst << " took " << worst * 1e6
                                           << " us of CPU, a quiet one " << quiet * 1e6 << " us";
  }
}

// What a control side does at full speed: parameter changes on every index, value texts
// and, where `programs`, program switches.
void hammer(const LoadedPlugin& plugin, unsigned seed, bool programs,
            const std::atomic<bool>& stop) {
  std::mt19937 random(seed);
  const vst::int32 indices[] = {kFres, kResonance, kQ, kSweepTime, kSweepRange, kSweep, kPoles};
  vst::AEffect* effect = plugin.effect();
  char text[256];
  while (!stop.load(std::memory_order_relaxed)) {
    const vst::int32 index = indices[random() % std::size(indices)];
    const unsigned choice = random() % 32;
    if (choice < 26) {
      plugin.set(index, static_cast<float>(random() % 1001) / 1000.0F);
    } else if (choice < 31 || !programs) {
      effect->dispatcher(effect, vst::effGetParamDisplay, index, 0, text, 0.0F);
    } else {
      plugin.setProgram(static_cast<vst::int32>(random() % 16));
    }
  }
}

// Three control threads at full speed, one instance, blocks of 128 frames paced as a sound
// card paces them: the control side runs ever further ahead, and still no block costs more
// than a millisecond over a quiet one.
TEST(RealTime, ThreeHammeringControlThreadsLeaveEveryBlockItsTime) {
  constexpr std::size_t kFrames = 128;
  constexpr int kBlocks = 300;
  const auto period = std::chrono::microseconds(2902);  // 128 frames at 44.1 kHz
  const double quiet = quietBlockCost(kFrames);

  LoadedPlugin plugin;
  Blocks blocks(plugin, kFrames);
  blocks.play();
  std::atomic<bool> stop{false};
  std::vector<std::thread> controls;
  for (unsigned seed : {31U, 32U, 33U}) {
    controls.emplace_back(hammer, std::cref(plugin), seed, true, std::cref(stop));
  }
  double worst = 0.0;
  auto next = Clock::now();
  for (int b = 0; b < kBlocks; ++b) {
    next += period;
    std::this_thread::sleep_until(next);
    worst = std::max(worst, blocks.play());
  }
  stop.store(true);
  for (std::thread& t : controls) t.join();

  EXPECT_TRUE(blocks.allWithinFullScale());
  RecordProperty("worst_block_us", std::to_string(worst * 1e6));
  if (kCostsAreJudged) {
    EXPECT_LE(worst, quiet + kMillisecond)
        << "a block took " << worst * 1e6 << " us of CPU, a quiet one " << quiet * 1e6 << " us";
  }
}

// Automation played from the audio thread, a few parameters set and read back before every
// block, while three control threads keep the control side busy: a call returns within
// 20 us in 999 of 1000 (the best of a few rounds, as a machine busy with other work may
// preempt the thread in one), and the host reads back the last value the audio thread set.
TEST(RealTime, AParameterChangeOnTheAudioThreadDoesNotWaitForTheControlSide) {
  constexpr std::size_t kFrames = 128;
  constexpr int kBlocks = 500;
  constexpr int kRounds = 3;
  const vst::int32 automated[] = {kPan, kMix};
  const auto period = std::chrono::microseconds(1000);

  double best = 1e9;
  for (int round = 0; round < kRounds && !(kCostsAreJudged && best <= 20e-6); ++round) {
    LoadedPlugin plugin;
    Blocks blocks(plugin, kFrames);
    blocks.play();
    std::atomic<bool> stop{false};
    std::vector<std::thread> controls;
    for (unsigned seed : {41U, 42U, 43U}) {
      controls.emplace_back(hammer, std::cref(plugin), seed + static_cast<unsigned>(round), false,
                            std::cref(stop));
    }
    std::vector<double> returns;
    returns.reserve(kBlocks * std::size(automated) * 8);
    float last[std::size(automated)] = {};
    auto next = Clock::now();
    for (int b = 0; b < kBlocks; ++b) {
      next += period;
      std::this_thread::sleep_until(next);
      for (int repeat = 0; repeat < 4; ++repeat) {
        for (std::size_t i = 0; i < std::size(automated); ++i) {
          last[i] = static_cast<float>((b * 4 + repeat + static_cast<int>(i) * 5) % 1000) / 1000.0F;
          const auto start = Clock::now();
          plugin.set(automated[i], last[i]);
          const auto set = Clock::now();
          static_cast<void>(plugin.get(automated[i]));
          returns.push_back(std::chrono::duration<double>(set - start).count());
          returns.push_back(std::chrono::duration<double>(Clock::now() - set).count());
        }
      }
      blocks.play();
    }
    stop.store(true);
    for (std::thread& t : controls) t.join();

    // Nothing posted while the control side was busy is lost: the next block takes it in.
    blocks.play();
    for (std::size_t i = 0; i < std::size(automated); ++i) {
      EXPECT_EQ(plugin.get(automated[i]), last[i]) << "parameter " << automated[i];
    }
    EXPECT_TRUE(blocks.allWithinFullScale());

    const auto at = returns.begin() + static_cast<std::ptrdiff_t>(returns.size() * 999 / 1000);
    std::nth_element(returns.begin(), at, returns.end());
    best = std::min(best, *at);
  }
  RecordProperty("p999_return_us", std::to_string(best * 1e6));
  if (kCostsAreJudged) {
    EXPECT_LE(best, 20e-6) << "999 of 1000 calls returned within " << best * 1e6 << " us";
  }
}

}  // namespace
