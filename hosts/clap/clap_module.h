// A CLAP module as a host holds it: opened with the platform's loader, its clap_entry
// initialised with the module's path, and deinitialised before it is closed.
#pragma once

#include <string>

#include "clap/entry.h"
#include "clap/plugin-factory.h"
#include "hosts/shared_library.h"

namespace claphost {

class ClapModule {
 public:
  explicit ClapModule(const std::string& path);
  ~ClapModule();
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  // The plug-in factory, or null when the module, its entry or the factory is missing; the
  // error then says which.
  const clap_plugin_factory_t* factory() const { return factory_; }
  const std::string& error() const { return error_; }
  // The initialised entry, for a host that asks it for another factory; null with the error.
  const clap_plugin_entry_t* entry() const { return entry_; }
  const std::string& path() const { return library_.path(); }

 private:
  SharedLibrary library_;
  const clap_plugin_entry_t* entry_ = nullptr;
  const clap_plugin_factory_t* factory_ = nullptr;
  std::string error_;
};

}  // namespace claphost
