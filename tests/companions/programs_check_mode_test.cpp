// -n of set and install, beside the real run, wherever the real run fails: a read-only PTM.EXE,
// a damaged PTM.RES, a read-only file system, a directory that takes no journal, a file in the
// journal's place, a file another run holds. -n goes as far as the first write and fails with the
// same status and message; it never writes a byte or creates a file. A run that changes nothing
// works on a read-only file system, -n too. The file system's refusals are made through the table
// of system calls, so they hold for root as well.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "companion_run.h"
#include "companions/program_spec.h"
#include "platform/system_calls.h"
#include "sample/sample_files.h"
#include "support/directory_snapshot.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

// The error the file system of the test gives a write, a creation or a directory's write
// permission: EROFS for a read-only mount, EACCES for a directory that takes no new file.
int refusal = 0;

// open, refusing to open for writing (a read-only mount) or to create (no new file).
int refusing_open(const char* path, int flags, mode_t mode) {
  const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
  const bool creates = (flags & O_CREAT) != 0;
  if ((refusal == EROFS && writes) || (refusal == EACCES && creates)) {
    errno = refusal;
    return -1;
  }
  return ::open(path, flags, mode);
}

// faccessat, refusing write permission as the file system does.
int refusing_access(int directory_fd, const char* path, int mode, int flags) {
  if ((mode & W_OK) != 0) {
    errno = refusal;
    return -1;
  }
  return ::faccessat(directory_fd, path, mode, flags);
}

// What a case makes go wrong before both runs.
enum class Trouble : std::uint8_t {
  read_only_exe,   // PTM.EXE's bits grant nobody write access
  damaged_library, // PTM.RES cut short inside its last entries
  read_only_mount, // the file system is mounted read-only
  no_journal_room, // the directory takes no new file
  exe_held,        // another run holds PTM.EXE
  library_held,    // another run holds PTM.RES
  foreign_journal, // a file of the journal's name that is no journal, which keeps edits out
};

class CheckModeTest : public ::testing::Test {
protected:
  void SetUp() override { fresh(); }
  void TearDown() override { stop_refusing(); }

