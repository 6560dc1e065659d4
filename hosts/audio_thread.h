// A host's audio thread for the window hosts: plays blocks through a host's own process call
// on a thread of its own, keeping every output sample (each block's left, then its right),
// either a number of blocks as fast as it can or blocks at the real rate until stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace windowhost {

// Milliseconds on the steady clock.
inline double nowMs() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

class AudioThread {
 public:
  // One block of `frames` into the left and right outputs.
  using Process = std::function<void(std::uint32_t frames, float* left, float* right)>;

  AudioThread() = default;
  ~AudioThread() { stop(); }
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  // `blocks` blocks as fast as they go, or with 0, blocks at `rate` until stop().
  void start(std::uint32_t frames, std::size_t blocks, double rate, Process process) {
    stop();
    played_.clear();
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this, frames, blocks, rate, process = std::move(process)] {
      const double blockMs = 1000.0 * frames / rate;
      double due = nowMs();
      std::vector<float> left(frames);
      std::vector<float> right(frames);
      for (std::size_t b = 0; blocks == 0 ? !stopping_ : b < blocks; ++b) {
        process(frames, left.data(), right.data());
        played_.insert(played_.end(), left.begin(), left.end());
        played_.insert(played_.end(), right.begin(), right.end());
        if (blocks == 0) {
          due += blockMs;
          while (nowMs() < due) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      }
    });
  }

  // Ends the thread (after its blocks, when it was given a number) and gives what it played.
  std::vector<float> stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    running_ = false;
    return played_;
  }

  // Whether the thread plays the blocks, so the host's UI thread must not.
  bool running() const { return running_; }

 private:
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::vector<float> played_;
};

}  // namespace windowhost
