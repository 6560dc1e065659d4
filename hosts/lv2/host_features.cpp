/*
 * Builds the options and features an LV2 plug-in is instantiated with, as arrays that point into
 * the object itself, and answers by URI whether a feature is among them.
 */
#include "hosts/lv2/host_features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <cstring>

namespace lv2host {

namespace {

// Work is asked for only off the audio thread; this host runs none, and says so.
LV2_Worker_Status refuseWork(LV2_Worker_Schedule_Handle, uint32_t, const void*) {
  return LV2_WORKER_ERR_UNKNOWN;
}

}  // namespace

HostFeatures::HostFeatures(double sampleRate, std::int32_t maxBlockFrames)
    : urids_(sharedUridMap()),
      maxBlockFrames_(maxBlockFrames),
      sampleRate_(static_cast<float>(sampleRate)),
      worker_{nullptr, refuseWork} {
  const LV2_URID intType = urids_.map(LV2_ATOM__Int);
  const LV2_URID floatType = urids_.map(LV2_ATOM__Float);
  // Options carry addresses, not values: both block lengths point at maxBlockFrames_ and the rate
  // at sampleRate_, so this object has to outlive their readers. The zeroed entry ends the array.
  options_ = {{
      {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
       intType, &maxBlockFrames_},
      {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t),
       intType, &maxBlockFrames_},
      {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType,
       &sampleRate_},
      {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
  }};
  features_[0] = {LV2_URID__map, urids_.mapFeature()};
  features_[1] = {LV2_URID__unmap, urids_.unmapFeature()};
  features_[2] = {LV2_OPTIONS__options, options_.data()};
  features_[3] = {LV2_WORKER__schedule, &worker_};
  // These pointers lead into features_, so a member-by-member copy would still point at the
  // original's.
  list_ = {&features_[0], &features_[1], &features_[2], &features_[3], nullptr};
}

bool HostFeatures::provides(const char* featureUri) const {
  // Compares whole URIs and passes over the null that closes the list.
  for (const LV2_Feature* feature : list_) {
    if (feature != nullptr && std::strcmp(feature->URI, featureUri) == 0) return true;
  }
  return false;
}

}  // namespace lv2host
