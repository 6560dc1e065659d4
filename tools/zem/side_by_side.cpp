#include "tools/zem/side_by_side.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "tools/zem/nominal_rate.h"

namespace {

constexpr unsigned kNoiseSeed = 7;
constexpr float kNoiseAmplitude = 0.5F;
// The plug-in column is at least this wide, wider for a longer name.
constexpr std::size_t kNameColumn = 40;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::vector<float> whiteNoise(std::size_t frames) {
  std::vector<float> noise(frames);
  std::mt19937 random(kNoiseSeed);
  std::uniform_real_distribution<float> sample(-kNoiseAmplitude, kNoiseAmplitude);
  for (float& x : noise) x = sample(random);
  return noise;
}

}  // namespace

void defineSideBySideOptions(CLI::App& command, SideBySideOptions& options, int maxBlockFrames) {
  command.add_option("--block", options.blockFrames, "frames in each processing call")
      ->check(CLI::Range(1, maxBlockFrames));
  command.add_option("--repetitions", options.repetitions, "measurements of each plug-in")
      ->check(CLI::Range(1, 1000));
  command.add_option("--seconds", options.seconds, "seconds of audio in each measurement")
      ->check(CLI::Range(0.01, 600.0));
}

void compareSideBySide(const std::vector<std::unique_ptr<BenchContender>>& contenders,
                       const SideBySideOptions& options, const std::string& entry) {
  if (contenders.empty()) return;
  const auto block = static_cast<std::size_t>(options.blockFrames);
  const auto frames =
      std::max<std::size_t>(block, static_cast<std::size_t>(options.seconds * kNominalSampleRate));
  const std::vector<float> noise = whiteNoise(frames);

  // A B C A B C ...: a burst of load from elsewhere costs every plug-in one repetition.
  std::vector<std::vector<double>> times(contenders.size());
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      times[i].push_back(contenders[i]->measure(noise, block));
    }
  }

  std::size_t width = kNameColumn;
  for (const auto& contender : contenders) width = std::max(width, contender->name().size());
  const int nameWidth = static_cast<int>(width);
  std::printf("block %d frames, %s, median of %d repetitions of %.2f s of audio\n",
              options.blockFrames, entry.c_str(), options.repetitions,
              static_cast<double>(frames) / kNominalSampleRate);
  std::printf("%-*s %10s %9s %17s\n", nameWidth, "plug-in", "ns/sample", "vs first",
              "core at 44100 Hz");
  const double first = median(times.front());
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    const double ns = median(times[i]);
    const double coreShare = ns * kNominalSampleRate * 1e-9;
    std::printf("%-*s %10.2f %9.2f %16.3f%%\n", nameWidth, contenders[i]->name().c_str(), ns,
                ns / first, 100.0 * coreShare);
  }
}
