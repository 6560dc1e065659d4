// The CLAP plug-in a host sees: DPF's CLAP wrapper behind a guard of the project's own.
//
// DPF's wrapper trusts its host: it indexes its parameter cache with an event's param_id
// unchecked, takes events of any event space by their type number, writes one channel
// pointer per channel it is given into arrays sized for the edition's ports, and reads and
// writes state streams as if every call moved everything asked for. The guard stands in
// front of every call the host makes, so what reaches DPF is what a careful host would
// pass:
//   - parameter events only of the core event space, of their exact size and with a known
//     id (from process and from params.flush alike); every other event is dropped, since
//     the edition takes nothing else;
//   - the audio ports laid out as the edition declares them: extra ports and channels are
//     not shown (and hear silence), a missing buffer reaches the edition as a null one,
//     which makes every output the host gave silence;
//   - state loads from a stream read whole first (short reads allowed, a read claiming
//     more than asked refused, a number DPF could not hold refused, a field that is no
//     number dropped: guard_state.h), saves collected whole and then written out through
//     any partial writes;
//   - parameter queries for an unknown id or index, a non-finite value or a null pointer
//     answered false; a stepped parameter's value held within its range before it becomes
//     text, and a text beyond an integer refused;
//   - params.flush and state.load kept out of DPF while a block is being processed on
//     another thread: a flush's values wait for the next block, all of one call's values
//     taken by the same block (the audio thread never waits), a state load waits for the
//     block to end;
//   - each flush and each state load reaching the edition as one change of its settings
//     (whole_change.h): a block playing meanwhile plays the settings from before it.
// The plug-in object the host holds carries DPF's own plugin_data, so the extensions the
// guard has nothing to check (a window, its timer) are DPF's, passed through unchanged;
// of the window the guard only notes whether one exists.
//
// The common block is the guard's own: with no event from the host and none waiting, no
// window open (a window's edits reach the host through DPF's block) and the time not read
// (Sync off), DPF's process would only copy the host's transport and buffers around the
// edition's block and report its two outputs. The guard then plays the edition directly
// and reports each output parameter as DPF does, an event at the block's last frame when
// its value moved; it keeps what was last reported, DPF's own reports included, so that
// the host always holds the current values. Every other block goes through DPF.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"
#include "clap/process.h"
#include "editions/guard_state.h"
#include "editions/output_moved.h"
#include "editions/whole_change.h"
#include "engine/published.h"
#include "engine/zem_info.h"

// DPF's entry, under the name the build gives it (see CMakeLists.txt).
extern "C" const clap_plugin_entry_t zem_dpf_clap_entry;

namespace {

constexpr uint32_t kMaxPorts = 8;
constexpr uint32_t kMaxParameters = 16;  // the editions have 12 and 13
constexpr uint32_t kMaxChannels = 16;    // over all ports of one direction
constexpr uint32_t kMaxReports = 8;      // output parameters
// A state larger than this is not one the edition saved.
constexpr std::size_t kMaxStateBytes = std::size_t{1} << 20U;

// Who may be inside DPF's instance besides calls that only read it.
enum Occupant : int { kNobody, kProcess, kFlush, kStateLoad };

struct Layout {
  uint32_t ports = 0;
  uint32_t channels[kMaxPorts] = {};
  uint32_t total = 0;
};

// The values that arrived while DPF was busy, for the next block. Each call's values are
// one change, stamped with the count of changes so far; a value a flush has since set in
// DPF itself is no longer live.
struct Kept {
  std::array<double, kMaxParameters> value{};
  std::array<uint64_t, kMaxParameters> stamp{};
  std::array<bool, kMaxParameters> live{};
  uint64_t changes = 0;
};

struct Guard;

// What the host holds: a CLAP plug-in whose plugin_data is DPF's, followed by the guard.
struct Front {
  clap_plugin_t plugin;
  Guard* guard;
};

struct Guard {
  Front front{};
  const clap_plugin_t* inner = nullptr;
  edition_link::Instance* edition = nullptr;  // the edition behind DPF's instance
  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_state_t* state = nullptr;
  uint32_t parameterCount = 0;
  // Per parameter, filled at init: the range and whether values are whole numbers.
  std::unique_ptr<double[]> lowest, highest;
  std::unique_ptr<bool[]> stepped;
  Layout inputs, outputs;
  bool onePortEach = false;  // the edition's layout: one port each way
  // The output parameters, and the value the host was last given of each (the audio
  // thread's own).
  uint32_t reportCount = 0;
  std::array<clap_id, kMaxReports> reportIds{};
  std::array<float, kMaxReports> reportedValues{};

