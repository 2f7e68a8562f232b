// The file primitives on POSIX open/read/pread/write/lseek/close/fdatasync and, for the journal,
// ftruncate/unlink/fsync of a directory/flock: only regular files are opened, a handle is the
// descriptor plus one, partial transfers are looped and interrupted calls made again unless the
// run is to end, one counter lets tests make the Nth call of any primitive fail, and a watcher
// lets them see every change made to a file or a directory. A file that can seek keeps
// its position here rather than in its descriptor, so a seek or a tell costs no system call,
// and small reads are served from a window of up to 64 KiB of the file read with pread. The
// window is dropped at a seek to offset 0 and at every write through the handle, so every walk
// of a library, which starts at the header, reads the file as it is. A handle given a rollback's
// view reads the view's bytes over the file's, up to the view's length, and cannot write.
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/file_opening.h"
#include "platform/memory.h"
#include "platform/signals.h"

namespace ptm {
namespace {

unsigned calls = 0;
unsigned long system_calls = 0;
unsigned failing_call = 0;
FileFault failing_fault = FileFault::error;
bool pending_eintr = false; // the current call's next system call comes back interrupted
std::function<void(const FileEvent&)> watcher;

// The highest position a seek or tell can report; one more is the error value.
constexpr std::int64_t last_position = 0xFFFFFFFE;

// The room of a window. A fill reads all of it when the read lands close behind the last one (a
// walk over small entries), else a short piece (a walk over large entries then reads little
// more than their headers).
constexpr std::uint32_t window_room = 65536;
constexpr std::uint32_t short_fill = 4096;
// A read at least this large that the window cannot serve goes straight into the caller's
// buffer: it would use most of a fill anyway.
constexpr std::uint32_t direct_read = window_room / 2;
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

OpenFile open_files[kept_descriptors];

// Counts one primitive call; returns true when it is the one armed to fail (one armed to be
// interrupted has the signal noted, or its first system call marked to come back interrupted,
// instead, and goes on).
bool call_fails() {
  ++calls;
  pending_eintr = false;
  if (failing_call == 0 || calls != failing_call) {
    return false;
  }
  if (failing_fault == FileFault::interrupted) {
    note_signal(SIGTERM);
    return false;
  }
  if (failing_fault == FileFault::eintr) {
    pending_eintr = true;
    return false;
  }
  return true;
}

// Tells whether the system call about to be made is to come back interrupted instead, once for a
// call armed with FileFault::eintr; errno is then EINTR.
bool interrupted_now() {
  if (!pending_eintr) {
    return false;
  }
  pending_eintr = false;
  errno = EINTR;
  return true;
}

// Tells the watcher of `event`, if there is one.
void tell_watcher(const FileEvent& event) {
  if (watcher) {
    watcher(event);
  }
}

// Returns the descriptor behind `handle`, or -1 for no file.
int descriptor(FileHandle handle) {
  return handle > 0 ? handle - 1 : -1;
}

// Reads until `count` bytes, the end of the file, an error or a signal that ends the run;
// returns the number read.
std::uint16_t read_fully(int fd, std::uint8_t* buffer, std::uint16_t count) {
  std::uint16_t done = 0;
  while (done < count && calls_may_go_on()) {
    ++system_calls;
    const ssize_t got = interrupted_now() ? -1 : ::read(fd, buffer + done, count - done);
    if (got < 0 && errno == EINTR) {
      continue; // made again only if the loop may go on
    }
    if (got <= 0) {
      break;
    }
    done = static_cast<std::uint16_t>(done + got);
  }
  return done;
}

// Writes until `count` bytes, an error or a signal that ends the run (one held for the write
// waits for it); returns the number written.
std::uint16_t write_fully(int fd, const std::uint8_t* buffer, std::uint16_t count) {
  std::uint16_t done = 0;
  while (done < count && calls_may_go_on()) {
    ++system_calls;
    const ssize_t put = interrupted_now() ? -1 : ::write(fd, buffer + done, count - done);
    if (put < 0 && errno == EINTR) {
      continue; // made again only if the loop may go on
    }
    if (put <= 0) {
      break;
    }
    done = static_cast<std::uint16_t>(done + put);
  }
  return done;
}

// Reads at `at` until `count` bytes, the end of the file, an error or a signal that ends the run;
// returns the number read.
std::uint32_t pread_fully(int fd, std::uint8_t* buffer, std::uint32_t count, std::int64_t at) {
  std::uint32_t done = 0;
  while (done < count && calls_may_go_on()) {
    ++system_calls;
    const ssize_t got =
        interrupted_now() ? -1 : ::pread(fd, buffer + done, count - done, at + done);
    if (got < 0 && errno == EINTR) {
      continue; // made again only if the loop may go on
    }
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
    ++system_calls;
    base = ::lseek(fd, 0, origin == seek_from_current ? SEEK_CUR : SEEK_END);
    if (base < 0) {
      return -1;
    }
  } else if (origin != seek_from_start) {
    return -1;
  }
  const std::int64_t target = base + offset;
  return target >= 0 && target <= last_position ? target : -1;
}

// Fills the record of `fd` from the descriptor on its first use: kept for a file that can seek,
// plain for one that cannot; left unknown when the descriptor is not open. (The calls that are
// rare are kept out of line, so the ones a walk makes by the thousand stay short.)
[[gnu::noinline]] void look_at_file(int fd, OpenFile& file) {
  ++system_calls;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) {
    file.mode = errno == ESPIPE ? OpenFile::Mode::plain : OpenFile::Mode::unknown;
    return;
  }
  file.mode = OpenFile::Mode::kept;
  file.position = at;
  file.descriptor_at = at;
  file.read_end = at;
}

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
void forget_file(int fd) {
  if (fd < kept_descriptors) {
    release_memory(open_files[fd].window);
    open_files[fd] = OpenFile{};
  }
}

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

// Reads the rest of `count` bytes at the kept position once the window has given `done` of
// them: from a fresh fill of the window, or straight from the file for a large rest; returns the
// number read (fewer only at the end of the file or on an error).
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

// Reads `count` bytes at the kept position, from the window where it holds them; returns the
// number read (fewer only at the end of the file or on an error).
std::uint16_t read_kept(OpenFile& file, int fd, std::uint8_t* buffer, std::uint16_t count) {
  const std::uint16_t copied = copy_from_window(file, buffer, count);
  return copied == count ? copied : read_past_window(file, fd, buffer, count, copied);
}

// Reads `count` bytes at the kept position as the file's view says: the file's bytes up to the
// view's length with the saved ones over them; returns the number read.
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

// Writes `count` bytes at the kept position, dropping the window first; returns the number
// written.
std::uint16_t write_kept(OpenFile& file, int fd, FileHandle handle, const std::uint8_t* bytes,
                         std::uint16_t count) {
  file.window_held = 0;
  if (file.descriptor_at != file.position) {
    ++system_calls;
    file.descriptor_at = ::lseek(fd, file.position, SEEK_SET) == file.position ? file.position : -1;
    if (file.descriptor_at < 0) {
      return 0;
    }
  }
  const std::int64_t at = file.position;
  const std::uint16_t written = write_fully(fd, bytes, count);
  file.position += written;
  file.descriptor_at = file.position;
  if (written > 0) {
    tell_watcher({FileEventKind::write, handle, static_cast<std::uint32_t>(at), bytes, written});
  }
  return written;
}

// Returns the descriptor's own offset, or -1.
[[gnu::noinline]] std::int64_t tell_plain(int fd) {
  ++system_calls;
  return ::lseek(fd, 0, SEEK_CUR);
}

// Writes as the descriptor's own offset says; returns the number written.
std::uint16_t write_plain(int fd, FileHandle handle, const std::uint8_t* bytes,
                          std::uint16_t count) {
  system_calls += watcher ? 1 : 0;
  const off_t at = watcher ? ::lseek(fd, 0, SEEK_CUR) : 0;
  const std::uint16_t written = write_fully(fd, bytes, count);
  if (written > 0) {
    tell_watcher({FileEventKind::write, handle, static_cast<std::uint32_t>(at), bytes, written});
  }
  return written;
}

// Returns the size of the file open on `fd`, noting where that leaves the descriptor's offset;
// -1 on failure.
[[gnu::noinline]] std::int64_t file_size(OpenFile& file, int fd) {
  ++system_calls;
  file.descriptor_at = ::lseek(fd, 0, SEEK_END);
  return file.descriptor_at;
}

// Moves the kept position; returns the new one, or file_position_error with the position left.
// Only a seek from the end asks the file (for its size); one to offset 0 drops the window.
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

// Moves the descriptor's own offset; returns the new position, or file_position_error.
[[gnu::noinline]] std::uint32_t seek_plain(int fd, std::int32_t offset, int origin) {
  const std::int64_t target = seek_target(fd, offset, origin);
  if (target < 0) {
    return file_position_error;
  }
  ++system_calls;
  return ::lseek(fd, target, SEEK_SET) == target ? static_cast<std::uint32_t>(target)
                                                 : file_position_error;
}

// Opens the existing file `path` with `access` (O_RDWR or O_RDONLY) without waiting, checks the
// descriptor and lets it wait again; returns it, or -1 when it is missing, is no regular file,
// grants write access to nobody while writing is asked for, or cannot be opened.
int open_regular(const char* path, int access) {
  if (path == nullptr) {
    return -1;
  }
  int fd = -1;
  do {
    // Without waiting: a FIFO would wait here for a writer, as its reads would for data.
    fd = interrupted_now() ? -1 : ::open(path, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR && calls_may_go_on());
  if (fd < 0) {
    return -1;
  }
  // The check is made on what was opened, not on the name, which may change meanwhile.
  bool read_only = false;
  const bool usable =
      opened_file_problem(fd, access == O_RDONLY ? FileAccess::read : FileAccess::update, read_only)
          .cause == FileCause::none;
  if (!usable || !clear_nonblocking(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Counts a call on `handle` whose result is an error code; returns the handle's descriptor, or
// -1 with `error` set: EBADF for no file, EIO for the call the seam fails.
int descriptor_for_call(FileHandle handle, int& error) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  error = fd < 0 ? EBADF : fails ? EIO : 0;
  return error == 0 ? fd : -1;
}

// Makes the system call `call` again while it comes back interrupted and the run may go on;
// returns its last result (errno tells why it failed).
template <typename Call> int retried(Call call) {
  int result = 0;
  do {
    result = interrupted_now() ? -1 : call();
  } while (result != 0 && errno == EINTR && calls_may_go_on());
  return result;
}

} // namespace

int open_regular_file(const char* path) {
  return open_regular(path, O_RDWR);
}

FileHandle file_open(const char* path) {
  if (call_fails()) {
    return 0;
  }
  const int fd = open_regular_file(path);
  if (fd < 0) {
    return 0;
  }
  forget_file(fd); // nothing kept for an earlier file of the same number may carry over
  return fd + 1;
}

int file_close(FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0) {
    return EBADF;
  }
  // The descriptor is given back even when the call is made to fail, so tests leak nothing;
  // an interrupted close is not retried, as the descriptor is gone on Linux either way.
  forget_file(fd);
  const int result = ::close(fd);
  if (fails) {
    return EIO;
  }
  return result == 0 ? 0 : errno;
}

std::uint16_t file_read(void* buffer, std::uint16_t count, FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0 || buffer == nullptr || (fails && failing_fault != FileFault::short_read)) {
    return 0;
  }
  const std::uint16_t wanted = fails ? static_cast<std::uint16_t>(count / 2) : count;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  OpenFile* file = kept_file(fd);
  if (file != nullptr && file->view != nullptr) {
    return read_through_view(*file, fd, bytes, wanted);
  }
  return file != nullptr ? read_kept(*file, fd, bytes, wanted) : read_fully(fd, bytes, wanted);
}

std::uint16_t file_write(const void* buffer, std::uint16_t count, FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0 || buffer == nullptr || (fails && failing_fault != FileFault::short_write)) {
    return 0;
  }
  const std::uint16_t wanted = fails ? static_cast<std::uint16_t>(count / 2) : count;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  OpenFile* file = kept_file(fd);
  if (file != nullptr && file->view != nullptr) {
    return 0; // a view is for reading only
  }
  return file != nullptr ? write_kept(*file, fd, handle, bytes, wanted)
                         : write_plain(fd, handle, bytes, wanted);
}

