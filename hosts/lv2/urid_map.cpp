/*
 * Numbers URIs from 1 in the order they first arrive, with a map for one direction and a vector
 * for the other; 0 answers a null URI.
 */
#include "hosts/lv2/urid_map.h"

namespace lv2host {

LV2_URID UridMap::map(const char* uri) {
  if (uri == nullptr) return 0;
  const auto found = ids_.find(uri);
  if (found != ids_.end()) return found->second;
  uris_.emplace_back(uri);
  // The size after the push is the id: the first URI gets 1 and lies at uris_[0].
  const auto id = static_cast<LV2_URID>(uris_.size());
  ids_.emplace(uris_.back(), id);
  return id;
}

const char* UridMap::unmap(LV2_URID urid) const {
  return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

LV2_URID UridMap::mapThunk(LV2_URID_Map_Handle handle, const char* uri) {
  return static_cast<UridMap*>(handle)->map(uri);
}

const char* UridMap::unmapThunk(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
  return static_cast<const UridMap*>(handle)->unmap(urid);
}

UridMap& sharedUridMap() {
  static UridMap map;
  return map;
}

}  // namespace lv2host