  bool active = false;
  // Whether DPF has played a block since activation, so the next may be the guard's own.
  bool plain = false;
  // Windows made and not yet destroyed (main thread; the audio thread reads it).
  std::atomic<int> windows{0};

  std::atomic<int> occupant{kNobody};
  // Values that arrived while DPF was busy, applied at the start of the next block.
  Published<Kept> kept{Kept{}};
  // The audio thread's own: the kept values it took last, the stamp of each parameter's
  // value it applied, and the events it makes of them.
  Kept taken;
  std::array<uint64_t, kMaxParameters> applied{};
  std::array<clap_event_param_value_t, kMaxParameters> waitingEvents{};
};

Guard& guardOf(const clap_plugin_t* plugin) {
  return *reinterpret_cast<const Front*>(plugin)->guard;
}

bool knownParameter(const Guard& g, clap_id id) {
  return id < g.parameterCount;
}

// A parameter event DPF may take: the core space, the exact size, a known id.
bool acceptable(const Guard& g, const clap_event_header_t* event) {
  if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
  if (event->type != CLAP_EVENT_PARAM_VALUE || event->size != sizeof(clap_event_param_value_t))
    return false;
  return knownParameter(g, reinterpret_cast<const clap_event_param_value_t*>(event)->param_id);
}

// An event DPF reads and ignores, given when a host's list changes under it.
const clap_event_header_t kIgnored = {sizeof(clap_event_header_t), 0, CLAP_CORE_EVENT_SPACE_ID,
                                      CLAP_EVENT_NOTE_END, 0};

// The host's events as DPF may see them: the values that waited first, then the host's
// acceptable events in their order. DPF reads them in order, so a cursor makes each get
// a step forward.
struct EventView {
  clap_input_events_t list{this, size, get};
  const Guard* guard = nullptr;
  const clap_input_events_t* source = nullptr;
  const clap_event_param_value_t* first = nullptr;
  uint32_t firstCount = 0;
  uint32_t sourceSize = 0;
  uint32_t count = 0;
  uint32_t cursor = 0;     // index among the accepted source events
  uint32_t cursorRaw = 0;  // the source index of that event

  EventView(const Guard& g, const clap_input_events_t* in, const clap_event_param_value_t* f,
            uint32_t fc)
      : guard(&g), first(f), firstCount(fc) {
    if (in != nullptr && in->size != nullptr && in->get != nullptr) {
      source = in;
      sourceSize = in->size(in);
      for (uint32_t i = 0; i < sourceSize; ++i)
        if (acceptable(g, in->get(in, i))) ++count;
    }
    count += firstCount;
  }

  const clap_event_header_t* at(uint32_t index) {
    if (index < firstCount) return &first[index].header;
    index -= firstCount;
    if (index < cursor) cursor = cursorRaw = 0;
    for (; cursorRaw < sourceSize; ++cursorRaw) {
      const clap_event_header_t* event = source->get(source, cursorRaw);
      if (!acceptable(*guard, event)) continue;
      if (cursor == index) return event;
      ++cursor;
    }
    return &kIgnored;
  }

  static uint32_t size(const clap_input_events_t* l) {
    return static_cast<const EventView*>(l->ctx)->count;
  }
  static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t index) {
    auto* view = static_cast<EventView*>(l->ctx);
    return index < view->count ? view->at(index) : &kIgnored;
  }
};

// Marks the host's acceptable values as one change: kept for the next block (`live`), or,
// when a flush sets them in DPF itself, no longer waiting.
void stampValues(Guard& g, const clap_input_events_t* in, bool live) {
  if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
  const uint32_t n = in->size(in);
  if (n == 0) return;
  g.kept.update([&](Kept& kept) {
    const uint64_t stamp = ++kept.changes;
    for (uint32_t i = 0; i < n; ++i) {
      const clap_event_header_t* event = in->get(in, i);
      if (!acceptable(g, event)) continue;
      const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
      kept.value[value->param_id] = value->value;
      kept.stamp[value->param_id] = stamp;
      kept.live[value->param_id] = live;
    }
  });
}

