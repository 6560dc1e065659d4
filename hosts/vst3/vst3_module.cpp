/*
 * Loads a plug-in module, calls its entry function and takes its factory, then reads the factory's
 * class list on request. The constructor either completes all three steps or throws. Factory calls
 * pass the factory pointer back as their first argument, and what they return relies on the
 * module's code, so the Vst3Module must outlive the objects made from it.
 */
#include "hosts/vst3/vst3_module.h"

#include <cstring>
#include <stdexcept>

#include "hosts/vst3/vst3_object.h"

namespace vst3host {

namespace {

#ifdef _WIN32
constexpr char kEnter[] = "InitDll";
constexpr char kLeave[] = "ExitDll";
#else
constexpr char kEnter[] = "ModuleEntry";
constexpr char kLeave[] = "ModuleExit";
#endif

}  // namespace

Vst3Module::Vst3Module(const std::string& path) : library_(path) {
  if (!library_.loaded()) throw std::runtime_error("cannot load " + path + ": " + library_.error());
  void* enter = library_.symbol(kEnter);
  if (enter == nullptr) throw std::runtime_error(path + " exports no " + kEnter);
#ifdef _WIN32
  entered_ = reinterpret_cast<bool (*)()>(enter)();
#else
  entered_ = reinterpret_cast<bool (*)(void*)>(enter)(library_.handle());
#endif
  if (!entered_) throw std::runtime_error(path + ": " + kEnter + " refuses");
  auto* get = reinterpret_cast<void* (*)()>(library_.symbol("GetPluginFactory"));
  factory_ = get != nullptr ? static_cast<void**>(get()) : nullptr;
  if (factory_ == nullptr) {
    // A constructor that throws never reaches the destructor, so the module already entered is
    // left here.
    if (auto* leave = reinterpret_cast<bool (*)()>(library_.symbol(kLeave))) leave();
    throw std::runtime_error(path + " gives no plug-in factory");
  }
}

Vst3Module::~Vst3Module() {
  // The factory's code lives in the module, so it goes before the exit call; `library_`, a member,
  // is destroyed only after this body.
  release(factory_);
  if (auto* leave = reinterpret_cast<bool (*)()>(library_.symbol(kLeave))) leave();
}

const v3_plugin_factory& Vst3Module::table() const {
  return tableOf<v3_plugin_factory_cpp>(factory_).v1;
}

std::vector<v3_class_info> Vst3Module::classes() const {
  std::vector<v3_class_info> list;
  const int32_t count = table().num_classes(factory_);
  for (int32_t i = 0; i < count; ++i) {
    v3_class_info info{};
    // An entry the factory refuses is skipped, so a position in the result may differ from the
    // factory's own index.
    if (table().get_class_info(factory_, i, &info) == kOk) list.push_back(info);
  }
  return list;
}

std::optional<v3_class_info> Vst3Module::firstClass(const char* category) const {
  for (const v3_class_info& info : classes()) {
    // The comparison is bounded by the field's size, so a category that fills it without a
    // terminator is not read past its end.
    if (std::strncmp(info.category, category, sizeof info.category) == 0) return info;
  }
  return std::nullopt;
}

}  // namespace vst3host
