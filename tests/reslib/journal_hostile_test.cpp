// Journals nobody's edit left, or one left for another file (the kinds of hostile_journals.h):
// planted, lying in one field, foreign, stale, huge, links and special files under the journal's
// name, and the earlier layout. Each is examined and then recovered, PTM.EXE held as the start-up
// holds it, and every file of the installation, of another directory a link points into and of a
// second installation is compared, bytes and times, before and after: examining writes nothing,
// and recovering writes nothing but a rollback the rules allow (the file the journal was made for
// put back as its journal holds it, the journal deleted) or the deletion of a torn journal.
// Run as root, the same is done by a child running as an ordinary user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "reslib/journal.h"
#include "support/child_run.h"
#include "support/hostile_journals.h"

namespace ptm::test {
namespace {

const Bytes library_before = sample::build_library({{"TEXT", 1, pattern(13, 9)},
                                                    {"GRAF", 255, pattern(3000, 40)},
                                                    {"PICT", 2, pattern(6000, 3)},
                                                    {"PDRV", 0, pattern(90, 60)}});
const Bytes exe_before = sample::sample_exe(sample::sample_block());
const HostileFiles files = hostile_files(library_before, exe_before);

class HostileJournals : public ::testing::Test {
public:
  // Makes fresh directories for case `n`: the installation (PTM.RES, PTM.EXE), one a link may
  // point into, and a second installation.
  void fresh(int n) {
    t = HostileCase{};
    t.fresh(files, dir.path + "/case" + std::to_string(n));
  }

