// The queue between the host's control threads and the audio thread: every operation
// comes out once, in the order it went in, across chunk boundaries, however pushes and
// drains interleave, and with a producer and a consumer on two threads; a drain hands out
// no more than its budget and nothing queued after it began; chunks are reused. And the
// mailbox the audio thread posts into when the control side is busy.
#include "engine/operation_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_name.h"

namespace {

constexpr std::size_t kSmallChunk = 4;  // small, so that every test crosses chunk ends

Operation numbered(std::int32_t n) {
  return {Operation::Kind::kSetParameter, n, static_cast<float>(n)};
}

// Drains everything queued and returns the indices, in the order they came.
template <std::size_t kChunk>
std::vector<std::int32_t> drainAll(OperationQueue<kChunk>& queue) {
  std::vector<std::int32_t> seen;
  queue.drain([&seen](const Operation& op) { seen.push_back(op.index); });
  return seen;
}

struct Pattern {
  const char* name;
  std::vector<int> pushesBetweenDrains;
};

class OperationQueueTest : public ::testing::TestWithParam<Pattern> {};

TEST_P(OperationQueueTest, HandsOutEveryOperationOnceInOrder) {
  OperationQueue<kSmallChunk> queue;
  std::vector<std::int32_t> seen;
  std::int32_t next = 0;
  for (int pushes : GetParam().pushesBetweenDrains) {
    for (int i = 0; i < pushes; ++i) ASSERT_TRUE(queue.push(numbered(next++), Room::kMayAllocate));
    for (std::int32_t index : drainAll(queue)) seen.push_back(index);
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(next));
  for (std::int32_t i = 0; i < next; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(drainAll(queue).empty());
}

INSTANTIATE_TEST_SUITE_P(Interleavings, OperationQueueTest,
                         ::testing::Values(Pattern{"OneAtATime", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
                                           Pattern{"ExactlyOneChunk", {4, 4, 4}},
                                           Pattern{"AcrossChunkEnds", {3, 5, 2, 7, 1, 0, 9}},
                                           Pattern{"LongBacklog", {1000, 0, 3, 1001}},
                                           Pattern{"NothingQueued", {0}}),
                         zemtest::caseName);

TEST(OperationQueue, ATwoThreadStreamArrivesWholeAndInOrder) {
  OperationQueue<kSmallChunk> queue;
  constexpr std::int32_t kCount = 200000;
  std::thread producer([&queue] {
    for (std::int32_t i = 0; i < kCount; ++i) {
      while (!queue.push(numbered(i), Room::kMayAllocate)) std::this_thread::yield();
    }
  });
  std::int32_t expected = 0;
  bool inOrder = true;
  while (expected < kCount) {
    queue.drain([&](const Operation& op) {
      inOrder = inOrder && op.index == expected && op.value == static_cast<float>(expected);
      ++expected;
    });
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(expected, kCount);
}

struct BudgetCase {
  const char* name;
  int queued;
  std::uint64_t budget;
  std::vector<std::uint64_t> drains;  // what each drain hands out, in turn
};

class DrainBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(DrainBudget, HandsOutAtMostTheBudgetAndTheRestLaterInOrder) {
  const BudgetCase& c = GetParam();
  OperationQueue<kSmallChunk> queue;
  for (std::int32_t i = 0; i < c.queued; ++i)
    ASSERT_TRUE(queue.push(numbered(i), Room::kMayAllocate));
  std::int32_t expected = 0;
  for (std::uint64_t wanted : c.drains) {
    std::uint64_t seen = 0;
    const std::uint64_t count = queue.drain(
        [&](const Operation& op) {
          EXPECT_EQ(op.index, expected) << c.name;
          ++expected;
          ++seen;
        },
        c.budget);
    EXPECT_EQ(count, wanted) << c.name;
    EXPECT_EQ(seen, wanted) << c.name;
  }
  EXPECT_EQ(expected, c.queued) << c.name;
  EXPECT_FALSE(queue.hasQueued()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DrainBudget,
                         ::testing::Values(BudgetCase{"UnderTheBudget", 3, 5, {3, 0}},
                                           BudgetCase{"ExactlyTheBudget", 5, 5, {5, 0}},
                                           BudgetCase{
                                               "OverTheBudgetAcrossChunks", 11, 4, {4, 4, 3, 0}},
                                           BudgetCase{"OneAtATime", 3, 1, {1, 1, 1, 0}},
                                           BudgetCase{"NothingQueued", 0, 4, {0}}),
                         zemtest::caseName);

// A producer that stays ahead (here, one that pushes from inside the drain itself) cannot
// keep a drain going: it ends with what was queued when it began.
TEST(OperationQueue, ADrainEndsWithWhatWasQueuedWhenItBegan) {
  OperationQueue<kSmallChunk> queue;
  std::int32_t next = 0;
  for (; next < 6; ++next) ASSERT_TRUE(queue.push(numbered(next), Room::kMayAllocate));
  std::vector<std::int32_t> seen;
  const auto pushWhileDraining = [&](const Operation& op) {
    seen.push_back(op.index);
    ASSERT_TRUE(queue.push(numbered(next++), Room::kMayAllocate));
  };
  EXPECT_EQ(queue.drain(pushWhileDraining), 6U);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(drainAll(queue), (std::vector<std::int32_t>{6, 7, 8, 9, 10, 11}));
}

// Drained as fast as it fills, the queue never needs more than its own chunks: every push
// finds room without the right to allocate, up to a chunk's worth between drains.
TEST(OperationQueue, ReusesItsChunksWhenDrainedAsItFills) {
  OperationQueue<kSmallChunk> queue;
  std::int32_t next = 0;
  std::int32_t expected = 0;
  for (std::size_t round = 0; round < 10000; ++round) {
    for (std::size_t i = 0; i < round % (kSmallChunk + 1); ++i) {
      ASSERT_TRUE(queue.push(numbered(next++), Room::kReuseOnly)) << "round " << round;
    }
    for (std::int32_t index : drainAll(queue)) ASSERT_EQ(index, expected++);
  }
  EXPECT_EQ(expected, next);
}

// Without the right to allocate, a push is refused only when both chunks of its own are
// full, and a refused push stores nothing. Chunks a backlog brought from the heap are kept
// as spares for the next backlog, and trimSpares gives back all but kKeptSpares of them.
TEST(OperationQueue, RefusesWithoutRoomAndKeepsWhatABacklogBrought) {
  using Queue = OperationQueue<kSmallChunk>;
  Queue queue;
  std::int32_t next = 0;
  while (queue.push(numbered(next), Room::kReuseOnly)) ++next;
  EXPECT_EQ(next, static_cast<std::int32_t>(2 * kSmallChunk));
  EXPECT_EQ(drainAll(queue).size(), 2 * kSmallChunk);

  // A backlog of eight chunks, drained; one more push lets the producer take back the
  // chunks the consumer left.
  constexpr std::size_t kBacklogChunks = 8;
  for (std::size_t i = 0; i < kBacklogChunks * kSmallChunk; ++i) {
    ASSERT_TRUE(queue.push(numbered(next++), Room::kMayAllocate));
  }
  EXPECT_EQ(drainAll(queue).size(), kBacklogChunks * kSmallChunk);
  std::size_t withoutHeap = 0;
  while (queue.push(numbered(next++), Room::kReuseOnly)) ++withoutHeap;
  EXPECT_GE(withoutHeap, (kBacklogChunks - 1) * kSmallChunk);
  drainAll(queue);

  queue.trimSpares();
  withoutHeap = 0;
  while (queue.push(numbered(next++), Room::kReuseOnly)) ++withoutHeap;
  EXPECT_LE(withoutHeap, (Queue::kKeptSpares + 3) * kSmallChunk);
  EXPECT_GE(withoutHeap, Queue::kKeptSpares * kSmallChunk);
}

constexpr std::size_t kMailboxCells = 8;

std::vector<std::int32_t> takeAll(OperationMailbox<kMailboxCells>& mailbox) {
  std::vector<std::int32_t> taken;
  Operation op;
  while (mailbox.oldest(op)) {
    taken.push_back(op.index);
    mailbox.take();
  }
  return taken;
}

TEST(OperationMailbox, HoldsItsCapacityAndHandsItOutInOrder) {
  OperationMailbox<kMailboxCells> mailbox;
  EXPECT_FALSE(mailbox.mayHold());
  for (int round = 0; round < 3; ++round) {
    std::vector<std::int32_t> posted;
    for (std::int32_t i = 0; mailbox.post(numbered(round * 100 + i)); ++i) {
      posted.push_back(round * 100 + i);
    }
    EXPECT_EQ(posted.size(), kMailboxCells);
    EXPECT_TRUE(mailbox.mayHold());
    EXPECT_EQ(takeAll(mailbox), posted);
    EXPECT_FALSE(mailbox.mayHold());
  }
}

// Posters on several threads against one taker: every operation arrives once, each
// poster's in the order it posted them.
TEST(OperationMailbox, PostsFromSeveralThreadsArriveWholeAndInEachPostersOrder) {
  OperationMailbox<kMailboxCells> mailbox;
  constexpr int kPosters = 3;
  constexpr std::int32_t kEach = 50000;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&mailbox, p] {
      for (std::int32_t i = 0; i < kEach; ++i) {
        while (!mailbox.post(numbered(p * kEach + i))) std::this_thread::yield();
      }
    });
  }
  std::vector<std::int32_t> nextOf(kPosters, 0);
  bool inOrder = true;
  int taken = 0;
  while (taken < kPosters * kEach) {
    for (std::int32_t index : takeAll(mailbox)) {
      const int poster = index / kEach;
      inOrder = inOrder && index % kEach == nextOf[static_cast<std::size_t>(poster)];
      ++nextOf[static_cast<std::size_t>(poster)];
      ++taken;
    }
  }
  for (std::thread& t : posters) t.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(takeAll(mailbox).size(), 0U);
}

}  // namespace
