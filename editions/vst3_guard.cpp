// The VST3 factory a host sees: DPF's VST3 wrapper behind a guard of the project's own.
//
// DPF's wrapper trusts its host: it takes any number of frames into a buffer sized by the
// announced maximum block (and a maximum of 0 or -1 as one), processes before it was set
// up, indexes its parameters with a host's id, converts a host's value of a whole-number
// parameter to an int however far from a number it is, prints an assertion from the audio
// thread on every block that comes without an output-parameter list, stores what a state
// holds (NaN included) and reports it back, leaves its hidden program parameter where it
// was when a state names another program, and reads and writes state streams as if every
// call moved everything asked for. Its class IDs begin with its own brand word, laid out
// so that the same plug-in reads as one string on Windows and another on Linux.
//
// The guard wraps the objects a host can reach: the factory, the component with its audio
// processor, and the edit controller, so that what reaches DPF is what a careful host
// would pass:
//   - the class IDs are the project's own, made with V3_ID, which lays the bytes out as
//     each system's SDK reads them: the same string on Windows and Linux;
//   - setup_processing is refused for a maximum block outside 1..2^20, a sample rate that
//     is not a positive number, or samples other than 32-bit; until one succeeds, process
//     writes silence; a block longer than the maximum plays in pieces of at most that;
//   - the buses are laid out as the edition declares them (a missing channel is a null
//     one, which the edition answers with silence; extra channels and buses hear silence);
//   - parameter changes only for the edition's ids, with every point a number, held in
//     0..1; an output-parameter list of the guard's own when the host gives none, and one
//     that never refuses in front of the host's;
//   - states read whole (short reads allowed, a read claiming more than asked refused),
//     numbers DPF could not hold refused and fields that are no number dropped
//     (guard_state.h); the program a state names set on the hidden program parameter
//     before the state itself is loaded, the two reaching the edition as one change of
//     its settings (whole_change.h), so a block playing meanwhile plays the settings from
//     before them; saves collected whole, then written out through any partial writes;
//   - a text for a whole-number parameter beyond an int refused; a normalised value that
//     is no number never reported.
//
// The common block is the guard's own: with no parameter change from the host, a block no
// longer than the maximum, every bus on and Sync off, DPF's process would only copy the
// host's buffers around the edition's block and report its two outputs (its window lives in
// the controller, which hears of them from the host). The guard then plays the edition
// directly and reports each output as DPF does: a point at offset 0, normalised as DPF
// normalises it, when its value moved by DPF's measure from the one last reported. It keeps
// what was last reported, so after a block of DPF's it reports the outputs itself (DPF's
// own output points dropped), and it hands DPF the time of the blocks DPF missed where the
// host's next block gives none. It plays on the host's own channel arrays where they hold
// the edition's channels, writes silence only where the host gave channels beyond them, and
// calls the host's output list only when an output moved. Every other block goes through
// DPF.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editions/guard_state.h"
#include "editions/output_moved.h"
#include "editions/whole_change.h"
#include "engine/zem_info.h"
#include "travesty/audio_processor.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/factory.h"

// DPF's entry, under the name the build gives it (see CMakeLists.txt).
extern "C" const void* zem_dpf_GetPluginFactory(void);

namespace {

// The results as v3_result: where the values are COM's (Windows), they lie beyond an int's
// range as the headers' enumerators, so they are converted once, here.
constexpr v3_result result(long long value) {
  return static_cast<v3_result>(static_cast<uint32_t>(value));
}
constexpr v3_result kNoInterface = result(V3_NO_INTERFACE);
constexpr v3_result kInvalidArg = result(V3_INVALID_ARG);
constexpr v3_result kNotImplemented = result(V3_NOT_IMPLEMENTED);
constexpr v3_result kInternalErr = result(V3_INTERNAL_ERR);
constexpr v3_result kNotInitialized = result(V3_NOT_INITIALIZED);
constexpr v3_result kNomem = result(V3_NOMEM);

constexpr int32_t kLongestBlock = 1 << 20;
constexpr int32_t kMaxBuses = 8;
constexpr int32_t kMaxChannels = 16;  // over all buses of one direction
constexpr std::size_t kMaxStateBytes = std::size_t{1} << 20U;
constexpr int32_t kChunk = 4096;
constexpr int32_t kMaxReports = 8;  // output parameters

constexpr uint32_t word(char a, char b, char c, char d) {
  return static_cast<uint32_t>(zem_info::fourCharCode(a, b, c, d));
}
constexpr uint32_t kBrand = word('Z', 'E', 'M', ' ');
constexpr auto kUnique = static_cast<uint32_t>(zem_info::kUniqueId);
constexpr v3_tuid kComponentClass = V3_ID(kBrand, word('c', 'l', 'a', 's'), kUnique, 0);
constexpr v3_tuid kControllerClass = V3_ID(kBrand, word('c', 't', 'r', 'l'), kUnique, 0);

bool same(const v3_tuid a, const v3_tuid b) {
  return std::memcmp(a, b, sizeof(v3_tuid)) == 0;
}

// An interface pointer as VST3 passes it: the address of a pointer to the function table.
template <typename Table>
Table* tableOf(void* object) {
  return *static_cast<Table**>(object);
}

// The object behind an interface pointer of the guard's own: its table pointer comes first.
template <typename Object>
Object* objectOf(void* self) {
  return reinterpret_cast<Object*>(self);
}

uint32_t V3_API staticRef(void*) {
  return 1;
}
uint32_t V3_API staticUnref(void*) {
  return 1;
}

// --- memory streams ------------------------------------------------------------------------

// A stream's function table, as the other interfaces' C++ forms are laid out.
struct v3_bstream_cpp : v3_funknown {
  v3_bstream stream;
};

struct MemoryStream {
  const v3_bstream_cpp* table;
  std::string bytes;
  std::size_t at = 0;
  bool failed = false;

  MemoryStream();
  void** pointer() { return reinterpret_cast<void**>(this); }

  static v3_result V3_API query(void* self, const v3_tuid iid, void** object) {
    if (object == nullptr) return kInvalidArg;
    if (same(iid, v3_funknown_iid) || same(iid, v3_bstream_iid)) {
      *object = self;
      return V3_OK;
    }
    *object = nullptr;
    return kNoInterface;
  }
  static v3_result V3_API read(void* self, void* buffer, int32_t size, int32_t* done) {
    auto* s = objectOf<MemoryStream>(self);
    if (size < 0 || (buffer == nullptr && size > 0)) return kInvalidArg;
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(size), s->bytes.size() - s->at);
    if (n > 0) std::memcpy(buffer, s->bytes.data() + s->at, n);
    s->at += n;
    if (done != nullptr) *done = static_cast<int32_t>(n);
    return V3_OK;
  }
  static v3_result V3_API write(void* self, void* buffer, int32_t size, int32_t* done) {
    auto* s = objectOf<MemoryStream>(self);
    if (size < 0 || (buffer == nullptr && size > 0) ||
        s->bytes.size() + static_cast<std::size_t>(size) > kMaxStateBytes)
      return kInvalidArg;
    try {
      s->bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      s->failed = true;
      return kNomem;
    }
    if (done != nullptr) *done = size;
    return V3_OK;
  }
  static v3_result V3_API seek(void* self, int64_t position, int32_t mode, int64_t* result) {
    auto* s = objectOf<MemoryStream>(self);
    const auto size = static_cast<int64_t>(s->bytes.size());
    int64_t base = 0;
    if (mode == 1) base = static_cast<int64_t>(s->at);
    if (mode == 2) base = size;
    if (mode < 0 || mode > 2 || position < -base || position > size - base) return kInvalidArg;
    s->at = static_cast<std::size_t>(base + position);
    if (result != nullptr) *result = static_cast<int64_t>(s->at);
    return V3_OK;
  }
  static v3_result V3_API tell(void* self, int64_t* position) {
    if (position == nullptr) return kInvalidArg;
    *position = static_cast<int64_t>(objectOf<MemoryStream>(self)->at);
    return V3_OK;
  }
};

