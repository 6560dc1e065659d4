#include "tools/zem/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#include "tools/zem/block_renderer.h"
#include "tools/zem/nominal_rate.h"
#include "tools/zem/plugin_library.h"

namespace {

constexpr unsigned kNoiseSeed = 7;
constexpr float kNoiseAmplitude = 0.5F;

// One plug-in under measurement: its instance and its own buffers, all made before the
// clock runs.
class Contender {
 public:
  Contender(const std::string& path, vst::int32 blockFrames, ProcessingMode mode)
      : library_(path), plugin_(library_.createInstance()), mode_(mode) {
    if (plugin_->numOutputs() < 1) throw std::runtime_error(path + " has no outputs");
    const bool offered =
        mode == ProcessingMode::kReplacing ? plugin_->canReplace() : plugin_->canAccumulate();
    if (!offered) throw std::runtime_error(path + " does not offer that processing entry");
    const auto frames = static_cast<std::size_t>(blockFrames);
    inputPointers_.assign(static_cast<std::size_t>(plugin_->numInputs()), nullptr);
    outputs_.assign(static_cast<std::size_t>(plugin_->numOutputs()), std::vector<float>(frames));
    for (auto& channel : outputs_) outputPointers_.push_back(channel.data());
    plugin_->start(static_cast<float>(kNominalSampleRate), blockFrames);
  }

  std::string name() const { return library_.path().string(); }

  // Runs `signal` through the plug-in in blocks, every input reading it where it lies;
  // returns the time per sample frame in ns.
  double measure(const std::vector<float>& signal, vst::int32 blockFrames) {
    const auto block = static_cast<std::size_t>(blockFrames);
    const std::size_t blocks = signal.size() / block;
    const auto begin = std::chrono::steady_clock::now();
    for (std::size_t b = 0; b < blocks; ++b) {
      for (float*& input : inputPointers_) input = const_cast<float*>(signal.data()) + b * block;
      plugin_->process(inputPointers_.data(), outputPointers_.data(), blockFrames, mode_);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
    return spent.count() / static_cast<double>(blocks * block);
  }

 private:
  PluginLibrary library_;
  std::unique_ptr<PluginInstance> plugin_;
  ProcessingMode mode_;
  std::vector<std::vector<float>> outputs_;
  std::vector<float*> inputPointers_;
  std::vector<float*> outputPointers_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

void defineBenchCommand(CLI::App& command, BenchOptions& options) {
  command.add_option("plugins", options.plugins, "plug-ins to measure; ratios are to the first")
      ->required()
      ->type_name("PLUGIN");
  command.add_option("--block", options.blockFrames, "frames in each processing call")
      ->check(CLI::Range(1, BlockRenderer::kMaxBlockFrames));
  command.add_option("--repetitions", options.repetitions, "measurements of each plug-in")
      ->check(CLI::Range(1, 1000));
  command.add_option("--seconds", options.seconds, "seconds of audio in each measurement")
      ->check(CLI::Range(0.01, 600.0));
  command.add_flag("--accumulate", options.accumulate,
                   "measure process (adding into the outputs) instead of processReplacing");
}

void runBench(const BenchOptions& options) {
  const ProcessingMode mode =
      options.accumulate ? ProcessingMode::kAccumulating : ProcessingMode::kReplacing;
  std::vector<std::unique_ptr<Contender>> contenders;
  for (const std::string& path : options.plugins) {
    contenders.push_back(std::make_unique<Contender>(path, options.blockFrames, mode));
  }

  const auto frames =
      std::max<std::size_t>(static_cast<std::size_t>(options.blockFrames),
                            static_cast<std::size_t>(options.seconds * kNominalSampleRate));
  std::vector<float> noise(frames);
  std::mt19937 random(kNoiseSeed);
  std::uniform_real_distribution<float> sample(-kNoiseAmplitude, kNoiseAmplitude);
  for (float& x : noise) x = sample(random);

  // A B C A B C ...: a burst of load from elsewhere costs every plug-in one repetition.
  std::vector<std::vector<double>> times(contenders.size());
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      times[i].push_back(contenders[i]->measure(noise, options.blockFrames));
    }
  }

  std::printf("block %d frames, %s, median of %d repetitions of %.2f s of audio\n",
              options.blockFrames, options.accumulate ? "process" : "processReplacing",
              options.repetitions, static_cast<double>(frames) / kNominalSampleRate);
  std::printf("%-40s %10s %9s %17s\n", "plug-in", "ns/sample", "vs first", "core at 44100 Hz");
  const double first = median(times.front());
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    const double ns = median(times[i]);
    const double coreShare = ns * kNominalSampleRate * 1e-9;
    std::printf("%-40s %10.2f %9.2f %16.3f%%\n", contenders[i]->name().c_str(), ns, ns / first,
                100.0 * coreShare);
  }
}
