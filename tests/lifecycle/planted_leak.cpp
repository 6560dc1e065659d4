// Linked into a copy of the plug-in, this loses a block on every load, as a runtime's
// load-time pool does: the library's initialiser allocates a block that only a global of
// the library points to and nothing frees, so each unload makes it unreachable. The
// unload test runs the copy to show that its check sees such a block.
#include <cstdlib>

namespace {

constexpr std::size_t kKeptBytes = 4096;

// Volatile, so that the compiler cannot see the block is never used and drop the malloc.
void* volatile kept = std::malloc(kKeptBytes);

}  // namespace
