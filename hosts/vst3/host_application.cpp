/*
 * Implements the host side of VST3 messaging as tables of C functions: the host application, the
 * messages it creates and the attribute list inside each message. A plug-in gets a message from
 * createInstance with one reference, sets its id and fills its attributes; the message deletes
 * itself when the count reaches zero. The functions that need their C++ object recover it from the
 * self pointer with Object::of.
 */
#include "hosts/vst3/host_application.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "travesty/message.h"

namespace vst3host {

namespace {

// One attribute's value: a whole number, a number, a text (UTF-16, as the interface
// carries it) or bytes.
struct Attribute {
  enum class Kind { kInt, kFloat, kString, kBinary } kind = Kind::kInt;
  std::int64_t whole = 0;
  double number = 0.0;
  std::vector<std::int16_t> text;
  std::vector<unsigned char> bytes;
};

class AttributeList {
 public:
  AttributeList() : object_{&kTable, this} {}
  v3_attribute_list** list() { return object_.as<v3_attribute_list>(); }

 private:
  using Object = HostObject<v3_attribute_list_cpp, AttributeList>;

  static v3_result V3_API query(void* self, const v3_tuid iid, void** out) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_attribute_list_iid)) {
      *out = self;
      // Unlike Message's query, this adds no reference: the list is a part of its message and goes
      // when the message does.
      return kOk;
    }
    *out = nullptr;
    return kNoInterface;
  }

  // The attribute named `id` of `kind`, or null.
  const Attribute* find(const char* id, Attribute::Kind kind) const {
    if (id == nullptr) return nullptr;
    const auto at = values_.find(id);
    // A value stored under another kind counts as missing, so a text set as "x" is not found by
    // getInt("x").
    return at != values_.end() && at->second.kind == kind ? &at->second : nullptr;
  }
  Attribute* put(const char* id, Attribute::Kind kind) {
    if (id == nullptr) return nullptr;
    Attribute& a = values_[id];
    // Clears what an earlier set left under this id, so a number stored over a text leaves no text
    // behind.
    a = Attribute();
    a.kind = kind;
    return &a;
  }

  static v3_result V3_API setInt(void* self, const char* id, int64_t value) {
    Attribute* a = Object::of(self).put(id, Attribute::Kind::kInt);
    if (a == nullptr) return kInvalidArg;
    a->whole = value;
    return kOk;
  }
  static v3_result V3_API getInt(void* self, const char* id, int64_t* value) {
    const Attribute* a = Object::of(self).find(id, Attribute::Kind::kInt);
    if (a == nullptr || value == nullptr) return kFalse;
    *value = a->whole;
    return kOk;
  }
  static v3_result V3_API setFloat(void* self, const char* id, double value) {
    Attribute* a = Object::of(self).put(id, Attribute::Kind::kFloat);
    if (a == nullptr) return kInvalidArg;
    a->number = value;
    return kOk;
  }
  static v3_result V3_API getFloat(void* self, const char* id, double* value) {
    const Attribute* a = Object::of(self).find(id, Attribute::Kind::kFloat);
    if (a == nullptr || value == nullptr) return kFalse;
    *value = a->number;
    return kOk;
  }
  static v3_result V3_API setString(void* self, const char* id, const int16_t* text) {
    // Checked before put(), which would wipe the old value even though the call is then refused.
    if (text == nullptr) return kInvalidArg;
    Attribute* a = Object::of(self).put(id, Attribute::Kind::kString);
    if (a == nullptr) return kInvalidArg;
    for (const int16_t* c = text; *c != 0; ++c) a->text.push_back(*c);
    return kOk;
  }
  // Copies the text and its terminating zero into `size` bytes, cut short to fit.
  static v3_result V3_API getString(void* self, const char* id, int16_t* text, uint32_t size) {
    const Attribute* a = Object::of(self).find(id, Attribute::Kind::kString);
    // The size is in bytes, not characters: 9 bytes hold 4 units, so at most 3 of the text and the
    // zero. With no room for even the zero, the call fails and writes nothing.
    const std::size_t room = size / sizeof(int16_t);
    if (a == nullptr || text == nullptr || room == 0) return kFalse;
    const std::size_t n = std::min(a->text.size(), room - 1);
    std::copy_n(a->text.begin(), n, text);
    text[n] = 0;
    return kOk;
  }
  static v3_result V3_API setBinary(void* self, const char* id, const void* data, uint32_t size) {
    // Null data is accepted with size 0 and stores an empty value.
    if (data == nullptr && size > 0) return kInvalidArg;
    Attribute* a = Object::of(self).put(id, Attribute::Kind::kBinary);
    if (a == nullptr) return kInvalidArg;
    const auto* bytes = static_cast<const unsigned char*>(data);
    a->bytes.assign(bytes, bytes + size);
    return kOk;
  }
  static v3_result V3_API getBinary(void* self, const char* id, const void** data, uint32_t* size) {
    const Attribute* a = Object::of(self).find(id, Attribute::Kind::kBinary);
    // Gives out a pointer to the stored bytes rather than a copy; it holds until this id is set
    // again or the message is deleted.
    if (a == nullptr || data == nullptr || size == nullptr) return kFalse;
    *data = a->bytes.data();
    *size = static_cast<uint32_t>(a->bytes.size());
    return kOk;
  }

  static const v3_attribute_list_cpp kTable;

  Object object_;
  std::map<std::string, Attribute> values_;
};

