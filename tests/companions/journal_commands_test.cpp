// The companions and a journal an edit left behind: every ptmcfg command rolls it back (or deletes
// a torn one) before it reads a file and says so in one line, or warns when it cannot; ptmcfg
// install tells a PTM.RES another run holds, or waits for it with -w; ptmres check reports a
// journal beside the file it checks and list and extract warn of one, all three leaving it as it
// is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "companion_run.h"
#include "console/memory.h"
#include "reslib/file_io.h"
#include "reslib/journal.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;
using test::CompanionRun;

class JournalCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block()));
    main_before = sample::read_file("PTM.RES");
  }

  // Leaves PTMINSTL.JNL as a crash in the middle of an installation leaves it: the journal
  // complete, PTM.RES partly written over.
  void crash_in_an_installation() {
    const FileHandle target = file_open("PTM.RES");
    ASSERT_NE(target, 0);
    const std::uint32_t length = file_length(target);
    const ByteRange saved[] = {{0, 75}, {200, length - 200}};
    Journal journal;
    ASSERT_TRUE(begin_journal(journal, ".", "PTM.RES", target, saved, 2));
    const Bytes junk(300, 0xEE);
    ASSERT_EQ(file_seek(target, 200, seek_from_start), 200u);
    ASSERT_EQ(file_write(junk.data(), 300, target), 300);
    release_memory(journal.buffer);
    file_close(target);
    ASSERT_NE(sample::read_file("PTM.RES"), main_before);
  }

  test::TempDir dir;
  Bytes main_before;
};

TEST_F(JournalCommandsTest, AnyCommandRollsBackFirstAndSaysSoInOneLine) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"show"}, {"drivers", "svga"}, {"set", "-n", "page_delay=3"}}) {
    SCOPED_TRACE(command[0]);
    crash_in_an_installation();
    const CompanionRun run = test::run_ptmcfg(command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "ptmcfg: PTM.RES rolled back: the edit a crash cut off is undone (PTMINSTL.JNL)\n");
    EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
    EXPECT_FALSE(test::file_exists("PTMINSTL.JNL"));
  }
}

TEST_F(JournalCommandsTest, ATornJournalIsDeletedWithOneLine) {
  ASSERT_TRUE(sample::write_file("ptminstl.jnl", Bytes{'P', 'T', 'M'}));
  const CompanionRun run = test::run_ptmcfg({"get", "page_delay"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ptmcfg: PTMINSTL.JNL deleted: a crash cut it short before its edit began, "
                     "and no file was changed\n");
  EXPECT_FALSE(test::file_exists("ptminstl.jnl"));
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
}

// Another run that holds PTM.RES: its journal is not rolled back (a warning says so), and an
// installation is told that the file is in use, with nothing written.
TEST_F(JournalCommandsTest, APtmResAnotherRunHoldsIsInUse) {
  const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const CompanionRun install = test::run_ptmcfg({"install", "svga", "Larch Quartz 1024"});
  EXPECT_EQ(install.status, 1);
  EXPECT_EQ(install.err, "ptmcfg: PTM.RES is in use\n");
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);

  crash_in_an_installation();
  const Bytes edited = sample::read_file("PTM.RES");
  const CompanionRun show = test::run_ptmcfg({"show"});
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.err, "ptmcfg: warning: PTMINSTL.JNL: the edit it holds cannot be rolled back "
                      "now (a file in use, or one that cannot be written): nothing can be "
                      "changed until it is\n");
  EXPECT_EQ(sample::read_file("PTM.RES"), edited);
  ::close(other);
  EXPECT_EQ(test::run_ptmcfg({"show"}).status, 0);
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
}

