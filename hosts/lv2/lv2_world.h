// What lilv knows of the installed LV2 plug-ins and of any bundle named to it, kept for
// the program's lifetime: the plug-ins found in it point into it.
#pragma once

#include <lilv/lilv.h>

#include <string>
#include <vector>

namespace lv2host {

class Lv2World {
 public:
  // Reads the bundles (folders) given, then, when `installed`, every bundle on LV2_PATH
  // (lilv's default path when it is unset). A plug-in found twice is taken from the first.
  Lv2World(const std::vector<std::string>& bundles, bool installed);
  ~Lv2World();
  Lv2World(const Lv2World&) = delete;
  Lv2World& operator=(const Lv2World&) = delete;

  // The plug-in with this URI, or null.
  const LilvPlugin* plugin(const std::string& uri) const;
  LilvWorld* get() const { return world_; }

 private:
  LilvWorld* world_;
};

}  // namespace lv2host
