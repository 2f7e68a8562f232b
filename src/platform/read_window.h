// What the file primitives keep for each descriptor below 256 that can seek: the position
// callers see (so a seek or a tell makes no system call) and a window of up to 64 KiB of the
// file that small reads are served from, read with pread; and the loops that move bytes until
// all are moved, the end of the file, an error, or a signal that ends the run. Only file_io.cpp
// uses it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/file_io.h"
#include "platform/rollback_view.h"

namespace ptm {

// The highest position a seek or tell can report; one more is the error value.
constexpr std::int64_t last_position = 0xFFFFFFFE;
// Descriptors below this keep their position and window here; others are used plainly.
constexpr int kept_descriptors = 256;

// What the primitives keep for one descriptor.
struct OpenFile {
  enum class Mode : std::uint8_t {
    unknown, // not looked at since it was opened
    kept,    // it can seek: the position and the window are kept here
    plain    // it cannot (a pipe): its own offset is used, and no window
  } mode = Mode::unknown;
  std::int64_t position = 0;          // the position callers see
  std::int64_t descriptor_at = -1;    // where the descriptor's own offset stands; -1 unknown
  std::int64_t read_end = 0;          // just behind the last byte a read handed out
  std::uint8_t* window = nullptr;     // window_room bytes, once obtained
  bool window_refused = false;        // there was no memory for it: reads go to the file
  std::int64_t window_start = 0;      // the file offset of window[0]
  std::uint32_t window_held = 0;      // how many bytes of the file it holds; 0 when dropped
  const RollbackView* view = nullptr; // what its reads see over the file, when set
};

extern OpenFile open_files[kept_descriptors];

// Fills the record of `fd` from the descriptor on its first use: kept for a file that can seek,
// plain for one that cannot; left unknown when the descriptor is not open.
void look_at_file(int fd, OpenFile& file);

// Returns the record that keeps the position of `fd`; nullptr when the descriptor is used
// plainly: beyond the kept ones, unable to seek, or not open (the plain calls then fail as they
// would).
inline OpenFile* kept_file(int fd) {
  if (fd >= kept_descriptors) {
    return nullptr;
  }
  OpenFile& file = open_files[fd];
  if (file.mode == OpenFile::Mode::unknown) [[unlikely]] {
    look_at_file(fd, file);
  }
  return file.mode == OpenFile::Mode::kept ? &file : nullptr;
}

// Gives the record of `fd` back, its window included, before the descriptor is closed.
void forget_file(int fd);

// Copies `n` bytes from `from` to `to`. A small piece goes in 8-, 4-, 2- and 1-byte moves one
// after the other, never overlapping, so that the caller's reads of the fields it has just been
// given take them straight from those stores (the overlapping moves of memcpy make a read of an
// entry header's type wait for the stores to reach the cache).
inline void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::uint16_t n) {
  if (n >= 32) {
    std::memcpy(to, from, n);
    return;
  }
  std::uint16_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::memcpy(to + i, from + i, 8);
  }
  for (const std::uint16_t step : {4, 2, 1}) {
    if (i + step <= n) {
      std::memcpy(to + i, from + i, step);
      i = static_cast<std::uint16_t>(i + step);
    }
  }
}

// Copies what the window holds at the position, up to `count` bytes, and moves past it; returns
// the number copied.
inline std::uint16_t copy_from_window(OpenFile& file, std::uint8_t* buffer, std::uint16_t count) {
  const std::int64_t offset = file.position - file.window_start;
  if (offset < 0 || offset >= file.window_held) {
    return 0;
  }
  const auto n =
      static_cast<std::uint16_t>(std::min<std::int64_t>(count, file.window_held - offset));
  copy_bytes(buffer, file.window + offset, n);
  file.position += n;
  file.read_end = file.position;
  return n;
}

// Reads the rest of `count` bytes at the kept position once the window has given `done` of
// them: from a fresh fill of the window, or straight from the file for a large rest; returns the
// number read (fewer only at the end of the file or on an error).
std::uint16_t read_past_window(OpenFile& file, int fd, std::uint8_t* buffer, std::uint16_t count,
                               std::uint16_t done);

// Reads `count` bytes at the kept position, from the window where it holds them; returns the
// number read (fewer only at the end of the file or on an error).
inline std::uint16_t read_kept(OpenFile& file, int fd, std::uint8_t* buffer, std::uint16_t count) {
  const std::uint16_t copied = copy_from_window(file, buffer, count);
  return copied == count ? copied : read_past_window(file, fd, buffer, count, copied);
}

// Reads `count` bytes at the kept position as the file's view says: the file's bytes up to the
// view's length with the saved ones over them; returns the number read.
std::uint16_t read_through_view(OpenFile& file, int fd, std::uint8_t* buffer, std::uint16_t count);

// Writes `count` bytes at the kept position, dropping the window first; returns the number
// written.
std::uint16_t write_kept(OpenFile& file, int fd, const std::uint8_t* bytes, std::uint16_t count);

// Moves the kept position; returns the new one, or file_position_error with the position left.
// Only a seek from the end asks the file (for its size); one to offset 0 drops the window.
std::uint32_t seek_kept(OpenFile& file, int fd, std::int32_t offset, int origin);

// Reads at the descriptor's own offset until `count` bytes, the end of the file, an error or a
// signal that ends the run; returns the number read.
std::uint16_t read_fully(int fd, std::uint8_t* buffer, std::uint16_t count);
// Writes at the descriptor's own offset until `count` bytes, an error or a signal that ends the
// run (one held for the write waits for it); returns the number written.
std::uint16_t write_fully(int fd, const std::uint8_t* buffer, std::uint16_t count);
// Returns the descriptor's own offset, or -1.
std::int64_t tell_plain(int fd);
// Moves the descriptor's own offset; returns the new position, or file_position_error.
std::uint32_t seek_plain(int fd, std::int32_t offset, int origin);

} // namespace ptm
