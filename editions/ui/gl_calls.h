// Where the window finds the OpenGL calls past 1.1: on Windows the driver hands them out
// (`wglGetProcAddress`), elsewhere the GL library exports them. `ZEM_GL_CALL(member, glName)`
// sets a member of the call's own pointer type; it is null where the driver has none.
// Included after OpenGL-include.hpp (and, on Windows, windows.h).
#pragma once

#include <cstdint>

namespace window {

#ifdef DISTRHO_OS_WINDOWS
// A call the driver offers, or null: some drivers answer 1, 2, 3 or -1 for none.
inline void* driverCall(const char* name) {
  const auto address = reinterpret_cast<std::intptr_t>(wglGetProcAddress(name));
  return address > 3 ? reinterpret_cast<void*>(address) : nullptr;
}
#define ZEM_GL_CALL(member, function) \
  member = reinterpret_cast<decltype(member)>(::window::driverCall(#function))
#else
#define ZEM_GL_CALL(member, function) member = &::function
#endif

}  // namespace window
