// Why a file cannot be used: the one wording of every cause, each cause as a real opening meets
// it, the write access of the very file that was opened, and a lock waited for until a deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/file_causes.h"
#include "platform/file_io.h"
#include "platform/file_opening.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/special_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

// Returns a problem of `cause` with `matches`.
FileProblem several(std::vector<std::string> matches) {
  FileProblem problem = file_problem(FileCause::several);
  problem.matches = std::move(matches);
  return problem;
}

TEST(FileCauses, EachCauseHasItsWords) {
  FileProblem missing = file_problem(FileCause::missing);
  missing.directory = "/opt/ptm";
  FileProblem short_file = file_problem(FileCause::too_short);
  short_file.size = 1200;
  FileProblem odd_directory = missing;
  odd_directory.directory = "/tmp/a\nb\u200B";
  const struct {
    const char* name;
    FileProblem problem;
    std::string text;
  } cases[] = {
      {"PTM.EXE", FileProblem{}, ""},
      {"PTM.EXE", missing, "PTM.EXE: no such file in /opt/ptm"},
      {"PTM.EXE", several({"ptm.exe", "Ptm.Exe"}), "PTM.EXE: two files match: ptm.exe, Ptm.Exe"},
      {"PTM.RES", several({"ptm.res", "pTm.res", "PTm.res"}),
       "PTM.RES: three files match: ptm.res, pTm.res, PTm.res"},
      {"X", several(std::vector<std::string>(11, "x")),
       "X: 11 files match: x, x, x, x, x, x, x, "
       "x, x, x, x"},
      {"PTM.EXE", file_problem(FileCause::not_regular), "PTM.EXE: not a regular file"},
      {"PTM.EXE", file_problem(FileCause::read_only), "PTM.EXE: read-only"},
      {"PTM.EXE", file_problem(FileCause::in_use),
       "PTM.EXE: in use by another program (a running ptminstl or ptmcfg)"},
      {"PTM.EXE", short_file, "PTM.EXE: 1200 bytes, too short to hold the settings"},
      {"PTM.EXE", system_problem(EACCES, {}), "PTM.EXE: Permission denied"},
      {"PTM.EXE", system_problem(EIO, {}), "PTM.EXE: Input/output error"},
      // What the system says of a name is sorted into the causes it stands for.
      {"PTM.EXE", system_problem(ENOENT, "/d"), "PTM.EXE: no such file in /d"},
      {"PTM.EXE", system_problem(EISDIR, {}), "PTM.EXE: not a regular file"},
      // No name can send the terminal anything or hide a character.
      {"a\x1b[2Jb", file_problem(FileCause::read_only), "a\\u{001B}[2Jb: read-only"},
      {"n\xFF", file_problem(FileCause::read_only), "n\\xff: read-only"},
      {"x", odd_directory, "x: no such file in /tmp/a\\u{000A}b\\u{200B}"},
      {"PTM.EXE", several({"ptm.exe", "Ptm.\u202Eexe"}),
       "PTM.EXE: two files match: ptm.exe, Ptm.\\u{202E}exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_problem_text(c.name, c.problem), c.text);
  }
}

TEST(FileCauses, TheDirectoryOfAName) {
  test::TempDir dir;
  EXPECT_EQ(directory_shown_for("PTM.EXE"), dir.path);
  EXPECT_EQ(directory_shown_for("sub/x/PTM.RES"), "sub/x");
  EXPECT_EQ(directory_shown_for("/PTM.RES"), "/");
}

class FileOpeningTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(sample::write_file(dir.file("F"), {'a', 'b'})); }

  test::TempDir dir;
};

