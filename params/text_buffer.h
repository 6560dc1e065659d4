// Writing the effect's texts (names, labels, value texts, program names) into a caller's
// buffer. Callers are promised room for kTextBytes bytes and never more is written.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

constexpr std::size_t kTextBytes = 24;  // the longest text: 23 characters and the NUL

// Copies a text, NUL included, cut to kTextBytes.
inline void writeText(char* dst, const char* src) {
  std::snprintf(dst, kTextBytes, "%s", src);
}

// Formats a number, cut like writeText.
__attribute__((format(printf, 2, 3))) inline void writeNumber(char* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(dst, kTextBytes, format, args);
  va_end(args);
}
