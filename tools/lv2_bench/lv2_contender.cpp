#include "tools/lv2_bench/lv2_contender.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "tools/zem/nominal_rate.h"

namespace {

const LilvPlugin* findPlugin(const lv2host::Lv2World& world, const std::string& uri) {
  const LilvPlugin* plugin = world.plugin(uri);
  if (plugin == nullptr) throw std::runtime_error("lilv finds no LV2 plug-in " + uri);
  return plugin;
}

std::string nameOf(const LilvPlugin* plugin) {
  LilvNode* name = lilv_plugin_get_name(plugin);
  std::string text = name != nullptr ? lilv_node_as_string(name) : "";
  lilv_node_free(name);
  return text;
}

std::string bundleOf(const LilvPlugin* plugin) {
  char* path = lilv_node_get_path(lilv_plugin_get_bundle_uri(plugin), nullptr);
  std::string text = path != nullptr ? path : lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin));
  lilv_free(path);
  return text;
}

// "0 to 1", or what the plug-in leaves open.
std::string describeRange(lv2host::Lv2Plugin::Range range) {
  const auto bound = [](float value) {
    return std::isnan(value) ? std::string("?") : shortestText(value);
  };
  return bound(range.minimum) + " to " + bound(range.maximum);
}

}  // namespace

Lv2Contender::Lv2Contender(const lv2host::Lv2World& world, const PluginRequest& request,
                           std::string label, int blockFrames)
    : request_(request),
      label_(std::move(label)),
      found_(findPlugin(world, request.uri)),
      pluginName_(nameOf(found_)),
      bundle_(bundleOf(found_)),
      plugin_(world.get(), found_, kNominalSampleRate, blockFrames) {
  if (plugin_.audioOutputs() < 1) throw std::runtime_error(request.uri + " has no audio outputs");
  for (const ControlSetting& setting : request_.settings) apply(setting);
}

void Lv2Contender::apply(const ControlSetting& setting) {
  float* control = plugin_.controlInput(setting.symbol);
  if (control == nullptr) {
    std::string symbols;
    for (const std::string& symbol : plugin_.controlSymbols()) {
      symbols += (symbols.empty() ? "" : ", ") + symbol;
    }
    throw std::runtime_error(request_.uri + " has no control input '" + setting.symbol +
                             "'; its control inputs are: " + symbols);
  }
  const lv2host::Lv2Plugin::Range range = plugin_.controlRange(setting.symbol);
  if (setting.value < range.minimum || setting.value > range.maximum) {
    throw std::runtime_error("'" + setting.symbol + "' of " + request_.uri + " is outside " +
                             describeRange(range));
  }
  *control = setting.value;
}

double Lv2Contender::measure(const std::vector<float>& signal, std::size_t block) {
  const std::size_t blocks = signal.size() / block;
  const auto frames = static_cast<std::uint32_t>(block);
  const std::size_t inputs = plugin_.audioInputs();
  const auto begin = std::chrono::steady_clock::now();
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t k = 0; k < inputs; ++k)
      plugin_.connectAudioInput(k, signal.data() + b * block);
    plugin_.run(frames);
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - begin;
  return spent.count() / static_cast<double>(blocks * block);
}

std::string Lv2Contender::description() const {
  std::string text = pluginName_ + ", from " + bundle_;
  if (!request_.settings.empty()) text += ", with " + describeSettings(request_.settings);
  return text;
}
