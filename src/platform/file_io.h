// The file primitives the resource libraries and the journal reach their files through, on POSIX
// calls: the six of the format, a sync, and what the journal needs besides (an exclusive create,
// a read-only open, an open that follows no link, the size, a truncation, a removal by name, a
// sync of a directory, a lock, and what fstat tells of an open file). A file that can seek has
// its position kept with the handle (a seek or a tell makes no system call) and small reads
// served from a window of up to 64 KiB of the file, dropped at every seek to offset 0, every
// write and every truncation. A handle can be made to see a file as a rollback would leave it,
// for readers beside a journal.
//
// Each primitive is one call through the table `file_primitives`, and each system call they
// make one call through `system_calls` (system_calls.h); a program calls the real ones. The
// test seams at the end of this header (made in fault_points.cpp and file_watch.cpp, which only
// tests and fuzz targets link) put a fault point in front of every primitive: it counts the
// calls and makes the Nth fail; and a watcher in front of those that change a file.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rollback_view.h"

namespace ptm {

// A file handle: positive when open, 0 for no file.
using FileHandle = int;

constexpr std::uint32_t file_position_error = 0xFFFFFFFF;
constexpr int seek_from_start = 0;
constexpr int seek_from_current = 1;
// From the end of the file: used by the removal to learn the file's size before its move.
constexpr int seek_from_end = 2;

// Opens an existing regular file for reading and writing as open_file (file_opening.h) opens it
// for update; returns its handle, or 0.
inline FileHandle file_open(const char* path);
// Closes `handle`; returns 0 on success, else the platform's error code.
inline int file_close(FileHandle handle);
// Reads up to `count` bytes at the current position; returns the number read (0 at the end of
// the file and on failure alike).
inline std::uint16_t file_read(void* buffer, std::uint16_t count, FileHandle handle);
// Writes `count` bytes at the current position; returns the number written, 0 on failure.
inline std::uint16_t file_write(const void* buffer, std::uint16_t count, FileHandle handle);
// Moves the position by `offset` from the start (origin 0), the current position (origin 1) or
// the end (origin 2); returns the new position, or file_position_error (a position below 0 or
// above 0xFFFFFFFE is refused, and the position is then unchanged).
inline std::uint32_t file_seek(FileHandle handle, std::int32_t offset, int origin);
// Returns the current position, or file_position_error.
inline std::uint32_t file_tell(FileHandle handle);
// Makes the data written through `handle` durable (fdatasync), so that what is written after it
// cannot reach the disk before it; returns 0 on success, else the platform's error code.
inline int file_sync(FileHandle handle);

// Creates the file `path` for reading and writing with the permission bits `permissions` (less
// the umask); it must not exist (a file of any kind under the name, or a dangling link, makes it
// fail). Returns its handle, or 0.
inline FileHandle file_create(const char* path, std::uint32_t permissions = 0666);
// Opens the existing regular file `path` for reading only as open_file opens it (its permission
// bits are not looked at); returns its handle, or 0.
inline FileHandle file_open_reading(const char* path);
// Returns the size of the file (fstat), or file_position_error when it cannot be had or is
// beyond the reach of a position.
inline std::uint32_t file_length(FileHandle handle);
// Cuts the file to `length` bytes (or fills it up to them with zeros), leaving the position;
// returns 0 on success, else the platform's error code.
inline int file_truncate(FileHandle handle, std::uint32_t length);
// Removes the name `path` from its directory; returns 0 on success, else the platform's error
// code.
inline int file_remove(const char* path);
// Makes the names created and removed in the directory `path` durable (fsync of the directory);
// returns 0 on success, also where the file system cannot sync a directory at all, else the
// platform's error code.
inline int directory_sync(const char* path);
// How a file is locked: exclusive for an edit (no other open file may hold a lock on it), shared
// for a reader (with other readers, never beside an edit).
enum class FileLock : std::uint8_t { exclusive, shared };
// The one lock of the file layer: takes the advisory lock (flock) of the file as `kind` says,
// trying again until `wait_ms` milliseconds have passed (0: once, without waiting); returns 0
// when it is held now, EWOULDBLOCK when another open file holds a lock on it still, EINTR when a
// terminating signal came meanwhile, else the platform's error code. (The seam counts only the
// exclusive one.)
inline int file_lock(FileHandle handle, std::int64_t wait_ms = 0,
                     FileLock kind = FileLock::exclusive);
// Gives every lock wait from now on one deadline, `total_ms` milliseconds from now (a negative
// `total_ms`: none): a run that waits for several files waits no longer in all than it was
// told; and lets an exclusive lock that only readers keep from it (a shared lock can be had)
// wait up to `readers_ms` from its start for them, whatever the deadline. Not a primitive.
void share_lock_wait(std::int64_t total_ms, std::int64_t readers_ms = 0);
// Gives up the lock that file_lock took; not a primitive (the seam does not count it).
void file_unlock(FileHandle handle);
// Drops the read window of `handle`, so that its next read comes from the file as it is now; not
// a primitive.
void file_drop_window(FileHandle handle);
// Returns a handle of its own for the open file `fd` (a duplicate of the descriptor, sharing its
// offset and lock), or 0; file_close closes the duplicate only. Not a primitive.
FileHandle file_share(int fd);

// Returns the system's reason (an errno value) for the first write, sync, creation or
// truncation of a primitive, or of a stream write of PTM.EXE, that failed since
// forget_write_failure; 0 when none did. A failed edit is told with it. Not a primitive.
int first_write_failure();
// Forgets the failure first_write_failure returns, before an edit begins. Not a primitive.
void forget_write_failure();
// Notes `error` as the reason of a failed write, unless one is noted already. Not a primitive.
void note_write_failure(int error);

// Opens whatever `path` names for reading without waiting and without following it when it is a
// symbolic link (a FIFO, directory or device is opened too, for file_identity to tell what it
// is: nothing may be read from one); returns its handle, or 0 with the platform's error code in
// `error` (ELOOP for a symbolic link).
inline FileHandle file_open_unfollowed(const char* path, int& error);

// What the system tells of an open file (fstat of its descriptor).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t owner = 0; // its user id
  std::uint32_t group = 0; // its group id
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0; // its permission bits (of 07777)
  bool regular = false;
};
// Fills `identity` for the open file `handle`; false when it cannot be had. Not a primitive.
bool file_identity(FileHandle handle, FileIdentity& identity);
// Gives the open file `handle` to the user `owner` and the group `group`; returns 0 on success,
// else the platform's error code. Not a primitive.
int file_give_to(FileHandle handle, std::uint32_t owner, std::uint32_t group);
// Returns the user id the program runs as (its effective one).
std::uint32_t running_user();

