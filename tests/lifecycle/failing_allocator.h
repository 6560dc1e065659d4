// The control interface of the allocation-failing allocator (failing_allocator.cpp).
//
// Preloaded into a host process, the allocator replaces the C allocation functions for
// the whole process: the host, the C and C++ runtimes, the dynamic loader and the
// plug-in. A host finds these functions with dlsym(RTLD_DEFAULT, name).
#pragma once

#include <cstddef>

namespace failing_allocator {

// Starts counting every allocation request in the process; the request numbered
// `failing` (1 = the next one) gets null. 0 fails none and only counts.
using ArmFunction = void (*)(long failing);
constexpr const char* kArm = "zem_failing_allocator_arm";

// Stops counting and failing. Blocks made while armed stay tracked until freed.
using DisarmFunction = void (*)();
constexpr const char* kDisarm = "zem_failing_allocator_disarm";

// Allocation requests made while armed, the failed one included.
using AttemptsFunction = long (*)();
constexpr const char* kAttempts = "zem_failing_allocator_attempts";

// Bytes of the blocks made while armed that are not freed yet.
using LiveBytesFunction = std::size_t (*)();
constexpr const char* kLiveBytes = "zem_failing_allocator_live_bytes";

}  // namespace failing_allocator
