// The table of the file layer's system calls, filled with the real ones, and its entries by
// name.
#include "platform/system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace ptm {

constexpr SystemCalls real_system_calls = {
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .close = ::close,
    .read = ::read,
    .pread = ::pread,
    .write = ::write,
    .lseek = ::lseek,
    .fstat = ::fstat,
    .lstat = ::lstat,
    .fcntl = [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    .fsync = ::fsync,
    .fdatasync = ::fdatasync,
    .ftruncate = ::ftruncate,
    .flock = ::flock,
    .fchown = ::fchown,
    .unlink = ::unlink,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .fdopen = ::fdopen,
    .fseek = std::fseek,
    .fread = std::fread,
    .fwrite = std::fwrite,
    .fflush = std::fflush,
    .fclose = std::fclose,
    .faccessat = ::faccessat,
    .dup2 = ::dup2,
};

constinit SystemCalls system_calls = real_system_calls;

namespace {

// One entry of the table: its name, where it lies in the table, the type of its pointer.
struct Entry {
  std::string_view name;
  std::size_t offset;
  const std::type_info* type;
};

#define PTM_ENTRY(call)                                                                            \
  { #call, offsetof(SystemCalls, call), &typeid(decltype(SystemCalls::call)) }
const Entry entries[] = {
    PTM_ENTRY(open),      PTM_ENTRY(close),    PTM_ENTRY(read),      PTM_ENTRY(pread),
    PTM_ENTRY(write),     PTM_ENTRY(lseek),    PTM_ENTRY(fstat),     PTM_ENTRY(lstat),
    PTM_ENTRY(fcntl),     PTM_ENTRY(fsync),    PTM_ENTRY(fdatasync), PTM_ENTRY(ftruncate),
    PTM_ENTRY(flock),     PTM_ENTRY(fchown),   PTM_ENTRY(unlink),    PTM_ENTRY(opendir),
    PTM_ENTRY(readdir),   PTM_ENTRY(closedir), PTM_ENTRY(fdopen),    PTM_ENTRY(fseek),
    PTM_ENTRY(fread),     PTM_ENTRY(fwrite),   PTM_ENTRY(fflush),    PTM_ENTRY(fclose),
    PTM_ENTRY(faccessat), PTM_ENTRY(dup2),
};
#undef PTM_ENTRY
static_assert(sizeof entries / sizeof entries[0] * sizeof(void (*)()) == sizeof(SystemCalls),
              "every call of the table has its entry");

// Returns the entry `name`, or nullptr.
const Entry* find_entry(std::string_view name) {
  for (const Entry& entry : entries) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

} // namespace

void* system_call_slot(std::string_view name, const std::type_info& type) {
  const Entry* entry = find_entry(name);
  if (entry == nullptr || *entry->type != type) {
    return nullptr;
  }
  return reinterpret_cast<char*>(&system_calls) + entry->offset;
}

bool restore_system_call(std::string_view name) {
  const Entry* entry = find_entry(name);
  if (entry == nullptr) {
    return false;
  }
  // Both tables are of one type: the same bytes of each hold the same entry.
  std::memcpy(reinterpret_cast<char*>(&system_calls) + entry->offset,
              reinterpret_cast<const char*>(&real_system_calls) + entry->offset,
              sizeof(void (*)()));
  return true;
}

} // namespace ptm
