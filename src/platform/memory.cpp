// Explicit allocation: malloc and free behind one function, so "no memory" is an ordinary
// result that tests can bring about on any call.
#include "platform/memory.h"

#include <cstdlib>

namespace ptm {

constexpr MemoryCalls real_memory_calls = {
    .obtain = [](std::size_t size) { return std::malloc(size == 0 ? 1 : size); },
    .release = std::free,
};

constinit MemoryCalls memory_calls = real_memory_calls;

} // namespace ptm
