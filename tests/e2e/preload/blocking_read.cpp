// A library the end-to-end tests preload into the installer to stand for a file system whose
// reads hang (a network mount that stopped answering): a read (or pread) of the file whose last
// path component is $PTM_TEST_BLOCKED_READ waits until a signal interrupts it and then fails with
// EINTR, as such a read does; made again, it waits again. The first time it waits it creates
// the file $PTM_TEST_BLOCKED_MARK, so the test knows the run has come that far. Every other read
// goes to the system as it is.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Tells whether `fd` is open on the file whose reads are to hang.
bool blocked_file(int fd) {
  const char* name = std::getenv("PTM_TEST_BLOCKED_READ");
  if (name == nullptr || *name == '\0') {
    return false;
  }
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) {
    return false;
  }
  target[n] = '\0';
  const char* slash = std::strrchr(target, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : target, name) == 0;
}

// Creates the mark file, once.
void leave_mark() {
  static bool marked = false;
  const char* mark = std::getenv("PTM_TEST_BLOCKED_MARK");
  if (marked || mark == nullptr || *mark == '\0') {
    return;
  }
  marked = true;
  const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  }
}

// Waits as a hanging read does: until a signal has been handled; then fails with EINTR.
ssize_t hang() {
  // Signals wait from before the mark until the wait begins, so one sent as soon as the
  // mark is seen still ends the wait.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &previous);
  leave_mark();
  ::sigsuspend(&previous); // returns once a handler has run
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = EINTR;
  return -1;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (blocked_file(fd)) {
    return hang();
  }
  return ::syscall(SYS_read, fd, buffer, count);
}

// The libraries are read at an offset, through a window.
extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (blocked_file(fd)) {
    return hang();
  }
  return ::syscall(SYS_pread64, fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}
