// The lists of what playing does to each field of ZEMState: they cover the struct once, and
// playing moves only what they say it moves.
#include "engine/zem_state_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/zem.h"
#include "params/parameter_index.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

namespace fields = zem_state_fields;

// Marks the bytes each field of a list takes in `marks`, counting how often each is marked.
template <typename... T>
void mark(const std::tuple<T ZEMState::*...>& list, std::vector<int>& marks) {
  static const ZEMState s{};
  const auto* base = reinterpret_cast<const unsigned char*>(&s);
  std::apply(
      [&](auto... field) {
        (
            [&] {
              const auto* at = reinterpret_cast<const unsigned char*>(&(s.*field));
              const auto offset = static_cast<std::size_t>(at - base);
              for (std::size_t b = 0; b < sizeof(s.*field); ++b) ++marks[offset + b];
            }(),
            ...);
      },
      list);
}

TEST(ZEMStateFields, EveryByteBelongsToExactlyOneField) {
  std::vector<int> marks(sizeof(ZEMState), 0);
  mark(fields::kPlayedFields, marks);
  mark(fields::kSweepPlaceFields, marks);
  mark(fields::kCoefficientFields, marks);
  mark(fields::kDerivedFields, marks);
  for (std::size_t b = 0; b < marks.size(); ++b) EXPECT_EQ(marks[b], 1) << "byte " << b;
}

// Playing a while, in each mode, changes no byte outside the fields listed as moving.
struct Playing {
  const char* name;
  float sweep;
  float poles;
  float sweepTime;
};

class PlayingMoves : public testing::TestWithParam<Playing> {};

TEST_P(PlayingMoves, OnlyTheFieldsListedAsMoving) {
  const Playing& p = GetParam();
  ZEM zem;
  ASSERT_TRUE(zem.complete());
  zem.setParameter(kSweep, p.sweep);
  zem.setParameter(kPoles, p.poles);
  zem.setParameter(kSweepTime, p.sweepTime);
  zem.setParameter(kSweepRange, 0.8F);

  std::vector<int> moving(sizeof(ZEMState), 0);
  mark(fields::kPlayedFields, moving);
  mark(fields::kSweepPlaceFields, moving);
  mark(fields::kCoefficientFields, moving);

  std::vector<float> in(300, 0.2F);
  std::vector<float> out1(in.size());
  std::vector<float> out2(in.size());
  float* inputs[] = {in.data()};
  float* outputs[] = {out1.data(), out2.data()};
  const ZEMState before = zem;
  for (int block = 0; block < 50; ++block)
    zem.processReplacing(inputs, outputs, static_cast<ZEM::int32>(in.size()));
  const ZEMState& after = zem;

  const auto* a = reinterpret_cast<const unsigned char*>(&before);
  const auto* b = reinterpret_cast<const unsigned char*>(&after);
  bool moved = false;
  for (std::size_t i = 0; i < sizeof(ZEMState); ++i) {
    if (a[i] == b[i]) continue;
    moved = true;
    EXPECT_EQ(moving[i], 1) << "byte " << i << " changed by playing but listed as derived";
  }
  EXPECT_TRUE(moved) << "playing moves something: the read slot at least";
}

const Playing kPlaying[] = {
    {"sine_four_poles", 0.9F, 0.0F, 0.05F},
    {"triangle_two_poles", 0.5F, 1.0F, 0.0F},
    {"sweep_off", 0.0F, 0.0F, 0.2F},
};

INSTANTIATE_TEST_SUITE_P(Modes, PlayingMoves, testing::ValuesIn(kPlaying), zemtest::caseName);

// A rebuild starts from what a new engine holds: resetTo gives the bank the records a new
// engine's bank has, whatever was recorded in it since.
TEST(ZEMResetTo, GivesTheBankItsFreshRecords) {
  ZEM fresh;
  ZEM used;
  ASSERT_TRUE(fresh.complete() && used.complete());
  const ZEMState freshState = fresh;
  used.setProgram(3);
  used.setParameter(kFres, 0.7F);
  used.setProgramName("a name of its own");
  used.resetTo(freshState);
  EXPECT_EQ(std::memcmp(used.programs, fresh.programs, sizeof(ZEMProgram) * ZEM::kNumPrograms), 0);
  const ZEMState& reset = used;
  EXPECT_EQ(std::memcmp(&reset, &freshState, sizeof freshState), 0);
}

}  // namespace
