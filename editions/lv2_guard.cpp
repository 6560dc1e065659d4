// The LV2 edition's entry, in front of DPF's (built under another name): the events input
// that carries the host's time position for Sync is read by DPF at every run, so a host
// that leaves it unconnected gets an empty sequence of the guard's own in its place.
// Everything else passes straight through.
#include <cstdint>
#include <new>

#include "DistrhoPluginInfo.h"
#include "lv2/atom.h"
#include "lv2/lv2.h"

extern "C" const LV2_Descriptor* zem_dpf_lv2_descriptor(std::uint32_t index);

namespace {

// DPF numbers the audio ports first, then the events input.
constexpr std::uint32_t kEventsPort = DISTRHO_PLUGIN_NUM_INPUTS + DISTRHO_PLUGIN_NUM_OUTPUTS;

struct Guarded {
  const LV2_Descriptor* inner;
  LV2_Handle handle;
  LV2_Atom_Sequence empty;  // no events
  bool eventsConnected;
};

const LV2_Descriptor* innerDescriptor() {
  static const LV2_Descriptor* const inner = zem_dpf_lv2_descriptor(0);
  return inner;
}

void useEmptyEvents(Guarded& g) {
  g.empty.atom.size = sizeof(LV2_Atom_Sequence_Body);
  g.empty.atom.type = 0;
  g.empty.body.unit = 0;
  g.empty.body.pad = 0;
  g.inner->connect_port(g.handle, kEventsPort, &g.empty);
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features) {
  const LV2_Descriptor* inner = innerDescriptor();
  if (inner == nullptr) return nullptr;
  auto* g = new (std::nothrow) Guarded{inner, nullptr, {}, false};
  if (g == nullptr) return nullptr;
  g->handle = inner->instantiate(inner, rate, bundle, features);
  if (g->handle == nullptr) {
    delete g;
    return nullptr;
  }
  useEmptyEvents(*g);
  return g;
}

void connectPort(LV2_Handle h, std::uint32_t port, void* data) {
  auto& g = *static_cast<Guarded*>(h);
  if (port == kEventsPort) {
    g.eventsConnected = data != nullptr;
    if (data == nullptr) {
      useEmptyEvents(g);
      return;
    }
  }
  g.inner->connect_port(g.handle, port, data);
}

void activate(LV2_Handle h) {
  auto& g = *static_cast<Guarded*>(h);
  if (g.inner->activate != nullptr) g.inner->activate(g.handle);
}

void run(LV2_Handle h, std::uint32_t frames) {
  auto& g = *static_cast<Guarded*>(h);
  // The guard's own sequence is emptied again: a plug-in may have read it as its room.
  if (!g.eventsConnected) useEmptyEvents(g);
  g.inner->run(g.handle, frames);
}

void deactivate(LV2_Handle h) {
  auto& g = *static_cast<Guarded*>(h);
  if (g.inner->deactivate != nullptr) g.inner->deactivate(g.handle);
}

void cleanup(LV2_Handle h) {
  auto* g = static_cast<Guarded*>(h);
  g->inner->cleanup(g->handle);
  delete g;
}

const void* extensionData(const char* uri) {
  const LV2_Descriptor* inner = innerDescriptor();
  return inner != nullptr && inner->extension_data != nullptr ? inner->extension_data(uri)
                                                              : nullptr;
}

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  const LV2_Descriptor* inner = innerDescriptor();
  if (index != 0 || inner == nullptr) return nullptr;
  static const LV2_Descriptor guarded{inner->URI, instantiate, connectPort, activate,
                                      run,        deactivate,  cleanup,     extensionData};
  return &guarded;
}
