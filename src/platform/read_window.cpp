// The position and the read window of each open file, and the loops that move its bytes, all
// through the table of system calls. The window is dropped at a seek to offset 0 and at every
// write through the handle, so every walk of a library, which starts at the header, reads the
// file as it is.
#include "platform/read_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/memory.h"
#include "platform/signals.h"
#include "platform/system_calls.h"

namespace ptm {

OpenFile open_files[kept_descriptors];

namespace {

// The room of a window. A fill reads all of it when the read lands close behind the last one (a
// walk over small entries), else a short piece (a walk over large entries then reads little
// more than their headers).
constexpr std::uint32_t window_room = 65536;
constexpr std::uint32_t short_fill = 4096;
// A read at least this large that the window cannot serve goes straight into the caller's
// buffer: it would use most of a fill anyway.
constexpr std::uint32_t direct_read = window_room / 2;

// Reads at `at` until `count` bytes, the end of the file, an error or a signal that ends the run;
// returns the number read.
std::uint32_t pread_fully(int fd, std::uint8_t* buffer, std::uint32_t count, std::int64_t at) {
  std::uint32_t done = 0;
  while (done < count && calls_may_go_on()) {
    const ssize_t got = retry_interrupted(
        [&] { return system_calls.pread(fd, buffer + done, count - done, at + done); });
    if (got <= 0) {
      break;
    }
    done += static_cast<std::uint32_t>(got);
  }
  return done;
}

// Returns the position `offset` from `origin` stands for, or -1 when it cannot be had.
std::int64_t seek_target(int fd, std::int32_t offset, int origin) {
  std::int64_t base = 0;
  if (origin == seek_from_current || origin == seek_from_end) {
    base = system_calls.lseek(fd, 0, origin == seek_from_current ? SEEK_CUR : SEEK_END);
    if (base < 0) {
      return -1;
    }
  } else if (origin != seek_from_start) {
    return -1;
  }
  const std::int64_t target = base + offset;
  return target >= 0 && target <= last_position ? target : -1;
}

// Tells whether the file has a window, obtaining it the first time; without memory it never
// asks again, and its reads go to the file.
bool window_ready(OpenFile& file) {
  if (file.window == nullptr && !file.window_refused) {
    file.window = static_cast<std::uint8_t*>(obtain_memory(window_room));
    file.window_refused = file.window == nullptr;
  }
  return file.window != nullptr;
}

// Fills the window from the position, with at least `wanted` bytes where the file has them;
// returns how many it holds now (0 at the end of the file or on an error).
std::uint32_t fill_window(OpenFile& file, int fd, std::uint32_t wanted) {
  const std::int64_t skipped = file.position - file.read_end;
  const std::uint32_t size =
      skipped >= 0 && skipped < short_fill ? window_room : std::max(wanted, short_fill);
  file.window_start = file.position;
  file.window_held = pread_fully(fd, file.window, size, file.position);
  return file.window_held;
}

// Returns the size of the file open on `fd`, noting where that leaves the descriptor's offset;
// -1 on failure.
std::int64_t file_size(OpenFile& file, int fd) {
  file.descriptor_at = system_calls.lseek(fd, 0, SEEK_END);
  return file.descriptor_at;
}

} // namespace

// (The calls that are rare are kept out of line, so the ones a walk makes by the thousand stay
// short.)
[[gnu::noinline]] void look_at_file(int fd, OpenFile& file) {
  const off_t at = system_calls.lseek(fd, 0, SEEK_CUR);
  if (at < 0) {
    file.mode = errno == ESPIPE ? OpenFile::Mode::plain : OpenFile::Mode::unknown;
    return;
  }
  file.mode = OpenFile::Mode::kept;
  file.position = at;
  file.descriptor_at = at;
  file.read_end = at;
}

void forget_file(int fd) {
  if (fd < kept_descriptors) {
    release_memory(open_files[fd].window);
    open_files[fd] = OpenFile{};
  }
}

[[gnu::noinline]] std::uint16_t read_past_window(OpenFile& file, int fd, std::uint8_t* buffer,
                                                 std::uint16_t count, std::uint16_t done) {
  while (done < count) {
    const auto rest = static_cast<std::uint16_t>(count - done);
    if (rest >= direct_read || !window_ready(file)) {
      const std::uint32_t got = pread_fully(fd, buffer + done, rest, file.position);
      file.position += got;
      file.read_end = file.position;
      return static_cast<std::uint16_t>(done + got);
    }
    if (fill_window(file, fd, rest) == 0) {
      break;
    }
    done = static_cast<std::uint16_t>(done + copy_from_window(file, buffer + done, rest));
  }
  return done;
}

std::uint16_t read_through_view(OpenFile& file, int fd, std::uint8_t* buffer, std::uint16_t count) {
  const std::int64_t at = file.position;
  if (at >= file.view->length) {
    return 0;
  }
  const auto wanted =
      static_cast<std::uint16_t>(std::min<std::int64_t>(count, file.view->length - at));
  const std::uint16_t got = read_kept(file, fd, buffer, wanted);
  const std::size_t held =
      apply_rollback_view(*file.view, static_cast<std::uint32_t>(at), buffer, got, wanted);
  file.position = at + static_cast<std::int64_t>(held);
  file.read_end = file.position;
  return static_cast<std::uint16_t>(held);
}

std::uint16_t write_kept(OpenFile& file, int fd, const std::uint8_t* bytes, std::uint16_t count) {
  file.window_held = 0;
  if (file.descriptor_at != file.position) {
    file.descriptor_at =
        system_calls.lseek(fd, file.position, SEEK_SET) == file.position ? file.position : -1;
    if (file.descriptor_at < 0) {
      return 0;
    }
  }
  const std::uint16_t written = write_fully(fd, bytes, count);
  file.position += written;
  file.descriptor_at = file.position;
  return written;
}

std::uint32_t seek_kept(OpenFile& file, int fd, std::int32_t offset, int origin) {
  std::int64_t base = 0;
  if (origin == seek_from_current) {
    base = file.position;
  } else if (origin == seek_from_end) {
    base = file.view != nullptr ? std::int64_t{file.view->length} : file_size(file, fd);
    if (base < 0) {
      return file_position_error;
    }
  } else if (origin != seek_from_start) {
    return file_position_error;
  }
  const std::int64_t target = base + offset;
  if (target < 0 || target > last_position) {
    return file_position_error;
  }
  file.position = target;
  if (target == 0) {
    file.window_held = 0;
    file.read_end = 0;
  }
  return static_cast<std::uint32_t>(target);
}

std::uint16_t read_fully(int fd, std::uint8_t* buffer, std::uint16_t count) {
  std::uint16_t done = 0;
  while (done < count && calls_may_go_on()) {
    const ssize_t got =
        retry_interrupted([&] { return system_calls.read(fd, buffer + done, count - done); });
    if (got <= 0) {
      break;
    }
    done = static_cast<std::uint16_t>(done + got);
  }
  return done;
}

std::uint16_t write_fully(int fd, const std::uint8_t* buffer, std::uint16_t count) {
  std::uint16_t done = 0;
  while (done < count && calls_may_go_on()) {
    const ssize_t put =
        retry_interrupted([&] { return system_calls.write(fd, buffer + done, count - done); });
    if (put <= 0) {
      break;
    }
    done = static_cast<std::uint16_t>(done + put);
  }
  return done;
}

[[gnu::noinline]] std::int64_t tell_plain(int fd) {
  return system_calls.lseek(fd, 0, SEEK_CUR);
}

[[gnu::noinline]] std::uint32_t seek_plain(int fd, std::int32_t offset, int origin) {
  const std::int64_t target = seek_target(fd, offset, origin);
  if (target < 0) {
    return file_position_error;
  }
  return system_calls.lseek(fd, target, SEEK_SET) == target ? static_cast<std::uint32_t>(target)
                                                            : file_position_error;
}

} // namespace ptm
