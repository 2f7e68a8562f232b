// The installer's --help and --version, run as the program built: given alone they print the
// usage or the version and end, with no file of the directory opened, created or changed and
// no terminal needed; any other arguments are ignored as they always were.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "demo_directory.h"
#include "main/usage.h"
#include "sample/sample_files.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace ptm::e2e {
namespace {

// The names in `dir` with their bytes, in name order.
std::vector<std::string> directory_state(const std::string& dir) {
  std::vector<std::string> state;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return state;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") {
      const sample::Bytes bytes = sample::read_file(dir + "/" + name);
      state.push_back(name + ":" + std::string(bytes.begin(), bytes.end()));
    }
  }
  ::closedir(d);
  std::sort(state.begin(), state.end());
  return state;
}

// Runs `run` while the directory `dir` is watched for every event on it and the files in it
// (opened, read, written, created, removed); returns how many events it saw, -1 when it could
// not watch.
int events_during(const std::string& dir, const std::function<void()>& run) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || ::inotify_add_watch(fd, dir.c_str(), IN_ALL_EVENTS) < 0) {
    return -1;
  }
  run();
  int events = 0;
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      ++events;
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(fd);
  return events;
}

struct RequestCase {
  const char* arg;
  std::string out;
};

const RequestCase request_cases[] = {
    {"--help", usage_text()},
    {"--version", std::string("ptminstl ") + PTM_VERSION + "\n"},
};

TEST(ArgumentsEndToEnd, HelpAndVersionAloneTouchNothing) {
  test::TempDir empty;
  test::TempDir installation;
  ASSERT_TRUE(make_demo_directory(installation.path));
  const std::vector<std::string> before = directory_state(installation.path);
  ASSERT_FALSE(before.empty());
  for (const RequestCase& c : request_cases) {
    for (const std::string& dir : {empty.path, installation.path}) {
      SCOPED_TRACE(std::string(c.arg) + " in " + dir);
      test::ProgramResult run;
      const int events =
          events_during(dir, [&] { run = test::run_program(PTMINSTL_BINARY, {c.arg}, dir); });
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(events, 0) << "a file of the directory was opened or changed";
    }
    EXPECT_EQ(directory_state(empty.path), std::vector<std::string>());
    EXPECT_EQ(directory_state(installation.path), before);
  }
  // The watch does see a run that opens PTM.EXE: without a terminal it stops after that.
  const int events = events_during(installation.path, [&] {
    EXPECT_EQ(test::run_program(PTMINSTL_BINARY, {}, installation.path).status, 2);
  });
  EXPECT_GT(events, 0);
}

// Anything but one of the two alone is ignored: the run goes on as without arguments and, in
// a directory without PTM.EXE, stops with its closing message.
TEST(ArgumentsEndToEnd, OtherArgumentsAreIgnored) {
  test::TempDir empty;
  const std::vector<std::vector<std::string>> ignored = {
      {"--help", "extra"}, {"--version", "--help"}, {"-h"}, {"help"}, {"--HELP"}, {"--help="},
  };
  for (const std::vector<std::string>& args : ignored) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const test::ProgramResult run = test::run_program(PTMINSTL_BINARY, args, empty.path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "Error locating PTM.EXE.\r\n");
    EXPECT_EQ(run.err, "ptminstl: PTM.EXE: no such file in " + empty.path + "\n");
  }
}

} // namespace
} // namespace ptm::e2e
