// A single-producer, single-consumer queue of parameter operations, passing each one, in
// order, from the host's control threads to the audio thread.
//
// Operations are written into chunks of kChunkOperations. The queue holds two chunks of its
// own; when the one written into is full the producer moves on to a spare chunk, and only
// when there is none, links a new one from the heap. The chunks the consumer has left
// behind become spares again, so a queue that is drained as fast as it fills never
// allocates after it has once held its deepest backlog; its own chunks alone always take
// kChunkOperations operations between two drains. The consumer only reads and
// publishes how far it got, with acquire and release accesses (no read-modify-write, no
// lock, no allocation, no system call on its side).
//
// The producer makes room before it pushes: so an operation that finds no memory is never
// half taken, and the caller can leave it out everywhere else too.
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

// What the producer may do to find room for the next operation.
enum class Room {
  kReuseOnly,    // a slot in the chunk written into, or a spare chunk
  kMayAllocate,  // that, or else a new chunk from the heap
};

template <std::size_t kChunkOperations>
class OperationQueue {
 public:
  // Spare chunks that trimSpares keeps for the next backlog.
  static constexpr std::size_t kKeptSpares = 2;

  OperationQueue() noexcept = default;
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;
  OperationQueue(OperationQueue&&) = delete;
  OperationQueue& operator=(OperationQueue&&) = delete;
  ~OperationQueue() {
    releaseList(oldest_);
    releaseList(spares_);
  }

  // Producer: whether the next push has a slot, found as `room` allows. False only when a
  // chunk was needed and none could be had; nothing changes then.
  bool makeRoom(Room room) noexcept {
    recycleConsumedChunks();
    if (writing_ < kChunkOperations) return true;
    if (spares_ == nullptr && room == Room::kMayAllocate) {
      Chunk* fresh = allocateObject<Chunk>();
      if (fresh == nullptr) return false;
      fresh->next = nullptr;
      spares_ = fresh;
      ++spareCount_;
    }
    return spares_ != nullptr;
  }

