// The one opener of the file layer: opening an existing file with the cause of a failure told
// from what the opening itself saw (the open, the fstat of its descriptor, the flock on it),
// never from a second look at the name, for reading alone or for update; and the one open every
// opening makes. A file opened here is locked through file_lock (file_io.h).
#pragma once

#include <cstdint>

#include "platform/file_causes.h"

namespace ptm {

// How a file is to be used.
enum class FileAccess : std::uint8_t {
  read,   // only read: a read-only file will do
  update, // read and written
};

// A file opened by open_file: its descriptor, or -1 and why not.
struct OpenedFile {
  int fd = -1;
  bool read_only = false; // its permission bits grant write access to nobody
  FileProblem problem;
};

// Opens `path` with `flags` (O_CLOEXEC and O_NOCTTY added) and, when it creates the file, the
// permission bits `permissions`, made again after an interrupted open unless the run is to end;
// returns the descriptor, or -1 with errno set.
int open_descriptor(const char* path, int flags, std::uint32_t permissions = 0);
// Opens the existing file `path` without waiting (neither a FIFO nor a device can hold the open
// up), checks the descriptor and lets it wait again: a regular file, and for update one that a
// permission bit lets someone write (for root as well), opened once more for reading and writing
// through that descriptor, so it is the same file. Never creates or truncates a file.
OpenedFile open_file(const char* path, FileAccess access);
// Returns why the file open on `fd` cannot be used as `access` asks: not a regular file (a FIFO,
// device, socket or directory), or for update one whose permission bits grant write access to
// nobody (for root as well); no problem when it can. `read_only` tells whether its bits grant
// write access to nobody.
FileProblem opened_file_problem(int fd, FileAccess access, bool& read_only);
// Lets reads and writes on `fd` wait again; false when the flag could not be cleared.
bool clear_nonblocking(int fd);
// Returns a descriptor for reading and writing the very file open on `fd` (`path` is its name,
// used only where the system cannot reopen a descriptor), or -1 with why in `problem`.
int reopen_for_update(int fd, const char* path, FileProblem& problem);

} // namespace ptm