const v3_bstream_cpp kMemoryStreamTable = [] {
  v3_bstream_cpp t{};
  t.query_interface = MemoryStream::query;
  t.ref = staticRef;
  t.unref = staticUnref;
  t.stream = {MemoryStream::read, MemoryStream::write, MemoryStream::seek, MemoryStream::tell};
  return t;
}();

MemoryStream::MemoryStream() : table(&kMemoryStreamTable) {}

// The host's stream read to its end, or nullopt when it fails or says it read more than asked.
std::optional<std::string> readWhole(v3_bstream** stream) {
  if (stream == nullptr || *stream == nullptr) return std::nullopt;
  std::string bytes;
  try {
    char chunk[kChunk];
    for (;;) {
      int32_t got = 0;
      if (tableOf<v3_bstream_cpp>(stream)->stream.read(stream, chunk, kChunk, &got) != V3_OK)
        return std::nullopt;
      if (got < 0 || got > kChunk) return std::nullopt;
      if (got == 0) break;
      if (bytes.size() + static_cast<std::size_t>(got) > kMaxStateBytes) return std::nullopt;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return bytes;
}

bool writeWhole(v3_bstream** stream, const std::string& bytes) {
  if (stream == nullptr || *stream == nullptr) return false;
  for (std::size_t written = 0; written < bytes.size();) {
    const auto left =
        static_cast<int32_t>(std::min<std::size_t>(bytes.size() - written, INT32_MAX));
    int32_t done = 0;
    if (tableOf<v3_bstream_cpp>(stream)->stream.write(
            stream, const_cast<char*>(bytes.data() + written), left, &done) != V3_OK ||
        done <= 0 || done > left)
      return false;
    written += static_cast<std::size_t>(done);
  }
  return true;
}

// --- parameter changes ---------------------------------------------------------------------

// An output-parameter list that takes everything and keeps nothing, for a host without one.
v3_result V3_API noPoint(void*, int32_t, double, int32_t* index) {
  if (index != nullptr) *index = 0;
  return V3_OK;
}
const v3_param_value_queue_cpp kDiscardingQueueTable = [] {
  v3_param_value_queue_cpp t{};
  t.query_interface = [](void*, const v3_tuid, void** o) -> v3_result {
    if (o != nullptr) *o = nullptr;
    return kNoInterface;
  };
  t.ref = staticRef;
  t.unref = staticUnref;
  t.queue = {[](void*) -> v3_param_id { return 0; }, [](void*) -> int32_t { return 0; },
             [](void*, int32_t, int32_t*, double*) -> v3_result { return kInvalidArg; }, noPoint};
  return t;
}();
// Interface pointers point at a table pointer; these two are never changed.
void* gDiscardingQueue = const_cast<v3_param_value_queue_cpp*>(&kDiscardingQueueTable);

const v3_param_changes_cpp kDiscardingChangesTable = [] {
  v3_param_changes_cpp t{};
  t.query_interface = kDiscardingQueueTable.query_interface;
  t.ref = staticRef;
  t.unref = staticUnref;
  t.changes = {[](void*) -> int32_t { return 0; },
               [](void*, int32_t) -> v3_param_value_queue** { return nullptr; },
               [](void*, v3_param_id*, int32_t* index) -> v3_param_value_queue** {
                 if (index != nullptr) *index = 0;
                 return reinterpret_cast<v3_param_value_queue**>(&gDiscardingQueue);
               }};
  return t;
}();
void* gDiscardingChanges = const_cast<v3_param_changes_cpp*>(&kDiscardingChangesTable);

// One of the host's queues as DPF may read it: its points held within 0..1.
struct QueueView {
  const v3_param_value_queue_cpp* table;
  v3_param_value_queue** source;

  static v3_param_id V3_API id(void* self) {
    v3_param_value_queue** q = objectOf<QueueView>(self)->source;
    return tableOf<v3_param_value_queue_cpp>(q)->queue.get_param_id(q);
  }
  static int32_t V3_API count(void* self) {
    v3_param_value_queue** q = objectOf<QueueView>(self)->source;
    return tableOf<v3_param_value_queue_cpp>(q)->queue.get_point_count(q);
  }
  static v3_result V3_API point(void* self, int32_t index, int32_t* offset, double* value) {
    v3_param_value_queue** q = objectOf<QueueView>(self)->source;
    int32_t o = 0;
    double v = 0.0;
    const v3_result r = tableOf<v3_param_value_queue_cpp>(q)->queue.get_point(q, index, &o, &v);
    if (r != V3_OK || !std::isfinite(v)) return kInvalidArg;
    if (offset != nullptr) *offset = std::max(o, 0);
    if (value != nullptr) *value = std::min(std::max(v, 0.0), 1.0);
    return V3_OK;
  }
};
const v3_param_value_queue_cpp kQueueViewTable = [] {
  v3_param_value_queue_cpp t = kDiscardingQueueTable;
  t.queue = {QueueView::id, QueueView::count, QueueView::point,
             [](void*, int32_t, double, int32_t*) -> v3_result { return kNotImplemented; }};
  return t;
}();

// The host's parameter changes as DPF may see them: queues of the edition's own ids whose
// every point is a number.
struct ChangesView {
  const v3_param_changes_cpp* table;
  QueueView* queues;
  int32_t count = 0;

  static int32_t V3_API size(void* self) { return objectOf<ChangesView>(self)->count; }
  static v3_param_value_queue** V3_API at(void* self, int32_t index) {
    auto* view = objectOf<ChangesView>(self);
    if (index < 0 || index >= view->count) return nullptr;
    return reinterpret_cast<v3_param_value_queue**>(&view->queues[index]);
  }
};
const v3_param_changes_cpp kChangesViewTable = [] {
  v3_param_changes_cpp t = kDiscardingChangesTable;
  t.changes = {ChangesView::size, ChangesView::at,
               [](void*, v3_param_id*, int32_t*) -> v3_param_value_queue** { return nullptr; }};
  return t;
}();

// The host's output-parameter list as DPF may write to it: a queue the host refuses is one
// that takes everything and keeps nothing, and a point the host refuses is dropped, so DPF
// never meets a refusal (which it reports on the audio thread). DPF writes each queue it
// asks for at once, so one view of the host's latest queue serves.
struct OutputQueueView {
  const v3_param_value_queue_cpp* table;
  v3_param_value_queue** source = nullptr;

  static v3_result V3_API add(void* self, int32_t offset, double value, int32_t* index) {
    v3_param_value_queue** q = objectOf<OutputQueueView>(self)->source;
    int32_t at = 0;
    if (tableOf<v3_param_value_queue_cpp>(q)->queue.add_point(q, offset, value, &at) != V3_OK)
      at = 0;
    if (index != nullptr) *index = at;
    return V3_OK;
  }
};
const v3_param_value_queue_cpp kOutputQueueTable = [] {
  v3_param_value_queue_cpp t = kDiscardingQueueTable;
  t.queue.add_point = OutputQueueView::add;
  return t;
}();

struct OutputChangesView {
  const v3_param_changes_cpp* table;
  v3_param_changes** source;
  OutputQueueView queue{&kOutputQueueTable};
  // Ids whose points the guard gives the host itself (none when null).
  const v3_param_id* dropped = nullptr;
  int32_t droppedCount = 0;

  static v3_param_value_queue** V3_API add(void* self, v3_param_id* id, int32_t* index) {
    auto* view = objectOf<OutputChangesView>(self);
    if (id != nullptr && std::find(view->dropped, view->dropped + view->droppedCount, *id) !=
                             view->dropped + view->droppedCount) {
      if (index != nullptr) *index = 0;
      return reinterpret_cast<v3_param_value_queue**>(&gDiscardingQueue);
    }
    int32_t at = 0;
    v3_param_value_queue** q =
        tableOf<v3_param_changes_cpp>(view->source)->changes.add_param_data(view->source, id, &at);
    if (index != nullptr) *index = q != nullptr ? at : 0;
    if (q == nullptr || *q == nullptr)
      return reinterpret_cast<v3_param_value_queue**>(&gDiscardingQueue);
    view->queue.source = q;
    return reinterpret_cast<v3_param_value_queue**>(&view->queue);
  }
};
const v3_param_changes_cpp kOutputChangesTable = [] {
  v3_param_changes_cpp t = kDiscardingChangesTable;
  t.changes.add_param_data = OutputChangesView::add;
  return t;
}();

bool acceptableQueue(v3_param_value_queue** q, v3_param_id idCount) {
  if (q == nullptr || *q == nullptr) return false;
  const auto& table = tableOf<v3_param_value_queue_cpp>(q)->queue;
  if (table.get_param_id(q) >= idCount) return false;
  const int32_t points = table.get_point_count(q);
  if (points <= 0) return false;
  for (int32_t p = 0; p < points; ++p) {
    int32_t offset = 0;
    double value = 0.0;
    if (table.get_point(q, p, &offset, &value) != V3_OK || !std::isfinite(value)) return false;
  }
  return true;
}

// --- the guarded objects -------------------------------------------------------------------

// DPF's class IDs, as its factory lists them, to tell its classes from the guard's.
v3_tuid gDpfComponent = {};
v3_tuid gDpfController = {};

struct Factory;
struct Component;

// What the guard learns of the edition's parameters from DPF's controller.
struct ParameterFacts {
  v3_param_id idCount = 0;
  std::vector<int32_t> steps;  // by id: 0 for a continuous parameter
  v3_param_id programId = 0;
  int32_t programSteps = 0;  // 0: no program parameter
  // The output parameters in id order, with the plain range DPF normalises them in.
  int32_t reportCount = 0;
  v3_param_id reportIds[kMaxReports] = {};
  float reportLowest[kMaxReports] = {};
  float reportHighest[kMaxReports] = {};
};

ParameterFacts factsOf(void** controller) {
  ParameterFacts facts;
  if (controller == nullptr) return facts;
  const auto& c = tableOf<v3_edit_controller_cpp>(controller)->ctrl;
  const int32_t count = c.get_parameter_count(controller);
  for (int32_t i = 0; i < count; ++i) {
    v3_param_info info{};
    if (c.get_parameter_info(controller, i, &info) != V3_OK || info.param_id > 4096) continue;
    if (info.param_id >= facts.steps.size()) facts.steps.resize(info.param_id + 1, 0);
    facts.steps[info.param_id] = info.step_count;
    facts.idCount = std::max<v3_param_id>(facts.idCount, info.param_id + 1);
    if ((info.flags & V3_PARAM_PROGRAM_CHANGE) != 0) {
      facts.programId = info.param_id;
      facts.programSteps = info.step_count;
    }
    if ((info.flags & V3_PARAM_READ_ONLY) != 0 && (info.flags & V3_PARAM_IS_HIDDEN) == 0 &&
        facts.reportCount < kMaxReports) {
      const int32_t r = facts.reportCount++;
      facts.reportIds[r] = info.param_id;
      facts.reportLowest[r] =
          static_cast<float>(c.normalised_parameter_to_plain(controller, info.param_id, 0.0));
      facts.reportHighest[r] =
          static_cast<float>(c.normalised_parameter_to_plain(controller, info.param_id, 1.0));
    }
  }
  return facts;
}

// Loads a state through DPF's `load` (a component's set_state or a controller's
// set_component_state), first moving the controller's program parameter to the state's.
template <typename Load>
v3_result loadState(v3_bstream** stream, void** controller, const ParameterFacts& facts,
                    Load load) {
  std::optional<std::string> bytes = readWhole(stream);
  if (!bytes) return kInvalidArg;
  std::optional<std::string> readable = edition_guard::readableState(*bytes);
  if (!readable) return kInvalidArg;
  const long program = edition_guard::programOf(*readable);
  if (controller != nullptr && facts.programSteps > 0 && program >= 0 &&
      program <= facts.programSteps)
    tableOf<v3_edit_controller_cpp>(controller)
        ->ctrl.set_parameter_normalised(controller, facts.programId,
                                        static_cast<double>(program) / facts.programSteps);
  MemoryStream memory;
  memory.bytes = std::move(*readable);
  return load(reinterpret_cast<v3_bstream**>(memory.pointer()));
}

template <typename Save>
v3_result saveState(v3_bstream** stream, Save save) {
  if (stream == nullptr || *stream == nullptr) return kInvalidArg;
  MemoryStream memory;
  const v3_result r = save(reinterpret_cast<v3_bstream**>(memory.pointer()));
  if (r != V3_OK) return r;
  if (memory.failed) return kNomem;
  if (!writeWhole(stream, memory.bytes)) return kInternalErr;
  return V3_OK;
}

// The edit controller: DPF's own in front of which the guard checks texts and values.
struct Controller {
  const v3_edit_controller_cpp* table;
  Component* owner = nullptr;  // the component it belongs to, when it is no class of its own
  std::atomic<uint32_t> refs{1};
  void** inner;
  ParameterFacts facts;
  bool knowsFacts = false;

  explicit Controller(void** dpf);
  void** pointer() { return reinterpret_cast<void**>(this); }
  const v3_edit_controller& dpf() const { return tableOf<v3_edit_controller_cpp>(inner)->ctrl; }
  const ParameterFacts& parameterFacts() {
    if (!knowsFacts) {
      facts = factsOf(inner);
      knowsFacts = facts.idCount > 0;
    }
    return facts;
  }
};

struct Layout {
  int32_t buses = 0;
  int32_t channels[kMaxBuses] = {};
};

struct Buses {
  v3_audio_bus_buffers bus[kMaxBuses] = {};
  float* channel[kMaxChannels] = {};
};

struct Component {
  const v3_component_cpp* table;
  struct Processor {
    const v3_audio_processor_cpp* table;
    Component* owner;
  } processor;
  std::atomic<uint32_t> refs{1};
  void** inner;
  void** innerProcessor = nullptr;
  edition_link::Instance* edition = nullptr;  // the edition behind DPF's, while initialised
  Controller* controller = nullptr;           // when DPF's component is its own controller
  Layout inputs, outputs;
  int32_t longestBlock = 0;  // 0 until a setup succeeds
  ParameterFacts facts;
  void** dpfFactory = nullptr;  // held, to ask a controller of its own for the facts
  std::unique_ptr<QueueView[]> queues;
  int32_t queueCount = 0;
  // The calls that may leave DPF something to do or tell at its next block (a setup, an
  // activation, a state), counted; and the count when DPF last played a block. The next
  // block may be the guard's own only when no such call came since.
  std::atomic<uint32_t> dpfCalls{0};
  uint32_t playedAfter = UINT32_MAX;
  // The buses a host switched off, which DPF feeds from a buffer of its own.
  int32_t busesOff = 0;
  bool busOff[2][kMaxBuses] = {};
  // The outputs' values the host was last given, by DPF's measure (the audio thread's own).
  float reported[kMaxReports] = {};
  // The time of the guard's latest block, which DPF has not heard (its meter is checked
  // when DPF is handed it).
  v3_process_context missedTime{};
  bool timeMissed = false;

  explicit Component(void** dpf);
  ~Component();
  void** pointer() { return reinterpret_cast<void**>(this); }
  const v3_component& dpf() const { return tableOf<v3_component_cpp>(inner)->comp; }
  const v3_audio_processor& dpfProcessor() const {
    return tableOf<v3_audio_processor_cpp>(innerProcessor)->proc;
  }
};

Component* componentOfProcessor(void* self) {
  return reinterpret_cast<Component::Processor*>(self)->owner;
}

// --- component -----------------------------------------------------------------------------

v3_result V3_API componentQuery(void* self, const v3_tuid iid, void** object);

uint32_t V3_API componentRef(void* self) {
  return ++objectOf<Component>(self)->refs;
}

uint32_t V3_API componentUnref(void* self) {
  Component* c = objectOf<Component>(self);
  const uint32_t left = --c->refs;
  if (left == 0) delete c;
  return left;
}

// What DPF's controller class tells of the parameters, learnt once from one made for the
// purpose (a whole plug-in of DPF's, made and closed again): every controller of the class
// tells the same, so later components need not make another.
ParameterFacts controllerClassFacts(void** dpfFactory) {
  static std::mutex lock;
  static ParameterFacts facts;
  const std::lock_guard<std::mutex> hold(lock);
  if (facts.idCount > 0) return facts;
  void** probe = nullptr;
  static const v3_tuid controllerIid = V3_ID_COPY(v3_edit_controller_iid);
  if (tableOf<v3_plugin_factory_cpp>(dpfFactory)
              ->v1.create_instance(dpfFactory, gDpfController, controllerIid,
                                   reinterpret_cast<void**>(&probe)) == V3_OK &&
      probe != nullptr) {
    if (tableOf<v3_edit_controller_cpp>(probe)->base.initialize(probe, nullptr) == V3_OK) {
      facts = factsOf(probe);
      tableOf<v3_edit_controller_cpp>(probe)->base.terminate(probe);
    }
    tableOf<v3_funknown>(probe)->unref(probe);
  }
  return facts;
}

v3_result V3_API componentInitialize(void* self, v3_funknown** context) {
  Component* c = objectOf<Component>(self);
  v3_result r = kInvalidArg;
  {
    const edition_link::Catch edition;
    r = tableOf<v3_component_cpp>(c->inner)->base.initialize(c->inner, context);
    if (r == V3_OK) c->edition = edition.caught();
  }
  if (r != V3_OK) return r;
  // DPF's controller, where its component is one, tells the parameters' ids.
  void** dpfController = nullptr;
  if (tableOf<v3_funknown>(c->inner)->query_interface(
          c->inner, v3_edit_controller_iid, reinterpret_cast<void**>(&dpfController)) == V3_OK &&
      dpfController != nullptr) {
    c->facts = factsOf(dpfController);
    tableOf<v3_funknown>(dpfController)->unref(dpfController);
  } else if (c->dpfFactory != nullptr) {
    c->facts = controllerClassFacts(c->dpfFactory);
  }
  return V3_OK;
}

v3_result V3_API componentTerminate(void* self) {
  Component* c = objectOf<Component>(self);
  const v3_result r = tableOf<v3_component_cpp>(c->inner)->base.terminate(c->inner);
  if (r == V3_OK) c->edition = nullptr;
  return r;
}

void translateClass(v3_tuid id);

v3_result V3_API componentControllerClass(void* self, v3_tuid id) {
  Component* c = objectOf<Component>(self);
  if (id == nullptr) return kInvalidArg;
  const v3_result r = c->dpf().get_controller_class_id(c->inner, id);
  if (r == V3_OK) translateClass(id);
  return r;
}

v3_result V3_API componentIoMode(void* self, int32_t mode) {
  Component* c = objectOf<Component>(self);
  return c->dpf().set_io_mode(c->inner, mode);
}

int32_t V3_API componentBusCount(void* self, int32_t type, int32_t direction) {
  Component* c = objectOf<Component>(self);
  return c->dpf().get_bus_count(c->inner, type, direction);
}

v3_result V3_API componentBusInfo(void* self, int32_t type, int32_t direction, int32_t index,
                                  v3_bus_info* info) {
  Component* c = objectOf<Component>(self);
  if (info == nullptr) return kInvalidArg;
  return c->dpf().get_bus_info(c->inner, type, direction, index, info);
}

v3_result V3_API componentRouting(void* self, v3_routing_info* in, v3_routing_info* out) {
  Component* c = objectOf<Component>(self);
  if (in == nullptr || out == nullptr) return kInvalidArg;
  return c->dpf().get_routing_info(c->inner, in, out);
}

v3_result V3_API componentActivateBus(void* self, int32_t type, int32_t direction, int32_t index,
                                      v3_bool state) {
  Component* c = objectOf<Component>(self);
  if (type != V3_AUDIO || direction < V3_INPUT || direction > V3_OUTPUT || index < 0 ||
      index >= c->dpf().get_bus_count(c->inner, type, direction))
    return kInvalidArg;
  const v3_result r = c->dpf().activate_bus(c->inner, type, direction, index, state);
  if (index < kMaxBuses) {
    bool& off = c->busOff[direction][index];
    if (off != (state == 0)) c->busesOff += off ? -1 : 1;
    off = state == 0;
  } else {
    ++c->busesOff;  // beyond what the guard lays out: never its own block again
  }
  c->dpfCalls.fetch_add(1, std::memory_order_release);
  return r;
}

v3_result V3_API componentActive(void* self, v3_bool state) {
  Component* c = objectOf<Component>(self);
  c->dpfCalls.fetch_add(1, std::memory_order_release);
  return c->dpf().set_active(c->inner, state);
}

v3_result V3_API componentSetState(void* self, v3_bstream** stream) {
  Component* c = objectOf<Component>(self);
  void** dpfController = nullptr;
  if (c->facts.programSteps > 0)
    tableOf<v3_funknown>(c->inner)->query_interface(c->inner, v3_edit_controller_iid,
                                                    reinterpret_cast<void**>(&dpfController));
  v3_result r = kInvalidArg;
  {
    const edition_link::WholeChange change(c->edition);
    r = loadState(stream, dpfController, c->facts,
                  [&](v3_bstream** whole) { return c->dpf().set_state(c->inner, whole); });
  }
  c->dpfCalls.fetch_add(1, std::memory_order_release);
  if (dpfController != nullptr) tableOf<v3_funknown>(dpfController)->unref(dpfController);
  return r;
}

v3_result V3_API componentGetState(void* self, v3_bstream** stream) {
  Component* c = objectOf<Component>(self);
  return saveState(stream, [&](v3_bstream** whole) { return c->dpf().get_state(c->inner, whole); });
}

const v3_component_cpp kComponentTable = [] {
  v3_component_cpp t{};
  t.query_interface = componentQuery;
  t.ref = componentRef;
  t.unref = componentUnref;
  t.base = {componentInitialize, componentTerminate};
  t.comp = {componentControllerClass, componentIoMode,   componentBusCount,
            componentBusInfo,         componentRouting,  componentActivateBus,
            componentActive,          componentSetState, componentGetState};
  return t;
}();

// --- audio processor -----------------------------------------------------------------------

v3_result V3_API processorQuery(void* self, const v3_tuid iid, void** object) {
  Component* c = componentOfProcessor(self);
  if (object == nullptr) return kInvalidArg;
  if (same(iid, v3_audio_processor_iid)) {
    ++c->refs;
    *object = self;
    return V3_OK;
  }
  return componentQuery(c->pointer(), iid, object);
}

uint32_t V3_API processorRef(void* self) {
  return componentRef(componentOfProcessor(self)->pointer());
}

uint32_t V3_API processorUnref(void* self) {
  return componentUnref(componentOfProcessor(self)->pointer());
}

v3_result V3_API processorArrangements(void* self, v3_speaker_arrangement* inputs, int32_t inCount,
                                       v3_speaker_arrangement* outputs, int32_t outCount) {
  Component* c = componentOfProcessor(self);
  if (inCount < 0 || outCount < 0 || (inCount > 0 && inputs == nullptr) ||
      (outCount > 0 && outputs == nullptr))
    return kInvalidArg;
  return c->dpfProcessor().set_bus_arrangements(c->innerProcessor, inputs, inCount, outputs,
                                                outCount);
}

v3_result V3_API processorArrangement(void* self, int32_t direction, int32_t index,
                                      v3_speaker_arrangement* arrangement) {
  Component* c = componentOfProcessor(self);
  if (arrangement == nullptr || direction < V3_INPUT || direction > V3_OUTPUT || index < 0 ||
      index >= c->dpf().get_bus_count(c->inner, V3_AUDIO, direction))
    return kInvalidArg;
  return c->dpfProcessor().get_bus_arrangement(c->innerProcessor, direction, index, arrangement);
}

v3_result V3_API processorSampleSize(void* self, int32_t size) {
  Component* c = componentOfProcessor(self);
  return c->dpfProcessor().can_process_sample_size(c->innerProcessor, size);
}

uint32_t V3_API processorLatency(void* self) {
  Component* c = componentOfProcessor(self);
  return c->dpfProcessor().get_latency_samples(c->innerProcessor);
}

bool readLayout(const Component& c, int32_t direction, Layout& layout) {
  layout = Layout{};
  const int32_t buses = c.dpf().get_bus_count(c.inner, V3_AUDIO, direction);
  if (buses < 0 || buses > kMaxBuses) return false;
  int32_t total = 0;
  for (int32_t b = 0; b < buses; ++b) {
    v3_bus_info info{};
    if (c.dpf().get_bus_info(c.inner, V3_AUDIO, direction, b, &info) != V3_OK) return false;
    if (info.channel_count < 0 || total + info.channel_count > kMaxChannels) return false;
    layout.channels[b] = info.channel_count;
    total += info.channel_count;
  }
  layout.buses = buses;
  return true;
}

v3_result V3_API processorSetup(void* self, v3_process_setup* setup) {
  Component* c = componentOfProcessor(self);
  if (setup == nullptr || setup->symbolic_sample_size != V3_SAMPLE_32 ||
      setup->max_block_size <= 0 || setup->max_block_size > kLongestBlock ||
      !std::isfinite(setup->sample_rate) || setup->sample_rate <= 0.0)
    return kInvalidArg;
  if (!readLayout(*c, V3_INPUT, c->inputs) || !readLayout(*c, V3_OUTPUT, c->outputs))
    return kInternalErr;
  if (c->queues == nullptr && c->facts.idCount > 0) {
    c->queues.reset(new (std::nothrow) QueueView[c->facts.idCount]);
    if (c->queues == nullptr) return kNomem;
    c->queueCount = static_cast<int32_t>(c->facts.idCount);
  }
  c->longestBlock = 0;
  c->dpfCalls.fetch_add(1, std::memory_order_release);
  const v3_result r = c->dpfProcessor().setup_processing(c->innerProcessor, setup);
  if (r == V3_OK) c->longestBlock = setup->max_block_size;
  return r;
}

v3_result V3_API processorProcessing(void* self, v3_bool state) {
  Component* c = componentOfProcessor(self);
  c->dpfCalls.fetch_add(1, std::memory_order_release);
  return c->dpfProcessor().set_processing(c->innerProcessor, state);
}

// The host's buses as the edition's layout, from frame `offset` on; a channel the host did
// not give is null.
void takeBuses(const Layout& layout, const v3_audio_bus_buffers* given, int32_t givenCount,
               int32_t offset, Buses& buses) {
  int32_t c = 0;
  for (int32_t b = 0; b < layout.buses; ++b) {
    const v3_audio_bus_buffers* bus = (given != nullptr && b < givenCount) ? &given[b] : nullptr;
    buses.bus[b].num_channels = layout.channels[b];
    buses.bus[b].channel_silence_bitset = 0;
    buses.bus[b].channel_buffers_32 = &buses.channel[c];
    for (int32_t k = 0; k < layout.channels[b]; ++k, ++c) {
      float* channel = nullptr;
      if (bus != nullptr && bus->channel_buffers_32 != nullptr && k < bus->num_channels)
        channel = bus->channel_buffers_32[k];
      buses.channel[c] = channel != nullptr ? channel + offset : nullptr;
    }
  }
}

// Whether the host gave output channels beyond `layout`: buses past its own, or channels past
// a bus's own.
bool outputsBeyond(const v3_process_data* data, const Layout& layout) {
  if (data->outputs == nullptr) return false;
  for (int32_t b = 0; b < data->num_output_buses; ++b)
    if (b >= layout.buses || data->outputs[b].num_channels > layout.channels[b]) return true;
  return false;
}

// Silence on every output channel the host gave from channel `from` of each bus on (all of
// them for `from` of null), for `frames` frames.
void silence(const v3_process_data* data, const Layout* from) {
  if (data->outputs == nullptr || data->nframes <= 0) return;
  for (int32_t b = 0; b < data->num_output_buses; ++b) {
    const v3_audio_bus_buffers& bus = data->outputs[b];
    if (bus.channel_buffers_32 == nullptr) continue;
    const int32_t first = (from != nullptr && b < from->buses) ? from->channels[b] : 0;
    for (int32_t k = first; k < bus.num_channels; ++k)
      if (bus.channel_buffers_32[k] != nullptr)
        std::fill_n(bus.channel_buffers_32[k], data->nframes, 0.0F);
  }
}

// DPF turns the song position into bars with integer arithmetic on the meter: quarters per
// bar as numerator * 4 / denominator, divided by. A meter that gives no whole quarter per
// bar (1/8, 3/16), one of no beats, a huge one, or a position that no int can hold goes on
// without its meter, as if the host gave none (the sweep then counts bars of 4/4).
bool meterDropped(const v3_process_context& given) {
  constexpr uint32_t kPlaced = V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_TIME_SIG_VALID;
  if ((given.state & kPlaced) != kPlaced) return false;
  constexpr int32_t kLongestMeter = 1 << 20;
  constexpr double kFurthestQuarter = 1 << 30;
  const int32_t num = given.time_sig_numerator;
  const int32_t denom = given.time_sig_denom;
  const bool meterHolds =
      num > 0 && denom > 0 && num <= kLongestMeter && denom <= kLongestMeter && num * 4 / denom > 0;
  const bool positionHolds = std::fabs(given.project_time_quarters) < kFurthestQuarter;
  return !(meterHolds && positionHolds);
}

constexpr auto kWithoutMeter = ~static_cast<uint32_t>(V3_PROCESS_CTX_TIME_SIG_VALID);

v3_process_context* heldContext(v3_process_context* given, v3_process_context& copy) {
  if (given == nullptr || !meterDropped(*given)) return given;
  copy = *given;
  copy.state &= kWithoutMeter;
  return &copy;
}

// Gives the host each output whose value moved from the one it was last given, as DPF
// does: one point at offset 0 of the value normalised in its range. A queue or a point the
// host refuses is dropped, as DPF's own are behind the guard's views.
void reportMovedOutputs(Component& c, v3_param_changes** out, const float* values) {
  const bool listed = out != nullptr && *out != nullptr;
  for (int32_t r = 0; r < c.facts.reportCount; ++r) {
    const float value = values[r];
    if (!edition_link::outputMoved(value, c.reported[r])) continue;
    c.reported[r] = value;
    if (!listed) continue;
    const float lowest = c.facts.reportLowest[r];
    const float highest = c.facts.reportHighest[r];
    const double plain = value;
    double normalised = 0.0;
    if (plain >= highest) {
      normalised = 1.0;
    } else if (plain > lowest) {
      normalised = std::min(std::max((plain - lowest) / (highest - lowest), 0.0), 1.0);
    }
    v3_param_id id = c.facts.reportIds[r];
    int32_t index = 0;
    v3_param_value_queue** q =
        tableOf<v3_param_changes_cpp>(out)->changes.add_param_data(out, &id, &index);
    if (q == nullptr || *q == nullptr) continue;
    tableOf<v3_param_value_queue_cpp>(q)->queue.add_point(q, 0, normalised, &index);
  }
}

// The same, where a block in which nothing moved (most blocks: the edition refreshes its
// reports a few hundred times a second) makes no call at all.
[[gnu::always_inline]] inline void reportOutputs(Component& c, v3_param_changes** out,
                                                 const float* values) {
  for (int32_t r = 0; r < c.facts.reportCount; ++r) {
    if (edition_link::outputMoved(values[r], c.reported[r])) {
      reportMovedOutputs(c, out, values);
      return;
    }
  }
}

bool noChanges(v3_param_changes** in) {
  return in == nullptr || *in == nullptr ||
         tableOf<v3_param_changes_cpp>(in)->changes.get_param_count(in) <= 0;
}

// The host's channels of its first bus, one pointer each in `copy` (null where not given).
template <typename Sample>
Sample* const* copiedChannels(const Layout& layout, const v3_audio_bus_buffers* bus,
                              Sample** copy) {
  std::fill_n(copy, kMaxChannels, nullptr);
  if (layout.buses == 0) return copy;
  for (int32_t k = 0; k < layout.channels[0]; ++k)
    copy[k] = (bus != nullptr && bus->channel_buffers_32 != nullptr && k < bus->num_channels)
                  ? bus->channel_buffers_32[k]
                  : nullptr;
  return copy;
}

// The host's channels of its first bus as the edition reads them: the host's own array
// where it holds every channel of the layout, otherwise a copy.
template <typename Sample>
[[gnu::always_inline]] inline Sample* const* channelsOf(const Layout& layout,
                                                        const v3_audio_bus_buffers* given,
                                                        int32_t givenCount, Sample** copy) {
  const v3_audio_bus_buffers* bus =
      (layout.buses > 0 && given != nullptr && givenCount > 0) ? &given[0] : nullptr;
  if (bus != nullptr && bus->channel_buffers_32 != nullptr &&
      bus->num_channels >= layout.channels[0])
    return bus->channel_buffers_32;
  return copiedChannels(layout, bus, copy);
}

// The common block played by the guard itself; false, with nothing played, when it needs
// DPF. The conditions come cheapest first: the block's length and the guard's own fields,
// then the host's input list, the one call through the host's table.
[[gnu::always_inline]] inline bool playPlain(Component& c, v3_process_data* data) {
  const int32_t frames = data->nframes;
  if (frames <= 0 || frames > c.longestBlock || c.edition == nullptr || c.busesOff != 0 ||
      c.inputs.buses > 1 || c.outputs.buses > 1 ||
      c.playedAfter != c.dpfCalls.load(std::memory_order_acquire) || !noChanges(data->input_params))
    return false;
  const float* inCopy[kMaxChannels];
  float* outCopy[kMaxChannels];
  const float* const* ins = channelsOf(c.inputs, data->inputs, data->num_input_buses, inCopy);
  float* const* outs = channelsOf(c.outputs, data->outputs, data->num_output_buses, outCopy);
  float reports[kMaxReports] = {};
  using Played = edition_link::Instance::Played;
  const Played played =
      c.edition->playPlain(ins, outs, static_cast<uint32_t>(frames),
                           edition_link::Instance::HeldTime::kSetEveryBlock, reports);
  if (played == Played::kNot) return false;
  if (played == Played::kReportsRefreshed) reportOutputs(c, data->output_params, reports);
  if (data->ctx != nullptr) {
    c.missedTime = *data->ctx;  // its meter checked only when DPF is handed it
    c.timeMissed = true;
  }
  return true;
}

// The time DPF holds after a block of the host's `given` context, as it would had it heard
// the guard's blocks too: where the host gives no context, or one without a position, the
// missed block's context or position.
v3_process_context* timeForDpf(Component& c, v3_process_context* given, v3_process_context& copy) {
  if (!c.timeMissed) return given;
  if (given == nullptr) {
    if (meterDropped(c.missedTime)) c.missedTime.state &= kWithoutMeter;
    return &c.missedTime;
  }
  constexpr uint32_t kPositioned =
      V3_PROCESS_CTX_PROJECT_TIME_VALID | V3_PROCESS_CTX_CONT_TIME_VALID;
  const uint32_t missed = c.missedTime.state;
  if ((given->state & kPositioned) != 0 || (missed & kPositioned) == 0) return given;
  copy = *given;
  copy.state |= V3_PROCESS_CTX_CONT_TIME_VALID;
  copy.continuous_time_in_samples = (missed & V3_PROCESS_CTX_PROJECT_TIME_VALID) != 0
                                        ? c.missedTime.project_time_in_samples
                                        : c.missedTime.continuous_time_in_samples;
  return &copy;
}

v3_result processThroughDpf(Component* c, v3_process_data* data);

v3_result V3_API processorProcess(void* self, v3_process_data* data) {
  Component* c = componentOfProcessor(self);
  if (data == nullptr) return kInvalidArg;
  if (data->symbolic_sample_size != V3_SAMPLE_32) return kInvalidArg;
  if (data->num_input_buses < 0 || data->num_output_buses < 0) return kInvalidArg;
  if (c->longestBlock == 0) {
    silence(data, nullptr);
    return kNotInitialized;
  }
  if (!playPlain(*c, data)) return processThroughDpf(c, data);
  if (outputsBeyond(data, c->outputs)) silence(data, &c->outputs);
  return V3_OK;
}

// Every block that is not the guard's own: DPF's process, on the host's buffers laid out as
// the edition's, in pieces of at most the maximum block. Kept out of line, so that the
// common block pays nothing for this one's frame.
__attribute__((noinline)) v3_result processThroughDpf(Component* c, v3_process_data* data) {
  ChangesView changes{&kChangesViewTable, c->queues.get(), 0};
  if (v3_param_changes** in = data->input_params; in != nullptr && *in != nullptr) {
    const auto& source = tableOf<v3_param_changes_cpp>(in)->changes;
    const int32_t n = source.get_param_count(in);
    for (int32_t i = 0; i < n && changes.count < c->queueCount; ++i) {
      v3_param_value_queue** q = source.get_param_data(in, i);
      if (acceptableQueue(q, c->facts.idCount))
        changes.queues[changes.count++] = QueueView{&kQueueViewTable, q};
    }
  }
  v3_param_changes** changesPointer = reinterpret_cast<v3_param_changes**>(&changes);
  // With the edition at hand the guard reports the outputs itself, after each of DPF's
  // blocks, from what it last reported.
  const bool reporting = c->edition != nullptr;
  OutputChangesView outputView{&kOutputChangesTable, data->output_params};
  if (reporting) {
    outputView.dropped = c->facts.reportIds;
    outputView.droppedCount = c->facts.reportCount;
  }
  v3_param_changes** outputs = reinterpret_cast<v3_param_changes**>(&outputView);
  if (data->output_params == nullptr || *data->output_params == nullptr)
    outputs = reinterpret_cast<v3_param_changes**>(&gDiscardingChanges);

  v3_process_data forwarded = *data;
  v3_process_context context{};
  v3_process_context timed{};
  forwarded.ctx = timeForDpf(*c, heldContext(data->ctx, context), timed);
  c->timeMissed = false;
  const uint32_t calls = c->dpfCalls.load(std::memory_order_acquire);
  forwarded.num_input_buses = c->inputs.buses;
  forwarded.num_output_buses = c->outputs.buses;
  forwarded.output_params = outputs;
  const int32_t frames = std::max(data->nframes, 0);
  v3_result result = V3_OK;
  int32_t offset = 0;
  do {
    const int32_t n = std::min(frames - offset, c->longestBlock);
    Buses ins, outs;
    takeBuses(c->inputs, data->inputs, data->num_input_buses, offset, ins);
    takeBuses(c->outputs, data->outputs, data->num_output_buses, offset, outs);
    forwarded.inputs = ins.bus;
    forwarded.outputs = outs.bus;
    forwarded.nframes = n;
    // The host's changes go with the block's first piece; a later piece has none.
    forwarded.input_params = offset == 0 ? changesPointer : nullptr;
    const v3_result r = c->dpfProcessor().process(c->innerProcessor, &forwarded);
    if (r != V3_OK) result = r;
    if (reporting && r == V3_OK) {
      float values[kMaxReports] = {};
      c->edition->readReports(values);
      reportOutputs(*c, data->output_params, values);
    }
    offset += n;
  } while (offset < frames);
  c->playedAfter = result == V3_OK && frames > 0 ? calls : UINT32_MAX;
  if (outputsBeyond(data, c->outputs)) silence(data, &c->outputs);
  return result;
}

uint32_t V3_API processorTail(void* self) {
  Component* c = componentOfProcessor(self);
  return c->dpfProcessor().get_tail_samples(c->innerProcessor);
}

const v3_audio_processor_cpp kProcessorTable = [] {
  v3_audio_processor_cpp t{};
  t.query_interface = processorQuery;
  t.ref = processorRef;
  t.unref = processorUnref;
  t.proc = {processorArrangements, processorArrangement, processorSampleSize, processorLatency,
            processorSetup,        processorProcessing,  processorProcess,    processorTail};
  return t;
}();

// --- edit controller -----------------------------------------------------------------------

Controller* controllerOf(void* self) {
  return objectOf<Controller>(self);
}

v3_result V3_API controllerQuery(void* self, const v3_tuid iid, void** object) {
  Controller* c = controllerOf(self);
  if (object == nullptr) return kInvalidArg;
  if (same(iid, v3_edit_controller_iid) || same(iid, v3_plugin_base_iid) ||
      (c->owner == nullptr && same(iid, v3_funknown_iid))) {
    tableOf<v3_funknown>(self)->ref(self);
    *object = self;
    return V3_OK;
  }
  if (c->owner != nullptr) return componentQuery(c->owner->pointer(), iid, object);
  // Interfaces the guard has nothing to check (connection points, a view's helpers) are
  // DPF's own objects.
  return tableOf<v3_funknown>(c->inner)->query_interface(c->inner, iid, object);
}

uint32_t V3_API controllerRef(void* self) {
  Controller* c = controllerOf(self);
  if (c->owner != nullptr) return componentRef(c->owner->pointer());
  return ++c->refs;
}

uint32_t V3_API controllerUnref(void* self) {
  Controller* c = controllerOf(self);
  if (c->owner != nullptr) return componentUnref(c->owner->pointer());
  const uint32_t left = --c->refs;
  if (left == 0) {
    tableOf<v3_funknown>(c->inner)->unref(c->inner);
    delete c;
  }
  return left;
}

v3_result V3_API controllerInitialize(void* self, v3_funknown** context) {
  Controller* c = controllerOf(self);
  return tableOf<v3_edit_controller_cpp>(c->inner)->base.initialize(c->inner, context);
}

v3_result V3_API controllerTerminate(void* self) {
  Controller* c = controllerOf(self);
  return tableOf<v3_edit_controller_cpp>(c->inner)->base.terminate(c->inner);
}

v3_result V3_API controllerComponentState(void* self, v3_bstream** stream) {
  Controller* c = controllerOf(self);
  // Where DPF's component is its own controller, the component's state load did it all.
  if (c->owner != nullptr) return c->dpf().set_component_state(c->inner, stream);
  if (c->inner == nullptr) return kNotInitialized;
  return loadState(stream, c->inner, c->parameterFacts(), [&](v3_bstream** whole) {
    return c->dpf().set_component_state(c->inner, whole);
  });
}

v3_result V3_API controllerSetState(void* self, v3_bstream** stream) {
  Controller* c = controllerOf(self);
  if (stream == nullptr || *stream == nullptr) return kInvalidArg;
  return c->dpf().set_state(c->inner, stream);
}

v3_result V3_API controllerGetState(void* self, v3_bstream** stream) {
  Controller* c = controllerOf(self);
  if (stream == nullptr || *stream == nullptr) return kInvalidArg;
  return c->dpf().get_state(c->inner, stream);
}

int32_t V3_API controllerCount(void* self) {
  Controller* c = controllerOf(self);
  return c->dpf().get_parameter_count(c->inner);
}

v3_result V3_API controllerInfo(void* self, int32_t index, v3_param_info* info) {
  Controller* c = controllerOf(self);
  if (info == nullptr || index < 0 || index >= c->dpf().get_parameter_count(c->inner))
    return kInvalidArg;
  return c->dpf().get_parameter_info(c->inner, index, info);
}

bool known(Controller* c, v3_param_id id) {
  return id < c->parameterFacts().idCount;
}

v3_result V3_API controllerText(void* self, v3_param_id id, double normalised, v3_str_128 text) {
  Controller* c = controllerOf(self);
  if (text == nullptr || !known(c, id) || !std::isfinite(normalised)) return kInvalidArg;
  return c->dpf().get_parameter_string_for_value(c->inner, id,
                                                 std::min(std::max(normalised, 0.0), 1.0), text);
}

v3_result V3_API controllerValue(void* self, v3_param_id id, int16_t* text, double* normalised) {
  Controller* c = controllerOf(self);
  if (text == nullptr || normalised == nullptr || !known(c, id)) return kInvalidArg;
  if (id != c->facts.programId || c->facts.programSteps == 0) {
    if (id < c->facts.steps.size() && c->facts.steps[id] > 0) {
      // A whole number is read as an int: one beyond that range is no value of this one.
      char ascii[129];
      std::size_t n = 0;
      for (; n < 128 && text[n] != 0; ++n)
        ascii[n] = (text[n] > 0 && text[n] < 128) ? static_cast<char>(text[n]) : '?';
      ascii[n] = '\0';
      errno = 0;
      const long number = std::strtol(ascii, nullptr, 10);
      if (errno == ERANGE || number > INT_MAX || number < INT_MIN) return kInvalidArg;
    }
  }
  double result = 0.0;
  const v3_result r = c->dpf().get_parameter_value_for_string(c->inner, id, text, &result);
  if (r != V3_OK) return r;
  if (!std::isfinite(result)) return kInvalidArg;
  *normalised = std::min(std::max(result, 0.0), 1.0);
  return V3_OK;
}

double V3_API controllerToPlain(void* self, v3_param_id id, double normalised) {
  Controller* c = controllerOf(self);
  if (!known(c, id) || !std::isfinite(normalised)) return 0.0;
  return c->dpf().normalised_parameter_to_plain(c->inner, id,
                                                std::min(std::max(normalised, 0.0), 1.0));
}

double V3_API controllerToNormalised(void* self, v3_param_id id, double plain) {
  Controller* c = controllerOf(self);
  if (!known(c, id) || !std::isfinite(plain)) return 0.0;
  const double normalised = c->dpf().plain_parameter_to_normalised(c->inner, id, plain);
  return std::isfinite(normalised) ? normalised : 0.0;
}

double V3_API controllerNormalised(void* self, v3_param_id id) {
  Controller* c = controllerOf(self);
  if (!known(c, id)) return 0.0;
  const double normalised = c->dpf().get_parameter_normalised(c->inner, id);
  return std::isfinite(normalised) ? normalised : 0.0;
}

v3_result V3_API controllerSetNormalised(void* self, v3_param_id id, double normalised) {
  Controller* c = controllerOf(self);
  if (!known(c, id) || !std::isfinite(normalised)) return kInvalidArg;
  return c->dpf().set_parameter_normalised(c->inner, id, std::min(std::max(normalised, 0.0), 1.0));
}

v3_result V3_API controllerHandler(void* self, v3_component_handler** handler) {
  Controller* c = controllerOf(self);
  return c->dpf().set_component_handler(c->inner, handler);
}

v3_plugin_view** V3_API controllerView(void* self, const char* name) {
  Controller* c = controllerOf(self);
  if (name == nullptr) return nullptr;
  return c->dpf().create_view(c->inner, name);
}

const v3_edit_controller_cpp kControllerTable = [] {
  v3_edit_controller_cpp t{};
  t.query_interface = controllerQuery;
  t.ref = controllerRef;
  t.unref = controllerUnref;
  t.base = {controllerInitialize, controllerTerminate};
  t.ctrl = {controllerComponentState,
            controllerSetState,
            controllerGetState,
            controllerCount,
            controllerInfo,
            controllerText,
            controllerValue,
            controllerToPlain,
            controllerToNormalised,
            controllerNormalised,
            controllerSetNormalised,
            controllerHandler,
            controllerView};
  return t;
}();

Controller::Controller(void** dpf) : table(&kControllerTable), inner(dpf) {}

Component::Component(void** dpf)
    : table(&kComponentTable), processor{&kProcessorTable, this}, inner(dpf) {}

Component::~Component() {
  if (controller != nullptr) {
    tableOf<v3_funknown>(controller->inner)->unref(controller->inner);
    delete controller;
  }
  if (innerProcessor != nullptr) tableOf<v3_funknown>(innerProcessor)->unref(innerProcessor);
  tableOf<v3_funknown>(inner)->unref(inner);
  if (dpfFactory != nullptr) tableOf<v3_funknown>(dpfFactory)->unref(dpfFactory);
}

v3_result V3_API componentQuery(void* self, const v3_tuid iid, void** object) {
  Component* c = objectOf<Component>(self);
  if (object == nullptr) return kInvalidArg;
  *object = nullptr;
  if (same(iid, v3_funknown_iid) || same(iid, v3_plugin_base_iid) || same(iid, v3_component_iid)) {
    ++c->refs;
    *object = self;
    return V3_OK;
  }
  if (same(iid, v3_audio_processor_iid)) {
    if (c->innerProcessor == nullptr) return kNoInterface;
    ++c->refs;
    *object = &c->processor;
    return V3_OK;
  }
  if (same(iid, v3_edit_controller_iid)) {
    if (c->controller == nullptr) {
      void** dpfController = nullptr;
      if (tableOf<v3_funknown>(c->inner)->query_interface(
              c->inner, iid, reinterpret_cast<void**>(&dpfController)) != V3_OK ||
          dpfController == nullptr)
        return kNoInterface;
      c->controller = new (std::nothrow) Controller(dpfController);
      if (c->controller == nullptr) {
        tableOf<v3_funknown>(dpfController)->unref(dpfController);
        return kNomem;
      }
      c->controller->owner = c;
    }
    ++c->refs;
    *object = c->controller->pointer();
    return V3_OK;
  }
  // Interfaces the guard has nothing to check (the processing context it asks for, a
  // connection point) are DPF's own objects.
  return tableOf<v3_funknown>(c->inner)->query_interface(c->inner, iid, object);
}

// --- factory -------------------------------------------------------------------------------

struct Factory {
  const v3_plugin_factory_cpp* table;
  std::atomic<uint32_t> refs{1};
  void** inner;
  v3_tuid dpfComponent = {};
  v3_tuid dpfController = {};
  bool hasController = false;

  explicit Factory(void** dpf);
  const v3_plugin_factory_cpp& dpf() const { return *tableOf<v3_plugin_factory_cpp>(inner); }
};

void translateClass(v3_tuid id) {
  if (same(id, gDpfComponent))
    std::memcpy(id, kComponentClass, sizeof(v3_tuid));
  else if (same(id, gDpfController))
    std::memcpy(id, kControllerClass, sizeof(v3_tuid));
}

v3_result V3_API factoryQuery(void* self, const v3_tuid iid, void** object) {
  if (object == nullptr) return kInvalidArg;
  if (same(iid, v3_funknown_iid) || same(iid, v3_plugin_factory_iid) ||
      same(iid, v3_plugin_factory_2_iid) || same(iid, v3_plugin_factory_3_iid)) {
    ++objectOf<Factory>(self)->refs;
    *object = self;
    return V3_OK;
  }
  *object = nullptr;
  return kNoInterface;
}

uint32_t V3_API factoryRef(void* self) {
  return ++objectOf<Factory>(self)->refs;
}

uint32_t V3_API factoryUnref(void* self) {
  Factory* f = objectOf<Factory>(self);
  const uint32_t left = --f->refs;
  if (left == 0) {
    tableOf<v3_funknown>(f->inner)->unref(f->inner);
    delete f;
  }
  return left;
}

v3_result V3_API factoryInfo(void* self, v3_factory_info* info) {
  Factory* f = objectOf<Factory>(self);
  if (info == nullptr) return kInvalidArg;
  return f->dpf().v1.get_factory_info(f->inner, info);
}

int32_t V3_API factoryClasses(void* self) {
  Factory* f = objectOf<Factory>(self);
  return f->dpf().v1.num_classes(f->inner);
}

bool validClass(Factory* f, int32_t index) {
  return index >= 0 && index < f->dpf().v1.num_classes(f->inner);
}

v3_result V3_API factoryClassInfo(void* self, int32_t index, v3_class_info* info) {
  Factory* f = objectOf<Factory>(self);
  if (info == nullptr || !validClass(f, index)) return kInvalidArg;
  const v3_result r = f->dpf().v1.get_class_info(f->inner, index, info);
  if (r == V3_OK) translateClass(info->class_id);
  return r;
}

v3_result V3_API factoryClassInfo2(void* self, int32_t index, v3_class_info_2* info) {
  Factory* f = objectOf<Factory>(self);
  if (info == nullptr || !validClass(f, index)) return kInvalidArg;
  const v3_result r = f->dpf().v2.get_class_info_2(f->inner, index, info);
  if (r == V3_OK) translateClass(info->class_id);
  return r;
}

v3_result V3_API factoryClassInfo3(void* self, int32_t index, v3_class_info_3* info) {
  Factory* f = objectOf<Factory>(self);
  if (info == nullptr || !validClass(f, index)) return kInvalidArg;
  const v3_result r = f->dpf().v3.get_class_info_utf16(f->inner, index, info);
  if (r == V3_OK) translateClass(info->class_id);
  return r;
}

v3_result V3_API factoryCreate(void* self, const v3_tuid classId, const v3_tuid iid,
                               void** instance) {
  Factory* f = objectOf<Factory>(self);
  if (instance == nullptr) return kInvalidArg;
  *instance = nullptr;
  if (classId == nullptr || iid == nullptr) return kInvalidArg;
  const bool component = same(classId, kComponentClass);
  const bool controller = f->hasController && same(classId, kControllerClass);
  if (!component && !controller) return kNoInterface;
  void** dpf = nullptr;
  const v3_result r =
      f->dpf().v1.create_instance(f->inner, component ? f->dpfComponent : f->dpfController, iid,
                                  reinterpret_cast<void**>(&dpf));
  if (r != V3_OK || dpf == nullptr) return r != V3_OK ? r : kNoInterface;
  if (component) {
    auto* c = new (std::nothrow) Component(dpf);
    if (c == nullptr) {
      tableOf<v3_funknown>(dpf)->unref(dpf);
      return kNomem;
    }
    void** processor = nullptr;
    if (tableOf<v3_funknown>(dpf)->query_interface(dpf, v3_audio_processor_iid,
                                                   reinterpret_cast<void**>(&processor)) == V3_OK)
      c->innerProcessor = processor;
    if (f->hasController) {
      c->dpfFactory = f->inner;
      tableOf<v3_funknown>(f->inner)->ref(f->inner);
    }
    *instance = c->pointer();
    return V3_OK;
  }
  auto* c = new (std::nothrow) Controller(dpf);
  if (c == nullptr) {
    tableOf<v3_funknown>(dpf)->unref(dpf);
    return kNomem;
  }
  *instance = c->pointer();
  return V3_OK;
}

v3_result V3_API factoryHostContext(void* self, v3_funknown** context) {
  Factory* f = objectOf<Factory>(self);
  return f->dpf().v3.set_host_context(f->inner, context);
}

const v3_plugin_factory_cpp kFactoryTable = [] {
  v3_plugin_factory_cpp t{};
  t.query_interface = factoryQuery;
  t.ref = factoryRef;
  t.unref = factoryUnref;
  t.v1 = {factoryInfo, factoryClasses, factoryClassInfo, factoryCreate};
  t.v2 = {factoryClassInfo2};
  t.v3 = {factoryClassInfo3, factoryHostContext};
  return t;
}();

Factory::Factory(void** dpf) : table(&kFactoryTable), inner(dpf) {
  const int32_t classes = this->dpf().v1.num_classes(inner);
  for (int32_t i = 0; i < classes; ++i) {
    v3_class_info info{};
    if (this->dpf().v1.get_class_info(inner, i, &info) != V3_OK) continue;
    if (std::strcmp(info.category, "Audio Module Class") == 0) {
      std::memcpy(dpfComponent, info.class_id, sizeof(v3_tuid));
      std::memcpy(gDpfComponent, info.class_id, sizeof(v3_tuid));
    } else if (std::strcmp(info.category, "Component Controller Class") == 0) {
      std::memcpy(dpfController, info.class_id, sizeof(v3_tuid));
      std::memcpy(gDpfController, info.class_id, sizeof(v3_tuid));
      hasController = true;
    }
  }
  // The controller class a component names, though no class of the factory in one piece.
  if (!hasController) {
    void** probe = nullptr;
    static const v3_tuid component = V3_ID_COPY(v3_component_iid);
    if (this->dpf().v1.create_instance(inner, dpfComponent, component,
                                       reinterpret_cast<void**>(&probe)) == V3_OK &&
        probe != nullptr) {
      tableOf<v3_component_cpp>(probe)->comp.get_controller_class_id(probe, gDpfController);
      tableOf<v3_funknown>(probe)->unref(probe);
    }
  }
}

}  // namespace

#if defined(_WIN32)
#define ZEM_VST3_EXPORT
#else
#define ZEM_VST3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ZEM_VST3_EXPORT const void* GetPluginFactory(void);

extern "C" const void* GetPluginFactory(void) {
  auto** dpf = static_cast<void**>(const_cast<void*>(zem_dpf_GetPluginFactory()));
  if (dpf == nullptr) return nullptr;
  auto* factory = new (std::nothrow) Factory(dpf);
  if (factory == nullptr) {
    tableOf<v3_funknown>(dpf)->unref(dpf);
    return nullptr;
  }
  return factory;
}
