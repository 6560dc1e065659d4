// The sweep's cycle in a recording of the effect on a steady tone, for the tests of hosts that
// write files (Ardour's exports): the level of the tone through the swept filter rises and
// falls once a cycle, and its period, measured over the whole file, must equal the expected
// cycle. The expected cycle is a number of samples, or that of another recording (the
// project's own render of the same settings) measured in the same way.
//   ardour_sweep_cycle FILE CYCLE_SAMPLES [REFERENCE_FILE TOLERANCE_SAMPLES]
// CYCLE_SAMPLES is the cycle expected, or with a reference only where to look for it (from
// 0.6 to 1.7 times as long). The cycles agree within the tolerance given, or without a
// reference within that of the other sync tests. Exit 0 when the cycles agree, 1 when they
// do not or a file cannot be read, 2 on bad arguments.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/support/measured_period.h"

namespace {

// The power track is the mean power of each run of this many frames: a cycle lasts thousands
// of frames, so the track keeps the cycle to a hundredth of a frame and is measured eight
// times as fast.
constexpr std::size_t kFramesAPoint = 8;

// The power track of a file's first channel, or nothing when it cannot be read or is silent.
std::optional<std::vector<float>> powerOf(const char* path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) {
    std::printf("FAIL: cannot read %s: %s\n", path, sf_strerror(nullptr));
    return std::nullopt;
  }
  std::vector<float> frames(static_cast<std::size_t>(info.frames) *
                            static_cast<std::size_t>(info.channels));
  const auto read = static_cast<std::size_t>(sf_readf_float(file, frames.data(), info.frames));
  sf_close(file);
  std::vector<float> power;
  double sum = 0.0;
  double run = 0.0;
  for (std::size_t i = 0; i < read; ++i) {
    const double sample = frames[i * static_cast<std::size_t>(info.channels)];
    run += sample * sample;
    if ((i + 1) % kFramesAPoint == 0) {
      power.push_back(static_cast<float>(run / kFramesAPoint));
      sum += run;
      run = 0.0;
    }
  }
  if (power.empty() || !(sum / static_cast<double>(power.size()) > 1e-12)) {
    std::printf("FAIL: %s is silent\n", path);
    return std::nullopt;
  }
  return power;
}

// A cycle in frames, near the one given.
double cycleOf(const std::vector<float>& power, double near) {
  const double points = static_cast<double>(kFramesAPoint);
  return points * zemtest::measuredPeriod(power, zemtest::strongestPeriod(power, near / points));
}

}  // namespace

int main(int argc, char** argv) {
  const double given = argc >= 3 ? std::atof(argv[2]) : 0.0;
  const double allowed = argc == 5 ? std::atof(argv[4]) : 0.0;
  if ((argc != 3 && argc != 5) || !(given > 1.0) || !std::isfinite(given) ||
      (argc == 5 && !(allowed >= 0.0 && allowed < given))) {
    std::fprintf(stderr, "usage: %s FILE CYCLE_SAMPLES [REFERENCE_FILE TOLERANCE_SAMPLES]\n",
                 argv[0]);
    return 2;
  }
  const auto power = powerOf(argv[1]);
  if (!power) return 1;
  double expected = given;
  if (argc == 5) {
    const auto reference = powerOf(argv[3]);
    if (!reference) return 1;
    expected = cycleOf(*reference, given);
  }
  const double measured = cycleOf(*power, expected);
  const double tolerance = argc == 5 ? allowed : zemtest::levelTolerance(expected);
  const bool same = std::fabs(measured - expected) <= tolerance;
  std::printf("%s: cycle %.2f samples, expected %.2f%s: off by %.2f (at most %.2f)\n", argv[1],
              measured, expected, argc == 5 ? " (the reference's)" : "",
              std::fabs(measured - expected), tolerance);
  return same ? 0 : 1;
}
