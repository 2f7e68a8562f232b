// The one allocation function that every failable allocation goes through, with a seam that
// lets tests make its Nth call fail.
#pragma once

#include <cstddef>

namespace ptm {

// Returns `size` bytes of fresh memory, or nullptr when none can be had (also for size 0:
// one byte is obtained then, so a buffer always has an address).
void* obtain_memory(std::size_t size);
// Gives memory from obtain_memory back; nullptr is ignored.
void release_memory(void* memory);

// Test seam: the `nth` call of obtain_memory from now on (1 = the next) fails; 0 disarms it.
void fail_allocation_at(unsigned nth);
// Test seam: how many times obtain_memory has been called since the last fail_allocation_at.
unsigned allocation_calls();
// Test seam: how many blocks obtain_memory has handed out and release_memory not yet taken back.
long allocations_held();

} // namespace ptm
