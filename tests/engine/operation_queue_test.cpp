// The queue between the host's control threads and the audio thread: every operation
// comes out once, in the order it went in, across chunk boundaries, however pushes and
// drains interleave, and with a producer and a consumer on two threads.
#include "engine/operation_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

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
                         [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