void keepForLater(Guard& g, const clap_input_events_t* in) {
  stampValues(g, in, true);
}

void forgetWaiting(Guard& g, const clap_input_events_t* in) {
  stampValues(g, in, false);
}

// The values that waited and were not applied yet, as events at the block's first frame.
uint32_t takeWaiting(Guard& g) {
  if (!g.kept.takeNewer(g.taken)) return 0;
  uint32_t n = 0;
  for (uint32_t p = 0; p < g.parameterCount; ++p) {
    if (g.taken.stamp[p] <= g.applied[p]) continue;
    g.applied[p] = g.taken.stamp[p];
    if (!g.taken.live[p]) continue;
    clap_event_param_value_t& event = g.waitingEvents[n++];
    event = clap_event_param_value_t{};
    event.header = {sizeof(clap_event_param_value_t), 0, CLAP_CORE_EVENT_SPACE_ID,
                    CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = p;
    event.note_id = event.port_index = event.channel = event.key = -1;
    event.value = g.taken.value[p];
  }
  return n;
}

bool readLayout(const clap_plugin_t* inner, bool input, Layout& layout) {
  const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(
      inner->get_extension(inner, CLAP_EXT_AUDIO_PORTS));
  layout = Layout{};
  if (ports == nullptr) return true;
  const uint32_t count = ports->count(inner, input);
  if (count > kMaxPorts) return false;
  for (uint32_t i = 0; i < count; ++i) {
    clap_audio_port_info_t info{};
    if (!ports->get(inner, i, input, &info)) return false;
    if (info.channel_count == 0 || layout.total + info.channel_count > kMaxChannels) return false;
    layout.channels[i] = info.channel_count;
    layout.total += info.channel_count;
  }
  layout.ports = count;
  return true;
}

// The host's buffers shown as the edition's layout; a channel the host did not give
// (missing port, too few channels, a null list) is a null pointer here.
struct Buffers {
  clap_audio_buffer_t ports[kMaxPorts] = {};
  float* channels[kMaxChannels] = {};

  void take(const Layout& layout, const clap_audio_buffer_t* given, uint32_t givenCount) {
    uint32_t c = 0;
    for (uint32_t p = 0; p < layout.ports; ++p) {
      const clap_audio_buffer_t* port = (given != nullptr && p < givenCount) ? &given[p] : nullptr;
      ports[p].data32 = &channels[c];
      ports[p].channel_count = layout.channels[p];
      ports[p].latency = port != nullptr ? port->latency : 0;
      for (uint32_t k = 0; k < layout.channels[p]; ++k, ++c)
        channels[c] = (port != nullptr && port->data32 != nullptr && k < port->channel_count)
                          ? port->data32[k]
                          : nullptr;
    }
  }
};

const clap_output_events_t* outputsOf(const clap_process_t* process) {
  const clap_output_events_t* out = process->out_events;
  return out != nullptr && out->try_push != nullptr ? out : nullptr;
}

void silenceOutputs(const Guard& g, const clap_process_t* process) {
  Buffers outs;
  outs.take(g.outputs, process->audio_outputs, process->audio_outputs_count);
  for (uint32_t c = 0; c < g.outputs.total; ++c)
    if (outs.channels[c] != nullptr) std::fill_n(outs.channels[c], process->frames_count, 0.0F);
}

// Output channels and ports beyond the edition's own carry nothing it computes: silence.
void silenceExtras(const Guard& g, const clap_process_t* process) {
  if (process->audio_outputs == nullptr) return;
  for (uint32_t p = 0; p < process->audio_outputs_count; ++p) {
    const clap_audio_buffer_t& port = process->audio_outputs[p];
    if (port.data32 == nullptr) continue;
    for (uint32_t k = p < g.outputs.ports ? g.outputs.channels[p] : 0; k < port.channel_count; ++k)
      if (port.data32[k] != nullptr) std::fill_n(port.data32[k], process->frames_count, 0.0F);
  }
}

// DPF divides the song position by the meter's numerator: a transport that names a meter
// of no beats (or of no beat length) goes on without its meter, as if the host gave none.
const clap_event_transport_t* heldTransport(const clap_event_transport_t* given,
                                            clap_event_transport_t& copy) {
  if (given == nullptr || (given->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) == 0) return given;
  if (given->tsig_num != 0 && given->tsig_denom != 0) return given;
  copy = *given;
  copy.flags &= ~static_cast<uint32_t>(CLAP_TRANSPORT_HAS_TIME_SIGNATURE);
  return &copy;
}

// Gives the host each output parameter whose value moved since it was last given it, as
// DPF does: a live event at the block's last frame. A block in which nothing moved leaves
// the host's list alone.
void reportOutputs(Guard& g, const clap_process_t* process, const clap_output_events_t* out,
                   uint32_t frames, const float* values) {
  for (uint32_t r = 0; r < g.reportCount; ++r) {
    const float value = values[r];
    if (!edition_link::outputMoved(value, g.reportedValues[r])) continue;
    if (out == nullptr) out = process != nullptr ? outputsOf(process) : nullptr;
    if (out == nullptr) return;
    clap_event_param_value_t event{};
    event.header = {sizeof(clap_event_param_value_t), frames - 1, CLAP_CORE_EVENT_SPACE_ID,
                    CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_IS_LIVE};
    event.param_id = g.reportIds[r];
    event.value = value;
    if (out->try_push(out, &event.header)) g.reportedValues[r] = value;
  }
}

// The same after a block of DPF's, with the values as DPF reads them.
void reportCurrent(Guard& g, const clap_output_events_t* out, uint32_t frames) {
  float values[kMaxReports];
  for (uint32_t r = 0; r < g.reportCount; ++r) {
    double value = 0.0;
    g.params->get_value(g.inner, g.reportIds[r], &value);
    values[r] = static_cast<float>(value);
  }
  if (out != nullptr) reportOutputs(g, nullptr, out, frames, values);
}

// The host's output events as DPF pushes them, noting each output parameter's value the
// host is given.
struct ReportWatch {
  clap_output_events_t list{this, push};
  Guard* guard;
  const clap_output_events_t* target;

  ReportWatch(Guard& g, const clap_output_events_t* out) : guard(&g), target(out) {}

  static bool push(const clap_output_events_t* l, const clap_event_header_t* event) {
    auto* watch = static_cast<ReportWatch*>(l->ctx);
    if (!watch->target->try_push(watch->target, event)) return false;
    if (event != nullptr && event->space_id == CLAP_CORE_EVENT_SPACE_ID &&
        event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof(clap_event_param_value_t)) {
      const auto* value = reinterpret_cast<const clap_event_param_value_t*>(event);
      Guard& g = *watch->guard;
      for (uint32_t r = 0; r < g.reportCount; ++r)
        if (g.reportIds[r] == value->param_id)
          g.reportedValues[r] = static_cast<float>(value->value);
    }
    return true;
  }
};

bool noEvents(const clap_input_events_t* in) {
  return in == nullptr || in->size == nullptr || in->size(in) == 0;
}

// The host's channels in the edition's layout, one pointer each (null where not given).
template <typename Sample>
void channelsOf(const Layout& layout, const clap_audio_buffer_t* given, uint32_t givenCount,
                Sample** channels) {
  uint32_t c = 0;
  for (uint32_t p = 0; p < layout.ports; ++p) {
    const clap_audio_buffer_t* port = (given != nullptr && p < givenCount) ? &given[p] : nullptr;
    for (uint32_t k = 0; k < layout.channels[p]; ++k, ++c)
      channels[c] = (port != nullptr && port->data32 != nullptr && k < port->channel_count)
                        ? port->data32[k]
                        : nullptr;
  }
}

// Whether the host's ports are the edition's exactly: one port each way with the edition's
// channels, whose lists of channels then serve as they are, with no channel beyond them.
bool portsFit(const Guard& g, const clap_process_t* process) {
  const clap_audio_buffer_t* in = process->audio_inputs;
  const clap_audio_buffer_t* out = process->audio_outputs;
  return g.onePortEach && process->audio_inputs_count == 1 && process->audio_outputs_count == 1 &&
         in != nullptr && out != nullptr && in->channel_count == g.inputs.channels[0] &&
         out->channel_count == g.outputs.channels[0] && in->data32 != nullptr &&
         out->data32 != nullptr;
}

// Whether each report holds, bit for bit, the value the host was last given.
bool asReported(const Guard& g, const float* values) {
  uint32_t differs = 0;
  for (uint32_t r = 0; r < g.reportCount; ++r) {
    uint32_t a = 0;
    uint32_t b = 0;
    std::memcpy(&a, &values[r], sizeof a);
    std::memcpy(&b, &g.reportedValues[r], sizeof b);
    differs |= a ^ b;
  }
  return differs == 0;
}

using Played = edition_link::Instance::Played;
constexpr auto kHeld = edition_link::Instance::HeldTime::kSetEveryBlock;

// The edition's block on the host's ports laid out as the edition's, the channels beyond
// them silenced; kNot, with nothing played, when it needs DPF.
[[gnu::noinline]] Played playMapped(Guard& g, const clap_process_t* process, float* reports) {
  const float* ins[kMaxChannels];
  float* outs[kMaxChannels];
  channelsOf(g.inputs, process->audio_inputs, process->audio_inputs_count, ins);
  channelsOf(g.outputs, process->audio_outputs, process->audio_outputs_count, outs);
  const Played played = g.edition->playPlain(ins, outs, process->frames_count, kHeld, reports);
  if (played != Played::kNot) silenceExtras(g, process);
  return played;
}

// The common block played by the guard itself; false, with nothing played, when it needs
// DPF. Values that waited for a block go to DPF with the next one. The reports are looked
// at only when the edition refreshed them.
bool playPlain(Guard& g, const clap_process_t* process) {
  const uint32_t frames = process->frames_count;
  if (!g.plain || frames == 0 || g.windows.load(std::memory_order_relaxed) != 0 ||
      g.kept.hasNewer() || !noEvents(process->in_events))
    return false;
  float reports[kMaxReports];
  const Played played = portsFit(g, process) ? g.edition->playPlain(process->audio_inputs->data32,
                                                                    process->audio_outputs->data32,
                                                                    frames, kHeld, reports)
                                             : playMapped(g, process, reports);
  if (played == Played::kReportsRefreshed && !asReported(g, reports))
    reportOutputs(g, process, nullptr, frames, reports);
  return played != Played::kNot;
}

// Every block the guard does not play itself (kept out of line: the common block's call
// stays small).
[[gnu::noinline]] clap_process_status processThroughDpf(Guard& g, const clap_process_t* process) {
  if (!g.active) {
    silenceOutputs(g, process);
    silenceExtras(g, process);
    return CLAP_PROCESS_ERROR;
  }

  int nobody = kNobody;
  const bool own = g.occupant.compare_exchange_strong(nobody, kProcess, std::memory_order_acquire);
  // While a flush is inside DPF, the block plays without touching DPF's parameters: its
  // events wait for the next block, and no output events are asked for.
  uint32_t waitingCount = 0;
  if (own) {
    waitingCount = takeWaiting(g);
  } else {
    keepForLater(g, process->in_events);
  }
  EventView events(g, own ? process->in_events : nullptr, g.waitingEvents.data(), waitingCount);

  Buffers ins, outs;
  ins.take(g.inputs, process->audio_inputs, process->audio_inputs_count);
  outs.take(g.outputs, process->audio_outputs, process->audio_outputs_count);

  clap_process_t forwarded = *process;
  forwarded.audio_inputs = ins.ports;
  forwarded.audio_inputs_count = g.inputs.ports;
  forwarded.audio_outputs = outs.ports;
  forwarded.audio_outputs_count = g.outputs.ports;
  forwarded.in_events = &events.list;
  const clap_output_events_t* out = own ? outputsOf(process) : nullptr;
  ReportWatch watch(g, out);
  forwarded.out_events = out != nullptr ? &watch.list : nullptr;
  clap_event_transport_t transport{};
  forwarded.transport = heldTransport(process->transport, transport);
  const clap_process_status status = g.inner->process(g.inner, &forwarded);
  if (own) {
    // DPF reports a value only when it moved from what DPF itself last reported, which the
    // guard's own blocks leave behind: the host gets the rest here.
    if (process->frames_count != 0) reportCurrent(g, out, process->frames_count);
    g.plain = g.edition != nullptr && status == CLAP_PROCESS_CONTINUE && process->frames_count != 0;
    g.occupant.store(kNobody, std::memory_order_release);
  }
  silenceExtras(g, process);
  return status;
}

clap_process_status guardedProcess(const clap_plugin_t* plugin, const clap_process_t* process) {
  if (process == nullptr) return CLAP_PROCESS_ERROR;
  Guard& g = guardOf(plugin);
  // The guard's own block enters nothing of DPF's, so it takes no turn inside it.
  if (g.active && playPlain(g, process)) return CLAP_PROCESS_CONTINUE;
  return processThroughDpf(g, process);
}

// --- params ------------------------------------------------------------------------------

uint32_t paramsCount(const clap_plugin_t* plugin) {
  return guardOf(plugin).parameterCount;
}

bool paramsGetInfo(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
  const Guard& g = guardOf(plugin);
  if (info == nullptr || index >= g.parameterCount) return false;
  return g.params->get_info(g.inner, index, info);
}

bool paramsGetValue(const clap_plugin_t* plugin, clap_id id, double* value) {
  const Guard& g = guardOf(plugin);
  if (value == nullptr || !knownParameter(g, id)) return false;
  return g.params->get_value(g.inner, id, value);
}

bool paramsValueToText(const clap_plugin_t* plugin, clap_id id, double value, char* display,
                       uint32_t size) {
  const Guard& g = guardOf(plugin);
  if (display == nullptr || size == 0 || !knownParameter(g, id) || !std::isfinite(value))
    return false;
  if (g.stepped[id]) value = std::min(std::max(value, g.lowest[id]), g.highest[id]);
  return g.params->value_to_text(g.inner, id, value, display, size);
}

bool paramsTextToValue(const clap_plugin_t* plugin, clap_id id, const char* display,
                       double* value) {
  const Guard& g = guardOf(plugin);
  if (display == nullptr || value == nullptr || !knownParameter(g, id)) return false;
  if (g.stepped[id]) {
    // A whole number is read as an int: one beyond that range is no value of this parameter.
    errno = 0;
    const long number = std::strtol(display, nullptr, 10);
    if (errno == ERANGE || number > INT_MAX || number < INT_MIN) return false;
  }
  double result = 0.0;
  if (!g.params->text_to_value(g.inner, id, display, &result) || !std::isfinite(result))
    return false;
  *value = result;
  return true;
}

void paramsFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                 const clap_output_events_t* out) {
  Guard& g = guardOf(plugin);
  int nobody = kNobody;
  if (!g.occupant.compare_exchange_strong(nobody, kFlush, std::memory_order_acquire)) {
    keepForLater(g, in);
    return;
  }
  // What this flush sets is newer than anything still waiting for the same parameters.
  forgetWaiting(g, in);
  EventView events(g, in, nullptr, 0);
  {
    const edition_link::WholeChange change(g.edition);
    g.params->flush(g.inner, &events.list,
                    out != nullptr && out->try_push != nullptr ? out : nullptr);
  }
  g.occupant.store(kNobody, std::memory_order_release);
}