// Makes every read, seek from the end and file_length of `handle` see the file as `view` says
// (its length, its saved bytes over the file's); nullptr lets it see the file again. `view`
// must outlive its use; writes through such a handle fail. (Only a regular file's descriptor
// below 256, whose position is kept here, can take a view.) Not a primitive.
void file_view_through(FileHandle handle, const RollbackView* view);

// Test seam: how the chosen call fails.
enum class FileFault : std::uint8_t {
  error,       // the call fails outright (read/write return 0, seek/tell the error position)
  short_read,  // a read returns half of what it would (a write fails as with `error`)
  short_write, // a write writes half of what it was given (a read fails as with `error`)
  interrupted, // SIGTERM arrives as the call begins (noted as its handler notes it); the call
               // goes on as far as its loop may
  eintr        // the call's first system call comes back interrupted (EINTR), as after a signal
               // whose handler does not restart calls; the call goes on as its loop may
};
// Test seam: the `nth` call of any primitive from now on (1 = the next) fails as `fault` (a
// sync made to fail syncs nothing); 0 disarms it. The file fault point of fault_point.h.
void fail_file_call_at(unsigned nth, FileFault fault);
// Test seam: how many primitive calls were made since the last fail_file_call_at.
unsigned file_calls();
// Test seam: how many read, pread, write and lseek system calls the file layer has made in all
// (counted by the fault points' entries in the table of system calls).
unsigned long file_system_calls();

// A handle for the descriptor `fd` the caller opened (one of open_file's, for reading alone or
// for its lock; in tests a pipe, say, whose transfers come in pieces and can wait); file_close
// closes it.
FileHandle adopt_descriptor(int fd);
// Returns the descriptor of `handle`, or -1 for no file. Not a primitive.
int handle_descriptor(FileHandle handle);
// Puts the open file `fd` (the same file as `handle`'s, opened anew, for writing) in the place
// of the descriptor of `handle`, which keeps its number and its window's memory, and closes
// `fd`; the descriptor replaced, and so its lock, is closed. Returns 0, else the platform's
// error code (`fd` closed either way). Not a primitive.
int file_take_descriptor(FileHandle handle, int fd);

