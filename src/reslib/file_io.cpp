// The file primitives on POSIX open/read/write/lseek/close/fdatasync: only regular files are
// opened, a handle is the descriptor plus one, partial transfers are looped and interrupted
// calls made again unless the run is to end, one counter lets tests make the Nth call of any
// primitive fail, and a watcher lets them see every write and sync.
#include "reslib/file_io.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "console/signals.h"

namespace ptm {
namespace {

unsigned calls = 0;
unsigned failing_call = 0;
FileFault failing_fault = FileFault::error;
std::function<void(const FileEvent&)> watcher;

// The highest position a seek or tell can report; one more is the error value.
constexpr std::int64_t last_position = 0xFFFFFFFE;

// Counts one primitive call; returns true when it is the one armed to fail (one armed to be
// interrupted has the signal noted instead, and goes on).
bool call_fails() {
  ++calls;
  if (failing_call == 0 || calls != failing_call) {
    return false;
  }
  if (failing_fault == FileFault::interrupted) {
    note_signal(SIGTERM);
    return false;
  }
  return true;
}

// Returns the descriptor behind `handle`, or -1 for no file.
int descriptor(FileHandle handle) {
  return handle > 0 ? handle - 1 : -1;
}

// Reads until `count` bytes, the end of the file, an error or a signal that ends the run;
// returns the number read.
std::uint16_t read_fully(int fd, std::uint8_t* buffer, std::uint16_t count) {
  std::uint16_t done = 0;
  while (done < count && calls_may_go_on()) {
    const ssize_t got = ::read(fd, buffer + done, count - done);
    if (got < 0 && errno == EINTR) {
      continue; // made again only if the loop may go on
    }
    if (got <= 0) {
      break;
    }
    done = static_cast<std::uint16_t>(done + got);
  }
  return done;
}

// Writes until `count` bytes, an error or a signal that ends the run (one held for the write
// waits for it); returns the number written.
std::uint16_t write_fully(int fd, const std::uint8_t* buffer, std::uint16_t count) {
  std::uint16_t done = 0;
  while (done < count && calls_may_go_on()) {
    const ssize_t put = ::write(fd, buffer + done, count - done);
    if (put < 0 && errno == EINTR) {
      continue; // made again only if the loop may go on
    }
    if (put <= 0) {
      break;
    }
    done = static_cast<std::uint16_t>(done + put);
  }
  return done;
}

// Returns the position `offset` from `origin` stands for, or -1 when it cannot be had.
std::int64_t seek_target(int fd, std::int32_t offset, int origin) {
  std::int64_t base = 0;
  if (origin == seek_from_current || origin == seek_from_end) {
    base = ::lseek(fd, 0, origin == seek_from_current ? SEEK_CUR : SEEK_END);
    if (base < 0) {
      return -1;
    }
  } else if (origin != seek_from_start) {
    return -1;
  }
  const std::int64_t target = base + offset;
  return target >= 0 && target <= last_position ? target : -1;
}

// Tells whether the file open on `fd` is a regular file that a permission bit grants write
// access to someone: a FIFO, device, socket or directory is no file, and one that grants write
// access to nobody is read-only, for root as well.
bool usable_file(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Lets reads and writes on `fd` wait again; false when the flag could not be cleared.
bool clear_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

int open_regular_file(const char* path) {
  if (path == nullptr) {
    return -1;
  }
  int fd = -1;
  do {
    // Without waiting: a FIFO would wait here for a writer, as its reads would for data.
    fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR && calls_may_go_on());
  if (fd < 0) {
    return -1;
  }
  // The check is made on what was opened, not on the name, which may change meanwhile.
  if (!usable_file(fd) || !clear_nonblocking(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

FileHandle file_open(const char* path) {
  if (call_fails()) {
    return 0;
  }
  const int fd = open_regular_file(path);
  return fd >= 0 ? fd + 1 : 0;
}

int file_close(FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0) {
    return EBADF;
  }
  // The descriptor is given back even when the call is made to fail, so tests leak nothing;
  // an interrupted close is not retried, as the descriptor is gone on Linux either way.
  const int result = ::close(fd);
  if (fails) {
    return EIO;
  }
  return result == 0 ? 0 : errno;
}

std::uint16_t file_read(void* buffer, std::uint16_t count, FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0 || buffer == nullptr || (fails && failing_fault != FileFault::short_read)) {
    return 0;
  }
  const std::uint16_t wanted = fails ? static_cast<std::uint16_t>(count / 2) : count;
  return read_fully(fd, static_cast<std::uint8_t*>(buffer), wanted);
}

std::uint16_t file_write(const void* buffer, std::uint16_t count, FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0 || buffer == nullptr || (fails && failing_fault != FileFault::short_write)) {
    return 0;
  }
  const std::uint16_t wanted = fails ? static_cast<std::uint16_t>(count / 2) : count;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const off_t at = watcher ? ::lseek(fd, 0, SEEK_CUR) : 0;
  const std::uint16_t written = write_fully(fd, bytes, wanted);
  if (watcher && written > 0) {
    watcher(FileEvent{false, handle, static_cast<std::uint32_t>(at), bytes, written});
  }
  return written;
}

std::uint32_t file_seek(FileHandle handle, std::int32_t offset, int origin) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0 || fails) {
    return file_position_error;
  }
  const std::int64_t target = seek_target(fd, offset, origin);
  if (target < 0 || ::lseek(fd, target, SEEK_SET) != target) {
    return file_position_error;
  }
  return static_cast<std::uint32_t>(target);
}

std::uint32_t file_tell(FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0 || fails) {
    return file_position_error;
  }
  const std::int64_t at = ::lseek(fd, 0, SEEK_CUR);
  return at >= 0 && at <= last_position ? static_cast<std::uint32_t>(at) : file_position_error;
}

int file_sync(FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0) {
    return EBADF;
  }
  if (fails) {
    return EIO;
  }
  int result = 0;
  do {
    result = ::fdatasync(fd);
  } while (result != 0 && errno == EINTR && calls_may_go_on());
  if (result != 0) {
    return errno;
  }
  if (watcher) {
    watcher(FileEvent{true, handle, 0, nullptr, 0});
  }
  return 0;
}

void fail_file_call_at(unsigned nth, FileFault fault) {
  calls = 0;
  failing_call = nth;
  failing_fault = fault;
}

FileHandle adopt_descriptor(int fd) {
  return fd >= 0 ? fd + 1 : 0;
}

unsigned file_calls() {
  return calls;
}

void watch_file_writes(std::function<void(const FileEvent&)> watch) {
  watcher = std::move(watch);
}

} // namespace ptm