  // Producer: stores an operation; only after makeRoom answered true.
  void push(const Operation& op) noexcept {
    if (writing_ == kChunkOperations) {
      Chunk* fresh = spares_;
      spares_ = fresh->next.load(std::memory_order_relaxed);
      --spareCount_;
      fresh->next.store(nullptr, std::memory_order_relaxed);
      tail_->next.store(fresh, std::memory_order_release);
      tail_ = fresh;
      writing_ = 0;
    }
    tail_->slots[writing_++] = op;
    pushed_.store(pushed_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // Producer: makeRoom as `room` allows, then push. False (nothing stored) without room.
  bool push(const Operation& op, Room room) noexcept {
    if (!makeRoom(room)) return false;
    push(op);
    return true;
  }

  // Producer: gives spare chunks from the heap back while more than kKeptSpares wait.
  void trimSpares() noexcept {
    recycleConsumedChunks();
    std::atomic<Chunk*>* link = nullptr;  // the link to the spare looked at, null: spares_
    Chunk* spare = spares_;
    while (spare != nullptr && spareCount_ > kKeptSpares) {
      Chunk* next = spare->next.load(std::memory_order_relaxed);
      if (ownChunk(spare)) {
        link = &spare->next;
      } else {
        if (link == nullptr) {
          spares_ = next;
        } else {
          link->store(next, std::memory_order_relaxed);
        }
        --spareCount_;
        releaseObject(spare);
      }
      spare = next;
    }
  }

  // Consumer: whether anything waits to be drained. One load and one compare, so that a
  // block that finds nothing queued pays next to nothing.
  bool hasQueued() const noexcept { return pushed_.load(std::memory_order_acquire) != replayed_; }

  // Consumer: hands the queued operations to apply, oldest first: those queued when the call
  // began, at most `budget` of them. The rest wait for the next call. Returns how many.
  template <typename Apply>
  std::uint64_t drain(Apply&& apply, std::uint64_t budget = UINT64_MAX) noexcept {
    const std::uint64_t queued = pushed_.load(std::memory_order_acquire) - replayed_;
    const std::uint64_t count = queued < budget ? queued : budget;
    for (std::uint64_t n = 0; n < count; ++n) {
      if (read_ == kChunkOperations) {
        // Linked before the operations counted in it were published.
        head_ = head_->next.load(std::memory_order_relaxed);
        read_ = 0;
        reading_.store(head_, std::memory_order_release);
      }
      apply(head_->slots[read_++]);
    }
    replayed_ += count;
    return count;
  }

 private:
  struct Chunk {
    Operation slots[kChunkOperations];
    std::atomic<Chunk*> next{nullptr};  // the chunk after this one; set by the producer
  };

  bool ownChunk(const Chunk* chunk) const noexcept {
    return chunk == &own_[0] || chunk == &own_[1];
  }
  void release(Chunk* chunk) noexcept {
    if (!ownChunk(chunk)) releaseObject(chunk);
  }
  void releaseList(Chunk* chunk) noexcept {
    while (chunk != nullptr) {
      Chunk* next = chunk->next.load(std::memory_order_relaxed);
      release(chunk);
      chunk = next;
    }
  }

  // Producer: the chunks the consumer has moved past become spares.
  void recycleConsumedChunks() noexcept {
    Chunk* const reading = reading_.load(std::memory_order_acquire);
    while (oldest_ != reading) {
      Chunk* next = oldest_->next.load(std::memory_order_relaxed);
      oldest_->next.store(spares_, std::memory_order_relaxed);
      spares_ = oldest_;
      ++spareCount_;
      oldest_ = next;
    }
  }

  // Operations pushed so far (written by the producer) and replayed so far (the consumer's).
  std::atomic<std::uint64_t> pushed_{0};
  std::uint64_t replayed_ = 0;
  Chunk own_[2];
  // Producer's side.
  Chunk* tail_ = &own_[0];    // the chunk written into
  std::size_t writing_ = 0;   // slots of tail_ filled
  Chunk* oldest_ = &own_[0];  // the oldest chunk not yet recycled
  Chunk* spares_ = &own_[1];  // chunks ready to be written into, linked through next
  std::size_t spareCount_ = 1;
  // Consumer's side.
  Chunk* head_ = &own_[0];  // the chunk read from
  std::size_t read_ = 0;    // slots of head_ already handed out
  // What the consumer tells the producer: the chunk it reads from now.
  std::atomic<Chunk*> reading_{&own_[0]};
};

// Operations posted while the control side is busy, by a thread that must not wait for it
// (the audio thread), for whoever holds the control side next to take in order. A bounded
// ring of kCapacity cells, each with a sequence number that says whose turn the cell is:
// posting never waits, allocates or makes a system call, and is safe from any number of
// threads; taking is for one thread at a time.
template <std::size_t kCapacity>
class OperationMailbox {
  static_assert(kCapacity > 1 && (kCapacity & (kCapacity - 1)) == 0, "a power of two");
  static constexpr std::uint32_t kMask = kCapacity - 1;

 public:
  OperationMailbox() noexcept {
    for (std::uint32_t i = 0; i < kCapacity; ++i)
      cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  OperationMailbox(const OperationMailbox&) = delete;
  OperationMailbox& operator=(const OperationMailbox&) = delete;
  OperationMailbox(OperationMailbox&&) = delete;
  OperationMailbox& operator=(OperationMailbox&&) = delete;
  ~OperationMailbox() = default;

  // Any thread: false when the mailbox is full (nothing is posted then).
  bool post(const Operation& op) noexcept {
    std::uint32_t position = posted_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[position & kMask];
      const std::uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto lead = static_cast<std::int32_t>(sequence - position);
      if (lead == 0) {
        if (posted_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
          cell.op = op;
          cell.sequence.store(position + 1, std::memory_order_release);
          return true;
        }
      } else if (lead < 0) {
        return false;  // the cell still holds an operation not taken
      } else {
        position = posted_.load(std::memory_order_relaxed);
      }
    }
  }

  // Any thread: whether something may wait to be taken. A hint, one load and one compare:
  // the taker finds out for certain.
  bool mayHold() const noexcept {
    return posted_.load(std::memory_order_relaxed) != taken_.load(std::memory_order_relaxed);
  }

  // The taker: the oldest operation posted and not taken, if its poster has finished it.
  bool oldest(Operation& op) const noexcept {
    const Cell& cell = cells_[next_ & kMask];
    if (cell.sequence.load(std::memory_order_acquire) != next_ + 1) return false;
    op = cell.op;
    return true;
  }

  // The taker: frees the cell oldest answered from.
  void take() noexcept {
    cells_[next_ & kMask].sequence.store(next_ + kCapacity, std::memory_order_release);
    ++next_;
    taken_.store(next_, std::memory_order_relaxed);
  }

 private:
  struct Cell {
    std::atomic<std::uint32_t> sequence{0};
    Operation op;
  };

  Cell cells_[kCapacity];
  std::atomic<std::uint32_t> posted_{0};  // cells claimed by posters
  std::atomic<std::uint32_t> taken_{0};   // cells taken, for mayHold
  std::uint32_t next_ = 0;                // the taker's next cell
};
