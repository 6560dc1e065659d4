#include "tests/oom/counting_allocator.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void __real_free(void* block);
}

namespace alloc {

namespace {

constexpr int kMaxRecorded = 64;

std::atomic<int> failAt{0};           // which allocation fails; 0: none
std::atomic<bool> failAfter{false};   // whether every one after it fails too
std::size_t requested[kMaxRecorded];  // the size of each request, in order

std::mutex liveMutex;
std::vector<void*>& liveBlocks() {
  static std::vector<void*> blocks;
  return blocks;
}

}  // namespace

std::atomic<int> attempts{0};

int live() {
  const std::lock_guard<std::mutex> lock(liveMutex);
  return static_cast<int>(liveBlocks().size());
}

// Counts a request; false when it is one armed to fail.
bool admit(std::size_t size) {
  const int attempt = attempts.fetch_add(1) + 1;
  if (attempt <= kMaxRecorded) requested[attempt - 1] = size;
  const int failing = failAt.load();
  return failing == 0 || (failAfter.load() ? attempt < failing : attempt != failing);
}

void* remember(void* block) {
  if (block != nullptr) {
    const std::lock_guard<std::mutex> lock(liveMutex);
    liveBlocks().reserve(kMaxRecorded);
    liveBlocks().push_back(block);
  }
  return block;
}

void forget(void* block) {
  if (block == nullptr) return;
  const std::lock_guard<std::mutex> lock(liveMutex);
  std::vector<void*>& blocks = liveBlocks();
  blocks.erase(std::remove(blocks.begin(), blocks.end(), block), blocks.end());
}

void arm(int failing, bool andAfter) {
  attempts.store(0);
  failAfter.store(andAfter);
  failAt.store(failing);
}

std::vector<std::size_t> requests() {
  const int n = std::min(attempts.load(), kMaxRecorded);
  return std::vector<std::size_t>(requested, requested + n);
}

}  // namespace alloc

extern "C" {
void* __wrap_malloc(std::size_t size) {
  return alloc::admit(size) ? alloc::remember(__real_malloc(size)) : nullptr;
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  return alloc::admit(count * size) ? alloc::remember(__real_calloc(count, size)) : nullptr;
}
void __wrap_free(void* block) {
  alloc::forget(block);
  __real_free(block);
}
}
