// The parameter changes of one block, as a host passes them to process(): one queue per
// parameter, each with its points (a sample offset in the block and a normalised value).
// The same list serves both ways: the host fills the input list with add(), and the
// plug-in fills the output list through the interface, which the host then reads.
//
// The room is fixed when the list is made and kept across clear(), so a host that fills
// and clears one list every block allocates nothing while it plays; a change beyond the
// room is refused (add() says so, and the interface answers the plug-in with null or an
// error), never stored out of bounds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "hosts/vst3/vst3_object.h"
#include "travesty/audio_processor.h"

namespace vst3host {

class ParameterChanges {
 public:
  struct Point {
    std::int32_t offset;
    double value;
  };

  // Room for `queues` parameters of `points` points each. A list that refuses every new
  // queue (`acceptsNewQueues` false) is what a host that takes no output gives.
  explicit ParameterChanges(std::int32_t queues = 32, std::int32_t points = 16,
                            bool acceptsNewQueues = true);
  ~ParameterChanges();
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  // The list as the plug-in is given it.
  v3_param_changes** list() { return object_.as<v3_param_changes>(); }

  // A change of `id` to `value` at `offset`, after any earlier ones of the same parameter;
  // false when there is no room for it.
  bool add(v3_param_id id, double value, std::int32_t offset = 0);
  // Empties the list, keeping its room.
  void clear();

  // What the list holds: its queues in the order they were added, and their points.
  std::int32_t count() const { return used_; }
  v3_param_id idAt(std::int32_t queue) const;
  std::int32_t pointCount(std::int32_t queue) const;
  Point pointAt(std::int32_t queue, std::int32_t point) const;
  // The last value the list gives `id`, if it gives one.
  std::optional<double> lastValue(v3_param_id id) const;

  struct Queue;

 private:
  Queue* find(v3_param_id id) const;
  // The queue of `id`, opened when there is none yet and `mayOpen`; null without room.
  Queue* open(v3_param_id id, bool mayOpen);

  friend struct ChangesFunctions;
  HostObject<v3_param_changes_cpp, ParameterChanges> object_;
  std::unique_ptr<Queue[]> queues_;
  std::unique_ptr<Point[]> points_;  // each queue's room, one after another
  std::int32_t capacity_;
  std::int32_t pointsPerQueue_;
  std::int32_t used_ = 0;
  bool acceptsNewQueues_;
};

}  // namespace vst3host
