#include "tools/zem/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// A render shorter than this finishes before a bar would be worth reading.
constexpr std::chrono::milliseconds kFirstDrawDelay{300};
// Redrawing more often only costs time.
constexpr std::chrono::milliseconds kRedrawInterval{100};
constexpr int kBarWidth = 40;

}  // namespace

ProgressBar::ProgressBar(std::int64_t total)
    : total_(total),
      enabled_(total > 0 && isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() {
  finish();
}

void ProgressBar::update(std::int64_t done) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kFirstDrawDelay || now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  draw(done, std::chrono::duration<double>(now - start_).count());
}

void ProgressBar::draw(std::int64_t done, double elapsedSeconds) {
  const double fraction =
      std::clamp(static_cast<double>(done) / static_cast<double>(total_), 0.0, 1.0);
  const int filled = static_cast<int>(fraction * kBarWidth);
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  const double secondsLeft = fraction > 0.0 ? elapsedSeconds * (1.0 - fraction) / fraction : 0.0;
  std::fprintf(stderr, "\r[%s] %3d%%  %.0f s left ", bar.c_str(),
               static_cast<int>(fraction * 100.0), secondsLeft);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%*s\r", kBarWidth + 24, "");
  std::fflush(stderr);
  drawn_ = false;
}
