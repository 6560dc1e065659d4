// One VST3 plug-in as a host drives it: its component made by a module's factory and
// initialised with the host application, its edit controller taken from the component or,
// where it names a class of its own, made by the factory, initialised and connected to the
// component through their connection points; the host's component handler set on the
// controller. Then set up, activated and processing, run one process call at a time with
// whatever parameter changes and process context the caller hands in, its state saved and
// loaded through streams of the host's own.
//
// The class is a base to build on: the objects and their tables are open to the caller, and
// a host that listens to its controller's edits (a window's knobs) overrides the handler's
// hooks. Process calls allocate nothing: a host that measures the plug-in measures it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/vst3/host_application.h"
#include "hosts/vst3/memory_stream.h"
#include "hosts/vst3/parameter_changes.h"
#include "hosts/vst3/vst3_module.h"
#include "hosts/vst3/vst3_object.h"
#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/message.h"

namespace vst3host {

// A parameter as the edit controller lists it.
struct ParameterInfo {
  v3_param_id id;
  std::string title;
  std::string units;
  std::int32_t flags;
  std::int32_t steps;
  double defaultNormalised;

  bool readOnly() const { return (flags & V3_PARAM_READ_ONLY) != 0; }
  bool programChange() const { return (flags & V3_PARAM_PROGRAM_CHANGE) != 0; }
};

// Where the song is at a block's start, as a host with a transport tells it.
struct SongPosition {
  bool playing = true;
  double quarters = 0.0;  // since the song's start, in quarter notes
  double bpm = 120.0;
  std::int32_t beatsPerBar = 4;
  std::int32_t beatType = 4;
  std::int64_t samples = 0;  // since the song's start
  double sampleRate = 48000.0;
};

// The process context of a host that knows all of `position`: tempo, meter, project time in
// samples and quarters, the last bar's start, and whether it plays.
v3_process_context contextAt(const SongPosition& position);

// The component handler's table: the headers give it no C++ variant of its own.
struct ComponentHandlerTable : v3_funknown {
  v3_component_handler handler;
};

// Text of the interface's UTF-16 (the ASCII range; anything else as '?'), at most 128 units.
std::string textOf(const int16_t* utf16);

// The data of a block on one input bus and one output bus of 32-bit samples, whose channel
// arrays hold `inputChannels` and `outputChannels` channels; the caller sets the length, the
// parameter lists and the context. The buses live in `buses`, which must outlive the call.
struct OneBusEach {
  v3_audio_bus_buffers in;
  v3_audio_bus_buffers out;
};
v3_process_data blockOnOneBusEach(OneBusEach& buses, const float* const* inputs,
                                  std::int32_t inputChannels, float* const* outputs,
                                  std::int32_t outputChannels, std::int32_t mode = V3_REALTIME);

class Vst3Plugin {
 public:
  // Makes the module's class `classId` (null: its first audio component) and its edit
  // controller as above; throws std::runtime_error saying why when either is refused.
  explicit Vst3Plugin(const Vst3Module& module, const v3_tuid* classId = nullptr,
                      const char* hostName = "zem");
  // Stops processing and deactivates first, where the plug-in is processing or active.
  virtual ~Vst3Plugin();
  Vst3Plugin(const Vst3Plugin&) = delete;
  Vst3Plugin& operator=(const Vst3Plugin&) = delete;

  void** component() const { return component_; }
  void** processor() const { return processor_; }
  void** controller() const { return controller_; }
  const v3_component_cpp& componentTable() const { return tableOf<v3_component_cpp>(component_); }
  const v3_audio_processor_cpp& processorTable() const {
    return tableOf<v3_audio_processor_cpp>(processor_);
  }
  const v3_edit_controller_cpp& controllerTable() const {
    return tableOf<v3_edit_controller_cpp>(controller_);
  }
  // Whether the controller is an object of its own class, connected to the component.
  bool separateController() const { return separate_; }
  HostApplication& hostApplication() { return application_; }

  // Every parameter the controller lists, in its order.
  const std::vector<ParameterInfo>& parameters() const { return parameters_; }
  // The id of the parameter titled `title`, if there is one.
  std::optional<v3_param_id> parameterId(const std::string& title) const;
  // The program-change parameter, if there is one.
  const ParameterInfo* programParameter() const;
  // What the controller reports for `id` now, normalised.
  double value(v3_param_id id) const;

  // setup_processing at `maxBlock` frames and `rate`, 32-bit samples.
  v3_result setup(std::int32_t maxBlock, double rate, std::int32_t mode = V3_REALTIME);
  // Set up, active and processing; false at the first refusal.
  bool start(std::int32_t maxBlock, double rate);
  void stop();
  bool active() const { return active_; }
  bool processing() const { return processing_; }

  // One process call as the caller built it (see blockOnOneBusEach).
  v3_result process(v3_process_data& data);
  // One process call of `frames` frames on one input bus and one output bus, with `changes`
  // (none when null), `context` (none when null) and, when `outputList`, the host's output
  // list, which outputChanges() then shows.
  v3_result process(const float* const* inputs, std::int32_t inputChannels, float* const* outputs,
                    std::int32_t outputChannels, std::int32_t frames,
                    ParameterChanges* changes = nullptr,
                    const v3_process_context* context = nullptr, bool outputList = true);
  // What the plug-in wrote into the output list in the last process call.
  const ParameterChanges& outputChanges() const { return outputChanges_; }

  // The component's state through `stream`, or whole (nullopt when the plug-in refuses).
  v3_result saveState(MemoryStream& stream);
  std::optional<std::string> saveState();
  // A state into the component and, as hosts do, the same bytes into the controller; the
  // result is the component's.
  v3_result loadState(MemoryStream& stream);
  v3_result loadState(const std::string& bytes);

 protected:
  // The controller's calls on the host's component handler. The edits of a window's knob
  // come here; this host takes note of none of them.
  virtual void beginEdit(v3_param_id /*id*/) {}
  virtual void performEdit(v3_param_id /*id*/, double /*normalised*/) {}
  virtual void endEdit(v3_param_id /*id*/) {}
  virtual void restartComponent(std::int32_t /*flags*/) {}

 private:
  friend struct HandlerFunctions;
  void connect();
  void listParameters();

  const Vst3Module& module_;
  HostApplication application_;
  HostObject<ComponentHandlerTable, Vst3Plugin> handler_;
  void** component_ = nullptr;
  void** processor_ = nullptr;
  void** controller_ = nullptr;
  void** componentPoint_ = nullptr;
  void** controllerPoint_ = nullptr;
  bool separate_ = false;
  bool active_ = false;
  bool processing_ = false;
  std::int32_t mode_ = V3_REALTIME;
  std::vector<ParameterInfo> parameters_;
  ParameterChanges outputChanges_;
};

}  // namespace vst3host
