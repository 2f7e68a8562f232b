// Forked children for checks that need a process of their own.
#include "support/child_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace ptm::test {

int run_in_child(const std::function<int()>& body, ChildUser user) {
  const pid_t child = ::fork();
  if (child < 0) {
    return -1;
  }
  // The child leaves through _exit, so the exit handlers and unflushed output it inherited from
  // the test program are not run or written a second time.
  if (child == 0) {
    const bool give_up_root = user == ChildUser::ordinary && ::getuid() == 0;
    // The group goes first, because once the user is no longer root the process may not change its
    // group.
    if (give_up_root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  // An exit status keeps the low eight bits of body's result: 256 comes back as 0, and -1 as 255,
  // which sets it apart from the -1 for a failed run.
  return WEXITSTATUS(status);
}

int wait_status_of_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) {
    return -1;
  }
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    return -1;
  }
  return status;
}

bool text_of_child(const std::function<std::string()>& body, std::string& text,
                   unsigned hang_seconds) {
  text.clear();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::alarm(hang_seconds);
    const std::string result = body();
    // A write to a pipe may take just part of the bytes, so the loop goes on from where the last
    // one stopped.
    for (std::size_t done = 0; done < result.size();) {
      const ssize_t put = ::write(pipe_fds[1], result.data() + done, result.size() - done);
      if (put <= 0) {
        ::_exit(1);
      }
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  // The text is read to its end before the wait, since a child with more text than the pipe holds
  // would block in write and never exit. The end shows once no write end is open, which is why the
  // parent closed its own above.
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// Tells whether `pid` sleeps in the system call `number` on `fd`, or where /proc hides its
// system call, whether it sleeps at all.
bool sleeping_in(pid_t pid, long number, int fd) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream syscall_entry(proc + "/syscall");
  long current = -1;
  std::string first_argument;
  // The entry gives the call's number and then its arguments in hexadecimal. For a running process
  // it holds a word instead of a number, so the read fails and the state below decides.
  if (syscall_entry >> current >> first_argument) {
    return current == number && std::strtol(first_argument.c_str(), nullptr, 16) == fd;
  }
  std::ifstream stat(proc + "/stat");
  std::string field;
  for (int k = 0; k < 3 && stat >> field; ++k) {
  }
  return field == "S"; // the third field is the state; the test programs' names hold no blank
}

} // namespace

pid_t toggle_lock_in_child(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A flock lock belongs to the open file, so the child opens the path itself; a descriptor
    // inherited from the parent would share the parent's lock instead of competing with it.
    const int fd = ::open(path.c_str(), O_RDONLY);
    for (;;) {
      ::flock(fd, LOCK_EX);
      ::usleep(40);
      ::flock(fd, LOCK_UN);
      ::usleep(40);
    }
  }
  return pid;
}

bool wait_until_sleeping_in(pid_t pid, long number, int fd) {
  // Only the pauses of 2 ms are counted, 2500 of them, so the real wait can be somewhat longer
  // than five seconds.
  for (int waited_ms = 0; waited_ms < 5000; waited_ms += 2) {
    if (sleeping_in(pid, number, fd)) {
      return true;
    }
    ::usleep(2000);
  }
  return false;
}

} // namespace ptm::test