// Test seam: what one call that changed a file or a directory did.
enum class FileEventKind : std::uint8_t {
  write,         // bytes reached the file
  sync,          // the file was synced
  truncate,      // the file was cut to (or filled up to) `offset` bytes
  create,        // the file `path` was created, as `handle`
  remove,        // the name `path` was removed
  directory_sync // the directory `path` was synced
};
// Test seam: one call that succeeded in changing a file or a directory.
struct FileEvent {
  FileEventKind kind = FileEventKind::write;
  FileHandle handle = 0;               // the file written, synced, cut or created
  std::uint32_t offset = 0;            // where the write began; the length cut to
  const std::uint8_t* bytes = nullptr; // the bytes that reached the file, valid during the call
  std::uint16_t count = 0;             // how many they are
  const char* path = nullptr;          // the name created or removed, the directory synced
};
// Test seam: `watch` hears of every write, sync, truncation, creation, removal and directory
// sync from now on, once each is done (its entries put in front of those of
// `file_primitives`); an empty function stops it and takes them away.
void watch_file_writes(std::function<void(const FileEvent&)> watch);

// The primitives as one table, each public primitive above one call through it, so that a test
// build can put a fault point in front of every one; a program calls the real ones.
struct FilePrimitives {
  FileHandle (*open)(const char* path);
  int (*close)(FileHandle handle);
  std::uint16_t (*read)(void* buffer, std::uint16_t count, FileHandle handle);
  std::uint16_t (*write)(const void* buffer, std::uint16_t count, FileHandle handle);
  std::uint32_t (*seek)(FileHandle handle, std::int32_t offset, int origin);
  std::uint32_t (*tell)(FileHandle handle);
  int (*sync)(FileHandle handle);
  FileHandle (*create)(const char* path, std::uint32_t permissions);
  FileHandle (*open_reading)(const char* path);
  FileHandle (*open_unfollowed)(const char* path, int& error);
  std::uint32_t (*length)(FileHandle handle);
  int (*truncate)(FileHandle handle, std::uint32_t length);
  int (*remove)(const char* path);
  int (*directory_sync)(const char* path);
  int (*lock)(FileHandle handle, std::int64_t wait_ms, FileLock kind);
};
// The table the primitives are called through.
extern FilePrimitives file_primitives;
// The real primitives.
extern const FilePrimitives real_file_primitives;

inline FileHandle file_open(const char* path) {
  return file_primitives.open(path);
}
inline int file_close(FileHandle handle) {
  return file_primitives.close(handle);
}
inline std::uint16_t file_read(void* buffer, std::uint16_t count, FileHandle handle) {
  return file_primitives.read(buffer, count, handle);
}
inline std::uint16_t file_write(const void* buffer, std::uint16_t count, FileHandle handle) {
  return file_primitives.write(buffer, count, handle);
}
inline std::uint32_t file_seek(FileHandle handle, std::int32_t offset, int origin) {
  return file_primitives.seek(handle, offset, origin);
}
inline std::uint32_t file_tell(FileHandle handle) {
  return file_primitives.tell(handle);
}
inline int file_sync(FileHandle handle) {
  return file_primitives.sync(handle);
}
inline FileHandle file_create(const char* path, std::uint32_t permissions) {
  return file_primitives.create(path, permissions);
}
inline FileHandle file_open_reading(const char* path) {
  return file_primitives.open_reading(path);
}
inline FileHandle file_open_unfollowed(const char* path, int& error) {
  return file_primitives.open_unfollowed(path, error);
}
inline std::uint32_t file_length(FileHandle handle) {
  return file_primitives.length(handle);
}
inline int file_truncate(FileHandle handle, std::uint32_t length) {
  return file_primitives.truncate(handle, length);
}
inline int file_remove(const char* path) {
  return file_primitives.remove(path);
}
inline int directory_sync(const char* path) {
  return file_primitives.directory_sync(path);
}
inline int file_lock(FileHandle handle, std::int64_t wait_ms, FileLock kind) {
  return file_primitives.lock(handle, wait_ms, kind);
}

} // namespace ptm
