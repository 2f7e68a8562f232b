// The one opener of the file layer: every open is open_descriptor's, made again after an
// interruption as retry_interrupted says; files opened for reading first, so that the one
// descriptor tells what the file is (fstat) before anything asks to write it; and write access
// through that descriptor.
#include "platform/file_opening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/signals.h"
#include "platform/system_calls.h"

namespace ptm {
namespace {

// Returns the problem of `opened`, closing its descriptor.
OpenedFile refused(OpenedFile opened, FileProblem problem) {
  system_calls.close(opened.fd);
  opened.fd = -1;
  opened.problem = std::move(problem);
  return opened;
}

} // namespace

int open_descriptor(const char* path, int flags, std::uint32_t permissions) {
  return retry_interrupted([&] {
    return system_calls.open(path, flags | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(permissions));
  });
}

OpenedFile open_file(const char* path, FileAccess access) {
  OpenedFile opened;
  // Read access first: the descriptor then tells what the file is before anything writes it.
  opened.fd = open_descriptor(path, O_RDONLY | O_NONBLOCK);
  if (opened.fd < 0) {
    opened.problem = system_problem(errno, directory_shown_for(path));
    return opened;
  }
  FileProblem unusable = opened_file_problem(opened.fd, access, opened.read_only);
  if (unusable.cause != FileCause::none) {
    return refused(opened, unusable);
  }
  if (!clear_nonblocking(opened.fd)) {
    return refused(opened, system_problem(errno, {}));
  }
  if (access == FileAccess::read) {
    return opened;
  }
  FileProblem problem;
  const int writable = reopen_for_update(opened.fd, path, problem);
  if (writable < 0) {
    return refused(opened, problem);
  }
  system_calls.close(opened.fd);
  opened.fd = writable;
  return opened;
}

FileProblem opened_file_problem(int fd, FileAccess access, bool& read_only) {
  struct stat info {};
  read_only = false;
  if (system_calls.fstat(fd, &info) != 0) {
    return system_problem(errno, {});
  }
  if (!S_ISREG(info.st_mode)) {
    return file_problem(FileCause::not_regular);
  }
  read_only = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return read_only && access == FileAccess::update ? file_problem(FileCause::read_only)
                                                   : FileProblem{};
}

bool clear_nonblocking(int fd) {
  const int flags = system_calls.fcntl(fd, F_GETFL, 0);
  return flags >= 0 && system_calls.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int reopen_for_update(int fd, const char* path, FileProblem& problem) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int writable = open_descriptor(self.c_str(), O_RDWR);
  if (writable >= 0 || errno != ENOENT) {
    if (writable < 0) {
      problem = system_problem(errno, {});
    }
    return writable;
  }
  // No /proc: the name again, taken only if it still names the file the descriptor holds.
  writable = open_descriptor(path, O_RDWR | O_NONBLOCK);
  if (writable < 0) {
    problem = system_problem(errno, directory_shown_for(path));
    return -1;
  }
  struct stat held {};
  struct stat named {};
  if (system_calls.fstat(fd, &held) != 0 || system_calls.fstat(writable, &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino || !clear_nonblocking(writable)) {
    system_calls.close(writable);
    problem = system_problem(ESTALE, {});
    return -1;
  }
  return writable;
}

} // namespace ptm
