// A new file made with O_EXCL, so an existing file (or a link to one) is never written, and
// taken away again when writing it fails. A replacement is such a new file beside the old one,
// written through the file primitives (so the tests' fault points reach it) and renamed over it.
#include "companions/new_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "companions/glyph_text.h"
#include "platform/file_causes.h"
#include "platform/file_io.h"
#include "platform/file_lookup.h"

namespace ptm {
namespace {

// How many names beside the file a replacement tries before it gives up: one left behind by a
// run that was killed is passed over, never written.
constexpr int replacement_names = 10;

// Returns the reason of the failure of a primitive: its error code, or a general one where the
// failure set none.
const char* failure_words(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

// Writes all of `bytes` through `handle`; false when a write fails, with its error in `error`.
bool write_through(FileHandle handle, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const auto piece = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0x8000));
    errno = 0;
    const std::uint16_t n = file_write(bytes.data(), piece, handle);
    if (n == 0) {
      error = errno;
      return false;
    }
    bytes.remove_prefix(n);
  }
  return true;
}

// Makes a new file beside `path` with `permissions`; its handle with its name in `made`, or 0
// with the error in `error`.
FileHandle create_beside(const std::string& path, std::uint32_t permissions, std::string& made,
                         int& error) {
  const std::string directory = directory_of(path);
  const std::string stem = (path.find('/') == std::string::npos ? std::string() : directory + "/") +
                           "." + name_of(path) + ".new";
  for (int k = 0; k < replacement_names; ++k) {
    made = stem + std::to_string(::getpid()) + (k == 0 ? "" : "-" + std::to_string(k));
    errno = 0;
    if (const FileHandle handle = file_create(made.c_str(), permissions); handle != 0) {
      return handle;
    }
    error = errno;
    if (error != EEXIST) {
      break;
    }
  }
  return 0;
}

} // namespace

bool write_new_file(const std::string& path, std::string_view bytes, Output& output) {
  if (path == "-") {
    output.out.append(bytes);
    return true;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int error = errno;
    fail(output, status_file_error,
         printable(path) + ": " +
             (error == EEXIST ? std::string("exists already; it is never overwritten")
                              : std::string(std::strerror(error))));
    return false;
  }
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  const int error = errno;
  const bool closed = ::close(fd) == 0;
  if (written && closed) {
    return true;
  }
  ::unlink(path.c_str());
  fail(output, status_file_error,
       printable(path) + ": cannot be written: " + write_failure_text(written ? errno : error));
  return false;
}

bool replace_file(const std::string& path, std::string_view bytes, Output& output) {
  if (path == "-") {
    output.out.append(bytes);
    return true;
  }
  struct stat old {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    fail(output, status_file_error,
         printable(path) + (S_ISLNK(old.st_mode)
                                ? ": a symbolic link: only a file is replaced, never what a link "
                                  "points to"
                                : ": not a regular file: only a regular file is replaced"));
    return false;
  }
  const std::uint32_t permissions = exists ? (old.st_mode & 07777) : 0666;
  std::string made;
  int error = 0;
  const FileHandle handle = create_beside(path, permissions, made, error);
  if (handle == 0) {
    fail(output, status_file_error,
         printable(path) + ": cannot make the new file beside it: " + failure_words(error));
    return false;
  }
  bool done = write_through(handle, bytes, error);
  if (done) {
    error = file_sync(handle);
    done = error == 0;
  }
  const int close_error = file_close(handle);
  if (done && close_error != 0) {
    error = close_error;
    done = false;
  }
  if (done && ::rename(made.c_str(), path.c_str()) != 0) {
    error = errno;
    done = false;
  }
  if (!done) {
    (void)file_remove(made.c_str());
    fail(output, status_file_error,
         printable(path) + ": cannot be replaced: " + failure_words(error) +
             (exists ? "; the old file is left as it was" : ""));
    return false;
  }
  (void)directory_sync(directory_of(path).c_str()); // the rename made durable where it can be
  return true;
}

} // namespace ptm
