// The real installer in tmux killed with SIGKILL at moments spread over an installation into a
// 16 MiB PTM.RES on tmpfs (its installed driver the first entry, so the removal moves the whole
// file), each kill followed by a new run: whatever the kill left, the new run's start-up leaves
// PTM.RES byte for byte as before the installation or as after it. What each kill left before
// that is told by its state: no journal yet or a torn one, the journal made and the file still
// untouched, inside the move, the old driver removed, or the edit committed.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "reslib/journal.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/library_states.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

using sample::Bytes;
using sample::SampleEntry;
using Clock = std::chrono::steady_clock;

constexpr int runs = 50;

const Bytes old_card = sample::svga_driver("Old Card 2048", 2048 - 127);
const Bytes new_card = sample::svga_driver("New Card 2048", 2048 - 127);

// A 16 MiB PTM.RES whose first entry is the installed Old Card.
Bytes sixteen_mib_library() {
  std::vector<SampleEntry> entries = {{"GRAF", 255, old_card}};
  for (std::uint32_t k = 0; k < 257; ++k) {
    entries.push_back({"PICT", k, Bytes(65535, static_cast<std::uint8_t>(k * 7 + 1))});
  }
  entries.push_back({"PDRV", 0, sample::printer_driver("Some Printer 9")});
  return sample::build_library(entries);
}

// Watches the directory for the journal's creation and removal.
class JournalWatch {
public:
  explicit JournalWatch(const std::string& dir) : fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd >= 0) {
      ::inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_DELETE);
    }
  }
  ~JournalWatch() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  JournalWatch(const JournalWatch&) = delete;
  JournalWatch& operator=(const JournalWatch&) = delete;

  // Waits up to `ms` for the journal to be created (`created`) or removed; true when it was.
  bool wait(bool created, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    alignas(inotify_event) char buffer[4096];
    while (Clock::now() < deadline) {
      pollfd ready{fd, POLLIN, 0};
      ::poll(&ready, 1, 10);
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name) == journal_file_name &&
            (event->mask & (created ? IN_CREATE : IN_DELETE)) != 0) {
          return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

private:
  int fd;
};

class KillEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(
        sample::write_file(dir.file("PTM.EXE"), sample::sample_exe(sample::sample_block())));
    ASSERT_TRUE(
        sample::write_file(dir.file("PTMDRV.RES"),
                           sample::build_library({{"GRAF", 1, old_card}, {"GRAF", 2, new_card}})));
    ASSERT_EQ(before.size() / (1 << 20), 16u);
    plan = test::plan_install(before, "GRAF", true, 255, new_card);
  }
  void TearDown() override { std::remove(pid_file.c_str()); }

  // Starts the installer on a fresh PTM.RES and brings it to F10 on the Super VGA screen with
  // New Card marked; returns its pid, or 0.
  int start_installation() {
    if (!sample::write_file(dir.file("PTM.RES"), before)) {
      return 0;
    }
    std::remove(pid_file.c_str());
    const std::string command = "sh -c " + shell_quote("echo $$ >\"$0\" && exec \"$1\"") + " " +
                                shell_quote(pid_file) + " " + shell_quote(PTMINSTL_BINARY);
    if (!start_session(session, dir.path, command) ||
        !wait_for_text(session, "F10: SAVE CONFIGURATION") || !send_keys(session, {"F2"}) ||
        !wait_for_text(session, "New Card 2048") || !send_keys(session, {"Down", "Enter"}) ||
        !wait_for_text(session, "\u2261 New Card 2048")) {
      return 0;
    }
    int pid = 0;
    std::ifstream(pid_file) >> pid;
    return pid;
  }

  // Installs New Card and kills the installer `delay` after its journal appeared; true when it
  // was killed so.
  bool kill_during_edit(std::chrono::microseconds delay) {
    JournalWatch journal(dir.path);
    const int pid = start_installation();
    if (pid <= 0 || !send_keys(session, {"F10"}) || !journal.wait(true, default_deadline_ms)) {
      return false;
    }
    std::this_thread::sleep_for(delay);
    const bool killed = ::kill(pid, SIGKILL) == 0;
    kill_session(session);
    return killed;
  }

  // Names what the kill left, before any new run.
  std::string left_by_the_kill() {
    const JournalVerdict journal = examine_journal(dir.path);
    const Bytes now = sample::read_file(dir.file("PTM.RES"));
    const test::InstallState state = test::install_state(plan, now);
    if (journal.status == JournalStatus::none) {
      return state == test::InstallState::done ? "committed" : "no journal yet";
    }
    if (journal.status == JournalStatus::torn || journal.target == nullptr) {
      return "the journal torn";
    }
    switch (state) {
      case test::InstallState::unchanged:
        return "the journal made, the file untouched";
      case test::InstallState::moving:
        return "inside the move";
      case test::InstallState::removed:
        return "the old driver removed";
      case test::InstallState::done:
        return "written, not yet committed";
      default:
        return "something else";
    }
  }

  test::TempDir dir{test::memory_backed_base()};
  std::string pid_file = dir.path + ".pid";
  const Bytes before = sixteen_mib_library();
  test::InstallPlan plan;
  TmuxSession session;
};

TEST_F(KillEndToEnd, EveryKillDuringAnInstallationEndsBeforeOrAfter) {
  // One installation left alone tells how long the edit takes, from the journal's creation to
  // its removal.
  JournalWatch watch(dir.path);
  ASSERT_GT(start_installation(), 0) << capture(session);
  ASSERT_TRUE(send_keys(session, {"F10"}));
  ASSERT_TRUE(watch.wait(true, default_deadline_ms));
  const auto began = Clock::now();
  ASSERT_TRUE(watch.wait(false, default_deadline_ms));
  const auto edit = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  ASSERT_EQ(sample::read_file(dir.file("PTM.RES")), plan.done);

  std::map<std::string, int> kills;
  int wrong = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    // From the moment the journal appears, a kill after 0 to 110% of the edit's time.
    ASSERT_TRUE(kill_during_edit(edit * (run * 11) / ((runs - 1) * 10))) << capture(session);
    ++kills[left_by_the_kill()];
    // The next run: its start-up rolls back what is left before it looks for a terminal, and
    // there is none to be had here.
    const test::ProgramResult next = test::run_program(PTMINSTL_BINARY, {}, dir.path);
    EXPECT_EQ(next.status, 2) << next.err;
    const Bytes now = sample::read_file(dir.file("PTM.RES"));
    const bool whole = now == before || now == plan.done;
    wrong += whole && examine_journal(dir.path).status == JournalStatus::none ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
  std::string tally;
  for (const auto& [what, count] : kills) {
    tally += "; " + what + ": " + std::to_string(count);
  }
  std::printf("[ kills    ] %d kills over an edit of %.1f ms%s\n", runs,
              static_cast<double>(edit.count()) / 1000, tally.c_str());

  // A new run on the screen, after a kill in the middle of the edit, marks the driver that
  // PTM.RES holds.
  ASSERT_TRUE(kill_during_edit(edit / 2));
  ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
  ASSERT_TRUE(wait_for_text(session, "F10: SAVE CONFIGURATION"));
  ASSERT_TRUE(send_keys(session, {"F2"}));
  const Bytes now = sample::read_file(dir.file("PTM.RES"));
  const std::string marked = now == before ? "\u2261 Old Card 2048" : "\u2261 New Card 2048";
  EXPECT_TRUE(wait_for_text(session, marked)) << capture(session);
  EXPECT_TRUE(now == before || now == plan.done);
}

} // namespace
} // namespace ptm::e2e
