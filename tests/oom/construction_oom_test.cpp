// Creating an instance when memory runs out.
//
// This program replaces the global allocation operators. Every block carries a small
// header saying whether it came from a nothrow new; those are the effect's own
// allocations (instance, four rings, program bank), so counting the live ones shows
// exactly what a failed creation leaves behind. A test can arm the Nth nothrow
// allocation to fail.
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

namespace alloc {

constexpr std::size_t kHeader = 16;  // keeps the payload aligned like malloc's
constexpr std::uint64_t kPlain = 0x706c61696e;
constexpr std::uint64_t kNothrow = 0x6e6f7468726f77;
constexpr int kMaxRecorded = 64;

std::atomic<int> attempts{0};         // nothrow allocations asked for since the last reset
std::atomic<int> failAt{0};           // which of them fails; 0: none
std::atomic<int> liveNothrow{0};      // nothrow blocks not yet released
std::size_t requested[kMaxRecorded];  // the size of each nothrow request, in order

void* allocate(std::size_t size, std::uint64_t kind) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) return nullptr;
  *static_cast<std::uint64_t*>(block) = kind;
  return static_cast<char*>(block) + kHeader;
}

void release(void* payload) noexcept {
  if (payload == nullptr) return;
  void* block = static_cast<char*>(payload) - kHeader;
  auto* kind = static_cast<std::uint64_t*>(block);
  if (*kind == kNothrow) liveNothrow.fetch_sub(1);
  *kind = 0;
  std::free(block);
}

void* allocateNothrow(std::size_t size) noexcept {
  const int attempt = attempts.fetch_add(1) + 1;
  if (attempt <= kMaxRecorded) requested[attempt - 1] = size;
  if (attempt == failAt.load()) return nullptr;
  void* payload = allocate(size, kNothrow);
  if (payload != nullptr) liveNothrow.fetch_add(1);
  return payload;
}

void* allocateOrThrow(std::size_t size) {
  void* payload = allocate(size, kPlain);
  if (payload == nullptr) throw std::bad_alloc();
  return payload;
}

// Starts counting afresh; `failing` names the nothrow allocation that will fail (0: none).
void arm(int failing) {
  attempts.store(0);
  failAt.store(failing);
}

std::vector<std::size_t> requests() {
  const int n = std::min(attempts.load(), kMaxRecorded);
  return std::vector<std::size_t>(requested, requested + n);
}

}  // namespace alloc

void* operator new(std::size_t size) {
  return alloc::allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return alloc::allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return alloc::allocateNothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return alloc::allocateNothrow(size);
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
  EXPECT_EQ(alloc::liveNothrow.load(), 6);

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
  EXPECT_EQ(alloc::liveNothrow.load(), 0);
}

TEST(Creation, AHostOfVersionZeroOrWithoutCallbackGetsNullAndNothingIsAllocated) {
  alloc::arm(0);
  EXPECT_EQ(zemPluginMain(versionZeroHost), nullptr);
  EXPECT_EQ(zemPluginMain(nullptr), nullptr);
  EXPECT_EQ(alloc::attempts.load(), 0);
  EXPECT_EQ(alloc::liveNothrow.load(), 0);
}

struct FailureCase {
  const char* name;
  int failing;  // which nothrow allocation of a creation fails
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
  EXPECT_EQ(alloc::liveNothrow.load(), 0) << c.name << " failing left blocks allocated";

  // The failure belonged to that creation alone.
  alloc::arm(0);
  vst::AEffect* effect = zemPluginMain(host);
  ASSERT_NE(effect, nullptr) << "after " << c.name << " failed";
  EXPECT_EQ(effect->dispatcher(effect, vst::effGetProgram, 0, 0, nullptr, 0.0F), 0);
  closeInstance(effect);
  EXPECT_EQ(alloc::liveNothrow.load(), 0);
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
  EXPECT_EQ(alloc::liveNothrow.load(), 0) << c.name << " failing left blocks allocated";
}

// Here the instance lives on the stack: the rings and the bank are allocations 1 to 5.
INSTANTIATE_TEST_SUITE_P(EachPart, FailedConstruction,
                         ::testing::Values(FailureCase{"bufA", 1}, FailureCase{"bufB", 2},
                                           FailureCase{"bufC", 3}, FailureCase{"bufD", 4},
                                           FailureCase{"bank", 5}),
                         caseName);

}  // namespace