std::uint32_t file_seek(FileHandle handle, std::int32_t offset, int origin) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0 || fails) {
    return file_position_error;
  }
  OpenFile* file = kept_file(fd);
  return file != nullptr ? seek_kept(*file, fd, offset, origin) : seek_plain(fd, offset, origin);
}

std::uint32_t file_tell(FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  if (fd < 0 || fails) {
    return file_position_error;
  }
  const OpenFile* file = kept_file(fd);
  const std::int64_t at = file != nullptr ? file->position : tell_plain(fd);
  return at >= 0 && at <= last_position ? static_cast<std::uint32_t>(at) : file_position_error;
}

int file_sync(FileHandle handle) {
  int error = 0;
  const int fd = descriptor_for_call(handle, error);
  if (fd < 0) {
    return error;
  }
  if (retried([fd] { return ::fdatasync(fd); }) != 0) {
    return errno;
  }
  tell_watcher({FileEventKind::sync, handle});
  return 0;
}

FileHandle file_create(const char* path, std::uint32_t permissions) {
  if (call_fails() || path == nullptr) {
    return 0;
  }
  int fd = -1;
  do {
    // O_EXCL also refuses a symbolic link under the name, dangling or not.
    fd = interrupted_now() ? -1
                           : ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                                    static_cast<mode_t>(permissions & 07777));
  } while (fd < 0 && errno == EINTR && calls_may_go_on());
  if (fd < 0) {
    return 0;
  }
  forget_file(fd);
  tell_watcher({FileEventKind::create, fd + 1, 0, nullptr, 0, path});
  return fd + 1;
}

