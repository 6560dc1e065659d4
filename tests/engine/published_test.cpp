// Published: a value changed by many threads and taken by one, always whole. The threads
// hammer it; under ThreadSanitizer (./run test) every access is checked too.
#include "engine/published.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "params/edition_parameters.h"
#include "params/presets.h"

namespace {

// A preset-sized record whose every entry is the same number: a reader that saw half of
// one change and half of another would find two numbers in it.
using Record = std::array<std::uint32_t, 10>;

bool whole(const Record& r) {
  for (std::uint32_t v : r) {
    if (v != r[0]) return false;
  }
  return true;
}

constexpr std::uint32_t kChanges = 20000;

TEST(Published, TheTakerSeesOnlyWholeRecordsAndTheLastOne) {
  Published<Record> published(Record{});
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (std::uint32_t n = 1; n <= kChanges; ++n) {
      published.update([n](Record& r) { r.fill(n); });
    }
    done.store(true);
  });

  Record taken{};
  std::uint32_t torn = 0;
  std::uint32_t backwards = 0;
  std::uint32_t takes = 0;
  for (;;) {
    const bool finished = done.load();
    const std::uint32_t before = taken[0];
    if (published.takeNewer(taken)) {
      ++takes;
      if (!whole(taken)) ++torn;
      if (taken[0] < before) ++backwards;
    }
    if (finished && !published.takeNewer(taken)) break;
  }
  writer.join();
  EXPECT_EQ(torn, 0U);
  EXPECT_EQ(backwards, 0U) << "a newer take never gives an older record";
  EXPECT_GT(takes, 0U);
  EXPECT_TRUE(whole(taken));
  EXPECT_EQ(taken[0], kChanges) << "the last change is taken";
}

// Every thread changes its own entry, one step at a time: a change built on a stale copy
// would lose another thread's step, and the counts would come up short.
TEST(Published, ChangesFromManyThreadsAreNeverLost) {
  constexpr std::size_t kWriters = 4;
  constexpr std::uint32_t kSteps = 5000;
  Published<Record> published(Record{});
  std::atomic<bool> done{false};
  std::thread taker([&] {
    Record r{};
    while (!done.load()) published.takeNewer(r);
  });
  std::vector<std::thread> writers;
  for (std::size_t w = 0; w < kWriters; ++w) {
    writers.emplace_back([&published, w] {
      for (std::uint32_t s = 0; s < kSteps; ++s) published.update([w](Record& r) { ++r[w]; });
    });
  }
  std::thread reader([&] {
    while (!done.load()) {
      const Record r = published.read();
      for (std::size_t w = 0; w < kWriters; ++w) ASSERT_LE(r[w], kSteps);
    }
  });
  for (std::thread& t : writers) t.join();
  done.store(true);
  taker.join();
  reader.join();
  const Record last = published.read();
  for (std::size_t w = 0; w < kWriters; ++w) EXPECT_EQ(last[w], kSteps) << "writer " << w;
}

TEST(Published, TakesTheFirstValueOnceAndNothingUntilAChange) {
  Published<Record> published(Record{7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
  Record r{};
  ASSERT_TRUE(published.takeNewer(r));
  EXPECT_EQ(r[0], 7U);
  r[0] = 99;
  EXPECT_FALSE(published.takeNewer(r));
  EXPECT_EQ(r[0], 99U) << "nothing newer leaves the copy alone";
  published.update([](Record& x) { x[3] = 1; });
  ASSERT_TRUE(published.takeNewer(r));
  EXPECT_EQ(r[0], 7U);
  EXPECT_EQ(r[3], 1U);
}

// The editions' own case: one thread switching through the presets, the audio thread
// taking values before each block; every set it takes is one of the presets, whole (the
// defaults it starts from are the library programs' own).
TEST(Published, TheAudioThreadTakesOnlyWholePresets) {
  Published<edition::Values> published(edition::defaultValues());
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (std::uint32_t n = 0; n < kChanges; ++n) {
      const edition::Values& preset = edition::presetAt(n % edition::presetCount()).values;
      published.update([&](edition::Values& v) { v = preset; });
    }
    done.store(true);
  });
  edition::Values taken = edition::defaultValues();
  std::uint32_t notAPreset = 0;
  while (!done.load()) {
    if (!published.takeNewer(taken)) continue;
    bool known = false;
    for (std::uint32_t p = 0; p < edition::presetCount() && !known; ++p)
      known = taken == edition::presetAt(p).values;
    if (!known) ++notAPreset;
  }
  host.join();
  EXPECT_EQ(notAPreset, 0U);
}

}  // namespace
