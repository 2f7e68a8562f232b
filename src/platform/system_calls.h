// The system calls of the file layer, every one through one table of function pointers: the
// primitives of file_io.h, the openings of file_opening.h, the directory search of
// file_lookup.h and the PTM.EXE stream make their calls as `system_calls.read(...)`. A program
// runs with the real calls and nothing else; a test looks an entry up by its name and puts a
// function of its own in its place (one that fails, counts or comes back interrupted), then
// puts the one it replaced back.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string_view>
#include <typeinfo>

namespace ptm {

// The calls, each with the real one's parameters (open and fcntl take their optional last
// argument always).
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t at);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*fcntl)(int fd, int command, int argument);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*ftruncate)(int fd, off_t length);
  int (*flock)(int fd, int operation);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*unlink)(const char* path);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* directory);
  int (*closedir)(DIR* directory);
  // The PTM.EXE stream.
  std::FILE* (*fdopen)(int fd, const char* mode);
  int (*fseek)(std::FILE* stream, long offset, int whence);
  size_t (*fread)(void* buffer, size_t size, size_t count, std::FILE* stream);
  size_t (*fwrite)(const void* bytes, size_t size, size_t count, std::FILE* stream);
  int (*fflush)(std::FILE* stream);
  int (*fclose)(std::FILE* stream);
  int (*faccessat)(int directory_fd, const char* path, int mode, int flags);
  int (*dup2)(int fd, int target);
};

// The table the file layer calls through.
extern SystemCalls system_calls;
// The real calls, for putting an entry back.
extern const SystemCalls real_system_calls;

// Returns where the entry `name` of the table is kept when its pointer is of the type `type`;
// nullptr when there is no such entry (or it is of another type).
void* system_call_slot(std::string_view name, const std::type_info& type);

// Test seam: puts `call` in the place of the entry `name`; returns the one it replaced, or
// nullptr (and replaces nothing) when there is no entry of that name and type.
template <typename Result, typename... Parameters>
auto replace_system_call(std::string_view name, Result (*call)(Parameters...))
    -> Result (*)(Parameters...) {
  using Call = Result (*)(Parameters...);
  auto* slot = static_cast<Call*>(system_call_slot(name, typeid(Call)));
  if (slot == nullptr) {
    return nullptr;
  }
  const Call replaced = *slot;
  *slot = call;
  return replaced;
}
// Test seam: puts the real call back in the entry `name`; false when there is none.
bool restore_system_call(std::string_view name);

} // namespace ptm
