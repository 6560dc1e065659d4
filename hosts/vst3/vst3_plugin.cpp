/*
 * Drives one plug-in through its life: the constructor creates and initialises the component,
 * finds or creates the edit controller, connects the two where they are separate objects, and
 * reads the parameter list. start() then sets up, activates and begins processing, process() runs
 * single blocks, and stop() undoes start(). Edits travel the other way: the controller calls the
 * handler's table, whose functions pass them to virtual hooks. Saving and loading hand the
 * component a MemoryStream. The raw object pointers are references this class holds, released by
 * the destructor or, when construction fails, by the constructor.
 */
#include "hosts/vst3/vst3_plugin.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vst3host {

// The component handler's functions, with access to the plug-in's hooks.
struct HandlerFunctions {
  using Object = HostObject<ComponentHandlerTable, Vst3Plugin>;

  static v3_result V3_API query(void* self, const v3_tuid iid, void** out) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_component_handler_iid)) {
      *out = self;
      return kOk;
    }
    *out = nullptr;
    return kNoInterface;
  }
  // This and the three functions below run on whatever thread the plug-in calls from, and answer
  // kOk whatever the hook does, as the hooks return nothing.
  static v3_result V3_API begin(void* self, v3_param_id id) {
    Object::of(self).beginEdit(id);
    return kOk;
  }
  static v3_result V3_API perform(void* self, v3_param_id id, double normalised) {
    Object::of(self).performEdit(id, normalised);
    return kOk;
  }
  static v3_result V3_API end(void* self, v3_param_id id) {
    Object::of(self).endEdit(id);
    return kOk;
  }
  static v3_result V3_API restart(void* self, int32_t flags) {
    Object::of(self).restartComponent(flags);
    return kOk;
  }
};

namespace {

const ComponentHandlerTable kHandlerTable = [] {
  ComponentHandlerTable t{};
  t.query_interface = HandlerFunctions::query;
  t.ref = keptRef;
  t.unref = keptRef;
  t.handler = {HandlerFunctions::begin, HandlerFunctions::perform, HandlerFunctions::end,
               HandlerFunctions::restart};
  return t;
}();

const v3_connection_point& pointOf(void** object) {
  return tableOf<v3_connection_point_cpp>(object).point;
}

}  // namespace

v3_process_context contextAt(const SongPosition& position) {
  v3_process_context ctx{};
  ctx.state = V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_CONT_TIME_VALID |
              V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_TIME_SIG_VALID |
              V3_PROCESS_CTX_BAR_POSITION_VALID;
  if (position.playing) ctx.state |= V3_PROCESS_CTX_PLAYING;
  ctx.sample_rate = position.sampleRate;
  ctx.project_time_in_samples = position.samples;
  ctx.continuous_time_in_samples = position.samples;
  ctx.project_time_quarters = position.quarters;
  ctx.bpm = position.bpm;
  ctx.time_sig_numerator = position.beatsPerBar;
  ctx.time_sig_denom = position.beatType;
  // The last bar line at or before the position, in quarters.
  const double barQuarters =
      position.beatType > 0 ? 4.0 * position.beatsPerBar / position.beatType : 0.0;
  // In 6/8 a bar is 4 * 6 / 8 = 3 quarters, so position 7.5 lies in the bar that starts at 6.
  // Rounding down also holds before the song's start, where -1 gives -3. A meter with a zero in it
  // leaves the bar at 0 and avoids dividing by zero.
  ctx.bar_position_quarters =
      barQuarters > 0.0 ? std::floor(position.quarters / barQuarters) * barQuarters : 0.0;
  return ctx;
}

