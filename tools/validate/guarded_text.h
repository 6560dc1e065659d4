// A host text buffer as a validator hands it out: far larger than any text the interface
// allows, filled with a guard byte, and followed by a page that cannot be touched. How
// far a plug-in wrote can then be measured exactly, and a runaway write ends the check
// instead of corrupting the host's memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// What a plug-in wrote into one text buffer.
struct TextWrite {
  std::size_t bytes = 0;    // how far it wrote: one past the last byte it changed
  bool terminated = false;  // a NUL within what it wrote
  std::string text;         // up to the NUL, or all it wrote
};

class GuardedText {
 public:
  // Bytes a plug-in may write before it reaches the page that cannot be touched.
  static constexpr std::size_t kCapacity = 8192;

  GuardedText();
  ~GuardedText();
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  // Hands `request` the buffer twice, filled with two different guard bytes, so that a
  // plug-in writing one of them is still measured.
  TextWrite measure(const std::function<void(char*)>& request);

 private:
  char* buffer_ = nullptr;  // kCapacity bytes, directly before the inaccessible page
  void* mapping_ = nullptr;
  std::size_t mappingBytes_ = 0;
};
