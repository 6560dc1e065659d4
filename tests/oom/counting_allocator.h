// The allocation counters of the out-of-memory tests.
//
// The effect takes its instance memory straight from malloc and calloc. The test program is
// linked with those calls (and free) wrapped, so every block the effect's code asks for
// passes through these counters, and a test can arm allocations to fail. Allocations of the
// C++ runtime's own (operator new, inside its shared library) are not wrapped.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace alloc {

extern std::atomic<int> attempts;  // allocations asked for since the last reset

// Starts counting afresh; `failing` names the allocation that will fail (0: none). With
// `andAfter`, every later one fails too, as when memory stays exhausted.
void arm(int failing, bool andAfter = false);
// The blocks handed out and not yet released.
int live();
// The sizes of the first requests since the last arm, in order.
std::vector<std::size_t> requests();

}  // namespace alloc
