// ZEM for hosts that call from several threads: parameter changes, texts and program
// switches from any control thread while one audio thread processes.
//
// What a host reads back (values, texts, program names) depends only on the sequence of
// parameter operations, never on what the sweep and the filter move while they play. So
// the control side keeps its own copy of the effect, applies each operation to it at once
// and answers every query from it, exactly as a single-threaded instance would. The same
// operation goes, in order, through a bounded queue to the audio side, which replays the
// queued operations on its own copy at the start of the next block: processing sees every
// operation entirely or not at all, and never waits for a control thread.
//
// Control threads take turns through a mutex that the audio thread never touches. When
// the queue is full (more than kQueuedOperations operations while no block ran), the
// control thread waits for the block in progress to end, then applies the backlog to the
// audio copy itself. The two sides flag that handover with a pair of atomics; a block
// that starts during it plays silence rather than wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

#include "engine/effect.h"
#include "engine/operation_queue.h"
#include "engine/zem.h"

class ThreadSafeZEM : public Effect {
 public:
  static constexpr std::size_t kQueuedOperations = 1024;

  ThreadSafeZEM() = default;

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
  void send(const Operation& op);
  bool enterBlock();
  void leaveBlock();

  std::mutex controlMutex_;
  ZEM control_;
  OperationQueue<kQueuedOperations> queue_;
  std::atomic<bool> inBlock_{false};      // the audio thread is inside a block
  std::atomic<bool> handingOver_{false};  // a control thread is replaying onto audio_
  ZEM audio_;
};
