// The processes library_ratios times, started by posix_spawn so that starting one costs the same
// however much memory the benchmark holds.
#include "ratio_processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "console/backend.h"
#include "console/headless.h"
#include "main/main_flow.h"
#include "reslib/resource_library.h"

namespace ptm::bench {
namespace {

// When the installer read each of its keys.
std::vector<double> key_times;

// Notes the time of every key the installer reads.
void note_key_read() {
  key_times.push_back(now());
}

// The keys the child's user presses.
std::vector<KeyCode> child_keys;

// Gives the installer the headless terminal with the child's keys.
bool open_headless(std::string&) {
  HeadlessOptions options;
  options.at_key_read = note_key_read;
  start_headless(child_keys, options);
  return true;
}

// Throws the installer's closing message away: standard output carries the times.
void discard(const char*, std::size_t) {}

// Returns the most memory this process has held, in KiB, from /proc/self/status (VmHWM).
long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::atol(line.c_str() + 6);
    }
  }
  return 0;
}

// Tells whether the installed Super VGA driver in PTM.RES is the first driver of PTMDRV.RES.
bool first_driver_installed() {
  const LibraryHandle main = open_library("PTM.RES");
  const LibraryHandle drivers = open_library("PTMDRV.RES");
  EntryHeader installed;
  EntryHeader first;
  bool same = main != 0 && drivers != 0 && find_entry(main, "GRAF", 255, installed) &&
              find_nth_entry(drivers, "GRAF", 0, first) && installed.length == first.length;
  if (same) {
    std::vector<std::uint8_t> a(installed.length);
    std::vector<std::uint8_t> b(first.length);
    same = read_exact(a.data(), main, installed.length) &&
           read_exact(b.data(), drivers, first.length) && a == b;
  }
  close_library(main);
  close_library(drivers);
  return same;
}

// Where this program is, to start it again as a child.
std::string self_path() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Starts `argv` with its standard output on `out`, by posix_spawn, so that starting it costs the
// same however much memory this process holds; returns its pid, or -1.
pid_t spawn(const std::vector<std::string>& args, int out) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Waits for `pid`; true when it exited with status 0.
bool exited_well(pid_t pid) {
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Runs `args` with its standard output on /dev/null; returns its time from its start to its
// exit, or -1 when it failed.
double time_program(const std::vector<std::string>& args) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const double started = now();
  const pid_t pid = spawn(args, null);
  const bool done = exited_well(pid);
  const double time = now() - started;
  ::close(null);
  return done ? time : -1;
}

} // namespace

// Returns the monotonic clock in seconds.
double now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the installer in `dir` on the headless terminal: for a start-up it leaves at once, for an
// installation it installs the first Super VGA driver. Prints its peak memory, then the times of
// its key reads, one a line; returns the exit status of the child.
int run_child(const char* dir, bool install) {
  if (::chdir(dir) != 0) {
    return 3;
  }
  set_stdout_sink(discard);
  using namespace key;
  child_keys = install ? std::vector<KeyCode>{f2, down, enter, f10, f9} : std::vector<KeyCode>{f9};
  run_installer(open_headless);
  stop_headless();
  if (install && !first_driver_installed()) {
    return 4;
  }
  std::printf("%ld\n", peak_memory_kib());
  for (double t : key_times) {
    std::printf("%.9f\n", t);
  }
  return 0;
}

// Runs this program as a child in `dir`; false when the child failed.
bool run_installer_child(const std::string& dir, bool install, ChildRun& run) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    return false;
  }
  run.started = now();
  const pid_t pid =
      spawn({self_path(), install ? "--child-install" : "--child-start-up", dir}, out[1]);
  ::close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (!exited_well(pid)) {
    return false;
  }
  // The first line is the child's peak memory, the others the times of its key reads.
  run.keys.clear();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    run.keys.push_back(std::strtod(text.c_str() + at, nullptr));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  if (run.keys.empty()) {
    return false;
  }
  run.peak_kib = static_cast<long>(run.keys.front());
  run.keys.erase(run.keys.begin());
  return true;
}

// Runs `cat` of `files` into /dev/null; returns its time, or -1.
double time_cat(const std::vector<std::string>& files) {
  std::vector<std::string> args = {"cat"};
  args.insert(args.end(), files.begin(), files.end());
  return time_program(args);
}

// Rewrites `file` onto itself in place with dd and syncs it, the least a program that rewrites
// a file in place and makes it durable must do; returns its time, or -1.
double time_rewrite(const std::string& file) {
  return time_program(
      {"dd", "if=" + file, "of=" + file, "bs=64K", "conv=notrunc,fdatasync", "status=none"});
}

double time_copy_and_removal(const std::string& file) {
  const std::string copy = file + ".COPY";
  const std::string script =
      "dd if=\"$0\" of=\"$1\" bs=64K conv=fdatasync status=none && rm \"$1\"";
  return time_program({"sh", "-c", script, file, copy});
}

} // namespace ptm::bench
