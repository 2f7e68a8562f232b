// Runs of a built program in a child process, its output caught in unlinked temporary files.
#include "support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace ptm::test {
namespace {

// Opens a fresh temporary file that is already unlinked, closed on exec (so that a program
// another thread starts does not hold it); returns its descriptor, or -1.
int anonymous_file() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ptm-run-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) {
    ::unlink(pattern.c_str());
  }
  return fd;
}

// Returns everything in the file `fd` from its start.
std::string read_all(int fd) {
  std::string text;
  char chunk[4096];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// In the child: gives up root for `user`, puts the standard descriptors in place and starts the
// program; never returns.
[[noreturn]] void start_child(const std::string& program, const std::vector<std::string>& args,
                              const std::string& directory, int out_fd, int err_fd,
                              ChildUser user) {
  ::setsid(); // no controlling terminal
  if (user == ChildUser::ordinary && ::getuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
    ::_exit(119);
  }
  const int in_fd = ::open("/dev/null", O_RDONLY);
  if (in_fd < 0 || ::chdir(directory.c_str()) != 0) {
    ::_exit(120);
  }
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(121);
}

} // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& directory, ChildUser user) {
  ProgramResult result;
  const int out_fd = anonymous_file();
  const int err_fd = anonymous_file();
  const pid_t pid = out_fd >= 0 && err_fd >= 0 ? ::fork() : -1;
  if (pid == 0) {
    start_child(program, args, directory, out_fd, err_fd, user);
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  if (out_fd >= 0) {
    result.out = read_all(out_fd);
    ::close(out_fd);
  }
  if (err_fd >= 0) {
    result.err = read_all(err_fd);
    ::close(err_fd);
  }
  return result;
}

} // namespace ptm::test
