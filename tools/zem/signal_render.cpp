#include "tools/zem/signal_render.h"

#include <algorithm>

#include "tools/zem/block_renderer.h"
#include "tools/zem/nominal_rate.h"

namespace {

std::vector<ShownSetting> showSettings(PluginInstance& plugin) {
  std::vector<ShownSetting> shown;
  for (vst::int32 index = 0; index < plugin.numParams(); ++index) {
    std::string value = trimmed(plugin.parameterDisplay(index));
    const std::string label = trimmed(plugin.parameterLabel(index));
    if (!label.empty()) value += " " + label;
    shown.push_back({trimmed(plugin.parameterName(index)), value});
  }
  return shown;
}

}  // namespace

RenderedSignal renderSignal(PluginLibrary& library, const EffectSettings& settings,
                            const std::vector<float>& mono) {
  const std::unique_ptr<PluginInstance> plugin = library.createInstance();
  applySettings(*plugin, settings);
  RenderedSignal result;
  result.shownSettings = showSettings(*plugin);
  BlockRenderer renderer(*plugin, static_cast<float>(kNominalSampleRate),
                         BlockRenderer::kDefaultBlockFrames, ProcessingMode::kReplacing);
  result.left.resize(mono.size());
  result.right.resize(mono.size());
  std::vector<float> stereo(2 * static_cast<std::size_t>(renderer.blockFrames()));
  for (std::size_t start = 0; start < mono.size(); start += stereo.size() / 2) {
    const std::size_t frames = std::min(stereo.size() / 2, mono.size() - start);
    renderer.render(mono.data() + start, static_cast<vst::int32>(frames), stereo.data());
    for (std::size_t i = 0; i < frames; ++i) {
      result.left[start + i] = stereo[2 * i];
      result.right[start + i] = stereo[2 * i + 1];
    }
  }
  return result;
}
