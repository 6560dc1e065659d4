// The two module-wide tables: the cotangent table the filter prewarps with and the
// raised cosine the sine sweep follows.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "engine/zem.h"

namespace {

constexpr std::size_t kEntries = 512;

// The entries from their formulas, in double precision, each rounded once to float.
float cotEntry(std::size_t i) {
  const double b = 0.003068 * static_cast<double>(i);
  return static_cast<float>(std::cos(b) / std::sin(b));
}
float cosEntry(std::size_t i) {
  const double a = 0.0122718 * static_cast<double>(i);
  return static_cast<float>(0.5 * (1.0 - std::cos(a)));
}

void expectTablesMatchTheirFormulas() {
  for (std::size_t i = 0; i < kEntries; ++i) {
    EXPECT_EQ(CotTable[i], cotEntry(i)) << "CotTable[" << i << "]";
    EXPECT_EQ(CosTable[i], cosEntry(i)) << "CosTable[" << i << "]";
  }
}

class Tables : public ::testing::Test {
 protected:
  ZEM zem;  // constructing an instance fills the tables
};

TEST_F(Tables, EveryEntryIsItsFormulaRoundedOnce) {
  expectTablesMatchTheirFormulas();
}

TEST_F(Tables, KnownEntries) {
  struct Case {
    const char* table;
    std::size_t index;
    float expected;
    float tolerance;
  };
  const Case cases[] = {
      {"CotTable", 1, 325.944F, 0.0005F},
      {"CotTable", 256, 0.99998F, 0.000005F},
      {"CotTable", 511, 0.0030483F, 0.00000005F},
      {"CosTable", 0, 0.0F, 0.0F},
      {"CosTable", 1, 0.0000376F, 0.0000001F},
      {"CosTable", 128, 0.4999970F, 0.0000001F},
      {"CosTable", 256, 1.0F, 0.0F},
      {"CosTable", 511, 0.0000378F, 0.00000005F},
  };
  for (const Case& c : cases) {
    const float* table = std::strcmp(c.table, "CotTable") == 0 ? CotTable : CosTable;
    EXPECT_NEAR(table[c.index], c.expected, c.tolerance) << c.table << "[" << c.index << "]";
  }

  // Entry 0 of the cotangent is cot 0 = 1/0.
  EXPECT_EQ(CotTable[0], std::numeric_limits<float>::infinity());
  // The step is 0.003068, a little more than π/1024: the middle entry lies just under 1.
  EXPECT_LT(CotTable[256], 1.0F);
}

TEST_F(Tables, CotangentFallsAndCosineRisesThenFalls) {
  for (std::size_t i = 1; i < kEntries; ++i) {
    EXPECT_LT(CotTable[i], CotTable[i - 1]) << "CotTable at " << i;
    EXPECT_GT(CotTable[i], 0.0F) << "CotTable at " << i;
    if (i <= 256) {
      EXPECT_GT(CosTable[i], CosTable[i - 1]) << "CosTable at " << i;
    } else {
      EXPECT_LT(CosTable[i], CosTable[i - 1]) << "CosTable at " << i;
    }
  }
}

// Hosts may create instances from several threads at once. The first construction fills
// the tables; every instance must see them complete and the same. (ctest runs each test
// in a process of its own, so here the very first fill happens under this contention.)
TEST(TablesFill, ConcurrentConstructionsSeeTheSameTables) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::unique_ptr<ZEM>> instances(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      instances[static_cast<std::size_t>(t)] = std::make_unique<ZEM>();
    });
  }
  for (std::thread& thread : threads) thread.join();

  expectTablesMatchTheirFormulas();
  // Each instance designed its filter from complete tables: all agree with the first.
  const ZEM& first = *instances[0];
  for (int t = 1; t < kThreads; ++t) {
    const ZEM& other = *instances[static_cast<std::size_t>(t)];
    const float a[] = {first.fG1, first.fB1, first.fA1, first.fG2, first.fB2, first.fA2};
    const float b[] = {other.fG1, other.fB1, other.fA1, other.fG2, other.fB2, other.fA2};
    for (std::size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(a[k], b[k]) << "instance " << t << " coefficient " << k;
    }
  }
}

}  // namespace
