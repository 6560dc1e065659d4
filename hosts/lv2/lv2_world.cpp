/*
 * Loads LV2 bundles into one lilv world and finds plug-ins in it by URI. The destructor frees the
 * world, so plug-ins returned earlier must not be used after it.
 */
#include "hosts/lv2/lv2_world.h"

namespace lv2host {

Lv2World::Lv2World(const std::vector<std::string>& bundles, bool installed)
    : world_(lilv_world_new()) {
  for (const std::string& bundle : bundles) {
    // lilv takes a bundle as a folder URI, which ends in a slash.
    const std::string folder = bundle.empty() || bundle.back() == '/' ? bundle : bundle + "/";
    LilvNode* uri = lilv_new_file_uri(world_, nullptr, folder.c_str());
    lilv_world_load_bundle(world_, uri);
    lilv_node_free(uri);
  }
  if (installed) lilv_world_load_all(world_);
}

Lv2World::~Lv2World() {
  lilv_world_free(world_);
}

const LilvPlugin* Lv2World::plugin(const std::string& uri) const {
  LilvNode* node = lilv_new_uri(world_, uri.c_str());
  if (node == nullptr) return nullptr;
  const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
  // The node served as the search key alone; the plug-in belongs to the world and stays valid.
  lilv_node_free(node);
  return found;
}

}  // namespace lv2host
