// One CLAP plug-in as a host drives it: created through a module's factory with a host
// record of its own, initialised, activated and started, then run one process call at a
// time with whatever events and transport the caller hands in, its state saved and loaded
// through the state extension.
//
// The class is a base to build on: the plug-in and its extensions are open to the caller,
// process() takes a whole clap_process_t or the usual single-port form with an event list
// and a transport, a host that offers extensions of its own (a window, timers) names them
// at construction (the plug-in may ask for them from init() on), and one that runs a loop
// of its own overrides the request hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clap/events.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/host.h"
#include "clap/plugin.h"
#include "clap/process.h"
#include "hosts/clap/clap_module.h"

namespace claphost {

// The input events of one process call, in the order they were added (a plug-in reads
// them in time order: add them so). Any event may be added, the core ones or raw bytes
// behind a header; the list copies header.size bytes of each.
class EventList {
 public:
  EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  // Copies the event, header.size bytes from where `header` points.
  void add(const clap_event_header_t& header);
  // A parameter's new value at frame `time` of the block, on every note, port and channel.
  void addParameterValue(clap_id id, double value, std::uint32_t time = 0);
  void clear();
  std::size_t size() const { return offsets_.size(); }

  // The list as a plug-in reads it; valid until the next add() or clear().
  const clap_input_events_t* list() const { return &list_; }

 private:
  static std::uint32_t sizeOf(const clap_input_events_t* list);
  static const clap_event_header_t* eventAt(const clap_input_events_t* list, std::uint32_t index);

  // Whole words keep every event aligned for the fields it holds.
  std::vector<std::uint64_t> words_;
  std::vector<std::size_t> offsets_;  // in words
  clap_input_events_t list_;
};

// An extension the host offers its plug-in: the id the plug-in asks for, and the table of
// functions it gets. The functions find their ClapPlugin with ClapPlugin::of(host).
struct HostExtension {
  const char* id;
  const void* extension;
};

// A process call on one input port and one output port, whose channel arrays hold
// `inputChannels` and `outputChannels` channels; the caller sets the length, the events,
// the transport and the steady time. The ports live in `ports`, which must outlive the call.
struct OnePortEach {
  clap_audio_buffer_t in;
  clap_audio_buffer_t out;
};
clap_process_t callOnOnePortEach(OnePortEach& ports, const float* const* inputs,
                                 std::uint32_t inputChannels, float* const* outputs,
                                 std::uint32_t outputChannels);

class ClapPlugin {
 public:
  // Creates the module's plug-in number `index` and initialises it; throws
  // std::runtime_error saying why when the module, the factory or the plug-in refuses.
  // `hostName` is what the host record calls the host; `hostExtensions` is what it offers.
  explicit ClapPlugin(const ClapModule& module, std::uint32_t index = 0,
                      const char* hostName = "zem", std::vector<HostExtension> hostExtensions = {});
  // Stops processing and deactivates first, where the plug-in is started or active.
  virtual ~ClapPlugin();
  ClapPlugin(const ClapPlugin&) = delete;
  ClapPlugin& operator=(const ClapPlugin&) = delete;

  const clap_plugin_t* plugin() const { return plugin_; }
  const clap_host_t* host() const { return &host_; }
  // The instance whose host record a plug-in called back through.
  static ClapPlugin* of(const clap_host_t* host);
  const clap_plugin_descriptor_t* descriptor() const { return plugin_->desc; }
  // An extension of the plug-in, or null when it offers none by that id.
  const void* extension(const char* id) const;
  const clap_plugin_params_t* params() const { return params_; }
  const clap_plugin_state_t* state() const { return state_; }

  // The id of the parameter the plug-in lists under `name`, if it lists one.
  std::optional<clap_id> parameterId(const std::string& name) const;
  // The value the plug-in reports for parameter `id` (NaN when it reports none).
  double parameterValue(clap_id id) const;

  bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
  void deactivate();
  bool startProcessing();
  void stopProcessing();
  bool active() const { return active_; }
  bool processing() const { return processing_; }

  // One process call as the caller built it (steady_time included).
  clap_process_status process(const clap_process_t& process);
  // One process call of `frames` frames on one input and one output port, with `events`
  // (none when null) and `transport` (none when null); the steady time counts the frames of
  // every call made through here.
  clap_process_status process(const float* const* inputs, std::uint32_t inputChannels,
                              float* const* outputs, std::uint32_t outputChannels,
                              std::uint32_t frames, const clap_input_events_t* events = nullptr,
                              const clap_event_transport_t* transport = nullptr);
  // Plays a mono signal into two outputs (as long as the input) in blocks of `blockSize`
  // (the last may be shorter); `events` go with the first block and are cleared after it.
  void renderMonoToStereo(const std::vector<float>& input, std::vector<float>& left,
                          std::vector<float>& right, std::size_t blockSize, EventList& events);

  // The saved state (nullopt when the plug-in has no state extension or refuses), and a
  // restore of one.
  std::optional<std::string> saveState();
  bool loadState(const std::string& state);

 protected:
  // The plug-in's requests. This host plays when it is told to and restarts never; a host
  // that runs a loop of its own overrides them. They may come from any thread, and those
  // made while the base constructor runs reach these (empty) ones.
  virtual void requestRestart() {}
  virtual void requestProcess() {}
  virtual void requestCallback() {}

 private:
  std::vector<HostExtension> hostExtensions_;
  clap_host_t host_;
  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_params_t* params_ = nullptr;
  const clap_plugin_state_t* state_ = nullptr;
  bool active_ = false;
  bool processing_ = false;
  std::int64_t steadyTime_ = 0;
};

}  // namespace claphost
