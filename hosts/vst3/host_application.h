// The host application a host passes to its plug-in's initialize(): its name, and the
// objects a plug-in asks the host to make, messages with their attribute lists, which a
// component, its edit controller and their window send each other through their
// connection points.
#pragma once

#include <string>

#include "hosts/vst3/vst3_object.h"
#include "travesty/host.h"

namespace vst3host {

class HostApplication {
 public:
  explicit HostApplication(std::string name);
  HostApplication(const HostApplication&) = delete;
  HostApplication& operator=(const HostApplication&) = delete;

  // The context initialize() takes.
  v3_funknown** context() { return object_.as<v3_funknown>(); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  HostObject<v3_host_application_cpp, HostApplication> object_;
};

}  // namespace vst3host
