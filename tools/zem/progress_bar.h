// A one-line progress bar with the time left, drawn on stderr only when a person is
// watching it: piped or redirected, a render prints nothing but errors.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressBar {
 public:
  // `total` is the amount of work to expect; a total of 0 or less shows no bar.
  explicit ProgressBar(std::int64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void update(std::int64_t done);
  // Clears the line so that what follows starts on a clean one.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  void draw(std::int64_t done, double elapsedSeconds);

  std::int64_t total_;
  bool enabled_;
  bool drawn_ = false;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
};
