// How a guard in front of DPF's wrapper makes one call into DPF a single settings change:
// DPF restores a state as a program switch followed by one value per parameter, each of
// which would otherwise reach the audio thread on its own.
//
// The guard catches the edition instance DPF creates for it (a Catch around the call that
// creates it), then brackets the call with beginWhole and endWhole. Both run on the
// thread that makes the call, never on the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace edition_link {

class Instance {
 public:
  // Until endWhole on the same thread, the values this thread gives the instance are kept
  // back (and are what it reads of them); endWhole publishes them as one change, which a
  // block plays whole or not at all. A second thread's bracket, while one is open, leaves
  // that thread's values published one by one.
  virtual void beginWhole() noexcept = 0;
  virtual void endWhole() noexcept = 0;

  // How a format's wrapper keeps the host's time position between blocks.
  enum class HeldTime {
    kSetEveryBlock,      // from what each call brings: what it holds may be stale
    kMovesWhilePlaying,  // as the host last gave it, moved on by the wrapper while playing
  };

  // What a guard's common block came to.
  enum class Played {
    kNot,               // nothing played: the block needs the wrapper
    kReportsKept,       // played; the output parameters hold what they held before it
    kReportsRefreshed,  // played; the output parameters were refreshed, into `reports`
  };

  // A guard's common path, on the audio thread, for a block in which the host passed the
  // wrapper nothing to do (no event, no changed control): the edition's block without the
  // wrapper around it, after the wrapper has run at least one block since activation.
  // kNot, with nothing played, when the block needs the wrapper after all: it reads the
  // host's time (Sync) and the wrapper sets that every block, or the wrapper would move
  // the time it holds on. The guard then hands the block to the wrapper. The output
  // parameters are refreshed a few hundred times a second: at a block that refreshes them,
  // `reports` holds their values in their order, as the wrapper reads them for the host,
  // and is left alone at every other. It touches nothing of the wrapper's, so it needs no
  // guard against the wrapper's other calls on other threads.
  virtual Played playPlain(const float* const* inputs, float* const* outputs, std::uint32_t frames,
                           HeldTime heldTime, float* reports) noexcept = 0;
  // The output parameters' values now, in their order, as the wrapper reads them for the
  // host; on the audio thread, after a block.
  virtual void readReports(float* reports) const noexcept = 0;

 protected:
  Instance() = default;
  Instance(const Instance&) = default;
  Instance& operator=(const Instance&) = default;
  ~Instance() = default;
};

namespace detail {
// Creation is never on the audio thread, so a Catch may hold a lock: it takes the guards'
// creations one at a time and names the thread whose construction is caught. (No
// thread_local: a plug-in's dynamic thread-local storage is what sanitizers' thread scans
// trip over.)
inline std::recursive_mutex gCatchLock;
inline std::atomic<Instance**> gCatching{nullptr};
inline std::atomic<std::thread::id> gCatchingThread{};
}  // namespace detail

// While it lives, the first instance constructed on this thread is caught.
class Catch {
 public:
  Catch() noexcept
      : lock_(detail::gCatchLock),
        outer_(detail::gCatching.load()),
        outerThread_(detail::gCatchingThread.load()) {
    detail::gCatchingThread.store(std::this_thread::get_id());
    detail::gCatching.store(&caught_);
  }
  ~Catch() {
    detail::gCatching.store(outer_);
    detail::gCatchingThread.store(outerThread_);
  }
  Catch(const Catch&) = delete;
  Catch& operator=(const Catch&) = delete;
  Instance* caught() const noexcept { return caught_; }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  Instance** outer_;
  std::thread::id outerThread_;
  Instance* caught_ = nullptr;
};

// The edition's constructor announces itself; a Catch open on this thread keeps it.
inline void constructed(Instance& instance) noexcept {
  if (detail::gCatchingThread.load() != std::this_thread::get_id()) return;
  Instance** catching = detail::gCatching.load();
  if (catching != nullptr && *catching == nullptr) *catching = &instance;
}

// One scope's calls into DPF as one change of the instance's settings (none when null).
class WholeChange {
 public:
  explicit WholeChange(Instance* instance) noexcept : instance_(instance) {
    if (instance_ != nullptr) instance_->beginWhole();
  }
  ~WholeChange() {
    if (instance_ != nullptr) instance_->endWhole();
  }
  WholeChange(const WholeChange&) = delete;
  WholeChange& operator=(const WholeChange&) = delete;

 private:
  Instance* instance_;
};

}  // namespace edition_link
