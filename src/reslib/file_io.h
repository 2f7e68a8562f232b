// The file primitives the resource libraries reach their files through, on POSIX calls: the six
// of the format and a sync, with a seam that lets tests make the Nth call fail, one that lets
// them watch what is written, and a count of the system calls made. A file that can seek has its
// position kept with the handle (a seek or a tell makes no system call) and small reads served
// from a window of up to 64 KiB of the file, dropped at every seek to offset 0 and every write.
#pragma once

#include <cstdint>
#include <functional>

namespace ptm {

// A file handle: positive when open, 0 for no file.
using FileHandle = int;

constexpr std::uint32_t file_position_error = 0xFFFFFFFF;
constexpr int seek_from_start = 0;
constexpr int seek_from_current = 1;
// From the end of the file: used by the removal to learn the file's size before its move.
constexpr int seek_from_end = 2;

// Opens an existing regular file for reading and writing (never creating or truncating it) as
// open_regular_file does; returns its handle, or 0.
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
// Makes the data written through `handle` durable (fdatasync), so that what is written after it
// cannot reach the disk before it; returns 0 on success, else the platform's error code.
int file_sync(FileHandle handle);

// Opens the existing file `path` for reading and writing without waiting (neither a FIFO nor a
// device can hold the open up), checks the descriptor and lets it wait again; returns it, or -1
// when the file is missing, is no regular file (a FIFO, device, socket or directory), its
// permission bits grant write access to nobody, or it cannot be opened. Not a primitive: the
// test seam does not count it.
int open_regular_file(const char* path);

// Test seam: how the chosen call fails.
enum class FileFault : std::uint8_t {
  error,       // the call fails outright (read/write return 0, seek/tell the error position)
  short_read,  // a read returns half of what it would (a write fails as with `error`)
  short_write, // a write writes half of what it was given (a read fails as with `error`)
  interrupted  // SIGTERM arrives as the call begins (noted as its handler notes it); the call
               // goes on as far as its loop may
};
// Test seam: the `nth` call of any primitive from now on (1 = the next) fails as `fault` (a
// sync made to fail syncs nothing); 0 disarms it.
void fail_file_call_at(unsigned nth, FileFault fault);
// Test seam: how many primitive calls were made since the last fail_file_call_at.
unsigned file_calls();
// Test seam: how many read, pread, write and lseek system calls the primitives have made in all.
unsigned long file_system_calls();

// A handle for the descriptor `fd` the caller opened (one of open_file's, for reading alone; in
// tests a pipe, say, whose transfers come in pieces and can wait); file_close closes it.
FileHandle adopt_descriptor(int fd);

// Test seam: one write that put bytes into a file, or one sync that succeeded.
struct FileEvent {
  bool sync = false;                   // a sync; else a write
  FileHandle handle = 0;               // the file written or synced
  std::uint32_t offset = 0;            // where the write began
  const std::uint8_t* bytes = nullptr; // the bytes that reached the file, valid during the call
  std::uint16_t count = 0;             // how many they are
};
// Test seam: `watch` hears of every write and sync from now on, once each is done; an empty
// function stops it.
void watch_file_writes(std::function<void(const FileEvent&)> watch);

} // namespace ptm
