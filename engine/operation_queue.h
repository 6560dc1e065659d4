// A bounded single-producer, single-consumer queue of parameter operations, passing
// each one, in order, from the host's control threads to the audio thread. Neither side
// ever waits, allocates or makes a system call: a full queue is the producer's to handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// One host operation that changes what the audio side plays.
struct Operation {
  enum class Kind : std::uint8_t {
    kSetParameter,      // index, value
    kSetProgram,        // index: the program
    kDeriveForDisplay,  // index: the parameter whose value text was shown
    kSuspend,
  };
  Kind kind = Kind::kSuspend;
  std::int32_t index = 0;
  float value = 0.0F;
};

template <std::size_t kCapacity>
class OperationQueue {
  static_assert(kCapacity > 0 && (kCapacity & (kCapacity - 1)) == 0, "slots wrap with a mask");

 public:
  // Producer: false when the queue is full (nothing is stored then).
  bool push(const Operation& op) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    slots_[tail & kMask] = op;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer: hands every queued operation to apply, oldest first.
  template <typename Apply>
  void drain(Apply&& apply) noexcept {
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    for (; head != tail; ++head) apply(slots_[head & kMask]);
    head_.store(head, std::memory_order_release);
  }

 private:
  static constexpr std::size_t kMask = kCapacity - 1;
  // The two ends sit on separate cache lines, so producer and consumer do not share one.
  // (Padding rather than alignas: instances live in malloc'd memory.)
  static constexpr std::size_t kCacheLine = 64;

  std::atomic<std::size_t> head_{0};  // next slot to read; written by the consumer
  char headPadding_[kCacheLine - sizeof(std::atomic<std::size_t>)] = {};
  std::atomic<std::size_t> tail_{0};  // next slot to write; written by the producer
  char tailPadding_[kCacheLine - sizeof(std::atomic<std::size_t>)] = {};
  Operation slots_[kCapacity];
};
