// A value that any thread changes as a whole and one thread (the audio thread) takes over
// as a whole, with neither ever blocking: no lock, no allocation, no system call.
//
// The value lives in kSlots copies. One is the latest; a change copies it into a free slot,
// changes the copy, and makes it the latest with one compare-and-swap. A thread reading a
// slot pins it first, and no slot is changed while it is pinned or the latest, so a reader
// only ever sees a value some change finished: never half of one, never two mixed.
//
// Bounds:
// - Taking (takeNewer) costs one atomic load when nothing changed, and otherwise a pin and
//   one copy of T. It gives up after kTakeAttempts when every attempt finds a newer change
//   published under it, and the next call tries again; it never waits for a writer.
// - A change (update) copies T and calls `change` once per attempt; it tries again only when
//   another change was published meanwhile (whose effect it then builds on, so no change is
//   lost). A change never waits for a reader.
// - Besides the latest, a thread reading (read, takeNewer) pins at most one slot, and a
//   thread changing holds one to write and pins at most one: kSlots = 16 leaves room for
//   seven threads changing at once while the taker takes. Beyond that a change goes round
//   the slots until one of the others finishes.
// - T is copied with its own assignment, so it must be trivially copyable.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename T>
class Published {
 public:
  static constexpr std::size_t kSlots = 16;
  static constexpr int kTakeAttempts = 4;

  explicit Published(const T& initial) noexcept {
    slots_[0] = initial;
    latest_.store(pack(0, 1));
  }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;
  Published(Published&&) = delete;
  Published& operator=(Published&&) = delete;
  ~Published() = default;

  // Applies `change(T&)` to a copy of the latest value and publishes the result. Any thread.
  template <typename Change>
  void update(Change&& change) noexcept {
    const std::size_t slot = claimSlot();
    for (;;) {
      std::uint64_t seen = 0;
      const std::size_t from = pinLatest(seen);
      slots_[slot] = slots_[from];
      unpin(from);
      change(slots_[slot]);
      if (latest_.compare_exchange_strong(seen, pack(slot, generationOf(seen) + 1))) break;
    }
    owners_[slot].store(false);
  }

  // A copy of the latest value. Any thread.
  T read() const noexcept {
    std::uint64_t seen = 0;
    const std::size_t from = pinLatest(seen);
    T value = slots_[from];
    unpin(from);
    return value;
  }

  // Whether a change was published since takeNewer last took one: one atomic load. The
  // taking thread's only.
  bool hasNewer() const noexcept { return generationOf(latest_.load()) != taken_; }

  // Copies the latest value into `value` when it is newer than the one this call gave
  // last; otherwise leaves `value` alone. One thread only, the one that takes the changes.
  bool takeNewer(T& value) noexcept {
    for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
      const std::uint64_t latest = latest_.load();
      if (generationOf(latest) == taken_) return false;
      const std::size_t slot = indexOf(latest);
      pins_[slot].fetch_add(1);
      if (latest_.load() == latest) {
        value = slots_[slot];
        pins_[slot].fetch_sub(1);
        taken_ = generationOf(latest);
        return true;
      }
      pins_[slot].fetch_sub(1);
    }
    return false;
  }

 private:
  static_assert(std::is_trivially_copyable_v<T>, "slots are copied while others are read");
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "no lock on the audio path");

  // The latest slot's index in the low byte, the count of changes above it (which never
  // repeats, so a slot that became the latest again is not taken for the old one).
  static constexpr unsigned kIndexBits = 8;
  static constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
  static_assert(kSlots <= kIndexMask + 1, "an index fits its bits");
  static std::uint64_t pack(std::size_t index, std::uint64_t generation) {
    return (generation << kIndexBits) | index;
  }
  static std::size_t indexOf(std::uint64_t word) {
    return static_cast<std::size_t>(word & kIndexMask);
  }
  static std::uint64_t generationOf(std::uint64_t word) { return word >> kIndexBits; }

  // Pins the latest slot and says which it is, with the word that named it in `seen`.
  std::size_t pinLatest(std::uint64_t& seen) const noexcept {
    for (;;) {
      seen = latest_.load();
      const std::size_t slot = indexOf(seen);
      pins_[slot].fetch_add(1);
      if (indexOf(latest_.load()) == slot) return slot;
      pins_[slot].fetch_sub(1);
    }
  }
  void unpin(std::size_t slot) const noexcept { pins_[slot].fetch_sub(1); }

  // A slot no one reads, writes or pins, and that is not the latest; this thread's own
  // until it releases it. Once claimed it cannot become the latest or newly pinned (a pin
  // holds only on the latest), so the checks after the claim stay true.
  std::size_t claimSlot() noexcept {
    for (std::size_t i = 0;; i = (i + 1) % kSlots) {
      bool free = false;
      if (!owners_[i].compare_exchange_strong(free, true)) continue;
      if (indexOf(latest_.load()) != i && pins_[i].load() == 0) return i;
      owners_[i].store(false);
    }
  }

  std::array<T, kSlots> slots_{};
  std::atomic<std::uint64_t> latest_{0};
  mutable std::array<std::atomic<std::uint32_t>, kSlots> pins_{};
  std::array<std::atomic<bool>, kSlots> owners_{};
  std::uint64_t taken_ = 0;  // the generation takeNewer gave last; the taking thread's own
};