const clap_plugin_params_t kParams = {paramsCount,       paramsGetInfo,     paramsGetValue,
                                      paramsValueToText, paramsTextToValue, paramsFlush};

// --- state -------------------------------------------------------------------------------

struct Collected {
  std::string bytes;
  bool failed = false;
};

int64_t collect(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
  auto* c = static_cast<Collected*>(stream->ctx);
  if (buffer == nullptr || size > kMaxStateBytes) return -1;
  try {
    c->bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    c->failed = true;
    return -1;
  }
  return static_cast<int64_t>(size);
}

bool stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
  const Guard& g = guardOf(plugin);
  if (stream == nullptr || stream->write == nullptr) return false;
  Collected collected;
  const clap_ostream_t whole = {&collected, collect};
  if (!g.state->save(g.inner, &whole) || collected.failed) return false;
  const std::string& bytes = collected.bytes;
  for (std::size_t written = 0; written < bytes.size();) {
    const uint64_t left = bytes.size() - written;
    const int64_t n = stream->write(stream, bytes.data() + written, left);
    if (n <= 0 || static_cast<uint64_t>(n) > left) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

struct Whole {
  std::string bytes;
  std::size_t at = 0;
};

int64_t readWhole(const clap_istream_t* stream, void* buffer, uint64_t size) {
  auto* w = static_cast<Whole*>(stream->ctx);
  if (buffer == nullptr) return -1;
  const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, w->bytes.size() - w->at));
  std::memcpy(buffer, w->bytes.data() + w->at, n);
  w->at += n;
  return static_cast<int64_t>(n);
}

