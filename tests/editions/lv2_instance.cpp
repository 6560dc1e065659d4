// The LV2 host: loads the ZEM.lv2 bundle with lilv, instantiates the plug-in with the
// features DPF requires (URID map, options with the block lengths, a worker), connects every
// port, and saves and restores state through lilv's state snapshots.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "tests/editions/edition_instance.h"

namespace zemtest {

namespace {

constexpr uint32_t kMaxBlock = 4096;
constexpr std::size_t kEventBytes = 8192;

// One URID per URI, for the whole test program.
struct UridMap {
  std::map<std::string, LV2_URID> ids;
  std::vector<std::string> uris;

  static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
    auto* self = static_cast<UridMap*>(handle);
    auto it = self->ids.find(uri);
    if (it != self->ids.end()) return it->second;
    self->uris.emplace_back(uri);
    return self->ids[uri] = static_cast<LV2_URID>(self->uris.size());
  }
  static const char* unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    auto* self = static_cast<UridMap*>(handle);
    return urid >= 1 && urid <= self->uris.size() ? self->uris[urid - 1].c_str() : nullptr;
  }
};

UridMap& urids() {
  static UridMap m;
  return m;
}

LV2_Worker_Status noWork(LV2_Worker_Schedule_Handle, uint32_t, const void*) {
  return LV2_WORKER_ERR_UNKNOWN;
}

LilvWorld* world() {
  static LilvWorld* w = [] {
    LilvWorld* created = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(created, nullptr, ZEM_LV2_BUNDLE "/");
    lilv_world_load_bundle(created, bundle);
    lilv_node_free(bundle);
    return created;
  }();
  return w;
}

