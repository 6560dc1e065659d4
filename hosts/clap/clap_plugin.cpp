#include "hosts/clap/clap_plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace claphost {

namespace {

constexpr std::size_t kWordBytes = sizeof(std::uint64_t);

bool acceptEvent(const clap_output_events_t* /*list*/, const clap_event_header_t* /*event*/) {
  return true;
}

// The plug-in's output events: taken and dropped.
const clap_output_events_t kDiscardedOutput{nullptr, acceptEvent};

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
  const std::size_t n = std::min<uint64_t>(size, s->bytes.size() - s->read);
  std::memcpy(buffer, s->bytes.data() + s->read, n);
  s->read += n;
  return static_cast<int64_t>(n);
}

}  // namespace

EventList::EventList() : list_{this, sizeOf, eventAt} {}

void EventList::add(const clap_event_header_t& header) {
  const std::size_t bytes = std::max<std::size_t>(header.size, sizeof header);
  const std::size_t offset = words_.size();
  words_.resize(offset + (bytes + kWordBytes - 1) / kWordBytes);
  std::memcpy(words_.data() + offset, &header, bytes);
  offsets_.push_back(offset);
}

void EventList::addParameterValue(clap_id id, double value, std::uint32_t time) {
  clap_event_param_value_t e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  add(e.header);
}

void EventList::clear() {
  words_.clear();
  offsets_.clear();
}

std::uint32_t EventList::sizeOf(const clap_input_events_t* list) {
  return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->offsets_.size());
}

const clap_event_header_t* EventList::eventAt(const clap_input_events_t* list,
                                              std::uint32_t index) {
  const auto* events = static_cast<const EventList*>(list->ctx);
  if (index >= events->offsets_.size()) return nullptr;
  return reinterpret_cast<const clap_event_header_t*>(events->words_.data() +
                                                      events->offsets_[index]);
}

ClapPlugin::ClapPlugin(const ClapModule& module, std::uint32_t index, const char* hostName,
                       std::vector<HostExtension> hostExtensions)
    : hostExtensions_(std::move(hostExtensions)) {
  host_ = {CLAP_VERSION,
           this,
           hostName,
           "ZEM",
           "",
           "1",
           [](const clap_host_t* host, const char* id) -> const void* {
             for (const HostExtension& offered : of(host)->hostExtensions_) {
               if (id != nullptr && std::strcmp(offered.id, id) == 0) return offered.extension;
             }
             return nullptr;
           },
           [](const clap_host_t* host) { of(host)->requestRestart(); },
           [](const clap_host_t* host) { of(host)->requestProcess(); },
           [](const clap_host_t* host) { of(host)->requestCallback(); }};
  const clap_plugin_factory_t* factory = module.factory();
  if (factory == nullptr) throw std::runtime_error(module.error());
  const clap_plugin_descriptor_t* descriptor = index < factory->get_plugin_count(factory)
                                                   ? factory->get_plugin_descriptor(factory, index)
                                                   : nullptr;
  if (descriptor == nullptr || descriptor->id == nullptr) {
    throw std::runtime_error(module.path() + " describes no plug-in number " +
                             std::to_string(index));
  }
  plugin_ = factory->create_plugin(factory, &host_, descriptor->id);
  if (plugin_ == nullptr) {
    throw std::runtime_error(module.path() + " creates no plug-in " + descriptor->id);
  }
  if (!plugin_->init(plugin_)) {
    plugin_->destroy(plugin_);
    throw std::runtime_error(module.path() + ": the plug-in " + descriptor->id +
                             " does not initialise");
  }
  params_ = static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
  state_ = static_cast<const clap_plugin_state_t*>(extension(CLAP_EXT_STATE));
}

ClapPlugin::~ClapPlugin() {
  stopProcessing();
  deactivate();
  plugin_->destroy(plugin_);
}

ClapPlugin* ClapPlugin::of(const clap_host_t* host) {
  return static_cast<ClapPlugin*>(host->host_data);
}

const void* ClapPlugin::extension(const char* id) const {
  return plugin_->get_extension(plugin_, id);
}

