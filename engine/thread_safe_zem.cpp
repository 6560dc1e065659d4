#include "engine/thread_safe_zem.h"

#include <mutex>

namespace {

// How often a control thread asks again for memory the queue needs, yielding between.
constexpr int kRoomAttempts = 1000;

void replay(ZEM& zem, const Operation& op) {
  switch (op.kind) {
    case Operation::Kind::kSetParameter:
      zem.setParameter(op.index, op.value);
      break;
    case Operation::Kind::kSetProgram:
      zem.setProgram(op.index);
      break;
    case Operation::Kind::kDeriveForDisplay:
      zem.deriveForDisplay(op.index);
      break;
    case Operation::Kind::kSuspend:
      zem.suspend();
      break;
  }
}

// What the sound depends on that showing a value text can change.
struct DisplayDerived {
  ZEM::int32 sweepMode;
  ZEM::int32 poleMode;
  float fMax;

  explicit DisplayDerived(const ZEM& zem)
      : sweepMode(zem.sweepMode), poleMode(zem.poleMode), fMax(zem.fMax) {}
  bool operator==(const DisplayDerived& o) const {
    return sweepMode == o.sweepMode && poleMode == o.poleMode && fMax == o.fMax;
  }
  void restore(ZEM& zem) const {
    zem.sweepMode = sweepMode;
    zem.poleMode = poleMode;
    zem.fMax = fMax;
  }
};

}  // namespace

ThreadSafeZEM::Means ThreadSafeZEM::means() const noexcept {
  // The audio thread asks the heap once, and only when no chunk is left to reuse: waiting
  // there for memory would wait for itself, since it is the one that frees chunks.
  if (onAudioThread()) return {Room::kMayAllocate, 0};
  return {Room::kMayAllocate, kRoomAttempts};
}

bool ThreadSafeZEM::findRoom(const Means& means) {
  if (queue_.makeRoom(means.room)) return true;
  for (int attempt = 0; attempt < means.attempts; ++attempt) {
    std::this_thread::yield();
    if (queue_.makeRoom(means.room)) return true;
  }
  return false;
}

bool ThreadSafeZEM::take(const Operation& op, const Means& means) {
  if (findRoom(means)) {
    // Suspending clears the filter's memory, which the control copy does not keep.
    if (op.kind != Operation::Kind::kSuspend) replay(control_, op);
    queue_.push(op);
    refreshShown();
    return true;
  }
  // Out of memory, the operation is left out of both copies; without the right to
  // allocate, it waits where it is.
  return means.room == Room::kMayAllocate;
}

bool ThreadSafeZEM::takeMailbox(const Means& means) {
  Operation op;
  while (mailbox_.oldest(op)) {
    if (!take(op, means)) return false;
    mailbox_.take();
  }
  return true;
}

void ThreadSafeZEM::submit(const Operation& op) {
  const Means how = means();
  if (how.attempts == 0) {
    // The audio thread: a busy control side gets the operation by mail.
    if (controlLock_.try_lock()) {
      takeMailbox(how);
      take(op, how);
      controlLock_.unlock();
      return;
    }
    if (mailbox_.post(op)) return;
    // A full mailbox: only a control thread that keeps the lock through a long stretch of
    // calls gets here, and waiting for it loses nothing.
  }
  const std::lock_guard<ControlLock> lock(controlLock_);
  takeMailbox(how);
  take(op, how);
  if (how.attempts != 0) queue_.trimSpares();
}

void ThreadSafeZEM::replayQueued() {
  queue_.drain([this](const Operation& op) { replay(audio_, op); }, kReplayBudget);
}

void ThreadSafeZEM::takeMailboxForBlock() {
  if (!controlLock_.try_lock()) return;
  takeMailbox({Room::kReuseOnly, 0});
  controlLock_.unlock();
}

void ThreadSafeZEM::setParameter(int32 index, float value) {
  submit({Operation::Kind::kSetParameter, index, value});
}

