// The URID map an LV2 host lends its plug-ins: one number per URI, the same for every
// instance of the program, so that saved states and events read alike across instances.
#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

namespace lv2host {

class UridMap {
 public:
  LV2_URID map(const char* uri);
  // The URI of `urid`, or null for a number never handed out.
  const char* unmap(LV2_URID urid) const;

  // The two features, pointing at this map.
  LV2_URID_Map* mapFeature() { return &mapFeature_; }
  LV2_URID_Unmap* unmapFeature() { return &unmapFeature_; }

 private:
  static LV2_URID mapThunk(LV2_URID_Map_Handle handle, const char* uri);
  static const char* unmapThunk(LV2_URID_Unmap_Handle handle, LV2_URID urid);

  std::map<std::string, LV2_URID> ids_;
  std::vector<std::string> uris_;  // uris_[id - 1] is the URI of id
  LV2_URID_Map mapFeature_{this, mapThunk};
  LV2_URID_Unmap unmapFeature_{this, unmapThunk};
};

// The program's one map.
UridMap& sharedUridMap();

}  // namespace lv2host
