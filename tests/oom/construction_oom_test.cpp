// Creating an instance when memory runs out.
//
// The effect's own allocations (instance, four rings, program bank) are the malloc and
// calloc calls of the code linked into this program, which the build routes here with the
// linker's --wrap, and any nothrow new, whose global operator this program replaces. The
// harness counts them, remembers the blocks they gave until they are freed, and can arm
// the Nth to fail, so it shows exactly what a failed creation leaves behind. Everything
// else (the tests' own containers, the C++ runtime's inner allocations) is not counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "engine/zem.h"
#include "host/plugin_main.h"

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void __real_free(void* block);
}

namespace alloc {

constexpr int kMaxRecorded = 64;

std::atomic<int> attempts{0};         // counted allocations asked for since the last reset
std::atomic<int> failAt{0};           // which of them fails; 0: none
std::atomic<int> liveCounted{0};      // counted blocks not yet released
std::size_t requested[kMaxRecorded];  // the size of each counted request, in order
void* liveBlocks[kMaxRecorded];       // the counted blocks not yet released

void remember(void* block) {
  for (void*& slot : liveBlocks) {
    if (slot == nullptr) {
      slot = block;
      liveCounted.fetch_add(1);
      return;
    }
  }
  std::abort();  // more live counted blocks than a creation ever makes
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  for (void*& slot : liveBlocks) {
    if (slot == block) {
      slot = nullptr;
      liveCounted.fetch_sub(1);
    }
  }
  __real_free(block);
}

// One counted request of `size` bytes; `allocate` makes the block.
template <typename Allocate>
void* allocateCounted(std::size_t size, Allocate allocate) noexcept {
  const int attempt = attempts.fetch_add(1) + 1;
  if (attempt <= kMaxRecorded) requested[attempt - 1] = size;
  if (attempt == failAt.load()) return nullptr;
  void* block = allocate();
  if (block != nullptr) remember(block);
  return block;
}

void* allocateOrThrow(std::size_t size) {
  void* block = __real_malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Starts counting afresh; `failing` names the counted allocation that will fail (0: none).
void arm(int failing) {
  attempts.store(0);
  failAt.store(failing);
}

std::vector<std::size_t> requests() {
  const int n = std::min(attempts.load(), kMaxRecorded);
  return std::vector<std::size_t>(requested, requested + n);
}

}  // namespace alloc

extern "C" {
void* __wrap_malloc(std::size_t size) {
  return alloc::allocateCounted(size, [&] { return __real_malloc(size); });
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  return alloc::allocateCounted(count * size, [&] { return __real_calloc(count, size); });
}
void __wrap_free(void* block) {
  alloc::release(block);
}
}

void* operator new(std::size_t size) {
  return alloc::allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return alloc::allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return alloc::allocateCounted(size, [&] { return __real_malloc(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return alloc::allocateCounted(size, [&] { return __real_malloc(size); });
}
void operator delete(void* p) noexcept {
  alloc::release(p);
}
void operator delete[](void* p) noexcept {
  alloc::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  alloc::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  alloc::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  alloc::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  alloc::release(p);
}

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

// What a creation asks for, in the order the constructor asks: the instance, the four
// rings, then the bank.
const std::vector<std::size_t> kCreationRequests = {
    sizeof(ZEM), kRingBytes, kRingBytes,
    kRingBytes,  kRingBytes, ZEM::kNumPrograms * sizeof(ZEMProgram)};

void closeInstance(vst::AEffect* effect) {
  effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0F);
}

TEST(Creation, AsksForInstanceRingsAndBankAndReleasesThemOnClose) {
  firstCall = {};
  alloc::arm(0);
  vst::AEffect* effect = zemPluginMain(host);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(alloc::requests(), kCreationRequests);
  EXPECT_EQ(alloc::liveCounted.load(), 6);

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
  EXPECT_EQ(alloc::attempts.load(), 6) << "processing must not allocate";

  closeInstance(effect);
  EXPECT_EQ(alloc::liveCounted.load(), 0);
}

TEST(Creation, AHostOfVersionZeroOrWithoutCallbackGetsNullAndNothingIsAllocated) {
  alloc::arm(0);
  EXPECT_EQ(zemPluginMain(versionZeroHost), nullptr);
  EXPECT_EQ(zemPluginMain(nullptr), nullptr);
  EXPECT_EQ(alloc::attempts.load(), 0);
  EXPECT_EQ(alloc::liveCounted.load(), 0);
}

struct FailureCase {
  const char* name;
  int failing;  // which counted allocation of a creation fails
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name << " failing";
}

std::string caseName(const ::testing::TestParamInfo<FailureCase>& p) {
  return p.param.name;
}

class FailedCreation : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedCreation, GivesNullLeavesNothingAndTheNextCreationWorks) {
  const FailureCase& c = GetParam();
  alloc::arm(c.failing);
  EXPECT_EQ(zemPluginMain(host), nullptr) << c.name << " failing";
  EXPECT_GE(alloc::attempts.load(), c.failing) << c.name;
  EXPECT_EQ(alloc::liveCounted.load(), 0) << c.name << " failing left blocks allocated";

  // The failure belonged to that creation alone.
  alloc::arm(0);
  vst::AEffect* effect = zemPluginMain(host);
  ASSERT_NE(effect, nullptr) << "after " << c.name << " failed";
  EXPECT_EQ(effect->dispatcher(effect, vst::effGetProgram, 0, 0, nullptr, 0.0F), 0);
  closeInstance(effect);
  EXPECT_EQ(alloc::liveCounted.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, FailedCreation,
                         ::testing::Values(FailureCase{"instance", 1}, FailureCase{"bufA", 2},
                                           FailureCase{"bufB", 3}, FailureCase{"bufC", 4},
                                           FailureCase{"bufD", 5}, FailureCase{"bank", 6}),
                         caseName);

// The constructor on its own, with the instance's memory already there: the allocation
// that fails is left absent, the failure is recorded, and program 0 is applied only when
// the bank exists. Program 0 sets Fres to 0.25; the constructor's own value is 1.0.
class FailedConstruction : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedConstruction, RecordsTheFailureAndSkipsWhatNeedsTheMissingPart) {
  const FailureCase& c = GetParam();
  alloc::arm(c.failing);
  {
    ZEM zem(host);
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
  EXPECT_EQ(alloc::liveCounted.load(), 0) << c.name << " failing left blocks allocated";
}

// Here the instance lives on the stack: the rings and the bank are allocations 1 to 5.
INSTANTIATE_TEST_SUITE_P(EachPart, FailedConstruction,
                         ::testing::Values(FailureCase{"bufA", 1}, FailureCase{"bufB", 2},
                                           FailureCase{"bufC", 3}, FailureCase{"bufD", 4},
                                           FailureCase{"bank", 5}),
                         caseName);

}  // namespace
