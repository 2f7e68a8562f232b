// The real program in tmux with the reads of one library hanging (a preloaded library makes
// them wait as a stalled network mount would): Ctrl+C, SIGTERM or SIGHUP still end the run at
// once, with "Aborted" and 128 + the signal, before the terminal is taken as after it, and the
// user's screen comes back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "demo_directory.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

struct SignalWay {
  const char* name;
  const char* key; // the key that sends it, or nullptr to send it to the process group
  int signal_number;
};

constexpr SignalWay signal_ways[] = {
    {"Ctrl+C", "C-c", SIGINT}, {"SIGTERM", nullptr, SIGTERM}, {"SIGHUP", nullptr, SIGHUP}};

class StartUpSignalEndToEnd : public ::testing::Test {
protected:
  // Makes a fresh demo directory (with its texts when `texts`), starts the installer with the
  // reads of `file` hanging, and waits until one hangs.
  void start_hanging_on(const char* file, bool texts) {
    install_dir = dir.file(std::string("run-") + std::to_string(++runs));
    ASSERT_TRUE(make_demo_directory(install_dir, texts));
    exe_before = sample::read_file(install_dir + "/PTM.EXE");
    main_library_before = sample::read_file(install_dir + "/PTM.RES");
    mark = install_dir + ".blocked";
    SessionOptions options;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The preloaded library comes before the sanitizer runtime in a sanitizer build.
    options.environment = {
        "LD_PRELOAD=" + std::string(PTM_BLOCKING_READ_LIBRARY),
        std::string("PTM_TEST_BLOCKED_READ=") + file, "PTM_TEST_BLOCKED_MARK=" + mark,
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    ASSERT_TRUE(start_session(session, install_dir, shell_quote(PTMINSTL_BINARY), options));
    std::string screen;
    ASSERT_TRUE(wait_until(
        session, [&](const std::string&) { return ::access(mark.c_str(), F_OK) == 0; },
        default_deadline_ms, &screen))
        << "no read of " << file << " began:\n"
        << screen << read_stderr(session);
  }

  // Sends the signal `way` names.
  void send(const SignalWay& way) {
    if (way.key != nullptr) {
      ASSERT_TRUE(send_keys(session, {way.key}));
    } else {
      ASSERT_TRUE(send_signal(session, way.signal_number));
    }
  }

  // Checks how the run ended after `way`: at once, as an abort, the user's screen back and
  // nothing written.
  void expect_aborted_by(const SignalWay& way) {
    int status = -1;
    ASSERT_TRUE(wait_exit(session, status)) << "the run went on waiting:\n" << capture(session);
    EXPECT_EQ(status, 128 + way.signal_number);
    EXPECT_EQ(read_stdout(session), "Aborted\r\n");
    EXPECT_EQ(read_stderr(session), "");
    bool alternate = true;
    ASSERT_TRUE(read_alternate_screen(session, alternate));
    EXPECT_FALSE(alternate) << "the terminal was left on the alternate screen";
    EXPECT_EQ(sample::read_file(install_dir + "/PTM.EXE"), exe_before);
    EXPECT_EQ(sample::read_file(install_dir + "/PTM.RES"), main_library_before);
  }

  test::TempDir dir;
  TmuxSession session;
  std::string install_dir;
  std::string mark;
  sample::Bytes exe_before;
  sample::Bytes main_library_before;
  int runs = 0;
};

// The texts are read first of all: the terminal has not been taken yet.
TEST_F(StartUpSignalEndToEnd, HangingTextsReadEndsBeforeTheTerminalIsTaken) {
  for (const SignalWay& way : signal_ways) {
    SCOPED_TRACE(way.name);
    start_hanging_on("PTMINSTL.RES", true);
    bool alternate = true;
    ASSERT_TRUE(read_alternate_screen(session, alternate));
    EXPECT_FALSE(alternate); // nothing has taken the terminal
    send(way);
    expect_aborted_by(way);
    kill_session(session);
  }
}

// The libraries are read once the terminal is taken: it is given back before "Aborted".
TEST_F(StartUpSignalEndToEnd, HangingLibraryReadEndsWithTheTerminalGivenBack) {
  for (const char* file : {"PTM.RES", "PTMDRV.RES", "PTMPDR.RES"}) {
    for (const SignalWay& way : signal_ways) {
      SCOPED_TRACE(std::string(file) + ", " + way.name);
      start_hanging_on(file, false);
      bool alternate = false;
      ASSERT_TRUE(read_alternate_screen(session, alternate));
      EXPECT_TRUE(alternate); // the terminal is taken: the case this is about
      send(way);
      expect_aborted_by(way);
      kill_session(session);
    }
  }
}

} // namespace
} // namespace ptm::e2e
