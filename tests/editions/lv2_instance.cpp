// The LV2 editions for the tests: the ZEM.lv2 or ZEMStereo.lv2 bundle loaded with lilv, the
// plug-in made by the
// project's LV2 host (hosts/lv2: the features DPF requires, every port connected), its
// state saved and restored through lilv's state snapshots.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "hosts/lv2/lv2_plugin.h"
#include "hosts/lv2/lv2_world.h"
#include "params/edition_parameters.h"
#include "tests/editions/edition_instance.h"

namespace zemtest {

namespace {

// The host is built for blocks up to this length, and render() clamps to it, so no run() asks for
// more frames than the host was told to expect.
constexpr std::int32_t kMaxBlock = 4096;

// The built bundles alone: what else is installed plays no part in the tests.
const lv2host::Lv2World& world() {
  // Built on the first call and shared by each instance after that; being static, it outlives the
  // plug-ins made from it.
  static const lv2host::Lv2World w({ZEM_LV2_BUNDLE, ZEM_STEREO_LV2_BUNDLE}, false);
  return w;
}

// Drives one plug-in through its port buffers. A constructor that fails records a test failure and
// leaves host_ null, so valid() must hold before any other method is called.
class Lv2Instance : public EditionInstance {
 public:
  Lv2Instance(double rate, bool stereo) : stereo_(stereo) {
    const char* uri = stereo ? "urn:zem:zem-stereo" : "urn:zem:zem";
    const LilvPlugin* plugin = world().plugin(uri);
    if (plugin == nullptr) {
      ADD_FAILURE() << "no plug-in " << uri << " in the built bundles";
      return;
    }
    try {
      host_ = std::make_unique<lv2host::Lv2Plugin>(world().get(), plugin, rate, kMaxBlock);
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << "the LV2 plug-in does not start: " << error.what();
      return;
    }
    // Only the ports this edition shows are looked up. In the mono edition any later entries of
    // controls_ stay null, so set() and get() must be given an index below controlsShown().
    for (std::uint32_t p = 0; p < edition::controlsShown(stereo); ++p) {
      controls_[p] = host_->controlInput(edition::infoOf(p).symbol);
      if (controls_[p] == nullptr) {
        ADD_FAILURE() << "the LV2 plug-in lacks the parameter port " << edition::infoOf(p).symbol;
        host_.reset();
        return;
      }
    }
    const std::size_t inputs = stereo ? 2 : 1;
    EXPECT_EQ(host_->audioInputs(), inputs);
    EXPECT_EQ(host_->audioOutputs(), 2U);
    // EXPECT_EQ records a mismatch but carries on, so the counts are tested again here: render()
    // reads outputs 0 and 1 without checking that they exist.
    if (host_->audioInputs() != inputs || host_->audioOutputs() != 2) host_.reset();
  }

  bool valid() const { return host_ != nullptr; }

  void set(std::uint32_t parameter, double value) override {
    *controls_[parameter] = static_cast<float>(value);
  }

  // Reads back the port's float, so a value may return rounded: 0.1 set comes back as about
  // 0.100000001.
  double get(std::uint32_t parameter) override { return *controls_[parameter]; }

  // Feeds the same mono input to each audio input, block by block. With 10000 samples and a
  // blockSize of 10000, the runs are 4096, 4096 and 1808 frames. blockSize must not be zero, or
  // start would never advance.
  Stereo render(const std::vector<float>& input, std::size_t blockSize) override {
    Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    blockSize = std::min<std::size_t>(blockSize, kMaxBlock);
    for (std::size_t start = 0; start < input.size(); start += blockSize) {
      const auto n = static_cast<uint32_t>(std::min(blockSize, input.size() - start));
      for (std::size_t k = 0; k < host_->audioInputs(); ++k)
        std::copy_n(input.data() + start, n, host_->audioInput(k));
      host_->run(n);
      std::copy_n(host_->audioOutput(0), n, out.left.data() + start);
      std::copy_n(host_->audioOutput(1), n, out.right.data() + start);
    }
    return out;
  }

  std::string saveState() override {
    LV2_URID_Map* map = host_->features().urids().mapFeature();
    LV2_URID_Unmap* unmap = host_->features().urids().unmapFeature();
    LilvState* state = lilv_state_new_from_instance(host_->plugin(), host_->instance(), map,
                                                    nullptr, nullptr, nullptr, nullptr, portValue,
                                                    this, 0, host_->features().list());
    if (state == nullptr) return {};
    char* text =
        lilv_state_to_string(world().get(), map, unmap, state, "urn:zem:test-state", nullptr);
    // The text is copied before lilv_free() releases it; a null text becomes an empty string.
    std::string saved = text != nullptr ? text : "";
    lilv_free(text);
    lilv_state_free(state);
    return saved;
  }

  // False means the text did not parse as a state. True does not promise that each port was set,
  // as setPortValue() skips what it cannot place.
  bool loadState(const std::string& saved) override {
    LilvState* state = lilv_state_new_from_string(
        world().get(), host_->features().urids().mapFeature(), saved.c_str());
    if (state == nullptr) return false;
    lilv_state_restore(state, host_->instance(), setPortValue, this, 0, host_->features().list());
    lilv_state_free(state);
    return true;
  }

 private:
  // The saved state holds the parameter ports only, as the edition's own state does.
  float* parameterPort(const char* symbol) {
    for (std::uint32_t p = 0; p < edition::controlsShown(stereo_); ++p) {
      if (std::strcmp(symbol, edition::infoOf(p).symbol) == 0) return controls_[p];
    }
    return nullptr;
  }

  static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto* me = static_cast<Lv2Instance*>(self);
    float* value = me->parameterPort(symbol);
    // A port that is not a parameter gives a null value with size and type zero.
    if (value == nullptr) {
      *size = 0;
      *type = 0;
      return nullptr;
    }
    *size = sizeof(float);
    *type = me->host_->features().urids().map(LV2_ATOM__Float);
    return value;
  }

  static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size,
                           uint32_t) {
    float* port = static_cast<Lv2Instance*>(self)->parameterPort(symbol);
    // An unknown symbol or a value of another size leaves the ports as they were.
    if (port != nullptr && size == sizeof(float)) std::memcpy(port, value, sizeof(float));
  }

  bool stereo_;
  std::unique_ptr<lv2host::Lv2Plugin> host_;
  // Pointers to host_'s control inputs, indexed by parameter number; they are of use only while
  // host_ lives.
  std::array<float*, edition::kParameterCount> controls_{};
};

}  // namespace

// On nullptr the constructor has already recorded why, so a caller need only stop.
std::unique_ptr<EditionInstance> openLv2(double rate, bool stereo) {
  auto instance = std::make_unique<Lv2Instance>(rate, stereo);
  if (!instance->valid()) return nullptr;
  return instance;
}

}  // namespace zemtest