FileHandle file_open_reading(const char* path) {
  if (call_fails()) {
    return 0;
  }
  const int fd = open_regular(path, O_RDONLY);
  if (fd < 0) {
    return 0;
  }
  forget_file(fd);
  return fd + 1;
}

FileHandle file_open_unfollowed(const char* path, int& error) {
  error = 0;
  if (call_fails()) {
    error = EIO;
    return 0;
  }
  if (path == nullptr) {
    error = EFAULT;
    return 0;
  }
  int fd = -1;
  do {
    // Without waiting: a FIFO would wait here for a writer. Nothing is read before fstat says
    // it is a regular file.
    fd = interrupted_now()
             ? -1
             : ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR && calls_may_go_on());
  if (fd < 0) {
    error = errno;
    return 0;
  }
  forget_file(fd);
  return fd + 1;
}

bool file_identity(FileHandle handle, FileIdentity& identity) {
  const int fd = descriptor(handle);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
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
  return ::fchown(fd, owner, group) == 0 ? 0 : errno;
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

std::uint32_t file_length(FileHandle handle) {
  const bool fails = call_fails();
  const int fd = descriptor(handle);
  struct stat info {};
  if (fd < 0 || fails) {
    return file_position_error;
  }
  if (fd < kept_descriptors && open_files[fd].view != nullptr) {
    return open_files[fd].view->length;
  }
  if (::fstat(fd, &info) != 0 || info.st_size > last_position) {
    return file_position_error;
  }
  return static_cast<std::uint32_t>(info.st_size);
}

int file_truncate(FileHandle handle, std::uint32_t length) {
  int error = 0;
  const int fd = descriptor_for_call(handle, error);
  if (fd < 0) {
    return error;
  }
  if (OpenFile* file = kept_file(fd)) {
    if (file->view != nullptr) {
      return EBADF; // a view is for reading only
    }
    file->window_held = 0;
  }
  if (retried([fd, length] { return ::ftruncate(fd, static_cast<off_t>(length)); }) != 0) {
    return errno;
  }
  tell_watcher({FileEventKind::truncate, handle, length});
  return 0;
}

int file_remove(const char* path) {
  if (call_fails()) {
    return EIO;
  }
  if (path == nullptr) {
    return EFAULT;
  }
  if (retried([path] { return ::unlink(path); }) != 0) {
    return errno;
  }
  tell_watcher({FileEventKind::remove, 0, 0, nullptr, 0, path});
  return 0;
}

int directory_sync(const char* path) {
  if (call_fails()) {
    return EIO;
  }
  if (path == nullptr) {
    return EFAULT;
  }
  int fd = -1;
  do {
    fd = interrupted_now() ? -1 : ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR && calls_may_go_on());
  if (fd < 0) {
    return errno;
  }
  const int result = retried([fd] { return ::fsync(fd); });
  const int error = result == 0 ? 0 : errno;
  ::close(fd);
  // A file system that cannot sync a directory says so; there is nothing more to be done.
  if (error != 0 && error != EINVAL && error != EOPNOTSUPP) {
    return error;
  }
  tell_watcher({FileEventKind::directory_sync, 0, 0, nullptr, 0, path});
  return 0;
}

int file_lock(FileHandle handle, std::int64_t wait_ms) {
  int error = 0;
  const int fd = descriptor_for_call(handle, error);
  if (fd < 0) {
    return error;
  }
  if (retried([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
    return 0;
  }
  // Held elsewhere: waiting, where asked to, is the one wait of every lock.
  return errno == EWOULDBLOCK && wait_ms > 0 ? lock_file(fd, true, wait_ms) : errno;
}

int file_lock_shared(FileHandle handle, std::int64_t wait_ms) {
  const int fd = descriptor(handle);
  return fd < 0 ? EBADF : lock_file(fd, false, wait_ms);
}

void file_unlock(FileHandle handle) {
  const int fd = descriptor(handle);
  if (fd >= 0) {
    ::flock(fd, LOCK_UN);
  }
}

void file_drop_window(FileHandle handle) {
  const int fd = descriptor(handle);
  if (fd >= 0 && fd < kept_descriptors) {
    open_files[fd].window_held = 0;
  }
}

FileHandle file_share(int fd) {
  const int copy = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return 0;
  }
  forget_file(copy);
  return copy + 1;
}

void fail_file_call_at(unsigned nth, FileFault fault) {
  calls = 0;
  failing_call = nth;
  failing_fault = fault;
}

FileHandle adopt_descriptor(int fd) {
  if (fd < 0) {
    return 0;
  }
  forget_file(fd);
  return fd + 1;
}

unsigned file_calls() {
  return calls;
}

unsigned long file_system_calls() {
  return system_calls;
}

void watch_file_writes(std::function<void(const FileEvent&)> watch) {
  watcher = std::move(watch);
}

} // namespace ptm
