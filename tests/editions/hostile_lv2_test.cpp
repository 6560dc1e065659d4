// The LV2 edition against a careless or a plain host, through lilv: it asks for nothing it
// does not use (no worker, no state interface, one atom port: the time position's input, for
// Sync), so a host without a worker
// loads it; its parameter ports keep the symbols saved sessions name; and a port left
// unconnected never crashes run, every connected output still written.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hosts/lv2/host_features.h"
#include "hosts/lv2/lv2_world.h"
#include "params/edition_parameters.h"

namespace zemtest {
namespace {

// Announced to the plug-in through HostFeatures; the cases run 64 or 256 frames, within it.
constexpr std::int32_t kMaxBlock = 512;
constexpr float kUntouched = 12345.0F;
constexpr const char* kPluginUri = "urn:zem:zem";

// One lilv world, built on first use, serves every case. The plug-in and port pointers belong to
// it, so nothing here frees them.
const lv2host::Lv2World& world() {
  static const lv2host::Lv2World w({ZEM_LV2_BUNDLE}, false);
  return w;
}

const LilvPlugin* plugin() {
  const LilvPlugin* p = world().plugin(kPluginUri);
  // Throws so that a missing plug-in fails the case here, before a null reaches lilv.
  if (p == nullptr) throw std::runtime_error("no LV2 plug-in in the bundle");
  return p;
}

// Owns one lilv node for a scope. Copying is deleted because two owners would free the same node
// twice.
struct Node {
  explicit Node(const char* uri) : node(lilv_new_uri(world().get(), uri)) {}
  ~Node() { lilv_node_free(node); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  LilvNode* node;
};

// Takes over `nodes` and frees it, so pass only a collection the caller owns. The texts are copied
// out first.
std::set<std::string> uris(LilvNodes* nodes) {
  std::set<std::string> out;
  LILV_FOREACH(nodes, i, nodes) out.insert(lilv_node_as_uri(lilv_nodes_get(nodes, i)));
  lilv_nodes_free(nodes);
  return out;
}

// The features a host without a worker offers: the URID map and the options, DPF's needs.
std::vector<const LV2_Feature*> withoutWorker(const lv2host::HostFeatures& features) {
  // Only the array is new: its entries still belong to `features`, which must outlive their use.
  std::vector<const LV2_Feature*> list;
  for (const LV2_Feature* const* f = features.list(); *f != nullptr; ++f)
    if (std::strcmp((*f)->URI, LV2_WORKER__schedule) != 0) list.push_back(*f);
  // An LV2 feature array has no count; a null pointer ends it.
  list.push_back(nullptr);
  return list;
}

// An instance made without a worker, whose ports the caller connects (or leaves alone).
class Instance {
 public:
  Instance() : features_(48000.0, kMaxBlock) {
    // The array is a local, gone after the constructor, while features_ is a member, so what its
    // entries point to lasts as long as the instance.
    const std::vector<const LV2_Feature*> list = withoutWorker(features_);
    instance_ = lilv_plugin_instantiate(plugin(), 48000.0, list.data());
    if (instance_ == nullptr) throw std::runtime_error("the LV2 plug-in does not instantiate");
  }
  ~Instance() {
    // LV2 pairs deactivate with activate, so an instance that never ran is only freed. Both calls
    // come before features_ is destroyed.
    if (active_) lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  uint32_t index(const char* symbol) const {
    LilvNode* s = lilv_new_string(world().get(), symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin(), s);
    // Freed before the check, so the throw below leaks nothing.
    lilv_node_free(s);
    if (port == nullptr) throw std::runtime_error(std::string("no port ") + symbol);
    return lilv_port_get_index(plugin(), port);
  }
  void connect(const char* symbol, void* data) {
    lilv_instance_connect_port(instance_, index(symbol), data);
  }
  void run(uint32_t frames) {
    // Activates on the first run only, so the caller can connect ports beforehand; later runs go
    // on without a restart.
    if (!active_) lilv_instance_activate(instance_);
    active_ = true;
    lilv_instance_run(instance_, frames);
  }

 private:
  lv2host::HostFeatures features_;
  LilvInstance* instance_ = nullptr;
  bool active_ = false;
};

std::vector<float> signal(std::size_t frames) {
  std::vector<float> s(frames);
  // One cycle takes 2 * pi / 0.05, about 126 frames, so 256 frames hold two and the input is
  // plainly not silence.
  for (std::size_t i = 0; i < frames; ++i) s[i] = static_cast<float>(std::sin(0.05 * i));
  return s;
}

// The parameter ports at their defaults, owned by the caller.
struct Controls {
  std::vector<float> values;
  Controls() {
    for (uint32_t p = 0; p < edition::kMonoParameterCount; ++p)
      values.push_back(edition::defaultOf(p));
  }
  // The plug-in is given addresses inside `values`, so this object must outlive the last run and
  // the vector must not grow after the call.
  void connect(Instance& i) {
    for (uint32_t p = 0; p < edition::kMonoParameterCount; ++p)
      i.connect(edition::infoOf(p).symbol, &values[p]);
  }
};

struct Case {
  const char* name;
  std::function<void()> run;
};

std::vector<Case> cases() {
  return {
      {"requires_only_the_urid_map_and_options",
       [] {
         const std::set<std::string> required = uris(lilv_plugin_get_required_features(plugin()));
         // The sets must be equal: a further required feature fails, and so does one of these two
         // missing.
         EXPECT_EQ(required, (std::set<std::string>{LV2_OPTIONS__options, LV2_URID__map}));
         const std::set<std::string> data = uris(lilv_plugin_get_extension_data(plugin()));
         EXPECT_EQ(data.count(LV2_STATE__interface), 0U);
         EXPECT_EQ(data.count(LV2_WORKER__interface), 0U);
       }},
      {"has_one_atom_port_for_the_time_and_keeps_every_parameter_symbol",
       [] {
         const Node atom(LV2_ATOM__AtomPort);
         const Node control(LILV_URI_CONTROL_PORT);
         const Node input(LILV_URI_INPUT_PORT);
         std::set<std::string> controls;
         int atomPorts = 0;
         for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin()); ++i) {
           const LilvPort* port = lilv_plugin_get_port_by_index(plugin(), i);
           if (lilv_port_is_a(plugin(), port, atom.node)) {
             ++atomPorts;
             EXPECT_TRUE(lilv_port_is_a(plugin(), port, input.node)) << "port " << i;
           }
           // Control outputs are left out, as only the inputs are matched with the parameter list.
           if (lilv_port_is_a(plugin(), port, control.node) &&
               lilv_port_is_a(plugin(), port, input.node))
             controls.insert(lilv_node_as_string(lilv_port_get_symbol(plugin(), port)));
         }
         std::set<std::string> symbols;
         for (uint32_t p = 0; p < edition::kMonoParameterCount; ++p)
           symbols.insert(edition::infoOf(p).symbol);
         // A renamed, missing or added symbol makes the sets differ; the order of the ports does
         // not matter.
         EXPECT_EQ(controls, symbols);
         EXPECT_EQ(atomPorts, 1);
       }},
      {"runs_with_every_port_unconnected",
       [] {
         Instance i;
         // There is nothing to compare: the case passes when run and the clean-up after it return.
         i.run(64);
       }},
      {"runs_with_the_input_unconnected",
       [] {
         Instance i;
         Controls controls;
         controls.connect(i);
         std::vector<float> l(256, kUntouched), r(256, kUntouched);
         i.connect("lv2_audio_out_1", l.data());
         i.connect("lv2_audio_out_2", r.data());
         i.run(256);
         // The parameters are connected, so the input is all that is missing, and zeros must have
         // replaced the marker in both outputs.
         EXPECT_EQ(l, std::vector<float>(256, 0.0F));
         EXPECT_EQ(r, std::vector<float>(256, 0.0F));
       }},
      {"runs_with_one_output_unconnected",
       [] {
         Instance i;
         Controls controls;
         controls.connect(i);
         std::vector<float> in = signal(256), r(256, kUntouched);
         i.connect("lv2_audio_in_1", in.data());
         i.connect("lv2_audio_out_2", r.data());
         i.run(256);
         // The input carries a signal, but without a place for the first output nothing is played,
         // and the second is cleared.
         EXPECT_EQ(r, std::vector<float>(256, 0.0F));
       }},
      {"runs_with_parameter_ports_unconnected",
       [] {
         Instance i;
         std::vector<float> in = signal(256), l(256, kUntouched), r(256, kUntouched);
         i.connect("lv2_audio_in_1", in.data());
         i.connect("lv2_audio_out_1", l.data());
         i.connect("lv2_audio_out_2", r.data());
         i.run(256);
         // No sound is prescribed without parameter values, so each sample need only be written
         // and finite.
         for (float v : l) ASSERT_TRUE(v != kUntouched && std::isfinite(v));
         for (float v : r) ASSERT_TRUE(v != kUntouched && std::isfinite(v));
       }},
  };
}

class HostileLv2 : public testing::TestWithParam<Case> {};

TEST_P(HostileLv2, Survives) {
  GetParam().run();
}

// The generated test names come from Case::name, so each must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileLv2, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace zemtest
