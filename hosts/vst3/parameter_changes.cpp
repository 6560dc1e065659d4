/*
 * Keeps a block's parameter changes in two arrays allocated once: the queues, and one run of
 * points which the queues share out in equal slices. The host's add() and the plug-in's calls
 * through the function tables both open queues with open() and store points with append(), so the
 * same limits hold for both. Only the first `used_` queues count as present. Clearing resets that
 * number alone, and a queue is made fresh when it is next opened.
 */
#include "hosts/vst3/parameter_changes.h"

#include <algorithm>

namespace vst3host {

// One parameter's queue. `points` is a borrowed slice of the list's point array, `room` long, and
// the first `count` entries are valid.
struct ParameterChanges::Queue {
  HostObject<v3_param_value_queue_cpp, Queue> object;
  v3_param_id id = 0;
  Point* points = nullptr;
  std::int32_t count = 0;
  std::int32_t room = 0;

  // Points stay in the order they arrive; they are not sorted by offset, and a second point at the
  // same offset is kept beside the first.
  bool append(std::int32_t offset, double value) {
    if (count >= room) return false;
    points[count++] = {offset, value};
    return true;
  }
};

namespace {

using QueueObject = HostObject<v3_param_value_queue_cpp, ParameterChanges::Queue>;

v3_result V3_API queryNothing(void* /*self*/, const v3_tuid /*iid*/, void** out) {
  *out = nullptr;
  return kNoInterface;
}

v3_param_id V3_API queueId(void* self) {
  return QueueObject::of(self).id;
}

int32_t V3_API queuePointCount(void* self) {
  return QueueObject::of(self).count;
}

v3_result V3_API queuePoint(void* self, int32_t index, int32_t* offset, double* value) {
  const ParameterChanges::Queue& q = QueueObject::of(self);
  if (index < 0 || index >= q.count || offset == nullptr || value == nullptr) return kInvalidArg;
  *offset = q.points[index].offset;
  *value = q.points[index].value;
  return kOk;
}

v3_result V3_API queueAddPoint(void* self, int32_t offset, double value, int32_t* index) {
  ParameterChanges::Queue& q = QueueObject::of(self);
  if (!q.append(offset, value)) return kInvalidArg;
  // append() puts the new point last, so its index is the count less one.
  if (index != nullptr) *index = q.count - 1;
  return kOk;
}

const v3_param_value_queue_cpp kQueueTable = [] {
  v3_param_value_queue_cpp t{};
  t.query_interface = queryNothing;
  t.ref = keptRef;
  t.unref = keptRef;
  t.queue = {queueId, queuePointCount, queuePoint, queueAddPoint};
  return t;
}();

}  // namespace

// The list's functions, with access to its queues.
struct ChangesFunctions {
  using Object = HostObject<v3_param_changes_cpp, ParameterChanges>;

  static int32_t V3_API count(void* self) { return Object::of(self).used_; }

  static v3_param_value_queue** V3_API queue(void* self, int32_t index) {
    ParameterChanges& c = Object::of(self);
    if (index < 0 || index >= c.used_) return nullptr;
    return c.queues_[index].object.as<v3_param_value_queue>();
  }

  // A list that takes no new queues still hands back the queue of a parameter it already holds,
  // since open() looks for one before it asks whether it may open another.
  static v3_param_value_queue** V3_API add(void* self, v3_param_id* id, int32_t* index) {
    ParameterChanges& c = Object::of(self);
    if (id == nullptr) return nullptr;
    ParameterChanges::Queue* q = c.open(*id, c.acceptsNewQueues_);
    if (q == nullptr) return nullptr;
    // The queues lie in one array, so the distance from its start is the index that queue() takes.
    if (index != nullptr) *index = static_cast<int32_t>(q - c.queues_.get());
    return q->object.as<v3_param_value_queue>();
  }
};

namespace {

const v3_param_changes_cpp kChangesTable = [] {
  v3_param_changes_cpp t{};
  t.query_interface = queryNothing;
  t.ref = keptRef;
  t.unref = keptRef;
  t.changes = {ChangesFunctions::count, ChangesFunctions::queue, ChangesFunctions::add};
  return t;
}();

}  // namespace

ParameterChanges::ParameterChanges(std::int32_t queues, std::int32_t points, bool acceptsNewQueues)
    : object_{&kChangesTable, this},
      capacity_(std::max(queues, 0)),
      pointsPerQueue_(std::max(points, 0)),
      acceptsNewQueues_(acceptsNewQueues) {
  // Both sizes were clamped to zero or more above, so a negative argument gives an empty list
  // instead of a huge allocation.
  queues_ = std::make_unique<Queue[]>(static_cast<std::size_t>(capacity_));
  points_ = std::make_unique<Point[]>(static_cast<std::size_t>(capacity_) *
                                      static_cast<std::size_t>(pointsPerQueue_));
  for (std::int32_t i = 0; i < capacity_; ++i) {
    Queue& q = queues_[i];
    // The queue's object points back at the queue itself, so the array must never be moved or
    // reallocated once this has run. With 16 points a queue, queue 2 gets the slice that starts at
    // point 32.
    q.object = {&kQueueTable, &q};
    q.points = points_.get() + static_cast<std::ptrdiff_t>(i) * pointsPerQueue_;
    q.room = pointsPerQueue_;
  }
}

// Defined here, where Queue is a complete type, as the unique_ptr to its array needs for deletion.
ParameterChanges::~ParameterChanges() = default;

ParameterChanges::Queue* ParameterChanges::find(v3_param_id id) const {
  // Stops at `used_`, as the queues beyond it may still carry ids from before a clear().
  for (std::int32_t i = 0; i < used_; ++i)
    if (queues_[i].id == id) return &queues_[i];
  return nullptr;
}

ParameterChanges::Queue* ParameterChanges::open(v3_param_id id, bool mayOpen) {
  if (Queue* q = find(id)) return q;
  if (!mayOpen || used_ >= capacity_) return nullptr;
  Queue& q = queues_[used_++];
  q.id = id;
  // The count may be left over from an earlier block, as clear() does not touch it.
  q.count = 0;
  return &q;
}

bool ParameterChanges::add(v3_param_id id, double value, std::int32_t offset) {
  // The host's own changes are taken whatever the plug-in may add.
  Queue* q = open(id, true);
  return q != nullptr && q->append(offset, value);
}

void ParameterChanges::clear() {
  used_ = 0;
}

v3_param_id ParameterChanges::idAt(std::int32_t queue) const {
  return queue >= 0 && queue < used_ ? queues_[queue].id : 0;
}

std::int32_t ParameterChanges::pointCount(std::int32_t queue) const {
  return queue >= 0 && queue < used_ ? queues_[queue].count : 0;
}

ParameterChanges::Point ParameterChanges::pointAt(std::int32_t queue, std::int32_t point) const {
  if (queue < 0 || queue >= used_ || point < 0 || point >= queues_[queue].count) return {0, 0.0};
  return queues_[queue].points[point];
}

std::optional<double> ParameterChanges::lastValue(v3_param_id id) const {
  const Queue* q = find(id);
  // A plug-in may open a queue and add no point to it, which counts as no value. Otherwise the
  // value is that of the point added last, whatever its offset.
  if (q == nullptr || q->count == 0) return std::nullopt;
  return q->points[q->count - 1].value;
}

}  // namespace vst3host