  void fresh() {
    ::chmod(dir.file("PTM.EXE").c_str(), 0644);
    ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block()));
  }
  // Makes the file system refuse as `error` says, through the table of system calls.
  static void refuse(int error) {
    refusal = error;
    replace_system_call("open", refusing_open);
    replace_system_call("faccessat", refusing_access);
  }
  static void stop_refusing() {
    restore_system_call("open");
    restore_system_call("faccessat");
    refusal = 0;
  }
  // Holds the lock of `name` as another run would; returns its descriptor.
  int hold(const char* name) {
    const int fd = ::open(dir.file(name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  }
  // Returns the directory the runs work in, as their messages name it.
  static std::string here() {
    char path[4096];
    return ::getcwd(path, sizeof path) != nullptr ? path : "";
  }

  test::TempDir dir;
};

TEST_F(CheckModeTest, DryRunFailsAsTheRunWouldAndWritesNothing) {
  const std::string here = CheckModeTest::here();
  const struct {
    const char* what;
    Trouble trouble;
    std::vector<std::string> args; // -n goes in behind the command
    int status;
    std::string err;
  } cases[] = {
      {"read-only PTM.EXE",
       Trouble::read_only_exe,
       {"set", "page_delay=9"},
       1,
       "ptmcfg: Error locating PTM.EXE: read-only\n"},
      {"damaged PTM.RES",
       Trouble::damaged_library,
       {"install", "svga", "Larch Quartz 1024"},
       1,
       "ptmcfg: " + here +
           ": PTM.RES: damaged: entry 4 (PDRV/0 at 633): cut short: its 197 data bytes run past "
           "the end of the file, at 700\n"},
      {"read-only mount, set",
       Trouble::read_only_mount,
       {"set", "page_delay=9"},
       1,
       "ptmcfg: Error locating PTM.EXE: Read-only file system\n"},
      {"read-only mount, install",
       Trouble::read_only_mount,
       {"install", "svga", "Larch Quartz 1024"},
       1,
       "ptmcfg: the installer offers no Super VGA drivers: PTM.RES: Read-only file system\n"},
      {"no room for the journal, set",
       Trouble::no_journal_room,
       {"set", "page_delay=9"},
       1,
       "ptmcfg: " + here + ": PTM.EXE: Update error: Permission denied\n"},
      {"no room for the journal, install",
       Trouble::no_journal_room,
       {"install", "svga", "Larch Quartz 1024"},
       1,
       "ptmcfg: " + here + ": PTM.RES: Write error: Permission denied\n"},
      {"PTM.EXE held",
       Trouble::exe_held,
       {"set", "page_delay=9"},
       status_in_use,
       "ptmcfg: Error locating PTM.EXE: in use by another program (a running ptminstl or "
       "ptmcfg)\n"},
      {"a file in the journal's place, set",
       Trouble::foreign_journal,
       {"set", "page_delay=9"},
       1,
       "ptmcfg: PTMINSTL.JNL: not a journal: left where it is; nothing can be changed here until "
       "it is removed by hand\n"},
      {"a file in the journal's place, install",
       Trouble::foreign_journal,
       {"install", "svga", "Larch Quartz 1024"},
       1,
       "ptmcfg: PTMINSTL.JNL: not a journal: left where it is; nothing can be changed here until "
       "it is removed by hand\n"},
      {"PTM.RES held",
       Trouble::library_held,
       {"install", "svga", "Larch Quartz 1024"},
       status_in_use,
       "ptmcfg: PTM.RES is in use\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    int held = -1;
    switch (c.trouble) {
      case Trouble::read_only_exe:
        ASSERT_EQ(::chmod(dir.file("PTM.EXE").c_str(), 0444), 0);
        break;
      case Trouble::damaged_library:
        ASSERT_EQ(::truncate(dir.file("PTM.RES").c_str(), 700), 0);
        break;
      case Trouble::read_only_mount:
        refuse(EROFS);
        break;
      case Trouble::no_journal_room:
        refuse(EACCES);
        break;
      case Trouble::exe_held:
        held = hold("PTM.EXE");
        break;
      case Trouble::library_held:
        held = hold("PTM.RES");
        break;
      case Trouble::foreign_journal:
        ASSERT_TRUE(test::write_text_file(dir.file("PTMINSTL.JNL"), "my notes\n"));
        break;
    }
    std::vector<std::string> dry = c.args;
    dry.insert(dry.begin() + 1, "-n");
    const std::string before = test::directory_snapshot(dir.path);
    const test::CompanionRun predicted = test::run_ptmcfg(dry);
    EXPECT_EQ(test::snapshot_difference(before, test::directory_snapshot(dir.path)), "");
    const test::CompanionRun run = test::run_ptmcfg(c.args);
    stop_refusing();
    if (held >= 0) {
      ::close(held);
    }
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(predicted.status, run.status);
    EXPECT_EQ(predicted.err, run.err);
    EXPECT_EQ(predicted.out, "");
    EXPECT_EQ(test::snapshot_difference(before, test::directory_snapshot(dir.path)), "");
    ::unlink(dir.file("PTMINSTL.JNL").c_str());
  }
}

// On a read-only file system, a set or an installation that changes nothing opens nothing for
// writing and works, as does its -n; one that changes something fails.
TEST_F(CheckModeTest, WhatChangesNothingWorksOnAReadOnlyFileSystem) {
  const std::string before = test::directory_snapshot(dir.path);
  refuse(EROFS);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"set", "page_delay=5"},
                                               {"set", "-n", "page_delay=5"},
                                               {"install", "svga", "Kestrel Prism 640"},
                                               {"install", "-n", "svga", "Kestrel Prism 640"},
                                               {"install", "printer", "Bramble Inkline 24"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const test::CompanionRun run = test::run_ptmcfg(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  stop_refusing();
  EXPECT_EQ(test::snapshot_difference(before, test::directory_snapshot(dir.path)), "");
}

} // namespace
} // namespace ptm