class Lv2Instance : public EditionInstance {
 public:
  explicit Lv2Instance(double rate) : rate_(static_cast<float>(rate)) {
    LilvNode* uri = lilv_new_uri(world(), "urn:zem:zem");
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), uri);
    lilv_node_free(uri);
    if (plugin_ == nullptr) {
      ADD_FAILURE() << "no plug-in urn:zem:zem in " << ZEM_LV2_BUNDLE;
      return;
    }
    UridMap& m = urids();
    map_ = {&m, UridMap::map};
    unmap_ = {&m, UridMap::unmap};
    const LV2_URID intType = UridMap::map(&m, LV2_ATOM__Int);
    const LV2_URID floatType = UridMap::map(&m, LV2_ATOM__Float);
    options_ = {{
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&m, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         intType, &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&m, LV2_BUF_SIZE__nominalBlockLength),
         sizeof(int32_t), intType, &maxBlock_},
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&m, LV2_PARAMETERS__sampleRate), sizeof(float),
         floatType, &rate_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    }};
    features_[0] = {LV2_URID__map, &map_};
    features_[1] = {LV2_URID__unmap, &unmap_};
    features_[2] = {LV2_OPTIONS__options, options_.data()};
    features_[3] = {LV2_WORKER__schedule, &worker_};
    featureList_ = {&features_[0], &features_[1], &features_[2], &features_[3], nullptr};
    instance_ = lilv_plugin_instantiate(plugin_, rate, featureList_.data());
    if (instance_ == nullptr) {
      ADD_FAILURE() << "the LV2 plug-in does not instantiate";
      return;
    }
    sequenceType_ = UridMap::map(&m, LV2_ATOM__Sequence);
    chunkType_ = UridMap::map(&m, LV2_ATOM__Chunk);
    connectPorts();
    lilv_instance_activate(instance_);
  }

  ~Lv2Instance() override {
    if (instance_ == nullptr) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
  }

  bool valid() const { return instance_ != nullptr; }

  void set(std::uint32_t parameter, double value) override {
    controls_[parameter] = static_cast<float>(value);
  }

  double get(std::uint32_t parameter) override { return controls_[parameter]; }

  Stereo render(const std::vector<float>& input, std::size_t blockSize) override {
    Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    blockSize = std::min<std::size_t>(blockSize, kMaxBlock);
    for (std::size_t start = 0; start < input.size(); start += blockSize) {
      const auto n = static_cast<uint32_t>(std::min(blockSize, input.size() - start));
      std::copy_n(input.data() + start, n, in_.data());
      resetEvents();
      lilv_instance_run(instance_, n);
      std::copy_n(out1_.data(), n, out.left.data() + start);
      std::copy_n(out2_.data(), n, out.right.data() + start);
    }
    return out;
  }

  std::string saveState() override {
    LilvState* state =
        lilv_state_new_from_instance(plugin_, instance_, &map_, nullptr, nullptr, nullptr, nullptr,
                                     portValue, this, 0, featureList_.data());
    if (state == nullptr) return {};
    char* text =
        lilv_state_to_string(world(), &map_, &unmap_, state, "urn:zem:test-state", nullptr);
    std::string saved = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return saved;
  }

  bool loadState(const std::string& saved) override {
    LilvState* state = lilv_state_new_from_string(world(), &map_, saved.c_str());
    if (state == nullptr) return false;
    lilv_state_restore(state, instance_, setPortValue, this, 0, featureList_.data());
    lilv_state_free(state);
    return true;
  }

 private:
  void connectPorts() {
    const uint32_t count = lilv_plugin_get_num_ports(plugin_);
    LilvNode* audio = lilv_new_uri(world(), LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world(), LILV_URI_CONTROL_PORT);
    LilvNode* input = lilv_new_uri(world(), LILV_URI_INPUT_PORT);
    LilvNode* atom = lilv_new_uri(world(), LV2_ATOM__AtomPort);
    scratchControls_.assign(count, 0.0F);
    uint32_t audioOut = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
      const bool isInput = lilv_port_is_a(plugin_, port, input);
      void* buffer = &scratchControls_[i];
      if (lilv_port_is_a(plugin_, port, audio)) {
        buffer = isInput ? in_.data() : (audioOut++ == 0 ? out1_.data() : out2_.data());
      } else if (lilv_port_is_a(plugin_, port, atom)) {
        buffer = isInput ? eventsIn_.data() : eventsOut_.data();
      } else if (lilv_port_is_a(plugin_, port, control) && isInput) {
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
        for (uint32_t p = 0; p < edition_param::kCount; ++p) {
          if (symbol == kSymbols[p]) {
            LilvNode* def = nullptr;
            lilv_port_get_range(plugin_, port, &def, nullptr, nullptr);
            controls_[p] = def != nullptr ? lilv_node_as_float(def) : 0.0F;
            lilv_node_free(def);
            buffer = &controls_[p];
            portOf_[symbol] = p;
          }
        }
      }
      lilv_instance_connect_port(instance_, i, buffer);
    }
    EXPECT_EQ(portOf_.size(), edition_param::kCount) << "the LV2 plug-in lacks parameter ports";
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(input);
    lilv_node_free(atom);
  }

  // An empty input sequence and an output buffer of known capacity for every run.
  void resetEvents() {
    auto* in = reinterpret_cast<LV2_Atom_Sequence*>(eventsIn_.data());
    in->atom.size = sizeof(LV2_Atom_Sequence_Body);
    in->atom.type = sequenceType_;
    in->body.unit = 0;
    in->body.pad = 0;
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(eventsOut_.data());
    out->atom.size = kEventBytes - sizeof(LV2_Atom);
    out->atom.type = chunkType_;
  }

  static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto* me = static_cast<Lv2Instance*>(self);
    auto it = me->portOf_.find(symbol);
    if (it == me->portOf_.end()) {
      *size = 0;
      *type = 0;
      return nullptr;
    }
    *size = sizeof(float);
    *type = UridMap::map(&urids(), LV2_ATOM__Float);
    return &me->controls_[it->second];
  }

  static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                           uint32_t) {
    auto* me = static_cast<Lv2Instance*>(self);
    auto it = me->portOf_.find(symbol);
    if (it != me->portOf_.end() && size == sizeof(float)) {
      std::memcpy(&me->controls_[it->second], value, sizeof(float));
    }
  }

  static constexpr const char* kSymbols[edition_param::kCount] = {
      "fres",  "resonance", "q",   "sweep_time", "sweep_range",
      "sweep", "pan",       "mix", "poles",      "input"};

  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
  LV2_Worker_Schedule worker_{nullptr, noWork};
  int32_t maxBlock_ = kMaxBlock;
  float rate_;
  std::array<LV2_Options_Option, 4> options_{};
  std::array<LV2_Feature, 4> features_{};
  std::array<const LV2_Feature*, 5> featureList_{};
  LV2_URID sequenceType_ = 0;
  LV2_URID chunkType_ = 0;
  std::array<float, edition_param::kCount> controls_{};
  std::vector<float> scratchControls_;
  std::map<std::string, uint32_t> portOf_;
  std::array<float, kMaxBlock> in_{};
  std::array<float, kMaxBlock> out1_{};
  std::array<float, kMaxBlock> out2_{};
  alignas(8) std::array<char, kEventBytes> eventsIn_{};
  alignas(8) std::array<char, kEventBytes> eventsOut_{};
};

}  // namespace

std::unique_ptr<EditionInstance> openLv2(double rate) {
  auto instance = std::make_unique<Lv2Instance>(rate);
  if (!instance->valid()) return nullptr;
  return instance;
}

}  // namespace zemtest
