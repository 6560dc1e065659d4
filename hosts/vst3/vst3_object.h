// The object model of the VST3 interfaces, as a host meets it: an object is a pointer to a
// pointer to its table of functions, and every table starts with query_interface, ref and
// unref. The host's own objects (streams, parameter changes, the host application, the
// plug frame) are a table pointer followed by a pointer to the C++ object behind it.
#pragma once

#include <cstdint>

#include "travesty/base.h"

namespace vst3host {

// The results as v3_result: where the values are COM's (Windows), they lie beyond an int's
// range as the headers' enumerators, so they are converted once, here.
constexpr v3_result result(long long value) {
  return static_cast<v3_result>(static_cast<std::uint32_t>(value));
}
constexpr v3_result kOk = result(V3_OK);
constexpr v3_result kFalse = result(V3_FALSE);
constexpr v3_result kNoInterface = result(V3_NO_INTERFACE);
constexpr v3_result kInvalidArg = result(V3_INVALID_ARG);
constexpr v3_result kNotImplemented = result(V3_NOT_IMPLEMENTED);
constexpr v3_result kInternalError = result(V3_INTERNAL_ERR);

// The table of an object the plug-in made.
template <typename Table>
const Table& tableOf(void* object) {
  return **static_cast<Table**>(object);
}

// Releases an object the plug-in handed over (null: nothing).
inline void release(void* object) {
  if (object != nullptr) tableOf<v3_funknown>(object).unref(object);
}

// Asks `object` for the interface `iid`; null when it has none.
template <typename Interface>
Interface** query(void* object, const v3_tuid iid) {
  void* out = nullptr;
  if (object == nullptr || tableOf<v3_funknown>(object).query_interface(object, iid, &out) != kOk) {
    return nullptr;
  }
  return static_cast<Interface**>(out);
}

// An object of the host's: its table first, as the interface requires, then the C++ object
// whose members the table's functions call. Its lifetime is the owner's: ref and unref of
// such objects count nothing.
template <typename Table, typename Owner>
struct HostObject {
  const Table* table;
  Owner* owner;

  template <typename Interface>
  Interface** as() {
    return reinterpret_cast<Interface**>(this);
  }
  static Owner& of(void* self) { return *static_cast<HostObject*>(self)->owner; }
};

// ref and unref for objects whose owner keeps them.
inline std::uint32_t V3_API keptRef(void* /*self*/) {
  return 1;
}

}  // namespace vst3host