TEST_F(FileOpeningTest, EachCauseIsToldFromTheOpeningItself) {
  for (FileAccess access : {FileAccess::read, FileAccess::update}) {
    const OpenedFile missing = open_file("NONE", access);
    EXPECT_EQ(missing.fd, -1);
    EXPECT_EQ(file_problem_text("NONE", missing.problem), "NONE: no such file in " + dir.path);
    for (test::SpecialKind kind : test::special_kinds) {
      SCOPED_TRACE(test::special_kind_name(kind));
      const std::string name = dir.file("S" + std::to_string(static_cast<int>(kind)) +
                                        std::to_string(static_cast<int>(access)));
      test::SpecialFile made;
      ASSERT_TRUE(test::make_special_file(kind, name, {'x'}, made));
      const OpenedFile special = open_file(name.c_str(), access);
      EXPECT_EQ(special.fd, -1);
      EXPECT_EQ(special.problem.cause, FileCause::not_regular);
      test::close_special_file(made);
    }
  }
  // Read-only for every user, root as well: it may be read, never opened for writing.
  ASSERT_EQ(::chmod(dir.file("F").c_str(), 0444), 0);
  const OpenedFile readable = open_file("F", FileAccess::read);
  EXPECT_GE(readable.fd, 0);
  EXPECT_TRUE(readable.read_only);
  EXPECT_EQ(::fcntl(readable.fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY);
  ::close(readable.fd);
  const OpenedFile refused = open_file("F", FileAccess::update);
  EXPECT_EQ(refused.fd, -1);
  EXPECT_EQ(refused.problem.cause, FileCause::read_only);
  ASSERT_EQ(::chmod(dir.file("F").c_str(), 0644), 0);
  const OpenedFile writable = open_file("F", FileAccess::update);
  ASSERT_GE(writable.fd, 0);
  EXPECT_FALSE(writable.read_only);
  EXPECT_EQ(::fcntl(writable.fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDWR);
  ::close(writable.fd);
}

// A file someone may write, but not this user: the system's own reason; one this user cannot
// read at all, likewise.
TEST_F(FileOpeningTest, ASystemRefusalKeepsItsOwnWords) {
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  ASSERT_TRUE(sample::write_file(dir.file("G"), {'g'}));
  ASSERT_EQ(::chmod(dir.file("F").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.file("G").c_str(), 0600), 0);
  const int status = test::run_in_child(
      [] {
        if (::geteuid() == ::getuid() && ::access("F", W_OK) == 0) {
          return 0; // the tests run as an ordinary user who owns the files: nothing to show
        }
        const OpenedFile update = open_file("F", FileAccess::update);
        const OpenedFile read = open_file("G", FileAccess::read);
        return update.fd < 0 && file_problem_text("F", update.problem) == "F: Permission denied" &&
                       read.fd < 0 && read.problem.cause == FileCause::system &&
                       read.problem.error == EACCES
                   ? 0
                   : 1;
      },
      test::ChildUser::ordinary);
  EXPECT_EQ(status, 0);
}

TEST_F(FileOpeningTest, WriteAccessIsToTheFileOpenedNotToWhatItsNameNamesNow) {
  const OpenedFile opened = open_file("F", FileAccess::read);
  ASSERT_GE(opened.fd, 0);
  ASSERT_TRUE(sample::write_file(dir.file("other"), {'o'}));
  ASSERT_EQ(::rename(dir.file("other").c_str(), dir.file("F").c_str()), 0);
  FileProblem problem;
  const int writable = reopen_for_update(opened.fd, "F", problem);
  ASSERT_GE(writable, 0) << file_problem_text("F", problem);
  struct stat held {};
  struct stat written {};
  ASSERT_EQ(::fstat(opened.fd, &held), 0);
  ASSERT_EQ(::fstat(writable, &written), 0);
  EXPECT_EQ(held.st_ino, written.st_ino);
  EXPECT_EQ(::pwrite(writable, "z", 1, 0), 1);
  EXPECT_EQ(sample::read_file(dir.file("F")), (sample::Bytes{'o'}));
  ::close(writable);
  ::close(opened.fd);
}

// Takes the lock of the descriptor `fd` through file_lock; returns what it returns.
int lock_file(int fd, bool exclusive, std::int64_t wait_ms) {
  return file_lock(adopt_descriptor(fd), wait_ms,
                   exclusive ? FileLock::exclusive : FileLock::shared);
}

TEST_F(FileOpeningTest, ALockIsWaitedForUntilItsDeadline) {
  const int holder = ::open("F", O_RDONLY);
  const int waiter = ::open("F", O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_GE(waiter, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_EQ(lock_file(waiter, true, 0), EWOULDBLOCK);
  EXPECT_EQ(lock_file(waiter, false, 30), EWOULDBLOCK);
  // Let go meanwhile: the waiter gets it long before its deadline.
  std::thread release([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::flock(holder, LOCK_UN);
  });
  EXPECT_EQ(lock_file(waiter, true, 60000), 0);
  release.join();
  EXPECT_EQ(lock_file(holder, false, 0), EWOULDBLOCK);
  ::flock(waiter, LOCK_UN);
  EXPECT_EQ(lock_file(holder, false, 0), 0);
  EXPECT_EQ(lock_file(waiter, false, 0), 0); // shared locks go together
  ::close(holder);
  ::close(waiter);
}

} // namespace
} // namespace ptm
