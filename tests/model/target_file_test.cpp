// PTM.EXE as the target of an edit, opened through the block loading of the start-ups: the
// openings of the companions (inspection under a shared lock or none, the exclusive reading made
// writable only when asked), an inspection beside a save's journal, and an interrupted sync.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "model/exe_block.h"
#include "model/target_file.h"
#include "reslib/journal.h"
#include "sample/sample_files.h"
#include "support/directory_snapshot.h"
#include "support/fixtures.h"
#include "support/interrupted_edit.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;

class TargetFileTest : public test::TargetFileFixture {};

// The openings of the companions: for inspection a lock held elsewhere is no failure and a
// read-only file will do; under the exclusive lock it is made writable only when asked.
TEST_F(TargetFileTest, InspectionAndTheExclusiveReadingOpenings) {
  const Bytes good = sample::sample_exe(sample::sample_block());
  ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), good));
  const int holder = ::open(dir.file("PTM.EXE").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  ConfigBlock block;
  FileProblem problem;
  ASSERT_EQ(load_exe_block(file, block, problem, {TargetAccess::inspect, 0}), 0);
  EXPECT_TRUE(file.held_elsewhere);
  EXPECT_FALSE(file.writable);
  EXPECT_EQ(block.bytes, sample::sample_block().bytes);
  close_target(file);
  EXPECT_EQ(load_exe_block(file, block, problem, {TargetAccess::exclusive, 0}),
            slot::exe_not_found);
  EXPECT_EQ(problem.cause, FileCause::in_use);
  ::close(holder);
  ASSERT_EQ(::chmod(dir.file("PTM.EXE").c_str(), 0444), 0);
  ASSERT_EQ(load_exe_block(file, block, problem, {TargetAccess::exclusive, 0}), 0);
  EXPECT_TRUE(file.read_only);
  EXPECT_FALSE(make_target_writable(file, problem));
  EXPECT_EQ(problem.cause, FileCause::read_only);
  close_target(file);
  ASSERT_EQ(::chmod(dir.file("PTM.EXE").c_str(), 0644), 0);
  ASSERT_EQ(load_exe_block(file, block, problem, {TargetAccess::exclusive, 0}), 0);
  EXPECT_FALSE(file.writable);
  // Another start-up finds it in use, before and after it became writable.
  ConfigBlock changed = block;
  changed.bytes[20] = 0x42;
  TargetFile second;
  EXPECT_EQ(load_exe_block(second, block, problem), slot::exe_not_found);
  ASSERT_TRUE(make_target_writable(file, problem));
  EXPECT_EQ(load_exe_block(second, block, problem), slot::exe_not_found);
  EXPECT_EQ(problem.cause, FileCause::in_use);
  EXPECT_TRUE(write_target(file, config_block_offset, changed.bytes.data(), config_block_size));
  close_target(file);
  EXPECT_EQ(sample::read_file(dir.file("PTM.EXE"))[config_block_offset + 20], 0x42);
  EXPECT_EQ(load_exe_block(second, block, problem), 0);
  close_target(second);
}

// A save cut off once PTM.EXE is written leaves its journal: an inspection (beside another
// reader that shares the lock) touches neither, reads the block as the rollback would leave it
// and still holds its shared lock afterwards, so no edit starts while it reads; an opening to
// change rolls the save back.
TEST_F(TargetFileTest, AnInspectionReadsTheRollbackAndLeavesTheJournal) {
  const ConfigBlock original = sample::sample_block();
  ASSERT_TRUE(sample::write_file("PTM.EXE", sample::sample_exe(original)));
  ConfigBlock changed = original;
  changed.bytes[20] ^= 0x5A;
  ASSERT_TRUE(test::cut_off_edit(
      dir.path, [&] { return test::save_block(changed); },
      [](const test::EditStep& step) { return step.kind == FileEventKind::sync; }));
  const Bytes cut_off = sample::read_file("PTM.EXE");
  ASSERT_EQ(::access("PTMINSTL.JNL", F_OK), 0);
  const std::string before = test::directory_snapshot(dir.path);
  const int reader = ::open("PTM.EXE", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
  ConfigBlock block;
  FileProblem problem;
  JournalRecovery recovery;
  JournalSight sight;
  ASSERT_EQ(load_exe_block(file, block, problem, {TargetAccess::inspect, 0}, &recovery, &sight), 0);
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::none);
  EXPECT_EQ(sight.verdict.status, JournalStatus::hot);
  EXPECT_TRUE(sight.shown_as_rollback);
  EXPECT_EQ(block.bytes, original.bytes);
  EXPECT_FALSE(file.held_elsewhere);
  ::close(reader);
  const int editor = ::open("PTM.EXE", O_RDONLY | O_CLOEXEC);
  EXPECT_NE(::flock(editor, LOCK_EX | LOCK_NB), 0) << "the inspection lost its lock";
  ::close(editor);
  close_target(file);
  EXPECT_EQ(test::snapshot_difference(before, test::directory_snapshot(dir.path)), "");
  EXPECT_EQ(sample::read_file("PTM.EXE"), cut_off);

  ASSERT_EQ(load_exe_block(file, block, problem, {TargetAccess::exclusive, 0}, &recovery, &sight),
            0);
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(block.bytes, original.bytes);
  close_target(file);
  EXPECT_EQ(sample::read_file("PTM.EXE"), sample::sample_exe(original));
  EXPECT_NE(::access("PTMINSTL.JNL", F_OK), 0);
}

// The sync of PTM.EXE comes back interrupted: it is made again, and the save counts.
TEST_F(TargetFileTest, AnInterruptedSyncOfPtmExeIsMadeAgainAndTheSaveCounts) {
  const Bytes exe = sample::sample_exe(sample::sample_block());
  ASSERT_TRUE(sample::write_file("PTM.EXE", exe)) << "no PTM.EXE";
  ConfigBlock block;
  ASSERT_EQ(load_exe_block(file, block), 0) << "PTM.EXE does not load";
  block.bytes[100] ^= 0x11;
  fail_stream_call_at(1, StreamFault::sync_eintr);
  const bool written =
      write_target(file, config_block_offset, block.bytes.data(), block.bytes.size());
  fail_stream_call_at(0, StreamFault::fail);
  close_target(file);
  const Bytes now = sample::read_file("PTM.EXE");
  EXPECT_TRUE(written && now[config_block_offset + 100] == (exe[config_block_offset + 100] ^ 0x11))
      << "an interrupted sync is taken for a failed save";
}

} // namespace
} // namespace ptm