std::optional<clap_id> ClapPlugin::parameterId(const std::string& name) const {
  if (params_ == nullptr) return std::nullopt;
  const std::uint32_t count = params_->count(plugin_);
  for (std::uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    if (params_->get_info(plugin_, i, &info) &&
        std::strncmp(info.name, name.c_str(), sizeof info.name) == 0) {
      return info.id;
    }
  }
  return std::nullopt;
}

double ClapPlugin::parameterValue(clap_id id) const {
  double value = std::numeric_limits<double>::quiet_NaN();
  if (params_ == nullptr || !params_->get_value(plugin_, id, &value)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return value;
}

bool ClapPlugin::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
  if (active_) return false;
  active_ = plugin_->activate(plugin_, sampleRate, minFrames, maxFrames);
  return active_;
}

void ClapPlugin::deactivate() {
  if (!active_) return;
  stopProcessing();
  plugin_->deactivate(plugin_);
  active_ = false;
}

bool ClapPlugin::startProcessing() {
  if (!active_ || processing_) return processing_;
  processing_ = plugin_->start_processing(plugin_);
  return processing_;
}

void ClapPlugin::stopProcessing() {
  if (!processing_) return;
  plugin_->stop_processing(plugin_);
  processing_ = false;
}

clap_process_status ClapPlugin::process(const clap_process_t& process) {
  return plugin_->process(plugin_, &process);
}

clap_process_t callOnOnePortEach(OnePortEach& ports, const float* const* inputs,
                                 std::uint32_t inputChannels, float* const* outputs,
                                 std::uint32_t outputChannels) {
  // The interface's buffers are not const; the plug-in only reads its inputs.
  ports.in = {const_cast<float**>(inputs), nullptr, inputChannels, 0, 0};
  ports.out = {const_cast<float**>(outputs), nullptr, outputChannels, 0, 0};
  clap_process_t call{};
  call.audio_inputs = &ports.in;
  call.audio_outputs = &ports.out;
  call.audio_inputs_count = 1;
  call.audio_outputs_count = 1;
  return call;
}

clap_process_status ClapPlugin::process(const float* const* inputs, std::uint32_t inputChannels,
                                        float* const* outputs, std::uint32_t outputChannels,
                                        std::uint32_t frames, const clap_input_events_t* events,
                                        const clap_event_transport_t* transport) {
  static const EventList kNoEvents;
  OnePortEach ports{};
  clap_process_t call = callOnOnePortEach(ports, inputs, inputChannels, outputs, outputChannels);
  call.steady_time = steadyTime_;
  call.frames_count = frames;
  call.transport = transport;
  call.in_events = events != nullptr ? events : kNoEvents.list();
  call.out_events = &kDiscardedOutput;
  const clap_process_status status = process(call);
  steadyTime_ += frames;
  return status;
}

void ClapPlugin::renderMonoToStereo(const std::vector<float>& input, std::vector<float>& left,
                                    std::vector<float>& right, std::size_t blockSize,
                                    EventList& events) {
  left.assign(input.size(), 0.0F);
  right.assign(input.size(), 0.0F);
  blockSize = std::clamp<std::size_t>(blockSize, 1, std::numeric_limits<std::uint32_t>::max());
  for (std::size_t start = 0; start < input.size(); start += blockSize) {
    const std::size_t n = std::min(blockSize, input.size() - start);
    const float* in[] = {input.data() + start};
    float* outs[] = {left.data() + start, right.data() + start};
    process(in, 1, outs, 2, static_cast<std::uint32_t>(n), events.list());
    events.clear();
  }
}

std::optional<std::string> ClapPlugin::saveState() {
  ByteStream stream;
  const clap_ostream_t out{&stream, writeBytes};
  if (state_ == nullptr || !state_->save(plugin_, &out)) return std::nullopt;
  return stream.bytes;
}

bool ClapPlugin::loadState(const std::string& state) {
  ByteStream stream{state, 0};
  const clap_istream_t in{&stream, readBytes};
  return state_ != nullptr && state_->load(plugin_, &in);
}

}  // namespace claphost
