// The one allocation function that every failable allocation goes through, one call through
// the table `memory_calls`, in front of which a test build puts a fault point that makes its Nth
// call fail (fault_points.cpp).
#pragma once

#include <cstddef>

namespace ptm {

// Returns `size` bytes of fresh memory, or nullptr when none can be had (also for size 0:
// one byte is obtained then, so a buffer always has an address).
inline void* obtain_memory(std::size_t size);
// Gives memory from obtain_memory back; nullptr is ignored.
inline void release_memory(void* memory);

// Test seam: the `nth` call of obtain_memory from now on (1 = the next) fails; 0 disarms it.
// The memory fault point of fault_point.h.
void fail_allocation_at(unsigned nth);
// Test seam: how many times obtain_memory has been called since the last fail_allocation_at.
unsigned allocation_calls();
// Test seam: how many blocks obtain_memory has handed out and release_memory not yet taken back
// since the fault points were put in place (before main).
long allocations_held();

// The allocation as a table, so that a test build can put a fault point in front of it.
struct MemoryCalls {
  void* (*obtain)(std::size_t size);
  void (*release)(void* memory);
};
// The table the allocation is called through.
extern MemoryCalls memory_calls;
// The real allocation: malloc and free.
extern const MemoryCalls real_memory_calls;

inline void* obtain_memory(std::size_t size) {
  return memory_calls.obtain(size);
}
inline void release_memory(void* memory) {
  memory_calls.release(memory);
}

} // namespace ptm
