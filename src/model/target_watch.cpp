// The watcher of watch_target_writes: a write of the table of system calls that a test puts in
// front of the stream's while it watches, and takes away again, so that the save itself holds
// no watcher. Only programs that watch link this file.
#include <cerrno>
#include <utility>

#include "model/target_file.h"
#include "platform/system_calls.h"

namespace ptm {
namespace {

std::function<void()> watcher;
// The stream's write the watching one stands in front of; nullptr while nothing watches.
std::size_t (*fwrite_beneath)(const void*, std::size_t, std::size_t, std::FILE*) = nullptr;

// Hands the bytes to the stream, then calls the watcher, before the save flushes and syncs them;
// what the write left in errno is the save's still.
std::size_t watched_fwrite(const void* bytes, std::size_t size, std::size_t count,
                           std::FILE* stream) {
  const std::size_t written = fwrite_beneath(bytes, size, count, stream);
  const int error = errno;
  watcher();
  errno = error;
  return written;
}

} // namespace

void watch_target_writes(std::function<void()> watch) {
  watcher = std::move(watch);
  if (watcher && fwrite_beneath == nullptr) {
    fwrite_beneath = replace_system_call("fwrite", watched_fwrite);
  } else if (!watcher && fwrite_beneath != nullptr) {
    replace_system_call("fwrite", fwrite_beneath);
    fwrite_beneath = nullptr;
  }
}

} // namespace ptm
