// The CLAP edition's module as a host holds it: opened with the platform's loader, its
// clap_entry initialised with the module's path, and deinitialised before it is closed.
#pragma once

#include <string>

#include "clap/entry.h"
#include "clap/plugin-factory.h"
#include "tests/support/plugin_library.h"

namespace zemtest {

class ClapModule {
 public:
  explicit ClapModule(const char* path);
  ~ClapModule();
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  // The plug-in factory, or null when the module, its entry or the factory is missing; the
  // error then says which.
  const clap_plugin_factory_t* factory() const { return factory_; }
  const std::string& error() const { return error_; }

 private:
  PluginLibrary library_;
  const clap_plugin_entry_t* entry_ = nullptr;
  const clap_plugin_factory_t* factory_ = nullptr;
  std::string error_;
};

}  // namespace zemtest
