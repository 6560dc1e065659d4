/*
 * Serves a byte string to a plug-in through the stream interface. The plug-in calls through the
 * function table, and each function but the query gets back to the owning MemoryStream through the
 * pointer stored behind the table. Read, write and seek share one position, `at`, so a state just
 * written must be rewound before it is read back.
 */
#include "hosts/vst3/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vst3host {

namespace {

using Object = HostObject<StreamTable, MemoryStream>;

v3_result V3_API queryStream(void* self, const v3_tuid iid, void** out) {
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_bstream_iid)) {
    *out = self;
    return kOk;
  }
  *out = nullptr;
  return kNoInterface;
}

// Moves the least of the size asked for, `step` and what is left: with 10 bytes, `at` 8, size 4
// and step 3, it moves 2. At the end it moves nothing and still answers kOk, so the caller sees
// the end only in `done`.
v3_result V3_API read(void* self, void* buffer, int32_t size, int32_t* done) {
  MemoryStream& s = Object::of(self);
  const std::size_t left = s.at < s.bytes.size() ? s.bytes.size() - s.at : 0;
  const auto n = static_cast<int32_t>(std::min<std::size_t>(
      {static_cast<std::size_t>(std::max(size, 0)), static_cast<std::size_t>(s.step), left}));
  if (n > 0) std::memcpy(buffer, s.bytes.data() + s.at, static_cast<std::size_t>(n));
  s.at += static_cast<std::size_t>(n);
  if (done != nullptr) *done = n + (n > 0 ? s.overclaim : 0);
  return kOk;
}

v3_result V3_API write(void* self, void* buffer, int32_t size, int32_t* done) {
  MemoryStream& s = Object::of(self);
  const int32_t n = std::clamp(size, 0, s.step);
  // Grows the bytes only when the write passes their end: 4 bytes written at 2 into 5 make 6,
  // while a write inside them keeps the tail.
  s.bytes.resize(std::max(s.bytes.size(), s.at + static_cast<std::size_t>(n)));
  if (n > 0) std::memcpy(&s.bytes[s.at], buffer, static_cast<std::size_t>(n));
  s.at += static_cast<std::size_t>(n);
  if (done != nullptr) *done = n + s.overclaim;
  return kOk;
}

v3_result V3_API seek(void* self, int64_t position, int32_t mode, int64_t* where) {
  MemoryStream& s = Object::of(self);
  const auto size = static_cast<int64_t>(s.bytes.size());
  int64_t base = 0;
  if (mode == V3_SEEK_CUR) {
    base = static_cast<int64_t>(s.at);
  } else if (mode == V3_SEEK_END) {
    base = size;
  } else if (mode != V3_SEEK_SET) {
    return kInvalidArg;
  }
  // Within the bytes there are: a stream in memory has no room beyond its end.
  if (position < -base || position > size - base) return kInvalidArg;
  s.at = static_cast<std::size_t>(base + position);
  if (where != nullptr) *where = static_cast<int64_t>(s.at);
  return kOk;
}

v3_result V3_API tell(void* self, int64_t* position) {
  if (position == nullptr) return kInvalidArg;
  *position = static_cast<int64_t>(Object::of(self).at);
  return kOk;
}

const StreamTable kTable = [] {
  StreamTable t{};
  t.query_interface = queryStream;
  t.ref = keptRef;
  t.unref = keptRef;
  t.stream = {read, write, seek, tell};
  return t;
}();

}  // namespace

MemoryStream::MemoryStream() : object_{&kTable, this} {}

MemoryStream::MemoryStream(std::string b) : bytes(std::move(b)), object_{&kTable, this} {}

}  // namespace vst3host