  TempDir dir{memory_backed_base()};
  HostileCase t;
};

// Opens and locks the PTM.EXE of `inst` as the start-up holds it (for reading only where it
// cannot be written); the descriptor, or -1.
int hold_exe(const std::string& inst) {
  const std::string path = inst + "/PTM.EXE";
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  fd = fd >= 0 ? fd : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(HostileJournals, NothingButAnAllowedRollbackIsWritten) {
  const bool root = ::geteuid() == 0;
  int n = 0;
  int runs = 0;
  int wrong = 0;
  int skipped = 0;
  for (const HostileKind& h : hostile_kinds()) {
    SCOPED_TRACE(h.what);
    if (h.needs_root && !root) {
      ++skipped;
      continue;
    }
    fresh(++n);
    ASSERT_NO_FATAL_FAILURE(h.make(t));
    const std::vector<std::string> watched = {t.inst, t.outside, t.other};
    const Snapshot start = snapshot(watched);
    // Examining: the verdict, and no change at all.
    const unsigned long calls = file_system_calls();
    const JournalVerdict verdict = examine_journal(t.inst);
    const unsigned long examined_calls = file_system_calls() - calls;
    const std::vector<std::string> examined = changed_entries(start, snapshot(watched));
    ++runs;
    const bool examine_wrong = !examined.empty() || verdict.status != h.status ||
                               verdict.refusal != h.refusal ||
                               (h.most_system_calls != 0 && examined_calls > h.most_system_calls);
    EXPECT_TRUE(examined.empty()) << examined.front();
    EXPECT_EQ(verdict.status, h.status);
    EXPECT_EQ(verdict.refusal, h.refusal) << journal_refusal_text(verdict.refusal);
    if (h.most_system_calls != 0) {
      EXPECT_LE(examined_calls, h.most_system_calls);
    }
    // Recovering: the outcome, and no change but what it allows.
    const int exe = hold_exe(t.inst);
    ASSERT_GE(exe, 0);
    const JournalRecovery recovery = recover_journal(t.inst, "PTM.EXE", exe);
    ::close(exe);
    ++runs;
    const Snapshot end = snapshot(watched);
    const std::set<std::string> allowed = allowed_changes(t, verdict.path, recovery.outcome);
    bool recover_wrong = recovery.outcome != h.outcome || recovery.refusal != h.refusal;
    for (const std::string& path : changed_entries(start, end)) {
      EXPECT_TRUE(allowed.count(path) != 0) << path << " changed";
      recover_wrong = recover_wrong || allowed.count(path) == 0;
    }
    if (recovery.outcome == RecoveryOutcome::rolled_back) {
      EXPECT_EQ(sample::read_file(t.inst + "/" + t.expected_name), t.expected_target);
      recover_wrong =
          recover_wrong || sample::read_file(t.inst + "/" + t.expected_name) != t.expected_target;
    }
    const bool journal_gone = end.count(verdict.path) == 0;
    EXPECT_EQ(recovery.path, verdict.path);
    EXPECT_EQ(journal_gone, recovery.outcome == RecoveryOutcome::rolled_back ||
                                recovery.outcome == RecoveryOutcome::torn);
    EXPECT_EQ(recovery.outcome, h.outcome);
    EXPECT_EQ(recovery.refusal, h.refusal);
    wrong += examine_wrong || recover_wrong;
  }
  EXPECT_EQ(wrong, 0);
  std::printf("[ hostile  ] %d kinds of journal (%d left out, not root), %d runs of "
              "examine_journal and recover_journal, %d wrote anything but an allowed rollback "
              "or gave another verdict\n",
              n, skipped, runs, wrong);
}

// Run as an ordinary user, by a child of the root test process: a journal of root's is not its
// own, nor is one beside root's file; one it owns beside its own file it rolls back.
TEST_F(HostileJournals, AnOrdinaryUserActsOnlyOnItsOwnJournalBesideItsOwnFile) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run a child as another user";
  }
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  int n = 100;
  int runs = 0;
  int wrong = 0;
  for (const HostileKind& c : hostile_kinds_as_user()) {
    SCOPED_TRACE(c.what);
    fresh(++n);
    ASSERT_NO_FATAL_FAILURE(c.make(t));
    const std::vector<std::string> watched = {t.inst, t.outside, t.other};
    const Snapshot start = snapshot(watched);
    const int examined = run_in_child(
        [&] {
          const JournalVerdict verdict = examine_journal(t.inst);
          return int(verdict.status) << 4 | int(verdict.refusal);
        },
        ChildUser::ordinary);
    const bool examine_changed = !changed_entries(start, snapshot(watched)).empty();
    EXPECT_EQ(examined, int(c.status) << 4 | int(c.refusal));
    EXPECT_FALSE(examine_changed);
    const int recovered = run_in_child(
        [&] {
          const int exe = hold_exe(t.inst);
          const JournalRecovery recovery = recover_journal(t.inst, "PTM.EXE", exe);
          return int(recovery.outcome) << 4 | int(recovery.refusal);
        },
        ChildUser::ordinary);
    runs += 2;
    EXPECT_EQ(recovered, int(c.outcome) << 4 | int(c.refusal));
    const std::vector<std::string> changed = changed_entries(start, snapshot(watched));
    bool recover_wrong = recovered != (int(c.outcome) << 4 | int(c.refusal));
    if (c.outcome == RecoveryOutcome::rolled_back) {
      recover_wrong =
          recover_wrong || sample::read_file(t.inst + "/" + t.expected_name) != t.expected_target;
    }
    const std::set<std::string> allowed = allowed_changes(t, t.journal_path(), c.outcome);
    for (const std::string& path : changed) {
      EXPECT_TRUE(allowed.count(path) != 0) << path << " changed";
      recover_wrong = recover_wrong || allowed.count(path) == 0;
    }
    wrong += examine_changed || examined != (int(c.status) << 4 | int(c.refusal)) || recover_wrong;
  }
  EXPECT_EQ(wrong, 0);
  std::printf("[ hostile  ] as user %u: %zu kinds, %d runs, %d wrote anything but an allowed "
              "rollback or gave another verdict\n",
              ordinary_user, hostile_kinds_as_user().size(), runs, wrong);
}

} // namespace
} // namespace ptm::test