std::string textOf(const int16_t* utf16) {
  std::string text;
  // The limit covers a text that fills its 128 units without a terminator.
  for (int i = 0; i < 128 && utf16[i] != 0; ++i) {
    const int16_t unit = utf16[i];
    // The units are signed, so those from 0x8000 up come out negative and fail the first test. A
    // character made of two units becomes two question marks.
    text += unit > 0 && unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return text;
}

// The destructor does not run for a constructor that throws, so each failure below gives back what
// was obtained so far. Calls the controller makes on the handler during construction reach this
// class's empty hooks, not a derived class's overrides, since the derived part does not exist yet.
Vst3Plugin::Vst3Plugin(const Vst3Module& module, const v3_tuid* classId, const char* hostName)
    : module_(module), application_(hostName), handler_{&kHandlerTable, this} {
  v3_tuid componentClass{};
  if (classId != nullptr) {
    std::copy(*classId, *classId + sizeof(v3_tuid), componentClass);
  } else {
    const std::optional<v3_class_info> info = module.firstClass();
    if (!info) throw std::runtime_error(module.path() + " lists no audio component");
    std::copy(info->class_id, info->class_id + sizeof(v3_tuid), componentClass);
  }
  void** factory = module.factory();
  if (module.table().create_instance(factory, componentClass, v3_component_iid,
                                     reinterpret_cast<void**>(&component_)) != kOk ||
      component_ == nullptr) {
    component_ = nullptr;
    throw std::runtime_error(module.path() + " makes no component of its class");
  }
  if (componentTable().base.initialize(component_, application_.context()) != kOk) {
    release(component_);
    throw std::runtime_error(module.path() + ": the component does not initialise");
  }
  processor_ = query<void>(component_, v3_audio_processor_iid);
  // A component that answers for the controller as well is one object under two interfaces.
  // `separate_` then stays false, and it is neither initialised a second time nor connected to
  // itself.
  controller_ = query<void>(component_, v3_edit_controller_iid);
  if (controller_ == nullptr) {
    v3_tuid controllerClass{};
    if (componentTable().comp.get_controller_class_id(component_, controllerClass) == kOk &&
        module.table().create_instance(factory, controllerClass, v3_edit_controller_iid,
                                       reinterpret_cast<void**>(&controller_)) == kOk &&
        controller_ != nullptr) {
      separate_ = true;
      if (controllerTable().base.initialize(controller_, application_.context()) != kOk) {
        release(controller_);
        // A null controller sends this failure to the shared clean-up below, which then leaves the
        // controller alone.
        controller_ = nullptr;
      }
    } else {
      controller_ = nullptr;
    }
  }
  if (processor_ == nullptr || controller_ == nullptr) {
    const char* missing = processor_ == nullptr ? "audio processor" : "edit controller";
    release(processor_);
    if (controller_ != nullptr) {
      controllerTable().base.terminate(controller_);
      release(controller_);
    }
    componentTable().base.terminate(component_);
    release(component_);
    throw std::runtime_error(module.path() + " gives no " + missing);
  }
  // Done before the parameters are listed, so that a controller which learns about them from its
  // component has the connection by then.
  if (separate_) connect();
  controllerTable().ctrl.set_component_handler(controller_, handler_.as<v3_component_handler>());
  listParameters();
}

void Vst3Plugin::connect() {
  componentPoint_ = query<void>(component_, v3_connection_point_iid);
  controllerPoint_ = query<void>(controller_, v3_connection_point_iid);
  // With a point on one side only, nothing is connected, but the point found stays stored and the
  // destructor releases it.
  if (componentPoint_ == nullptr || controllerPoint_ == nullptr) return;
  pointOf(componentPoint_)
      .connect(componentPoint_, reinterpret_cast<v3_connection_point**>(controllerPoint_));
  pointOf(controllerPoint_)
      .connect(controllerPoint_, reinterpret_cast<v3_connection_point**>(componentPoint_));
}

// Takes things down in reverse: processing stops, the two halves are disconnected, and only then
// are they terminated and released. The module given to the constructor must still be alive here,
// as these calls run its code.
Vst3Plugin::~Vst3Plugin() {
  stop();
  if (componentPoint_ != nullptr && controllerPoint_ != nullptr) {
    pointOf(componentPoint_)
        .disconnect(componentPoint_, reinterpret_cast<v3_connection_point**>(controllerPoint_));
    pointOf(controllerPoint_)
        .disconnect(controllerPoint_, reinterpret_cast<v3_connection_point**>(componentPoint_));
  }
  release(componentPoint_);
  release(controllerPoint_);
  // The handler is a member of this object, so the controller must drop its pointer before the
  // object is gone.
  controllerTable().ctrl.set_component_handler(controller_, nullptr);
  // A controller that is part of the component is terminated once, through the component on the
  // next line.
  if (separate_) controllerTable().base.terminate(controller_);
  componentTable().base.terminate(component_);
  release(controller_);
  release(processor_);
  release(component_);
}

// Runs once, from the constructor, so `parameters_` keeps what the controller listed then, even if
// it later asks for a restart. Entries it refuses are left out, so positions here may differ from
// the controller's indices.
void Vst3Plugin::listParameters() {
  const int32_t count = controllerTable().ctrl.get_parameter_count(controller_);
  for (int32_t i = 0; i < count; ++i) {
    v3_param_info p{};
    if (controllerTable().ctrl.get_parameter_info(controller_, i, &p) != kOk) continue;
    parameters_.push_back({p.param_id, textOf(p.title), textOf(p.units), p.flags, p.step_count,
                           p.default_normalised_value});
  }
}

std::optional<v3_param_id> Vst3Plugin::parameterId(const std::string& title) const {
  // Titles are compared after textOf(), so a title with characters outside ASCII is found only
  // with question marks in their place. Of equal titles the first wins.
  for (const ParameterInfo& p : parameters_)
    if (p.title == title) return p.id;
  return std::nullopt;
}

const ParameterInfo* Vst3Plugin::programParameter() const {
  for (const ParameterInfo& p : parameters_)
    if (p.programChange()) return &p;
  return nullptr;
}

double Vst3Plugin::value(v3_param_id id) const {
  return controllerTable().ctrl.get_parameter_normalised(controller_, id);
}

v3_result Vst3Plugin::setup(std::int32_t maxBlock, double rate, std::int32_t mode) {
  v3_process_setup s{mode, V3_SAMPLE_32, maxBlock, rate};
  const v3_result r = processorTable().proc.setup_processing(processor_, &s);
  // Kept only when accepted, so the process() overload that builds its own block sends the mode
  // the plug-in last agreed to.
  if (r == kOk) mode_ = mode;
  return r;
}

// Stops first, because the setup may only change while the component is inactive. The setup uses
// the default real-time mode, replacing one chosen through setup() before. If only the last step
// is refused, the component stays active and stop() or the destructor deactivates it.
bool Vst3Plugin::start(std::int32_t maxBlock, double rate) {
  stop();
  if (setup(maxBlock, rate) != kOk) return false;
  active_ = componentTable().comp.set_active(component_, 1) == kOk;
  if (!active_) return false;
  processing_ = processorTable().proc.set_processing(processor_, 1) == kOk;
  return processing_;
}

// Undoes start() in reverse, processing before activation. The flags make a repeated call do
// nothing, and they are cleared whatever the plug-in answers.
void Vst3Plugin::stop() {
  if (processing_) processorTable().proc.set_processing(processor_, 0);
  processing_ = false;
  if (active_) componentTable().comp.set_active(component_, 0);
  active_ = false;
}

v3_result Vst3Plugin::process(v3_process_data& data) {
  return processorTable().proc.process(processor_, &data);
}

v3_process_data blockOnOneBusEach(OneBusEach& buses, const float* const* inputs,
                                  std::int32_t inputChannels, float* const* outputs,
                                  std::int32_t outputChannels, std::int32_t mode) {
  // The interface's buffers are not const; the plug-in only reads its inputs.
  buses.in = {inputChannels, 0, {const_cast<float**>(inputs)}};
  // The zero is the bus's silence mask: no channel is announced as silent.
  buses.out = {outputChannels, 0, {const_cast<float**>(outputs)}};
  v3_process_data d{};
  d.process_mode = mode;
  d.symbolic_sample_size = V3_SAMPLE_32;
  d.num_input_buses = 1;
  d.num_output_buses = 1;
  // The data points into the caller's `buses`, so copying the returned struct does not copy the
  // buses.
  d.inputs = &buses.in;
  d.outputs = &buses.out;
  return d;
}

v3_result Vst3Plugin::process(const float* const* inputs, std::int32_t inputChannels,
                              float* const* outputs, std::int32_t outputChannels,
                              std::int32_t frames, ParameterChanges* changes,
                              const v3_process_context* context, bool outputList) {
  OneBusEach buses{};
  v3_process_data d =
      blockOnOneBusEach(buses, inputs, inputChannels, outputs, outputChannels, mode_);
  // Cleared even when no output list is passed, so outputChanges() never shows an earlier block's
  // values. The input `changes` are left as they are, and the caller clears them between blocks.
  outputChanges_.clear();
  d.nframes = frames;
  d.input_params = changes != nullptr ? changes->list() : nullptr;
  d.output_params = outputList ? outputChanges_.list() : nullptr;
  d.ctx = const_cast<v3_process_context*>(context);
  return process(d);
}

v3_result Vst3Plugin::saveState(MemoryStream& stream) {
  return componentTable().comp.get_state(component_, stream.stream());
}

std::optional<std::string> Vst3Plugin::saveState() {
  MemoryStream stream;
  // On a refusal, bytes the plug-in had already written are dropped with the local stream.
  if (saveState(stream) != kOk) return std::nullopt;
  return stream.bytes;
}

// The component reads from wherever the stream stands, so a stream just written needs a rewind()
// before this call. The controller then reads from the first byte, even when the component has
// refused the state, and its own answer is not reported.
v3_result Vst3Plugin::loadState(MemoryStream& stream) {
  const v3_result r = componentTable().comp.set_state(component_, stream.stream());
  stream.rewind();
  controllerTable().ctrl.set_component_state(controller_, stream.stream());
  return r;
}

v3_result Vst3Plugin::loadState(const std::string& bytes) {
  MemoryStream stream(bytes);
  return loadState(stream);
}

}  // namespace vst3host
