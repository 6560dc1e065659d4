// A stream in memory, as a host hands one to get_state and set_state: the plug-in writes
// its state into it or reads one back. A host may move fewer bytes a call than asked for,
// and a careless one may claim more than it moved: `step` and `overclaim` play those hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "hosts/vst3/vst3_object.h"
#include "travesty/bstream.h"

namespace vst3host {

// The stream's table: the headers give v3_bstream no C++ variant of its own.
struct StreamTable : v3_funknown {
  v3_bstream stream;
};

class MemoryStream {
 public:
  MemoryStream();
  explicit MemoryStream(std::string bytes);
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  // The stream as the plug-in is given it.
  v3_bstream** stream() { return object_.as<v3_bstream>(); }
  // Back to the first byte, for another read of the same bytes.
  void rewind() { at = 0; }

  std::string bytes;
  std::size_t at = 0;  // the next byte read or written over
  // The most bytes a read or write moves in one call.
  std::int32_t step = std::numeric_limits<std::int32_t>::max();
  // What a read (of at least one byte) or a write claims beyond what it moved.
  std::int32_t overclaim = 0;

 private:
  HostObject<StreamTable, MemoryStream> object_;
};

}  // namespace vst3host
