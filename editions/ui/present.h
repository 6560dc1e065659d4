// Presenting only the part of a frame that changed: on X11, where GLX offers
// GLX_MESA_copy_sub_buffer (Mesa's software GL does), a frame that changed only what lies in a
// rectangle hands the X server only that, and the window keeps the rest of what it showed.
//
// DGL clears the whole window before each frame and pugl swaps the whole window after it.
// The editions' link routes those two calls (and the X events pugl reads) through here
// (`-Wl,--wrap=glClear,--wrap=glXSwapBuffers,--wrap=XNextEvent`), so that on a frame the
// window drew in parts the clear is skipped and the swap becomes a copy of the rectangle, and on a
// frame it drew whole the swap becomes a copy of the whole window (a swap may leave anything in
// the back buffer, and a frame drawn in parts draws on what it holds); every other call passes
// through unchanged. Anything that may have spoiled the window's pixels (an
// expose from the X server, a resize, a map, a swap of a frame the window did not draw whole)
// makes the next frame whole. Without the wrapped link (Windows, macOS) nothing is presented in
// parts and every frame is whole.
#pragma once

#include <cstdint>

namespace present {

// A rectangle of the window's pixels, GL's way: from the bottom-left corner.
struct Rect {
  int x, y, width, height;
};

#ifdef ZEM_WINDOW_PRESENTS_PARTS

// The window the current GL context draws to, or 0. Asked with the window's context current.
std::uintptr_t currentDrawable();

// Keeps track of a window; asked once with its context current. False when every slot is taken
// (its frames are then always whole).
bool attach(std::uintptr_t drawable);
void detach(std::uintptr_t drawable);

// Whether the next frame of the window may be presented in parts: the context offers the copy
// of parts and is double-buffered, the link wraps the swap (one was seen), and nothing spoiled
// the window's pixels since its last whole frame.
bool partsPossible(std::uintptr_t drawable);

// The next frame may be drawn in parts: DGL's clear of the whole window may be skipped.
void skipNextClear(std::uintptr_t drawable);

// The frame being drawn covers the whole window: the swap presents it whole.
void drawnWhole(std::uintptr_t drawable);

// The frame being drawn changed only what lies in `rect`: the swap presents only that (an
// empty rectangle, nothing).
void drawnInParts(std::uintptr_t drawable, const Rect& rect);

#else

inline std::uintptr_t currentDrawable() {
  return 0;
}
inline bool attach(std::uintptr_t) {
  return false;
}
inline void detach(std::uintptr_t) {}
inline bool partsPossible(std::uintptr_t) {
  return false;
}
inline void skipNextClear(std::uintptr_t) {}
inline void drawnWhole(std::uintptr_t) {}
inline void drawnInParts(std::uintptr_t, const Rect&) {}

#endif

}  // namespace present
