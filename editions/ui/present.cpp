// The window's frames presented in parts on X11 (present.h), and the wrapped calls of DGL and
// pugl that make it possible.
#include "editions/ui/present.h"

#ifdef ZEM_WINDOW_PRESENTS_PARTS

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <array>
#include <cstring>
#include <mutex>

extern "C" {
void __real_glClear(GLbitfield mask);
void __real_glXSwapBuffers(Display* display, GLXDrawable drawable);
int __real_XNextEvent(Display* display, XEvent* event);
}

namespace present {

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

// What is known of one window. `spoiled` starts true: the first frame is whole.
struct Slot {
  std::uintptr_t drawable = 0;
  bool offered = false;    // the copy of parts, on a double-buffered context
  bool swapSeen = false;   // a swap came through here: the link wraps it
  bool spoiled = true;     // the window's pixels may not be what it last drew
  bool swapped = true;     // the last whole frame was swapped: the back buffer may hold anything
  bool skipClear = false;  // DGL's next clear may be skipped
  bool whole = false;      // the frame being drawn covers the whole window
  bool inParts = false;    // the frame being drawn changed only what lies in `changed`
  Rect changed{};
};

// The editions' windows in this process. The hosts' UI threads (and more than one, in some
// hosts) reach them through the wrapped calls, so they are kept under a lock; the audio side
// never comes here.
constexpr int kSlots = 16;
std::mutex gLock;
std::array<Slot, kSlots> gSlots;
CopySubBuffer gCopySubBuffer = nullptr;

Slot* find(std::uintptr_t drawable) {
  if (drawable == 0) return nullptr;
  for (Slot& s : gSlots) {
    if (s.drawable == drawable) return &s;
  }
  return nullptr;
}

// Whether an extension's name is in a space-separated list of them, as a whole word.
bool listed(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == ' ' || p[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

// Whether the current context can present parts of its window.
bool partsOffered() {
  Display* display = glXGetCurrentDisplay();
  GLXContext context = glXGetCurrentContext();
  if (display == nullptr || context == nullptr) return false;
  GLboolean doubleBuffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  if (doubleBuffered != GL_TRUE) return false;
  int screen = 0;
  if (glXQueryContext(display, context, GLX_SCREEN, &screen) != Success) return false;
  if (!listed(glXQueryExtensionsString(display, screen), "GLX_MESA_copy_sub_buffer")) return false;
  if (gCopySubBuffer == nullptr) {
    gCopySubBuffer = reinterpret_cast<CopySubBuffer>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  }
  return gCopySubBuffer != nullptr;
}

}  // namespace

std::uintptr_t currentDrawable() {
  return static_cast<std::uintptr_t>(glXGetCurrentDrawable());
}

bool attach(std::uintptr_t drawable) {
  if (drawable == 0) return false;
  const bool offered = partsOffered();
  const std::lock_guard<std::mutex> lock(gLock);
  Slot* slot = find(drawable);
  if (slot == nullptr) {
    for (Slot& s : gSlots) {
      if (s.drawable == 0) {
        slot = &s;
        break;
      }
    }
  }
  if (slot == nullptr) return false;
  *slot = Slot{};
  slot->drawable = drawable;
  slot->offered = offered;
  return true;
}

void detach(std::uintptr_t drawable) {
  const std::lock_guard<std::mutex> lock(gLock);
  if (Slot* slot = find(drawable)) *slot = Slot{};
}

bool partsPossible(std::uintptr_t drawable) {
  const std::lock_guard<std::mutex> lock(gLock);
  const Slot* slot = find(drawable);
  return slot != nullptr && slot->offered && slot->swapSeen && !slot->spoiled && !slot->swapped;
}

void skipNextClear(std::uintptr_t drawable) {
  const std::lock_guard<std::mutex> lock(gLock);
  if (Slot* slot = find(drawable)) slot->skipClear = true;
}

void drawnWhole(std::uintptr_t drawable) {
  const std::lock_guard<std::mutex> lock(gLock);
  if (Slot* slot = find(drawable)) {
    slot->whole = true;
    slot->inParts = false;
  }
}

void drawnInParts(std::uintptr_t drawable, const Rect& rect) {
  const std::lock_guard<std::mutex> lock(gLock);
  if (Slot* slot = find(drawable)) {
    slot->whole = false;
    slot->inParts = true;
    slot->changed = rect;
  }
}

}  // namespace present

using present::gLock;
using present::Slot;

extern "C" {

// DGL's clear of the whole window (colour and depth) before a frame: skipped on a frame the
// window will draw in parts, where only the parts are presented. Every other clear passes.
void __wrap_glClear(GLbitfield mask) {
  if (mask == (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) {
    bool skip = false;
    {
      const std::lock_guard<std::mutex> lock(gLock);
      if (Slot* slot = present::find(present::currentDrawable())) {
        skip = slot->skipClear && !slot->spoiled;
        slot->skipClear = false;
      }
    }
    if (skip) return;
  }
  __real_glClear(mask);
}

// pugl's swap after a frame: the rectangle the window drew in, or the whole frame.
void __wrap_glXSwapBuffers(Display* display, GLXDrawable drawable) {
  present::Rect copied{};
  bool copies = false;
  bool whole = false;
  {
    const std::lock_guard<std::mutex> lock(gLock);
    Slot* slot = present::find(static_cast<std::uintptr_t>(drawable));
    if (slot != nullptr) {
      slot->swapSeen = true;
      const bool offered = slot->offered && present::gCopySubBuffer != nullptr;
      if (slot->inParts && offered && !slot->spoiled) {
        copies = true;
        copied = slot->changed;
      } else if (slot->whole && offered && !slot->spoiled) {
        // A frame drawn whole is copied whole rather than swapped: a swap may leave the back
        // buffer with anything in it, and the frames drawn in parts after it draw only where
        // something moved, on what the back buffer holds. After anything that spoiled the
        // window (a resize among them, when the back buffer may not have the window's size
        // yet) the frame is swapped, and the next one whole again.
        whole = true;
        slot->swapped = false;
      } else {
        // A frame the window did not draw whole (or drew for no one) leaves the window's
        // pixels unknown: the next frame is whole.
        slot->spoiled = !slot->whole;
        slot->swapped = true;
      }
      slot->whole = false;
      slot->inParts = false;
    }
  }
  if (whole) {
    // The window's size as the X server has it now.
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth) == 0) {
      const std::lock_guard<std::mutex> lock(gLock);
      if (Slot* slot = present::find(static_cast<std::uintptr_t>(drawable))) slot->swapped = true;
      __real_glXSwapBuffers(display, drawable);
      return;
    }
    copies = true;
    copied = {0, 0, static_cast<int>(width), static_cast<int>(height)};
  }
  if (!copies) {
    __real_glXSwapBuffers(display, drawable);
    return;
  }
  glFlush();
  if (copied.width > 0 && copied.height > 0) {
    present::gCopySubBuffer(display, drawable, copied.x, copied.y, copied.width, copied.height);
  }
}

// The X events pugl reads: those after which the window's pixels may not be what it drew
// make its next frame whole. A synthetic expose (one a client sends, as pugl does to ask for a
// frame) only asks for a frame: the server lost nothing.
int __wrap_XNextEvent(Display* display, XEvent* event) {
  const int status = __real_XNextEvent(display, event);
  if (event == nullptr) return status;
  switch (event->type) {
    case Expose:
      if (event->xexpose.send_event != 0) break;
      [[fallthrough]];
    case GraphicsExpose:
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case VisibilityNotify:
    case ReparentNotify: {
      const std::lock_guard<std::mutex> lock(gLock);
      if (Slot* slot = present::find(static_cast<std::uintptr_t>(event->xany.window))) {
        slot->spoiled = true;
      }
      break;
    }
    default:
      break;
  }
  return status;
}

}  // extern "C"

#endif  // ZEM_WINDOW_PRESENTS_PARTS
