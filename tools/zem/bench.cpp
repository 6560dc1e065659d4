#include "tools/zem/bench.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "hosts/vst/plugin_library.h"
#include "tools/zem/block_renderer.h"
#include "tools/zem/nominal_rate.h"

namespace {

// A VST 1.0 plug-in under measurement: its instance and its own output buffers.
class VstContender : public BenchContender {
 public:
  VstContender(const std::string& path, vst::int32 blockFrames, ProcessingMode mode)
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

  std::string name() const override { return library_.path().string(); }

  double measure(const std::vector<float>& signal, std::size_t block) override {
    const std::size_t blocks = signal.size() / block;
    const auto blockFrames = static_cast<vst::int32>(block);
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

}  // namespace

void defineBenchCommand(CLI::App& command, BenchOptions& options) {
  command.add_option("plugins", options.plugins, "plug-ins to measure; ratios are to the first")
      ->required()
      ->type_name("PLUGIN");
  defineSideBySideOptions(command, options.measurement, BlockRenderer::kMaxBlockFrames);
  command.add_flag("--accumulate", options.accumulate,
                   "measure process (adding into the outputs) instead of processReplacing");
}

void runBench(const BenchOptions& options) {
  const ProcessingMode mode =
      options.accumulate ? ProcessingMode::kAccumulating : ProcessingMode::kReplacing;
  std::vector<std::unique_ptr<BenchContender>> contenders;
  for (const std::string& path : options.plugins) {
    contenders.push_back(
        std::make_unique<VstContender>(path, options.measurement.blockFrames, mode));
  }
  compareSideBySide(contenders, options.measurement,
                    options.accumulate ? "process" : "processReplacing");
}
