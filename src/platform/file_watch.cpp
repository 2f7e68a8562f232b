// The watcher of watch_file_writes: entries a test puts in front of the write, sync, truncation,
// creation, removal and directory sync of the table of primitives while it watches, and takes
// away again, so that the primitives themselves hold no watcher. Only programs that watch link
// this file.
#include <utility>

#include "platform/file_io.h"

namespace ptm {
namespace {

std::function<void(const FileEvent&)> watcher;
// The entries the watching ones stand in front of.
FilePrimitives beneath{};
bool watching = false;

// The start of a write is told from where the position is after it (asked of the real
// primitive, which the seam does not count), as no call is made before the write is.
std::uint16_t watched_write(const void* buffer, std::uint16_t count, FileHandle handle) {
  const std::uint16_t written = beneath.write(buffer, count, handle);
  if (written > 0) {
    const std::uint32_t end = real_file_primitives.tell(handle);
    const std::uint32_t at = end == file_position_error ? end : end - written;
    watcher({FileEventKind::write, handle, at, static_cast<const std::uint8_t*>(buffer), written});
  }
  return written;
}

int watched_sync(FileHandle handle) {
  const int result = beneath.sync(handle);
  if (result == 0) {
    watcher({FileEventKind::sync, handle});
  }
  return result;
}

int watched_truncate(FileHandle handle, std::uint32_t length) {
  const int result = beneath.truncate(handle, length);
  if (result == 0) {
    watcher({FileEventKind::truncate, handle, length});
  }
  return result;
}

FileHandle watched_create(const char* path, std::uint32_t permissions) {
  const FileHandle handle = beneath.create(path, permissions);
  if (handle != 0) {
    watcher({FileEventKind::create, handle, 0, nullptr, 0, path});
  }
  return handle;
}

int watched_remove(const char* path) {
  const int result = beneath.remove(path);
  if (result == 0) {
    watcher({FileEventKind::remove, 0, 0, nullptr, 0, path});
  }
  return result;
}

int watched_directory_sync(const char* path) {
  const int result = beneath.directory_sync(path);
  if (result == 0) {
    watcher({FileEventKind::directory_sync, 0, 0, nullptr, 0, path});
  }
  return result;
}

} // namespace

void watch_file_writes(std::function<void(const FileEvent&)> watch) {
  watcher = std::move(watch);
  if (watcher && !watching) {
    beneath = file_primitives;
    file_primitives.write = watched_write;
    file_primitives.sync = watched_sync;
    file_primitives.truncate = watched_truncate;
    file_primitives.create = watched_create;
    file_primitives.remove = watched_remove;
    file_primitives.directory_sync = watched_directory_sync;
    watching = true;
  } else if (!watcher && watching) {
    file_primitives.write = beneath.write;
    file_primitives.sync = beneath.sync;
    file_primitives.truncate = beneath.truncate;
    file_primitives.create = beneath.create;
    file_primitives.remove = beneath.remove;
    file_primitives.directory_sync = beneath.directory_sync;
    watching = false;
  }
}

} // namespace ptm
