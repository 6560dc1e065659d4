#include "engine/thread_safe_zem.h"

#include <thread>

namespace {

// How often a control thread asks again for memory the queue needs, yielding between.
constexpr int kPushAttempts = 1000;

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
};

}  // namespace

void ThreadSafeZEM::send(const Operation& op) {
  // The queue only refuses when it needs another chunk and memory has run out: the audio
  // side may yet replay what it holds, which lets its chunks go.
  for (int attempt = 0; attempt < kPushAttempts; ++attempt) {
    if (queue_.push(op)) return;
    std::this_thread::yield();
  }
}

void ThreadSafeZEM::replayQueued() {
  queue_.drain([this](const Operation& op) { replay(audio_, op); });
}

void ThreadSafeZEM::setParameter(int32 index, float value) {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  control_.setParameter(index, value);
  send({Operation::Kind::kSetParameter, index, value});
}

float ThreadSafeZEM::getParameter(int32 index) {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  return control_.getParameter(index);
}

void ThreadSafeZEM::getParameterName(int32 index, char* text) {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  control_.getParameterName(index, text);
}

void ThreadSafeZEM::getParameterLabel(int32 index, char* text) {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  control_.getParameterLabel(index, text);
}

void ThreadSafeZEM::getParameterDisplay(int32 index, char* text) {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  const DisplayDerived before(control_);
  control_.getParameterDisplay(index, text);
  // Both copies hold the same parameter-derived values, so a text that changed nothing
  // here would change nothing there: only a real change is passed on.
  if (!(DisplayDerived(control_) == before)) {
    send({Operation::Kind::kDeriveForDisplay, index, 0.0F});
  }
}

ThreadSafeZEM::int32 ThreadSafeZEM::getProgram() {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  return control_.getProgram();
}

void ThreadSafeZEM::setProgram(int32 program) {
  if (program < 0 || program >= zem_info::kNumPrograms) return;
  const std::lock_guard<std::mutex> lock(controlMutex_);
  control_.setProgram(program);
  send({Operation::Kind::kSetProgram, program, 0.0F});
}

void ThreadSafeZEM::setProgramName(const char* name) {
  // Names change nothing in the sound: the audio copy's bank keeps the old ones.
  const std::lock_guard<std::mutex> lock(controlMutex_);
  control_.setProgramName(name);
}

void ThreadSafeZEM::getProgramName(char* name) {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  control_.getProgramName(name);
}

void ThreadSafeZEM::suspend() {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  send({Operation::Kind::kSuspend, 0, 0.0F});
}

float ThreadSafeZEM::getVu() {
  const std::lock_guard<std::mutex> lock(controlMutex_);
  return control_.getVu();
}

void ThreadSafeZEM::process(float** inputs, float** outputs, int32 sampleFrames) {
  if (queue_.hasQueued()) replayQueued();
  audio_.ZEM::process(inputs, outputs, sampleFrames);
}

void ThreadSafeZEM::processReplacing(float** inputs, float** outputs, int32 sampleFrames) {
  if (queue_.hasQueued()) replayQueued();
  audio_.ZEM::processReplacing(inputs, outputs, sampleFrames);
}
