// The host features an LV2 plug-in is instantiated with: the URID map and unmap, the
// options that tell it the block lengths and the sample rate, and a worker that takes no
// work. DPF's plug-ins refuse to start without the map and the options.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>

#include "hosts/lv2/urid_map.h"

namespace lv2host {

class HostFeatures {
 public:
  // `maxBlockFrames` is both the longest and the usual block the host will run.
  HostFeatures(double sampleRate, std::int32_t maxBlockFrames);
  HostFeatures(const HostFeatures&) = delete;
  HostFeatures& operator=(const HostFeatures&) = delete;

  // The null-terminated list lilv_plugin_instantiate takes.
  const LV2_Feature* const* list() const { return list_.data(); }
  bool provides(const char* featureUri) const;

  UridMap& urids() { return urids_; }

 private:
  UridMap& urids_;
  std::int32_t maxBlockFrames_;
  float sampleRate_;
  LV2_Worker_Schedule worker_;
  std::array<LV2_Options_Option, 4> options_{};
  std::array<LV2_Feature, 4> features_{};
  std::array<const LV2_Feature*, 5> list_{};
};

}  // namespace lv2host
