// Creating an instance when memory runs out.
//
// The effect takes its instance memory straight from malloc and calloc, which this program
// counts (tests/oom/counting_allocator.h): counting the live blocks shows exactly what a
// failed creation leaves behind, and a test can arm the Nth allocation to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "engine/thread_safe_zem.h"
#include "engine/zem.h"
#include "host/plugin_main.h"
#include "host/vst_effect.h"
#include "tests/oom/counting_allocator.h"
#include "tests/support/case_name.h"

namespace {

constexpr intptr_t kHostVersion = 2400;

// The arguments of the first call the host received.
struct HostCall {
  int count = 0;
  vst::AEffect* effect = nullptr;
  vst::int32 opcode = -1;
  vst::int32 index = -1;
  intptr_t value = -1;
  void* ptr = nullptr;
  float opt = -1.0F;
};
HostCall firstCall;

intptr_t host(vst::AEffect* effect, vst::int32 opcode, vst::int32 index, intptr_t value, void* ptr,
              float opt) {
  if (firstCall.count++ == 0) firstCall = {1, effect, opcode, index, value, ptr, opt};
  return opcode == vst::audioMasterVersion ? kHostVersion : 0;
}

intptr_t versionZeroHost(vst::AEffect*, vst::int32, vst::int32, intptr_t, void*, float) {
  return 0;
}

constexpr std::size_t kRingBytes = ZEM::kRingSize * sizeof(float);

constexpr std::size_t kBankBytes = ZEM::kNumPrograms * sizeof(ZEMProgram);

// What a creation asks for, in order: the effect (its queue inside), the bank of the copy the
// host's controls act on (it never plays, so it has no rings), the four rings and the bank
// of the copy that plays, then the frame the host's record belongs to.
const std::vector<std::size_t> kCreationRequests = {
    sizeof(ThreadSafeZEM), kBankBytes, kRingBytes, kRingBytes, kRingBytes, kRingBytes, kBankBytes,
    sizeof(VstEffect)};
constexpr int kCreationBlocks = 8;

void closeInstance(vst::AEffect* effect) {
  effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0F);
}

TEST(Creation, AsksForInstanceRingsAndBankAndReleasesThemOnClose) {
  firstCall = {};
  alloc::arm(0);
  vst::AEffect* effect = zemPluginMain(host);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(alloc::requests(), kCreationRequests);
  EXPECT_EQ(alloc::live(), kCreationBlocks);

  // The version query comes first and carries nothing.
  EXPECT_EQ(firstCall.effect, nullptr);
  EXPECT_EQ(firstCall.opcode, vst::audioMasterVersion);
  EXPECT_EQ(firstCall.index, 0);
  EXPECT_EQ(firstCall.value, 0);
  EXPECT_EQ(firstCall.ptr, nullptr);
  EXPECT_EQ(firstCall.opt, 0.0F);

  EXPECT_EQ(effect->dispatcher(effect, vst::effIdentify, 0, 0, nullptr, 0.0F),
            vst::fourCharCode('N', 'v', 'E', 'f'));
  std::vector<float> in(256, 0.0F);
  in[0] = 1.0F;
  std::vector<float> left(in.size()), right(in.size());
  float* ins[] = {in.data()};
  float* outs[] = {left.data(), right.data()};
  effect->processReplacing(effect, ins, outs, static_cast<vst::int32>(in.size()));
  EXPECT_EQ(alloc::attempts.load(), kCreationBlocks) << "processing must not allocate";

  closeInstance(effect);
  EXPECT_EQ(alloc::live(), 0);
}

TEST(Creation, AHostOfVersionZeroOrWithoutCallbackGetsNullAndNothingIsAllocated) {
  alloc::arm(0);
  EXPECT_EQ(zemPluginMain(versionZeroHost), nullptr);
  EXPECT_EQ(zemPluginMain(nullptr), nullptr);
  EXPECT_EQ(alloc::attempts.load(), 0);
  EXPECT_EQ(alloc::live(), 0);
}

struct FailureCase {
  const char* name;
  int failing;  // which nothrow allocation of a creation fails
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name << " failing";
}

class FailedCreation : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedCreation, GivesNullLeavesNothingAndTheNextCreationWorks) {
  const FailureCase& c = GetParam();
  alloc::arm(c.failing);
  EXPECT_EQ(zemPluginMain(host), nullptr) << c.name << " failing";
  EXPECT_GE(alloc::attempts.load(), c.failing) << c.name;
  EXPECT_EQ(alloc::live(), 0) << c.name << " failing left blocks allocated";

  // The failure belonged to that creation alone.
  alloc::arm(0);
  vst::AEffect* effect = zemPluginMain(host);
  ASSERT_NE(effect, nullptr) << "after " << c.name << " failed";
  EXPECT_EQ(effect->dispatcher(effect, vst::effGetProgram, 0, 0, nullptr, 0.0F), 0);
  closeInstance(effect);
  EXPECT_EQ(alloc::live(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, FailedCreation,
                         ::testing::Values(FailureCase{"effect", 1}, FailureCase{"controlBank", 2},
                                           FailureCase{"audioBufA", 3}, FailureCase{"audioBufB", 4},
                                           FailureCase{"audioBufC", 5}, FailureCase{"audioBufD", 6},
                                           FailureCase{"audioBank", 7}, FailureCase{"frame", 8}),
                         zemtest::caseName);

// The constructor on its own, with the instance's memory already there: the allocation
// that fails is left absent, the failure is recorded, and program 0 is applied only when
// the bank exists. Program 0 sets Fres to 0.25; the constructor's own value is 1.0.
class FailedConstruction : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedConstruction, RecordsTheFailureAndSkipsWhatNeedsTheMissingPart) {
  const FailureCase& c = GetParam();
  alloc::arm(c.failing);
  {
    ZEM zem;
    EXPECT_TRUE(zem.oome) << c.name;
    const struct {
      const char* name;
      const void* part;
    } parts[] = {{"bufA", zem.bufA},
                 {"bufB", zem.bufB},
                 {"bufC", zem.bufC},
                 {"bufD", zem.bufD},
                 {"bank", zem.programs}};
    for (const auto& p : parts) {
      const bool shouldExist = std::string(p.name) != c.name;
      EXPECT_EQ(p.part != nullptr, shouldExist) << p.name << " with " << c.name << " failing";
    }
    const bool bankExists = zem.programs != nullptr;
    EXPECT_EQ(zem.fFres, bankExists ? 0.25F : 1.0F) << c.name << " failing";
    EXPECT_EQ(zem.getProgram(), 0);
  }
  EXPECT_EQ(alloc::live(), 0) << c.name << " failing left blocks allocated";
}

// Here the instance lives on the stack: the rings and the bank are allocations 1 to 5.
INSTANTIATE_TEST_SUITE_P(EachPart, FailedConstruction,
                         ::testing::Values(FailureCase{"bufA", 1}, FailureCase{"bufB", 2},
                                           FailureCase{"bufC", 3}, FailureCase{"bufD", 4},
                                           FailureCase{"bank", 5}),
                         zemtest::caseName);

}  // namespace