void ThreadSafeZEM::refreshShown() noexcept {
  // One parameter's change can move what others read back (a floor a derived value
  // raises, a program's every value): all of them are read again.
  for (int32 i = 0; i < zem_info::kNumParams; ++i) {
    shown_[i].store(control_.getParameter(i), std::memory_order_relaxed);
  }
}

float ThreadSafeZEM::getParameter(int32 index) {
  if (index >= 0 && index < zem_info::kNumParams && onAudioThread()) {
    // The audio thread does not wait: with the control side busy, it reads what it showed
    // last. An operation still in the mailbox is neither shown nor heard yet.
    if (!controlLock_.try_lock()) return shown_[index].load(std::memory_order_relaxed);
    const std::lock_guard<ControlLock> lock(controlLock_, std::adopt_lock);
    takeMailbox(means());
    return control_.getParameter(index);
  }
  const std::lock_guard<ControlLock> lock(controlLock_);
  takeMailbox(means());
  return control_.getParameter(index);
}

void ThreadSafeZEM::getParameterName(int32 index, char* text) {
  const std::lock_guard<ControlLock> lock(controlLock_);
  control_.getParameterName(index, text);
}

void ThreadSafeZEM::getParameterLabel(int32 index, char* text) {
  const std::lock_guard<ControlLock> lock(controlLock_);
  control_.getParameterLabel(index, text);
}

void ThreadSafeZEM::getParameterDisplay(int32 index, char* text) {
  const std::lock_guard<ControlLock> lock(controlLock_);
  const Means how = means();
  takeMailbox(how);
  const DisplayDerived before(control_);
  control_.getParameterDisplay(index, text);
  // Both copies hold the same parameter-derived values, so a text that changed nothing
  // here would change nothing there: only a real change is passed on, and one that finds
  // no memory is undone here.
  if (DisplayDerived(control_) == before) return;
  if (findRoom(how)) {
    queue_.push({Operation::Kind::kDeriveForDisplay, index, 0.0F});
  } else {
    before.restore(control_);
  }
  refreshShown();
}

ThreadSafeZEM::int32 ThreadSafeZEM::getProgram() {
  const std::lock_guard<ControlLock> lock(controlLock_);
  takeMailbox(means());
  return control_.getProgram();
}

void ThreadSafeZEM::setProgram(int32 program) {
  if (program < 0 || program >= zem_info::kNumPrograms) return;
  submit({Operation::Kind::kSetProgram, program, 0.0F});
}

void ThreadSafeZEM::setProgramName(const char* name) {
  // Names change nothing in the sound: the audio copy's bank keeps the old ones.
  const std::lock_guard<ControlLock> lock(controlLock_);
  takeMailbox(means());
  control_.setProgramName(name);
}

void ThreadSafeZEM::getProgramName(char* name) {
  const std::lock_guard<ControlLock> lock(controlLock_);
  takeMailbox(means());
  control_.getProgramName(name);
}

void ThreadSafeZEM::suspend() {
  submit({Operation::Kind::kSuspend, 0, 0.0F});
}

float ThreadSafeZEM::getVu() {
  const std::lock_guard<ControlLock> lock(controlLock_);
  return control_.getVu();
}

void ThreadSafeZEM::beginBlock() {
  const std::thread::id self = std::this_thread::get_id();
  if (audioThread_.load(std::memory_order_relaxed) != self) {
    audioThread_.store(self, std::memory_order_relaxed);
  }
  if (mailbox_.mayHold()) takeMailboxForBlock();
  if (queue_.hasQueued()) replayQueued();
}

void ThreadSafeZEM::process(float** inputs, float** outputs, int32 sampleFrames) {
  beginBlock();
  audio_.ZEM::process(inputs, outputs, sampleFrames);
}

void ThreadSafeZEM::processReplacing(float** inputs, float** outputs, int32 sampleFrames) {
  beginBlock();
  audio_.ZEM::processReplacing(inputs, outputs, sampleFrames);
}
