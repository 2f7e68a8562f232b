// The six file primitives the resource libraries reach their files through, on POSIX calls,
// with a seam that lets tests make the Nth call fail.
#pragma once

#include <cstdint>

namespace ptm {

// A file handle: positive when open, 0 for no file.
using FileHandle = int;

constexpr std::uint32_t file_position_error = 0xFFFFFFFF;
constexpr int seek_from_start = 0;
constexpr int seek_from_current = 1;
// From the end of the file: used by the removal to learn the file's size before its move.
constexpr int seek_from_end = 2;

// Opens an existing file for reading and writing (never creating or truncating it); returns
// its handle, or 0 (also for a file whose permission bits grant write access to nobody).
FileHandle file_open(const char* path);
// Closes `handle`; returns 0 on success, else the platform's error code.
int file_close(FileHandle handle);
// Reads up to `count` bytes at the current position; returns the number read (0 at the end of
// the file and on failure alike).
std::uint16_t file_read(void* buffer, std::uint16_t count, FileHandle handle);
// Writes `count` bytes at the current position; returns the number written, 0 on failure.
std::uint16_t file_write(const void* buffer, std::uint16_t count, FileHandle handle);
// Moves the position by `offset` from the start (origin 0), the current position (origin 1) or
// the end (origin 2); returns the new position, or file_position_error (a position below 0 or
// above 0xFFFFFFFE is refused, and the position is then unchanged).
std::uint32_t file_seek(FileHandle handle, std::int32_t offset, int origin);
// Returns the current position, or file_position_error.
std::uint32_t file_tell(FileHandle handle);

// Test seam: how the chosen call fails.
enum class FileFault : std::uint8_t {
  error,      // the call fails outright (read/write return 0, seek/tell the error position)
  short_read, // a read returns half of what it would (a write fails as with `error`)
  short_write // a write writes half of what it was given (a read fails as with `error`)
};
// Test seam: the `nth` call of any primitive from now on (1 = the next) fails as `fault`;
// 0 disarms it.
void fail_file_call_at(unsigned nth, FileFault fault);
// Test seam: how many primitive calls were made since the last fail_file_call_at.
unsigned file_calls();

} // namespace ptm