// While another run holds PTM.EXE, the journal may be its edit in progress: the commands that
// only read leave it and the file it names alone and say that the file may be mid-edit.
TEST_F(JournalCommandsTest, WhileAnotherRunHoldsPtmExeTheReadersLeaveTheJournal) {
  crash_in_an_installation();
  const Bytes edited = sample::read_file("PTM.RES");
  const int holder = ::open("PTM.EXE", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  for (const std::vector<std::string>& command : {std::vector<std::string>{"show"},
                                                  {"get", "page_delay"},
                                                  {"drivers", "svga"},
                                                  {"set", "-n", "page_delay=3"}}) {
    SCOPED_TRACE(command[0]);
    const CompanionRun run = test::run_ptmcfg(command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "ptmcfg: warning: PTM.EXE: in use by another program (a running ptminstl "
                       "or ptmcfg): changes it has not saved are not shown\n"
                       "ptmcfg: warning: PTMINSTL.JNL is there: PTM.RES may be in the middle of "
                       "an edit\n");
    EXPECT_EQ(sample::read_file("PTM.RES"), edited);
    EXPECT_TRUE(test::file_exists("PTMINSTL.JNL"));
  }
  ::close(holder);
  EXPECT_EQ(test::run_ptmcfg({"get", "page_delay"}).status, 0);
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
}

// With -w an installation waits for the lock of PTM.RES as it waits for that of PTM.EXE.
TEST_F(JournalCommandsTest, InstallWaitsForTheLockOfPtmRes) {
  const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const CompanionRun impatient =
      test::run_ptmcfg({"-w", "0.05", "install", "svga", "Larch Quartz 1024"});
  EXPECT_EQ(impatient.err, "ptmcfg: PTM.RES is in use\n");
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::close(other);
  });
  const CompanionRun patient =
      test::run_ptmcfg({"--wait=60", "install", "svga", "Larch Quartz 1024"});
  release.join();
  EXPECT_EQ(patient.status, 0) << patient.err;
  EXPECT_NE(sample::read_file("PTM.RES"), main_before);
}

// ptmres reads a journal beside the file and never touches it: check reports one that holds an
// edit of the file checked, and notes the others; list and extract warn, and do their work.
TEST_F(JournalCommandsTest, PtmresReportsAJournalAndLeavesIt) {
  crash_in_an_installation();
  const Bytes journal = sample::read_file("PTMINSTL.JNL");
  const CompanionRun check = test::run_ptmres({"check", "PTM.RES"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("PTM.RES: PTMINSTL.JNL beside it holds an edit of PTM.RES that did "
                           "not end: the file may be mid-edit until ptminstl or ptmcfg rolls "
                           "the edit back\n"),
            std::string::npos)
      << check.out;
  const CompanionRun other = test::run_ptmres({"check", dir.file("PTMDRV.RES")});
  EXPECT_EQ(other.status, 0) << other.out;
  EXPECT_EQ(other.out, dir.file("PTMDRV.RES") +
                           ": note: PTMINSTL.JNL beside it holds an edit of PTM.RES that did not "
                           "end; ptminstl or ptmcfg rolls it back\n");
  const std::string warning = "ptmres: warning: PTM.RES: PTMINSTL.JNL beside it: the file may be "
                              "mid-edit (ptminstl or ptmcfg rolls the edit back)\n";
  const CompanionRun list = test::run_ptmres({"list", "PTM.RES"});
  EXPECT_EQ(list.err.substr(0, warning.size()), warning);
  EXPECT_FALSE(list.out.empty());
  // The first entry lies before the bytes the crash left written over.
  const std::size_t type_at = list.out.find('\t', list.out.find('\t') + 1) + 1;
  const std::size_t id_at = list.out.find('\t', type_at) + 1;
  const std::string type = list.out.substr(type_at, id_at - 1 - type_at);
  const std::string id = list.out.substr(id_at, list.out.find('\t', id_at) - id_at);
  const CompanionRun extract = test::run_ptmres({"extract", "PTM.RES", type, id, "OUT.BIN"});
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(extract.err, warning);
  EXPECT_TRUE(test::run_ptmres({"list", "PTMDRV.RES"}).err.empty());
  EXPECT_EQ(sample::read_file("PTMINSTL.JNL"), journal);

  ASSERT_TRUE(sample::write_file("PTMINSTL.JNL", Bytes(journal.begin(), journal.end() - 1)));
  const CompanionRun torn = test::run_ptmres({"check", "PTM.RES"});
  EXPECT_EQ(torn.status, 1) << "PTM.RES is still mid-edit here: " << torn.out;
  EXPECT_NE(torn.out.find("PTM.RES: note: PTMINSTL.JNL beside it was cut short before its edit "
                          "began: no file was changed, and ptminstl or ptmcfg deletes it\n"),
            std::string::npos)
      << torn.out;
  EXPECT_TRUE(test::run_ptmres({"list", "PTM.RES"}).err.find("mid-edit") == std::string::npos);
}

} // namespace
} // namespace ptm