const v3_attribute_list_cpp AttributeList::kTable = [] {
  v3_attribute_list_cpp t{};
  t.query_interface = query;
  t.ref = keptRef;
  t.unref = keptRef;
  t.attrlist = {setInt, getInt, setFloat, getFloat, setString, getString, setBinary, getBinary};
  return t;
}();

// A message: an id and its attributes. It lives as long as someone holds a reference; the
// host's own is the one create_instance hands over.
class Message {
 public:
  Message() : object_{&kTable, this} {}
  v3_message** message() { return object_.as<v3_message>(); }

 private:
  using Object = HostObject<v3_message_cpp, Message>;

  static v3_result V3_API query(void* self, const v3_tuid iid, void** out) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_message_iid)) {
      // The caller gets a reference of its own and must give it back with unref.
      ref(self);
      *out = self;
      return kOk;
    }
    *out = nullptr;
    return kNoInterface;
  }
  static uint32_t V3_API ref(void* self) { return ++Object::of(self).references_; }
  static uint32_t V3_API unref(void* self) {
    Message* m = &Object::of(self);
    // The result of the atomic decrement is kept in a local, so one caller alone sees zero and
    // deletes, and the return value is not read from a deleted object.
    const uint32_t left = --m->references_;
    if (left == 0) delete m;
    return left;
  }
  static const char* V3_API id(void* self) { return Object::of(self).id_.c_str(); }
  static void V3_API setId(void* self, const char* id) {
    Object::of(self).id_ = id != nullptr ? id : "";
  }
  // Lends the list inside this message without adding a reference, so the caller must hold the
  // message while using the list.
  static v3_attribute_list** V3_API attributes(void* self) {
    return Object::of(self).attributes_.list();
  }

  static const v3_message_cpp kTable;

  Object object_;
  std::atomic<uint32_t> references_{1};
  std::string id_;
  AttributeList attributes_;
};

const v3_message_cpp Message::kTable = [] {
  v3_message_cpp t{};
  t.query_interface = query;
  t.ref = ref;
  t.unref = unref;
  t.msg = {id, setId, attributes};
  return t;
}();

using Object = HostObject<v3_host_application_cpp, HostApplication>;

v3_result V3_API queryApplication(void* self, const v3_tuid iid, void** out) {
  if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_host_application_iid)) {
    *out = self;
    return kOk;
  }
  *out = nullptr;
  return kNoInterface;
}

// The name, in at most 127 characters and a terminating zero.
v3_result V3_API nameOf(void* self, v3_str_128 name) {
  const std::string& text = Object::of(self).name();
  // The zero then lands at index 127 at the latest, the last of the 128 units.
  const std::size_t n = std::min<std::size_t>(text.size(), 127);
  for (std::size_t i = 0; i < n; ++i) name[i] = static_cast<int16_t>(text[i]);
  name[n] = 0;
  return kOk;
}

// Makes messages alone, and only when class and interface are both the message's. The output is
// nulled first, so a refused request leaves null and not a stale pointer.
v3_result V3_API createInstance(void* /*self*/, v3_tuid cid, v3_tuid iid, void** out) {
  if (out == nullptr) return kInvalidArg;
  *out = nullptr;
  if (v3_tuid_match(cid, v3_message_iid) && v3_tuid_match(iid, v3_message_iid)) {
    // The nothrow form turns a failed allocation of the message into a result code, where an
    // exception would cross the C interface into the plug-in. The message's first reference passes
    // to the caller.
    auto* m = new (std::nothrow) Message;
    if (m == nullptr) return kInternalError;
    *out = m->message();
    return kOk;
  }
  if (v3_tuid_match(cid, v3_attribute_list_iid) && v3_tuid_match(iid, v3_attribute_list_iid)) {
    // A list on its own is made only inside a message here.
    return kNotImplemented;
  }
  return kNoInterface;
}

const v3_host_application_cpp kTable = [] {
  v3_host_application_cpp t{};
  t.query_interface = queryApplication;
  t.ref = keptRef;
  t.unref = keptRef;
  t.app = {nameOf, createInstance};
  return t;
}();

}  // namespace

HostApplication::HostApplication(std::string name)
    : name_(std::move(name)), object_{&kTable, this} {}

}  // namespace vst3host
