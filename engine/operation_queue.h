// A single-producer, single-consumer queue of parameter operations, passing each one, in
// order, from the host's control threads to the audio thread.
//
// Operations are written into chunks of kChunkOperations. When one is full the producer
// links a new chunk from the heap, so no operation is ever refused and neither side waits
// for the other; the consumer only reads and publishes how far it got, with acquire and
// release accesses (no read-modify-write, no lock, no allocation, no system call on its
// side). The producer frees the chunks the consumer has left behind. Memory beyond the
// first chunk, which is part of the queue itself, is only taken while operations pile up
// with no block to replay them: kChunkOperations of them cost one small allocation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/allocation.h"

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

template <std::size_t kChunkOperations>
class OperationQueue {
 public:
  OperationQueue() = default;
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;
  OperationQueue(OperationQueue&&) = delete;
  OperationQueue& operator=(OperationQueue&&) = delete;
  ~OperationQueue() {
    while (oldest_ != nullptr) {
      Chunk* next = oldest_->next.load(std::memory_order_relaxed);
      release(oldest_);
      oldest_ = next;
    }
  }

  // Producer: false only when a new chunk was needed and memory ran out (nothing is
  // stored then).
  bool push(const Operation& op) noexcept {
    forgetConsumedChunks();
    std::size_t written = tail_->written.load(std::memory_order_relaxed);
    if (written == kChunkOperations) {
      Chunk* fresh = allocateObject<Chunk>();
      if (fresh == nullptr) return false;
      tail_->next.store(fresh, std::memory_order_release);
      tail_ = fresh;
      written = 0;
    }
    tail_->slots[written] = op;
    tail_->written.store(written + 1, std::memory_order_release);
    pushed_.store(pushed_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return true;
  }

  // Consumer: whether anything waits to be drained. One load and one compare, so that a
  // block that finds nothing queued pays next to nothing.
  bool hasQueued() const noexcept { return pushed_.load(std::memory_order_acquire) != replayed_; }

  // Consumer: hands every queued operation to apply, oldest first.
  template <typename Apply>
  void drain(Apply&& apply) noexcept {
    for (;;) {
      const std::size_t written = head_->written.load(std::memory_order_acquire);
      for (; read_ < written; ++read_, ++replayed_) apply(head_->slots[read_]);
      if (read_ < kChunkOperations) return;
      Chunk* next = head_->next.load(std::memory_order_acquire);
      if (next == nullptr) return;
      head_ = next;
      read_ = 0;
      reading_.store(next, std::memory_order_release);
    }
  }

 private:
  struct Chunk {
    Operation slots[kChunkOperations];
    std::atomic<std::size_t> written{0};  // slots filled; written by the producer
    std::atomic<Chunk*> next{nullptr};    // the chunk after this one; set by the producer
  };

  void release(Chunk* chunk) noexcept {
    if (chunk != &first_) releaseObject(chunk);
  }

  // Producer: frees the chunks the consumer has moved past.
  void forgetConsumedChunks() noexcept {
    Chunk* const reading = reading_.load(std::memory_order_acquire);
    while (oldest_ != reading) {
      Chunk* next = oldest_->next.load(std::memory_order_relaxed);
      release(oldest_);
      oldest_ = next;
    }
  }

  // Operations pushed so far (written by the producer) and replayed so far (the consumer's).
  std::atomic<std::uint64_t> pushed_{0};
  std::uint64_t replayed_ = 0;
  Chunk first_;
  // Producer's side.
  Chunk* tail_ = &first_;    // the chunk written into
  Chunk* oldest_ = &first_;  // the oldest chunk not yet freed
  // Consumer's side.
  Chunk* head_ = &first_;  // the chunk read from
  std::size_t read_ = 0;   // slots of head_ already handed out
  // What the consumer tells the producer: the chunk it reads from now.
  std::atomic<Chunk*> reading_{&first_};
};
