// Explicit allocation: malloc and free behind one function, so "no memory" is an ordinary
// result that tests can bring about on any call.
#include "platform/memory.h"

#include <cstdlib>

namespace ptm {
namespace {

unsigned calls = 0;
unsigned failing_call = 0;
long held = 0;

} // namespace

void* obtain_memory(std::size_t size) {
  ++calls;
  if (failing_call != 0 && calls == failing_call) {
    return nullptr;
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  held += memory != nullptr ? 1 : 0;
  return memory;
}

void release_memory(void* memory) {
  held -= memory != nullptr ? 1 : 0;
  std::free(memory);
}

void fail_allocation_at(unsigned nth) {
  calls = 0;
  failing_call = nth;
}

unsigned allocation_calls() {
  return calls;
}

long allocations_held() {
  return held;
}

} // namespace ptm
