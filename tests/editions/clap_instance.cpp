// The CLAP host: loads ZEM.clap (clap_module.h), creates the plug-in through its factory,
// finds the parameters by name through the params extension, sends values as events of the
// next process call, and saves and loads state through the state extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/host.h"
#include "clap/process.h"
#include "tests/editions/clap_module.h"
#include "tests/editions/edition_instance.h"

namespace zemtest {

namespace {

const void* noExtension(const clap_host_t*, const char*) {
  return nullptr;
}
void nothing(const clap_host_t*) {}

const clap_host_t kHost = {CLAP_VERSION, nullptr,     "zem tests", "ZEM",   "",
                           "1",          noExtension, nothing,     nothing, nothing};

// The module, loaded once per test program and kept until it ends.
const ClapModule& clapModule() {
  static const ClapModule module(ZEM_CLAP_PATH);
  return module;
}

// The events of one process call: parameter values, all at its first frame.
struct EventList {
  std::vector<clap_event_param_value_t> events;
  clap_input_events_t list{this, size, get};

  static uint32_t size(const clap_input_events_t* l) {
    return static_cast<uint32_t>(static_cast<const EventList*>(l->ctx)->events.size());
  }
  static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
    return &static_cast<const EventList*>(l->ctx)->events[i].header;
  }
};

bool tryPush(const clap_output_events_t*, const clap_event_header_t*) {
  return true;
}

struct ByteStream {
  std::string bytes;
  std::size_t read = 0;
};

int64_t writeBytes(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
  static_cast<ByteStream*>(stream->ctx)->bytes.append(static_cast<const char*>(buffer), size);
  return static_cast<int64_t>(size);
}

int64_t readBytes(const clap_istream_t* stream, void* buffer, uint64_t size) {
  auto* s = static_cast<ByteStream*>(stream->ctx);
  const std::size_t n = std::min<std::size_t>(size, s->bytes.size() - s->read);
  std::memcpy(buffer, s->bytes.data() + s->read, n);
  s->read += n;
  return static_cast<int64_t>(n);
}

class ClapInstance : public EditionInstance {
 public:
  explicit ClapInstance(double rate) {
    const clap_plugin_factory_t* factory = clapModule().factory();
    if (factory == nullptr) {
      ADD_FAILURE() << clapModule().error();
      return;
    }
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    plugin_ = factory->create_plugin(factory, &kHost, descriptor->id);
    if (plugin_ == nullptr || !plugin_->init(plugin_)) {
      ADD_FAILURE() << "the CLAP plug-in does not initialise";
      plugin_ = nullptr;
      return;
    }
    params_ =
        static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    state_ =
        static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    findParameters();
    EXPECT_TRUE(plugin_->activate(plugin_, rate, 1, 4096));
    EXPECT_TRUE(plugin_->start_processing(plugin_));
  }

  ~ClapInstance() override {
    if (plugin_ == nullptr) return;
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
  }

  bool valid() const { return plugin_ != nullptr && params_ != nullptr; }

  void set(std::uint32_t parameter, double value) override {
    clap_event_param_value_t e{};
    e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = ids_[parameter];
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    pending_.events.push_back(e);
  }

  double get(std::uint32_t parameter) override {
    double value = 0.0;
    params_->get_value(plugin_, ids_[parameter], &value);
    return value;
  }

  Stereo render(const std::vector<float>& input, std::size_t blockSize) override {
    Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    for (std::size_t start = 0; start < input.size(); start += blockSize) {
      const std::size_t n = std::min(blockSize, input.size() - start);
      float* in[] = {const_cast<float*>(input.data() + start)};
      float* outs[] = {out.left.data() + start, out.right.data() + start};
      const clap_audio_buffer_t inputBuffer{in, nullptr, 1, 0, 0};
      clap_audio_buffer_t outputBuffer{outs, nullptr, 2, 0, 0};
      const clap_output_events_t outEvents{nullptr, tryPush};
      clap_process_t process{};
      process.steady_time = steadyTime_;
      process.frames_count = static_cast<uint32_t>(n);
      process.audio_inputs = &inputBuffer;
      process.audio_outputs = &outputBuffer;
      process.audio_inputs_count = 1;
      process.audio_outputs_count = 1;
      process.in_events = &pending_.list;
      process.out_events = &outEvents;
      plugin_->process(plugin_, &process);
      pending_.events.clear();
      steadyTime_ += static_cast<int64_t>(n);
    }
    return out;
  }

  std::string saveState() override {
    ByteStream stream;
    const clap_ostream_t out{&stream, writeBytes};
    if (state_ == nullptr || !state_->save(plugin_, &out)) ADD_FAILURE() << "no CLAP state saved";
    return stream.bytes;
  }

  bool loadState(const std::string& state) override {
    ByteStream stream{state, 0};
    const clap_istream_t in{&stream, readBytes};
    return state_ != nullptr && state_->load(plugin_, &in);
  }

 private:
  void findParameters() {
    if (params_ == nullptr) return;
    const uint32_t count = params_->count(plugin_);
    for (uint32_t p = 0; p < edition_param::kCount; ++p) {
      bool found = false;
      for (uint32_t i = 0; i < count && !found; ++i) {
        clap_param_info_t info{};
        if (params_->get_info(plugin_, i, &info) &&
            std::strcmp(info.name, edition_param::kNames[p]) == 0) {
          ids_[p] = info.id;
          found = true;
        }
      }
      EXPECT_TRUE(found) << "the CLAP plug-in has no parameter " << edition_param::kNames[p];
    }
  }

  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_params_t* params_ = nullptr;
  const clap_plugin_state_t* state_ = nullptr;
  clap_id ids_[edition_param::kCount] = {};
  EventList pending_;
  int64_t steadyTime_ = 0;
};

}  // namespace

std::unique_ptr<EditionInstance> openClap(double rate) {
  auto instance = std::make_unique<ClapInstance>(rate);
  if (!instance->valid()) return nullptr;
  return instance;
}

}  // namespace zemtest