bool stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
  Guard& g = guardOf(plugin);
  if (stream == nullptr || stream->read == nullptr) return false;
  Whole whole;
  try {
    char chunk[4096];
    for (;;) {
      const int64_t n = stream->read(stream, chunk, sizeof chunk);
      if (n < 0 || static_cast<uint64_t>(n) > sizeof chunk) return false;
      if (n == 0) break;
      if (whole.bytes.size() + static_cast<std::size_t>(n) > kMaxStateBytes) return false;
      whole.bytes.append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::optional<std::string> readable = edition_guard::readableState(whole.bytes);
  if (!readable) return false;
  whole.bytes = std::move(*readable);
  const clap_istream_t reader = {&whole, readWhole};
  // State loads come from the main thread, which may wait for a block to end.
  for (int nobody = kNobody;
       !g.occupant.compare_exchange_weak(nobody, kStateLoad, std::memory_order_acquire);
       nobody = kNobody)
    std::this_thread::yield();
  bool loaded = false;
  {
    const edition_link::WholeChange change(g.edition);
    loaded = g.state->load(g.inner, &reader);
  }
  g.occupant.store(kNobody, std::memory_order_release);
  return loaded;
}

const clap_plugin_state_t kState = {stateSave, stateLoad};

// --- the plug-in -------------------------------------------------------------------------

bool guardedInit(const clap_plugin_t* plugin) {
  Guard& g = guardOf(plugin);
  if (!g.inner->init(g.inner)) return false;
  g.params =
      static_cast<const clap_plugin_params_t*>(g.inner->get_extension(g.inner, CLAP_EXT_PARAMS));
  g.state =
      static_cast<const clap_plugin_state_t*>(g.inner->get_extension(g.inner, CLAP_EXT_STATE));
  if (!readLayout(g.inner, true, g.inputs) || !readLayout(g.inner, false, g.outputs)) return false;
  g.onePortEach = g.inputs.ports == 1 && g.outputs.ports == 1;
  const uint32_t count = g.params != nullptr ? g.params->count(g.inner) : 0;
  if (count > kMaxParameters) return false;
  try {
    g.lowest.reset(new double[count]);
    g.highest.reset(new double[count]);
    g.stepped.reset(new bool[count]);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t p = 0; p < count; ++p) {
    clap_param_info_t info{};
    if (!g.params->get_info(g.inner, p, &info) || info.id != p) return false;
    g.lowest[p] = info.min_value;
    g.highest[p] = info.max_value;
    g.stepped[p] = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
    if ((info.flags & CLAP_PARAM_IS_READONLY) != 0) {
      if (g.reportCount == kMaxReports) return false;
      g.reportIds[g.reportCount] = p;
      // What DPF starts from too.
      g.reportedValues[g.reportCount++] = 0.0F;
    }
  }
  g.parameterCount = count;
  return true;
}

void guardedDestroy(const clap_plugin_t* plugin) {
  Guard* g = &guardOf(plugin);
  g->inner->destroy(g->inner);
  delete g;
}

bool guardedActivate(const clap_plugin_t* plugin, double rate, uint32_t minFrames,
                     uint32_t maxFrames) {
  Guard& g = guardOf(plugin);
  if (g.active || !std::isfinite(rate) || rate <= 0.0 || maxFrames == 0 || minFrames > maxFrames)
    return false;
  if (!g.inner->activate(g.inner, rate, minFrames, maxFrames)) return false;
  g.plain = false;
  g.active = true;
  return true;
}

void guardedDeactivate(const clap_plugin_t* plugin) {
  Guard& g = guardOf(plugin);
  if (!g.active) return;
  g.inner->deactivate(g.inner);
  g.active = false;
  g.plain = false;
}

bool guardedStartProcessing(const clap_plugin_t* plugin) {
  const Guard& g = guardOf(plugin);
  return g.inner->start_processing(g.inner);
}

void guardedStopProcessing(const clap_plugin_t* plugin) {
  const Guard& g = guardOf(plugin);
  g.inner->stop_processing(g.inner);
}

void guardedReset(const clap_plugin_t* plugin) {
  const Guard& g = guardOf(plugin);
  g.inner->reset(g.inner);
}

// --- gui ---------------------------------------------------------------------------------

const clap_plugin_gui_t* dpfGui = nullptr;  // DPF's, the same for every instance

bool guiCreate(const clap_plugin_t* plugin, const char* api, bool floating) {
  Guard& g = guardOf(plugin);
  // Counted before it exists: from here on, blocks go through DPF, which the window talks to.
  g.windows.fetch_add(1);
  if (dpfGui->create(plugin, api, floating)) return true;
  g.windows.fetch_sub(1);
  return false;
}

void guiDestroy(const clap_plugin_t* plugin) {
  Guard& g = guardOf(plugin);
  dpfGui->destroy(plugin);
  if (g.windows.load() > 0) g.windows.fetch_sub(1);
}

const clap_plugin_gui_t* guiOf(const void* dpf) {
  static const clap_plugin_gui_t gui = [dpf] {
    dpfGui = static_cast<const clap_plugin_gui_t*>(dpf);
    clap_plugin_gui_t watched = *dpfGui;
    watched.create = guiCreate;
    watched.destroy = guiDestroy;
    return watched;
  }();
  return &gui;
}

const void* guardedGetExtension(const clap_plugin_t* plugin, const char* id) {
  const Guard& g = guardOf(plugin);
  if (id == nullptr) return nullptr;
  const void* extension = g.inner->get_extension(g.inner, id);
  if (extension == nullptr) return nullptr;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return guiOf(extension);
  return extension;
}

void guardedOnMainThread(const clap_plugin_t* plugin) {
  const Guard& g = guardOf(plugin);
  g.inner->on_main_thread(g.inner);
}

// --- factory and entry -------------------------------------------------------------------

const clap_plugin_factory_t* dpfFactory() {
  return static_cast<const clap_plugin_factory_t*>(
      zem_dpf_clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin_descriptor_t* descriptor() {
  static const clap_plugin_descriptor_t filled = [] {
    clap_plugin_descriptor_t d = *dpfFactory()->get_plugin_descriptor(dpfFactory(), 0);
    d.url = zem_info::kUrl;
    d.version = zem_info::kVersionText;
    return d;
  }();
  return &filled;
}

uint32_t factoryCount(const clap_plugin_factory_t*) {
  return dpfFactory()->get_plugin_count(dpfFactory());
}

const clap_plugin_descriptor_t* factoryDescriptor(const clap_plugin_factory_t*, uint32_t index) {
  return index == 0 ? descriptor() : nullptr;
}

const clap_plugin_t* factoryCreate(const clap_plugin_factory_t*, const clap_host_t* host,
                                   const char* id) {
  if (host == nullptr || id == nullptr || std::strcmp(id, descriptor()->id) != 0) return nullptr;
  Guard* g = new (std::nothrow) Guard;
  if (g == nullptr) return nullptr;
  {
    const edition_link::Catch edition;
    g->inner = dpfFactory()->create_plugin(dpfFactory(), host, id);
    g->edition = edition.caught();
  }
  if (g->inner == nullptr) {
    delete g;
    return nullptr;
  }
  g->front.guard = g;
  g->front.plugin = {descriptor(),           g->inner->plugin_data, guardedInit,
                     guardedDestroy,         guardedActivate,       guardedDeactivate,
                     guardedStartProcessing, guardedStopProcessing, guardedReset,
                     guardedProcess,         guardedGetExtension,   guardedOnMainThread};
  return &g->front.plugin;
}

const clap_plugin_factory_t kFactory = {factoryCount, factoryDescriptor, factoryCreate};

bool entryInit(const char* path) {
  return path != nullptr && zem_dpf_clap_entry.init(path);
}

void entryDeinit() {
  zem_dpf_clap_entry.deinit();
}

const void* entryGetFactory(const char* id) {
  if (id == nullptr || std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) != 0) return nullptr;
  return &kFactory;
}

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION, entryInit, entryDeinit,
                                                               entryGetFactory};
