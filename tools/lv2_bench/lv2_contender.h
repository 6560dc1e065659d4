// An LV2 plug-in under measurement: an instance through the project's LV2 host, its
// controls at their defaults and the settings asked for, every audio input reading the
// same samples.
#pragma once

#include <string>
#include <vector>

#include "hosts/lv2/lv2_plugin.h"
#include "hosts/lv2/lv2_world.h"
#include "tools/lv2_bench/plugin_requests.h"
#include "tools/zem/side_by_side.h"

class Lv2Contender : public BenchContender {
 public:
  // `label` names it in the table. Throws std::runtime_error when the plug-in is not found,
  // does not start, has no audio output, or a setting names no control input or lies
  // outside its range.
  Lv2Contender(const lv2host::Lv2World& world, const PluginRequest& request, std::string label,
               int blockFrames);

  std::string name() const override { return label_; }
  double measure(const std::vector<float>& signal, std::size_t blockFrames) override;

  // "Calf Filter, from /usr/lib/lv2/calf.lv2/, with mode=1 res=4"
  std::string description() const;

 private:
  void apply(const ControlSetting& setting);

  PluginRequest request_;
  std::string label_;
  const LilvPlugin* found_;
  std::string pluginName_;
  std::string bundle_;
  lv2host::Lv2Plugin plugin_;
};
