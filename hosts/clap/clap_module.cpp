#include "hosts/clap/clap_module.h"

namespace claphost {

ClapModule::ClapModule(const std::string& path) : library_(path) {
  if (!library_.loaded()) {
    error_ = "cannot load " + library_.path() + ": " + library_.error();
    return;
  }
  const auto* entry = static_cast<const clap_plugin_entry_t*>(library_.symbol("clap_entry"));
  if (entry == nullptr) {
    error_ = library_.path() + " exports no clap_entry";
    return;
  }
  if (!clap_version_is_compatible(entry->clap_version) || !entry->init(library_.path().c_str())) {
    error_ = library_.path() + ": clap_entry does not initialise";
    return;
  }
  entry_ = entry;
  factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (factory_ == nullptr) error_ = library_.path() + " has no plug-in factory";
}

ClapModule::~ClapModule() {
  if (entry_ != nullptr) entry_->deinit();
}

}  // namespace claphost
