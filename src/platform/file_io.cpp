// The file primitives: only regular files are opened (by open_file, the one opener), a handle is
// the descriptor plus one, and a file that can seek is read and written through its record of
// read_window.h. Every system call goes through the table of system_calls.h and every primitive
// is an entry of `file_primitives`, so that tests can make either fail without a branch here. A
// handle given a rollback's view reads the view's bytes over the file's, up to the view's
// length, and cannot write.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/file_opening.h"
#include "platform/read_window.h"
#include "platform/signals.h"
#include "platform/system_calls.h"

namespace ptm {
namespace {

// Returns the descriptor behind `handle`, or -1 for no file.
int descriptor(FileHandle handle) {
  return handle > 0 ? handle - 1 : -1;
}

// Returns a handle for the descriptor `fd` just opened, or 0 for -1: nothing kept for an
// earlier file of the same number may carry over.
FileHandle fresh_handle(int fd) {
  if (fd < 0) {
    return 0;
  }
  forget_file(fd);
  return fd + 1;
}

FileHandle open_updating(const char* path) {
  return fresh_handle(path == nullptr ? -1 : open_file(path, FileAccess::update).fd);
}

int close_handle(FileHandle handle) {
  const int fd = descriptor(handle);
  if (fd < 0) {
    return EBADF;
  }
  // An interrupted close is not made again, as the descriptor is gone on Linux either way.
  forget_file(fd);
  return system_calls.close(fd) == 0 ? 0 : errno;
}

// Returns the record of the kept file behind `handle` when it is looked at already and sees no
// view: the one a walk reads, tells and seeks by the thousand; nullptr for every other handle.
inline OpenFile* plainly_kept(FileHandle handle) {
  const auto fd = static_cast<unsigned>(handle - 1);
  if (fd >= kept_descriptors) {
    return nullptr;
  }
  OpenFile& file = open_files[fd];
  return file.mode == OpenFile::Mode::kept && file.view == nullptr ? &file : nullptr;
}

// Reads as read_handle does, for every read the window cannot serve whole.
[[gnu::noinline]] std::uint16_t read_any(void* buffer, std::uint16_t count, FileHandle handle) {
  const int fd = descriptor(handle);
  if (fd < 0 || buffer == nullptr) {
    return 0;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  OpenFile* file = kept_file(fd);
  if (file == nullptr) [[unlikely]] {
    return read_fully(fd, bytes, count);
  }
  return file->view == nullptr ? read_kept(*file, fd, bytes, count)
                               : read_through_view(*file, fd, bytes, count);
}

std::uint16_t write_unnoted(const void* buffer, std::uint16_t count, FileHandle handle) {
  const int fd = descriptor(handle);
  if (fd < 0 || buffer == nullptr) {
    return 0;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  OpenFile* file = kept_file(fd);
  if (file == nullptr) {
    return write_fully(fd, bytes, count); // as the descriptor's own offset says
  }
  if (file->view != nullptr) {
    return 0; // a view is for reading only
  }
  return write_kept(*file, fd, bytes, count);
}

// The primitive write, as write_unnoted writes; a write that falls short notes its reason.
std::uint16_t write_handle(const void* buffer, std::uint16_t count, FileHandle handle) {
  errno = 0;
  const std::uint16_t written = write_unnoted(buffer, count, handle);
  if (written < count) {
    note_write_failure(errno != 0 ? errno : EIO);
  }
  return written;
}

// The primitive read: served straight from the window where it holds all of it (so that the
// walk's reads of entry headers make no further call), else as read_any says.
std::uint16_t read_handle(void* buffer, std::uint16_t count, FileHandle handle) {
  OpenFile* file = plainly_kept(handle);
  if (file != nullptr && buffer != nullptr) [[likely]] {
    const std::int64_t offset = file->position - file->window_start;
    if (offset >= 0 && offset < file->window_held && count <= file->window_held - offset) {
      copy_bytes(static_cast<std::uint8_t*>(buffer), file->window + offset, count);
      file->position += count;
      file->read_end = file->position;
      return count;
    }
  }
  return read_any(buffer, count, handle);
}

// Seeks as seek_handle does, for every handle but a plainly kept one.
[[gnu::noinline]] std::uint32_t seek_any(FileHandle handle, std::int32_t offset, int origin) {
  const int fd = descriptor(handle);
  if (fd < 0) {
    return file_position_error;
  }
  OpenFile* file = kept_file(fd);
  return file != nullptr ? seek_kept(*file, fd, offset, origin) : seek_plain(fd, offset, origin);
}

// The primitive seek: a plainly kept file's from the start or the current position moves the
// kept position alone, else as seek_any says.
std::uint32_t seek_handle(FileHandle handle, std::int32_t offset, int origin) {
  OpenFile* file = plainly_kept(handle);
  if (file != nullptr && (origin == seek_from_start || origin == seek_from_current)) [[likely]] {
    const std::int64_t target = (origin == seek_from_current ? file->position : 0) + offset;
    if (target > 0 && target <= last_position) {
      file->position = target;
      return static_cast<std::uint32_t>(target);
    }
  }
  return seek_any(handle, offset, origin);
}

std::uint32_t tell_handle(FileHandle handle) {
  if (const OpenFile* file = plainly_kept(handle)) [[likely]] {
    return file->position <= last_position ? static_cast<std::uint32_t>(file->position)
                                           : file_position_error;
  }
  const int fd = descriptor(handle);
  if (fd < 0) {
    return file_position_error;
  }
  const OpenFile* file = kept_file(fd);
  const std::int64_t at = file != nullptr ? file->position : tell_plain(fd);
  return at >= 0 && at <= last_position ? static_cast<std::uint32_t>(at) : file_position_error;
}

int sync_handle(FileHandle handle) {
  const int fd = descriptor(handle);
  if (fd < 0) {
    return EBADF;
  }
  const int error = retry_interrupted([fd] { return system_calls.fdatasync(fd); }) == 0 ? 0 : errno;
  if (error != 0) {
    note_write_failure(error);
  }
  return error;
}

FileHandle create_file(const char* path, std::uint32_t permissions) {
  if (path == nullptr) {
    return 0;
  }
  // O_EXCL also refuses a symbolic link under the name, dangling or not.
  const FileHandle created = fresh_handle(
      open_descriptor(path, O_RDWR | O_CREAT | O_EXCL, static_cast<mode_t>(permissions & 07777)));
  if (created == 0) {
    note_write_failure(errno != 0 ? errno : EIO);
  }
  return created;
}

FileHandle open_reading(const char* path) {
  return fresh_handle(path == nullptr ? -1 : open_file(path, FileAccess::read).fd);
}

FileHandle open_unfollowed(const char* path, int& error) {
  error = 0;
  if (path == nullptr) {
    error = EFAULT;
    return 0;
  }
  // Without waiting: a FIFO would wait here for a writer. Nothing is read before fstat says it
  // is a regular file.
  const int fd = open_descriptor(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  error = fd < 0 ? errno : 0;
  return fresh_handle(fd);
}

std::uint32_t length_of(FileHandle handle) {
  const int fd = descriptor(handle);
  struct stat info {};
  if (fd < 0) {
    return file_position_error;
  }
  if (fd < kept_descriptors && open_files[fd].view != nullptr) {
    return open_files[fd].view->length;
  }
  if (system_calls.fstat(fd, &info) != 0 || info.st_size > last_position) {
    return file_position_error;
  }
  return static_cast<std::uint32_t>(info.st_size);
}

int truncate_handle(FileHandle handle, std::uint32_t length) {
  const int fd = descriptor(handle);
  if (fd < 0) {
    return EBADF;
  }
  if (OpenFile* file = kept_file(fd)) {
    if (file->view != nullptr) {
      return EBADF; // a view is for reading only
    }
    file->window_held = 0;
  }
  const int error = retry_interrupted([fd, length] {
                      return system_calls.ftruncate(fd, static_cast<off_t>(length));
                    }) == 0
                        ? 0
                        : errno;
  if (error != 0) {
    note_write_failure(error);
  }
  return error;
}

int remove_file(const char* path) {
  if (path == nullptr) {
    return EFAULT;
  }
  return retry_interrupted([path] { return system_calls.unlink(path); }) == 0 ? 0 : errno;
}

int sync_directory(const char* path) {
  if (path == nullptr) {
    return EFAULT;
  }
  const int fd = open_descriptor(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return errno;
  }
  const int result = retry_interrupted([fd] { return system_calls.fsync(fd); });
  const int error = result == 0 ? 0 : errno;
  system_calls.close(fd);
  // A file system that cannot sync a directory says so; there is nothing more to be done.
  return error == EINVAL || error == EOPNOTSUPP ? 0 : error;
}

// Returns the time of the monotonic clock in milliseconds.
std::int64_t now_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// Sleeps for `ms` milliseconds, or less when a signal comes.
void pause_ms(std::int64_t ms) {
  const timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  ::nanosleep(&t, nullptr);
}

// The deadline every lock wait of the run shares (monotonic milliseconds), or -1 for none.
std::int64_t shared_lock_deadline = -1;
// How long an exclusive lock waits beyond its deadline while only readers hold the file.
std::int64_t readers_wait_ms = 0;

// Tells whether the file open on `fd` is held by readers alone: a shared lock can be had. The
// lock taken to find out is given up at once.
bool only_readers_hold(int fd) {
  if (retry_interrupted([&] { return system_calls.flock(fd, LOCK_SH | LOCK_NB); }) != 0) {
    return false;
  }
  system_calls.flock(fd, LOCK_UN);
  return true;
}
// The reason of the first failed write since it was last forgotten.
int noted_write_failure = 0;

// Asks for the lock without waiting, again after a pause that doubles up to 100 ms until the
// deadline, unless the run is to end.
int lock_handle(FileHandle handle, std::int64_t wait_ms, FileLock kind) {
  const int fd = descriptor(handle);
  if (fd < 0) {
    return EBADF;
  }
  const int operation = (kind == FileLock::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const std::int64_t start = now_ms();
  std::int64_t deadline = start + std::max<std::int64_t>(wait_ms, 0);
  if (shared_lock_deadline >= 0) {
    deadline = std::min(deadline, shared_lock_deadline);
  }
  // A reader holds the file only while it reads: an edit waits it out, not an edit's.
  const std::int64_t readers_deadline =
      kind == FileLock::exclusive ? std::max(deadline, start + readers_wait_ms) : deadline;
  std::int64_t pause = 5;
  for (;;) {
    if (retry_interrupted([&] { return system_calls.flock(fd, operation); }) == 0) {
      return 0;
    }
    const int error = errno;
    if (error != EWOULDBLOCK) {
      return error;
    }
    std::int64_t left = deadline - now_ms();
    if (left <= 0 && readers_deadline > deadline && only_readers_hold(fd)) {
      left = readers_deadline - now_ms();
    }
    if (left <= 0) {
      return EWOULDBLOCK;
    }
    if (!calls_may_go_on()) {
      return EINTR;
    }
    pause_ms(std::min(pause, left));
    pause = std::min<std::int64_t>(pause * 2, 100);
  }
}

} // namespace

constexpr FilePrimitives real_file_primitives = {
    .open = open_updating,
    .close = close_handle,
    .read = read_handle,
    .write = write_handle,
    .seek = seek_handle,
    .tell = tell_handle,
    .sync = sync_handle,
    .create = create_file,
    .open_reading = open_reading,
    .open_unfollowed = open_unfollowed,
    .length = length_of,
    .truncate = truncate_handle,
    .remove = remove_file,
    .directory_sync = sync_directory,
    .lock = lock_handle,
};

constinit FilePrimitives file_primitives = real_file_primitives;

bool file_identity(FileHandle handle, FileIdentity& identity) {
  const int fd = descriptor(handle);
  struct stat info {};
  if (fd < 0 || system_calls.fstat(fd, &info) != 0) {
    return false;
  }
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.owner = info.st_uid;
  identity.group = info.st_gid;
  identity.links = info.st_nlink;
  identity.size = info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
  identity.permissions = info.st_mode & 07777;
  identity.regular = S_ISREG(info.st_mode);
  return true;
}

int file_give_to(FileHandle handle, std::uint32_t owner, std::uint32_t group) {
  const int fd = descriptor(handle);
  if (fd < 0) {
    return EBADF;
  }
  return system_calls.fchown(fd, owner, group) == 0 ? 0 : errno;
}

std::uint32_t running_user() {
  return ::geteuid();
}

void file_view_through(FileHandle handle, const RollbackView* view) {
  const int fd = descriptor(handle);
  if (fd >= 0 && fd < kept_descriptors) {
    open_files[fd].view = view;
    open_files[fd].window_held = 0;
  }
}

void share_lock_wait(std::int64_t total_ms, std::int64_t readers_ms) {
  shared_lock_deadline = total_ms < 0 ? -1 : now_ms() + total_ms;
  readers_wait_ms = std::max<std::int64_t>(readers_ms, 0);
}

int first_write_failure() {
  return noted_write_failure;
}

void forget_write_failure() {
  noted_write_failure = 0;
}

void note_write_failure(int error) {
  if (noted_write_failure == 0) {
    noted_write_failure = error;
  }
}

void file_unlock(FileHandle handle) {
  const int fd = descriptor(handle);
  if (fd >= 0) {
    system_calls.flock(fd, LOCK_UN);
  }
}

void file_drop_window(FileHandle handle) {
  const int fd = descriptor(handle);
  if (fd >= 0 && fd < kept_descriptors) {
    open_files[fd].window_held = 0;
  }
}

FileHandle file_share(int fd) {
  return fresh_handle(fd < 0 ? -1 : system_calls.fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

FileHandle adopt_descriptor(int fd) {
  return fresh_handle(fd);
}

int handle_descriptor(FileHandle handle) {
  return descriptor(handle);
}

int file_take_descriptor(FileHandle handle, int fd) {
  const int held = descriptor(handle);
  if (held < 0 || fd < 0) {
    return EBADF;
  }
  const int error = system_calls.dup2(fd, held) < 0 ? errno : 0;
  system_calls.close(fd);
  if (error == 0 && held < kept_descriptors) {
    // What was kept of the old descriptor's offset no longer holds; the window's room does.
    OpenFile& file = open_files[held];
    OpenFile fresh;
    fresh.window = file.window;
    fresh.window_refused = file.window_refused;
    file = fresh;
  }
  return error;
}

} // namespace ptm
