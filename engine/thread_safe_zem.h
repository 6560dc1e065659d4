// ZEM for hosts that call from several threads: parameter changes, texts and program
// switches from any control thread while one audio thread processes.
//
// What a host reads back (values, texts, program names) depends only on the sequence of
// parameter operations, never on what the sweep and the filter move while they play. So
// the control side keeps its own copy of the effect, applies each operation to it at once
// and answers every query from it, exactly as a single-threaded instance would. The same
// operation goes, in order, through a single-producer/single-consumer queue to the audio
// side, which replays the queued operations on its own copy at the start of the next
// block: processing sees every operation entirely or not at all, and never waits for a
// control thread, takes a lock or allocates.
//
// Control threads take turns through a mutex that the audio thread never touches. The
// queue grows by a chunk of kQueuedOperations whenever that many more pile up while no
// block runs, and gives the memory back once the audio side has replayed them; so nothing
// is ever dropped, however long the host leaves the audio side idle.
#pragma once

#include <cstddef>
#include <mutex>

#include "engine/effect.h"
#include "engine/operation_queue.h"
#include "engine/zem.h"

class ThreadSafeZEM : public Effect {
 public:
  static constexpr std::size_t kQueuedOperations = 1024;  // operations per chunk of the queue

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
  // Kept out of line: most blocks find nothing queued and skip it.
  __attribute__((noinline)) void replayQueued();

  std::mutex controlMutex_;
  ZEM control_;
  OperationQueue<kQueuedOperations> queue_;
  ZEM audio_;
};
