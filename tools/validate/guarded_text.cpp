/*
 * Finds out how far a callback writes into a text buffer by filling it with a known byte and
 * looking for the last one changed. The constructor places the buffer's end exactly against the
 * protected page, so the first byte past kCapacity faults.
 */
#include "tools/validate/guarded_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace {

// Two guard bytes with no bit in common: whatever a plug-in writes differs from one.
constexpr std::array<unsigned char, 2> kGuardBytes = {0xA5, 0x5A};

std::size_t extentChanged(const char* buffer, std::size_t capacity, unsigned char guard) {
  // Searches from the end, so untouched gaps before the last changed byte count as written.
  for (std::size_t i = capacity; i > 0; --i) {
    if (static_cast<unsigned char>(buffer[i - 1]) != guard) return i;
  }
  return 0;
}

}  // namespace

GuardedText::GuardedText() {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages, as protection works by page. With 16384-byte pages the buffer starts
  // 8192 bytes into the mapping.
  const std::size_t usable = (kCapacity + page - 1) / page * page;
  mappingBytes_ = usable + page;
  mapping_ =
      mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  char* base = static_cast<char*>(mapping_);
  mprotect(base + usable, page, PROT_NONE);
  buffer_ = base + usable - kCapacity;
}

GuardedText::~GuardedText() {
  munmap(mapping_, mappingBytes_);
}

TextWrite GuardedText::measure(const std::function<void(char*)>& request) {
  TextWrite result;
  for (const unsigned char guard : kGuardBytes) {
    std::memset(buffer_, guard, kCapacity);
    request(buffer_);
    const std::size_t bytes = extentChanged(buffer_, kCapacity, guard);
    if (guard == kGuardBytes.front()) {
      // Bounded by the measured extent, so guard bytes after an unterminated text stay out of it.
      const std::size_t length = strnlen(buffer_, bytes);
      result.terminated = length < bytes;
      result.text.assign(buffer_, length);
    }
    result.bytes = std::max(result.bytes, bytes);
  }
  return result;
}
