// The memory of the queue that carries the host's operations to the audio side: what an
// instance takes, that automation in steady state takes nothing more, and that an operation
// the heap refuses is left out of what the host reads back and of what it hears alike.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_main.h"
#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/oom/counting_allocator.h"
#include "tests/support/case_name.h"
#include "tests/support/signals.h"

namespace {

constexpr std::size_t kHeapPerInstance = 20 * 1024;
constexpr std::size_t kBlock = 128;
// Operations the queue holds before it needs a chunk from the heap: its own two chunks.
constexpr int kOwnCapacity = 512;

intptr_t host(vst::AEffect*, vst::int32 opcode, vst::int32, intptr_t, void*, float) {
  return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// One instance, driven through its record as a host drives it.
class Instance {
 public:
  Instance() : effect_(zemPluginMain(host)) {}
  ~Instance() {
    if (effect_ != nullptr) effect_->dispatcher(effect_, vst::effClose, 0, 0, nullptr, 0.0F);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool created() const { return effect_ != nullptr; }
  void set(vst::int32 index, float value) const { effect_->setParameter(effect_, index, value); }
  float get(vst::int32 index) const { return effect_->getParameter(effect_, index); }
  std::string display(vst::int32 index) const {
    char text[256] = {};
    effect_->dispatcher(effect_, vst::effGetParamDisplay, index, 0, text, 0.0F);
    return text;
  }
  // One block of kBlock frames of `input` from `offset`, both channels appended to `out`.
  void block(const std::vector<float>& input, std::size_t offset, std::vector<float>& out) const {
    float in[kBlock];
    float left[kBlock];
    float right[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) in[i] = input[(offset + i) % input.size()];
    float* ins[] = {in};
    float* outs[] = {left, right};
    effect_->processReplacing(effect_, ins, outs, static_cast<vst::int32>(kBlock));
    out.insert(out.end(), left, left + kBlock);
    out.insert(out.end(), right, right + kBlock);
  }

 private:
  vst::AEffect* effect_;
};

// A knob moved the way automation moves it: a new value for each of a few parameters.
void automate(const Instance& instance, int step) {
  const vst::int32 indices[] = {kFres, kResonance, kQ, kPan, kMix};
  for (vst::int32 index : indices) {
    instance.set(index, static_cast<float>((step * 7 + index * 13) % 100) / 100.0F);
  }
}

TEST(QueueMemory, AnInstanceTakesAtMostTwentyKilobytesOfHeap) {
  alloc::arm(0);
  {
    Instance instance;
    ASSERT_TRUE(instance.created());
    const std::vector<std::size_t> sizes = alloc::requests();
    const std::size_t bytes = std::accumulate(sizes.begin(), sizes.end(), std::size_t{0});
    EXPECT_LE(bytes, kHeapPerInstance) << sizes.size() << " blocks";
    RecordProperty("heap_bytes", std::to_string(bytes));
  }
  EXPECT_EQ(alloc::live(), 0);
}

struct SteadyCase {
  const char* name;
  bool fromAudioThread;  // automation played on the thread that processes, or beside it
  int blocksBetweenSteps;
};

class SteadyAutomation : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyAutomation, AllocatesNothingOnceWarm) {
  const SteadyCase& c = GetParam();
  Instance instance;
  ASSERT_TRUE(instance.created());
  const std::vector<float> input = zemtest::noise(4096, 0.5F, 9);
  std::vector<float> out;
  out.reserve(2 * kBlock * 8);

  // The control thread moves its knobs in lockstep with the blocks, so that the test is the
  // same on any machine: step n is taken after block n - 1 and before block n.
  std::atomic<int> stepsAsked{0};
  std::atomic<int> stepsDone{0};
  std::atomic<bool> stop{false};
  std::thread control;
  if (!c.fromAudioThread) {
    control = std::thread([&] {
      for (int step = 0; !stop.load(); ++step) {
        while (stepsAsked.load() <= step && !stop.load()) std::this_thread::yield();
        if (stop.load()) return;
        automate(instance, step);
        static_cast<void>(instance.display(kFres));
        stepsDone.store(step + 1);
      }
    });
  }
  auto run = [&](int blocks, int firstStep) {
    for (int b = 0; b < blocks; ++b) {
      if (b % c.blocksBetweenSteps == 0) {
        const int step = firstStep + b / c.blocksBetweenSteps;
        if (c.fromAudioThread) {
          automate(instance, step);
        } else {
          stepsAsked.store(step + 1);
          while (stepsDone.load() <= step) std::this_thread::yield();
        }
      }
      out.clear();
      instance.block(input, static_cast<std::size_t>(b) * kBlock, out);
    }
  };

  constexpr int kWarmBlocks = 2000;  // enough to pass through every chunk more than once
  constexpr int kSteadyBlocks = 20000;
  run(kWarmBlocks, 0);
  alloc::arm(0);
  run(kSteadyBlocks, kWarmBlocks);
  const int attempts = alloc::attempts.load();
  stop.store(true);
  if (control.joinable()) control.join();
  EXPECT_EQ(attempts, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SteadyAutomation,
                         ::testing::Values(SteadyCase{"AudioThreadEveryBlock", true, 1},
                                           SteadyCase{"AudioThreadEveryFourthBlock", true, 4},
                                           SteadyCase{"ControlThreadEveryBlock", false, 1}),
                         zemtest::caseName);

struct ExhaustedCase {
  const char* name;
  bool onAudioThread;  // the calls come from the thread that processed the last block
};

class ExhaustedMemory : public ::testing::TestWithParam<ExhaustedCase> {};

// The queue is full up to the end of its own chunks and the heap gives nothing more: the
// operation that needs a new chunk is refused, what the host reads back is the value before
// it, and the sound is that of an instance that never got it. Once memory comes back, the
// next operation goes through in both.
TEST_P(ExhaustedMemory, AnOperationWithoutRoomIsLeftOutOfTheHostsViewAndTheSound) {
  const ExhaustedCase& c = GetParam();
  Instance refused;
  Instance reference;
  ASSERT_TRUE(refused.created());
  ASSERT_TRUE(reference.created());
  const std::vector<float> input = zemtest::noise(4096, 0.5F, 11);
  std::vector<float> refusedOut;
  std::vector<float> referenceOut;
  if (c.onAudioThread) {
    refused.block(input, 0, refusedOut);
    reference.block(input, 0, referenceOut);
  }

  // Fills the queue's own chunks without a block between.
  for (int i = 0; i < kOwnCapacity - 1; ++i) {
    const float value = static_cast<float>(i % 50) / 100.0F;
    refused.set(kResonance, value);
    reference.set(kResonance, value);
  }
  refused.set(kFres, 0.3F);  // fills the last slot
  reference.set(kFres, 0.3F);
  const float before = refused.get(kFres);

  alloc::arm(1, true);
  refused.set(kFres, 0.9F);
  const float during = refused.get(kFres);
  const std::string shown = refused.display(kFres);
  alloc::arm(0);

  EXPECT_EQ(during, before) << c.name;
  EXPECT_EQ(shown, reference.display(kFres)) << c.name;

  refused.set(kQ, 0.7F);
  reference.set(kQ, 0.7F);
  EXPECT_EQ(refused.get(kQ), reference.get(kQ)) << c.name;
  for (int b = 0; b < 8; ++b) {
    refused.block(input, static_cast<std::size_t>(b) * kBlock, refusedOut);
    reference.block(input, static_cast<std::size_t>(b) * kBlock, referenceOut);
  }
  EXPECT_EQ(refusedOut, referenceOut) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExhaustedMemory,
                         ::testing::Values(ExhaustedCase{"ControlThread", false},
                                           ExhaustedCase{"AudioThread", true}),
                         zemtest::caseName);

}  // namespace
