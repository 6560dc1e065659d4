// ZEM for hosts that call from several threads: parameter changes, texts and program
// switches from any control thread while one audio thread processes.
//
// What a host reads back (values, texts, program names) depends only on the sequence of
// parameter operations, never on what the sweep and the filter move while they play. So
// the control side keeps its own copy of the effect, applies each operation to it at once
// and answers every query from it, exactly as a single-threaded instance would. The same
// operation goes, in order, through a single-producer/single-consumer queue to the audio
// side, which replays the queued operations on its own copy at the start of a block:
// processing sees every operation entirely or not at all, and never waits for a control
// thread, takes a lock or allocates. A block replays what was queued when it began, at most
// kReplayBudget operations; a longer backlog follows over the next blocks, in order, so no
// block costs more than the budget's worth however far the control side runs ahead.
//
// Control threads take turns through a lock. The thread that runs process (a host playing
// automation from its audio thread) only ever tries it: when a control thread holds it, the
// operation goes into a mailbox that whoever holds the lock next, or the next block, takes
// in order; reading a listed parameter back, it gets the value the control side showed last.
// That thread allocates nothing either as long as the queue has a chunk to reuse:
// it has two of its own and keeps the ones a backlog brought. Only a backlog deeper than
// any before it needs a new chunk; on the audio thread it is asked for once, on a control
// thread again for a while, since replaying frees chunks. An operation that gets no memory
// is left out of both copies, so the host never sees a value it does not hear.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "engine/effect.h"
#include "engine/operation_queue.h"
#include "engine/zem.h"

// The control side's lock. Control threads wait for it, spinning briefly and then yielding;
// the audio thread only ever tries it. Letting it go is a single store, never a system call
// to wake a waiter.
class ControlLock {
 public:
  bool try_lock() noexcept {
    return !held_.load(std::memory_order_relaxed) &&
           !held_.exchange(true, std::memory_order_acquire);
  }
  void lock() noexcept {
    constexpr int kSpins = 64;
    for (int spins = 0; !try_lock(); ++spins) {
      if (spins >= kSpins) std::this_thread::yield();
    }
  }
  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

class ThreadSafeZEM : public Effect {
 public:
  static constexpr std::size_t kQueuedOperations = 256;   // operations per chunk of the queue
  static constexpr std::uint64_t kReplayBudget = 512;     // operations one block replays at most
  static constexpr std::size_t kMailboxOperations = 128;  // posts waiting for the control side

  ThreadSafeZEM() noexcept { refreshShown(); }

  // Whether both copies got all of their memory.
  bool complete() const { return control_.complete() && audio_.complete(); }

  // Control side: any host thread.
  void setParameter(int32 index, float value) override;
  float getParameter(int32 index) override;
  void getParameterName(int32 index, char* text) override;
  void getParameterLabel(int32 index, char* text) override;
  void getParameterDisplay(int32 index, char* text) override;
  int32 getProgram() override;
  void setProgram(int32 program) override;
  void setProgramName(const char* name) override;
  void getProgramName(char* name) override;
  void suspend() override;
  float getVu() override;

  // Audio side: one thread at a time.
  void process(float** inputs, float** outputs, int32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, int32 sampleFrames) override;

 private:
  // How the control side may find room in the queue on the calling thread.
  struct Means {
    Room room;
    int attempts;  // further tries, yielding between, when memory runs out
  };

  bool onAudioThread() const noexcept {
    return audioThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  Means means() const noexcept;
  void submit(const Operation& op);
  // With the lock held.
  bool findRoom(const Means& means);
  bool take(const Operation& op, const Means& means);
  bool takeMailbox(const Means& means);
  // Kept out of line: most blocks find nothing queued and skip them.
  __attribute__((noinline)) void replayQueued();
  __attribute__((noinline)) void takeMailboxForBlock();
  void beginBlock();
  void refreshShown() noexcept;

  ControlLock controlLock_;
  ZEM control_{ZEM::ControlsOnly{}};
  OperationQueue<kQueuedOperations> queue_;
  OperationMailbox<kMailboxOperations> mailbox_;
  std::atomic<std::thread::id> audioThread_{};  // the thread that ran the last block
  // What getParameter answers for each listed parameter, kept by the lock's holder for the
  // audio thread to read while the control side is busy.
  std::atomic<float> shown_[zem_info::kNumParams] = {};
  ZEM audio_;
};
