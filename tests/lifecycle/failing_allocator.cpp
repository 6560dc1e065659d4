// An allocator for LD_PRELOAD that fails a chosen allocation request.
//
// It replaces every C allocation function and hands each request to glibc's own
// allocator. While armed it counts every request in the process, whoever makes it, and
// fails the chosen one as the C library does when memory runs out (null, errno ENOMEM).
// It remembers each block made while armed, with its size, until the block is freed, so
// a host can see exactly what a failed call left behind.
#include "tests/lifecycle/failing_allocator.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t bytes);
void* __libc_valloc(std::size_t bytes);
void* __libc_pvalloc(std::size_t bytes);
}

namespace {

// Far more blocks than one creation of an effect makes; running out is a test failure.
constexpr std::size_t kMaxTracked = 4096;

struct TrackedBlock {
  void* block;
  std::size_t bytes;
};

std::atomic_flag busy = ATOMIC_FLAG_INIT;  // a spin lock: taking it must not allocate
bool armed = false;
long attempts = 0;
long failing = 0;
TrackedBlock tracked[kMaxTracked];
std::atomic<std::size_t> trackedCount{0};
std::size_t liveBytes = 0;

class Lock {
 public:
  Lock() {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() { busy.clear(std::memory_order_release); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// Counts one request while armed; true when it is the one that fails. Call with the lock.
bool failsNow() {
  if (!armed) return false;
  return ++attempts == failing;
}

void track(void* block, std::size_t bytes) {
  const std::size_t n = trackedCount.load(std::memory_order_relaxed);
  if (n == kMaxTracked) {
    // Anything that could allocate would wait for the lock held here: write(2) cannot.
    constexpr char kFull[] = "failing allocator: too many blocks to track\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kFull, sizeof kFull - 1);
    std::abort();
  }
  tracked[n] = {block, bytes};
  trackedCount.store(n + 1, std::memory_order_relaxed);
  liveBytes += bytes;
}

// Forgets `block` if it is tracked, giving its size in `bytes`; returns whether it was.
// Call with the lock.
bool untrack(void* block, std::size_t& bytes) {
  const std::size_t n = trackedCount.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < n; ++i) {
    if (tracked[i].block == block) {
      bytes = tracked[i].bytes;
      liveBytes -= bytes;
      tracked[i] = tracked[n - 1];
      trackedCount.store(n - 1, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

// One allocation request: counted, perhaps failed, and tracked while armed.
template <typename Allocate>
void* request(std::size_t bytes, Allocate allocate) {
  Lock lock;
  if (failsNow()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* block = allocate();
  if (block != nullptr && armed) track(block, bytes);
  return block;
}

bool isPowerOfTwo(std::size_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void zem_failing_allocator_arm(long failingRequest) {
  Lock lock;
  armed = true;
  attempts = 0;
  failing = failingRequest;
}

__attribute__((visibility("default"))) void zem_failing_allocator_disarm() {
  Lock lock;
  armed = false;
}

__attribute__((visibility("default"))) long zem_failing_allocator_attempts() {
  Lock lock;
  return attempts;
}

__attribute__((visibility("default"))) std::size_t zem_failing_allocator_live_bytes() {
  Lock lock;
  return liveBytes;
}

__attribute__((visibility("default"))) void* malloc(std::size_t bytes) noexcept {
  return request(bytes, [&] { return __libc_malloc(bytes); });
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t bytes) noexcept {
  // An overflowing product is refused by glibc itself; its size is never tracked.
  return request(count * bytes, [&] { return __libc_calloc(count, bytes); });
}

__attribute__((visibility("default"))) void* realloc(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return malloc(bytes);
  if (bytes == 0) {
    free(block);
    return nullptr;
  }
  Lock lock;
  if (failsNow()) {
    errno = ENOMEM;
    return nullptr;  // the old block stays as it was
  }
  std::size_t oldBytes = 0;
  const bool wasTracked = untrack(block, oldBytes);
  void* moved = __libc_realloc(block, bytes);
  if (moved == nullptr) {
    if (wasTracked) track(block, oldBytes);
    return nullptr;
  }
  if (wasTracked || armed) track(moved, bytes);
  return moved;
}

__attribute__((visibility("default"))) void free(void* block) noexcept {
  if (block == nullptr) return;
  if (trackedCount.load(std::memory_order_relaxed) != 0) {
    Lock lock;
    std::size_t bytes = 0;
    untrack(block, bytes);
  }
  __libc_free(block);
}

__attribute__((visibility("default"))) void* memalign(std::size_t alignment,
                                                      std::size_t bytes) noexcept {
  return request(bytes, [&] { return __libc_memalign(alignment, bytes); });
}

__attribute__((visibility("default"))) void* aligned_alloc(std::size_t alignment,
                                                           std::size_t bytes) noexcept {
  return memalign(alignment, bytes);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, std::size_t alignment,
                                                          std::size_t bytes) noexcept {
  if (!isPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* block = memalign(alignment, bytes);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

__attribute__((visibility("default"))) void* valloc(std::size_t bytes) noexcept {
  return request(bytes, [&] { return __libc_valloc(bytes); });
}

__attribute__((visibility("default"))) void* pvalloc(std::size_t bytes) noexcept {
  return request(bytes, [&] { return __libc_pvalloc(bytes); });
}

}  // extern "C"
