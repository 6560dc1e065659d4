// The CLAP editions for the tests: ZEM.clap or ZEMStereo.clap through the project's CLAP
// host, their parameters found by the names the hosts list, values sent as events of the next
// process call, state saved and loaded through the state extension. What the host refuses is
// a test failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "hosts/clap/clap_plugin.h"
#include "params/edition_parameters.h"
#include "tests/editions/edition_instance.h"

namespace zemtest {

namespace {

// The modules, each loaded once per test program and kept until it ends.
const claphost::ClapModule& clapModule(bool stereo) {
  static const claphost::ClapModule mono(ZEM_CLAP_PATH);
  static const claphost::ClapModule both(ZEM_STEREO_CLAP_PATH);
  return stereo ? both : mono;
}

class ClapInstance : public EditionInstance {
 public:
  ClapInstance(double rate, bool stereo) : stereo_(stereo) {
    try {
      host_ = std::make_unique<claphost::ClapPlugin>(clapModule(stereo), 0, "zem tests");
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << error.what();
      return;
    }
    if (host_->params() == nullptr) {
      ADD_FAILURE() << "the CLAP plug-in has no params extension";
      return;
    }
    for (std::uint32_t p = 0; p < edition::controlsShown(stereo); ++p) {
      const std::optional<clap_id> id = host_->parameterId(edition::infoOf(p).name);
      EXPECT_TRUE(id.has_value()) << "the CLAP plug-in has no parameter "
                                  << edition::infoOf(p).name;
      ids_[p] = id.value_or(0);
    }
    EXPECT_TRUE(host_->activate(rate, 1, 4096));
    EXPECT_TRUE(host_->startProcessing());
  }

  bool valid() const { return host_ != nullptr && host_->params() != nullptr; }

  void set(std::uint32_t parameter, double value) override {
    pending_.addParameterValue(ids_[parameter], value);
  }

  double get(std::uint32_t parameter) override {
    double value = 0.0;
    host_->params()->get_value(host_->plugin(), ids_[parameter], &value);
    return value;
  }

  Stereo render(const std::vector<float>& input, std::size_t blockSize) override {
    Stereo out;
    if (!stereo_) {
      host_->renderMonoToStereo(input, out.left, out.right, blockSize, pending_);
      return out;
    }
    out.left.assign(input.size(), 0.0F);
    out.right.assign(input.size(), 0.0F);
    blockSize = std::max<std::size_t>(blockSize, 1);
    for (std::size_t start = 0; start < input.size(); start += blockSize) {
      const auto n = static_cast<std::uint32_t>(std::min(blockSize, input.size() - start));
      const float* in[] = {input.data() + start, input.data() + start};
      float* outs[] = {out.left.data() + start, out.right.data() + start};
      host_->process(in, 2, outs, 2, n, pending_.list());
      pending_.clear();
    }
    return out;
  }

  std::string saveState() override {
    std::optional<std::string> state = host_->saveState();
    if (!state) ADD_FAILURE() << "no CLAP state saved";
    return state.value_or(std::string());
  }

  bool loadState(const std::string& state) override { return host_->loadState(state); }

 private:
  bool stereo_;
  std::unique_ptr<claphost::ClapPlugin> host_;
  clap_id ids_[edition::kParameterCount] = {};
  claphost::EventList pending_;
};

}  // namespace

std::unique_ptr<EditionInstance> openClap(double rate, bool stereo) {
  auto instance = std::make_unique<ClapInstance>(rate, stereo);
  if (!instance->valid()) return nullptr;
  return instance;
}

}  // namespace zemtest
