// The rollback journal on its own: what it holds (the bytes on the disk, cut at the file's end,
// and the length), each transition (begin, commit, roll back, recover) with the bytes it leaves,
// a torn journal told from a complete one at every cut and every changed byte, what begin refuses
// without writing, and the journals a recovery must leave alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/memory.h"
#include "library_files.h"
#include "reslib/journal.h"
#include "support/child_run.h"

namespace ptm::test {
namespace {

constexpr const char* journal = "PTMINSTL.JNL";

// Reads the little-endian 32-bit word at `at` of `bytes`.
std::uint32_t word_at(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Tells whether a file (or anything else) is there under `name`.
bool exists(const char* name) {
  struct stat info {};
  return ::lstat(name, &info) == 0;
}

class JournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sample::write_file("PTM.RES", before));
    ASSERT_TRUE(sample::write_file("PTM.EXE", pattern(400, 9)));
    target = file_open("PTM.RES");
    ASSERT_NE(target, 0);
    exe = ::open("PTM.EXE", O_RDWR | O_CLOEXEC);
    ASSERT_GE(exe, 0);
    ASSERT_EQ(::flock(exe, LOCK_EX | LOCK_NB), 0);
  }
  void TearDown() override {
    fail_file_call_at(0, FileFault::error);
    fail_allocation_at(0);
    if (journal_of_test.state == JournalState::hot) {
      roll_back_journal(journal_of_test);
    }
    if (target != 0) {
      file_close(target);
    }
    if (exe >= 0) {
      ::close(exe);
    }
  }

  // Begins an edit of PTM.RES saving `ranges`; true when the journal is hot.
  bool begin(std::vector<ByteRange> ranges) {
    return begin_journal(journal_of_test, ".", "PTM.RES", target, ranges.data(), ranges.size());
  }
  // Writes `bytes` at `at` of PTM.RES through its handle.
  void write_at(std::uint32_t at, const Bytes& bytes) {
    ASSERT_EQ(file_seek(target, static_cast<std::int32_t>(at), seek_from_start), at);
    ASSERT_EQ(file_write(bytes.data(), static_cast<std::uint16_t>(bytes.size()), target),
              bytes.size());
  }
  // Forgets `journal` as a crash does (its memory given back): the journal file stays.
  static void crash(Journal& journal) {
    release_memory(journal.buffer);
    journal = Journal{};
  }
  // Runs the start-up's recovery, PTM.EXE held as the start-up holds it.
  JournalRecovery recover() { return recover_journal(".", "PTM.EXE", exe); }
  Bytes now() const { return sample::read_file("PTM.RES"); }

  TempDir dir{memory_backed_base()};
  const Bytes before = pattern(1000);
  FileHandle target = 0;
  int exe = -1;
  Journal journal_of_test;
};

// The journal holds, behind its header, each range as the file holds it on the disk when the
// edit begins (what a read left in the window is not taken for it), cut at the end of the
// file, and ends with the checksum of all of it.
TEST_F(JournalTest, BeginSavesTheRangesAsOnTheDiskAndTheLength) {
  Bytes first(75);
  ASSERT_EQ(file_read(first.data(), 75, target), 75); // the window now holds the old bytes
  Bytes changed = before;
  changed[700] = 0xEE;
  ASSERT_TRUE(sample::write_file("PTM.RES", changed)); // written behind the handle's back
  ASSERT_TRUE(begin({{0, 75}, {600, 5000}}));
  EXPECT_EQ(journal_of_test.state, JournalState::hot);
  const Bytes saved = sample::read_file(journal);
  ASSERT_EQ(saved.size(), 28u + 8 + 75 + 8 + 400 + 8);
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 8), "PTMJOUR1");
  EXPECT_EQ(std::string(saved.begin() + 8, saved.begin() + 20),
            std::string("PTM.RES\0\0\0\0\0", 12));
  EXPECT_EQ(word_at(saved, 20), 1000u);
  EXPECT_EQ(word_at(saved, 24), 2u);
  EXPECT_EQ(word_at(saved, 28), 0u);
  EXPECT_EQ(word_at(saved, 32), 75u);
  EXPECT_EQ(Bytes(saved.begin() + 36, saved.begin() + 111),
            Bytes(before.begin(), before.begin() + 75));
  EXPECT_EQ(word_at(saved, 111), 600u);
  EXPECT_EQ(word_at(saved, 115), 400u);
  EXPECT_EQ(Bytes(saved.begin() + 119, saved.begin() + 519),
            Bytes(changed.begin() + 600, changed.end()));
  std::uint64_t checksum = 0;
  for (int i = 7; i >= 0; --i) {
    checksum = checksum << 8 | saved[519 + i];
  }
  EXPECT_EQ(checksum, journal_checksum(saved.data(), 519));
  const JournalFound found = inspect_journal(".");
  EXPECT_TRUE(found.present && found.readable && found.complete);
  EXPECT_EQ(found.target, "PTM.RES");
  EXPECT_EQ(sample::read_file(journal), saved); // looking changes nothing
}

// A commit deletes the journal and leaves the file as the edit wrote it, longer too.
TEST_F(JournalTest, CommitDeletesTheJournalAndKeepsTheEdit) {
  ASSERT_TRUE(begin({{0, 75}, {900, 100}}));
  write_at(990, pattern(50, 77));
  ASSERT_TRUE(commit_journal(journal_of_test));
  EXPECT_EQ(journal_of_test.state, JournalState::none);
  EXPECT_FALSE(exists(journal));
  Bytes expected = before;
  expected.resize(990);
  const Bytes written = pattern(50, 77);
  expected.insert(expected.end(), written.begin(), written.end());
  EXPECT_EQ(now(), expected);
  EXPECT_FALSE(commit_journal(journal_of_test)); // once only
}

// A rollback puts every saved byte back and the length as it was, whatever the edit did: wrote
// inside the ranges, made the file longer, or shorter.
TEST_F(JournalTest, RollBackPutsTheBytesAndTheLengthBack) {
  const struct {
    const char* what;
    std::function<void()> edit;
  } cases[] = {
      {"written over", [this] { write_at(600, pattern(300, 40)); }},
      {"lengthened", [this] { write_at(950, pattern(500, 40)); }},
      {"shortened", [this] { ASSERT_EQ(file_truncate(target, 700), 0); }},
      {"header and tail",
       [this] {
         write_at(0, pattern(75, 3));
         write_at(999, pattern(2, 3));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sample::write_file("PTM.RES", before));
    ASSERT_TRUE(begin({{0, 75}, {600, 400}}));
    c.edit();
    ASSERT_NE(now(), before);
    EXPECT_TRUE(roll_back_journal(journal_of_test));
    EXPECT_EQ(now(), before);
    EXPECT_FALSE(exists(journal));
    EXPECT_EQ(journal_of_test.state, JournalState::none);
  }
}

// A journal cut short anywhere, or with any one byte changed, is torn: the next start deletes
// it and writes nothing to the file it names (which the edit never touched). The complete one
// rolls the file back.
TEST_F(JournalTest, ATornJournalIsDeletedAndTheFileLeftAlone) {
  ASSERT_TRUE(begin({{0, 75}, {500, 500}}));
  const Bytes complete = sample::read_file(journal);
  write_at(500, pattern(200, 99));
  const Bytes edited = now();
  std::vector<Bytes> torn;
  for (std::size_t size = 0; size < complete.size(); ++size) {
    torn.emplace_back(complete.begin(), complete.begin() + static_cast<std::ptrdiff_t>(size));
  }
  for (std::size_t at = 0; at < complete.size(); ++at) {
    torn.push_back(complete);
    torn.back()[at] ^= 0x01;
  }
  Bytes longer = complete;
  longer.push_back(0);
  torn.push_back(longer);
  std::size_t wrong = 0;
  for (const Bytes& bytes : torn) {
    ASSERT_TRUE(sample::write_file(journal, bytes));
    const JournalRecovery recovery = recover();
    wrong += recovery.outcome != RecoveryOutcome::torn || exists(journal) || now() != edited;
  }
  EXPECT_EQ(wrong, 0u) << "of " << torn.size();
  ASSERT_TRUE(sample::write_file(journal, complete));
  const JournalRecovery recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(recovery.target, "PTM.RES");
  EXPECT_EQ(now(), before);
  EXPECT_FALSE(exists(journal));
  crash(journal_of_test); // its journal is gone already
}

// A journal with a valid checksum that names a file no journal may name, or a range beyond the
// length it gives, is none of ours: it is deleted, and nothing is written anywhere.
TEST_F(JournalTest, AJournalNamingAnotherFileIsNeverRolledBack) {
  const auto made = [](const char* name, std::uint32_t length, std::uint32_t offset) {
    Bytes bytes = {'P', 'T', 'M', 'J', 'O', 'U', 'R', '1'};
    Bytes field(12, 0);
    std::copy(name, name + std::strlen(name), field.begin());
    bytes.insert(bytes.end(), field.begin(), field.end());
    for (std::uint32_t word : {length, 1u, offset, 4u}) {
      for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
      }
    }
    bytes.insert(bytes.end(), {'x', 'x', 'x', 'x'});
    const std::uint64_t checksum = journal_checksum(bytes.data(), bytes.size());
    for (int i = 0; i < 8; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(checksum >> (8 * i)));
    }
    return bytes;
  };
  ASSERT_TRUE(sample::write_file("PASSWD", pattern(10)));
  const struct {
    const char* what;
    Bytes bytes;
    RecoveryOutcome outcome;
  } cases[] = {
      {"a name of ours", made("ptm.res", 1000, 10), RecoveryOutcome::rolled_back},
      {"another name", made("PASSWD", 10, 0), RecoveryOutcome::torn},
      {"a path", made("../PTM.RES", 1000, 10), RecoveryOutcome::torn},
      {"a range past the length", made("PTM.RES", 12, 10), RecoveryOutcome::torn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sample::write_file("PTM.RES", before));
    ASSERT_TRUE(sample::write_file(journal, c.bytes));
    EXPECT_EQ(recover().outcome, c.outcome);
    EXPECT_FALSE(exists(journal));
    Bytes expected = before;
    if (c.outcome == RecoveryOutcome::rolled_back) {
      std::fill(expected.begin() + 10, expected.begin() + 14, 'x');
    }
    EXPECT_EQ(now(), expected);
    EXPECT_EQ(sample::read_file("PASSWD"), pattern(10));
  }
}

// Begin refuses, with nothing written to the file and no journal left: a journal already there
// (in any case of its name), a file no journal may name, no ranges or too many, no memory, a
// failing file call at any point, a size limit the journal does not fit under.
TEST_F(JournalTest, BeginRefusesWithNothingWritten) {
  const int descriptors = open_descriptors();
  const auto refused = [&](const char* name, std::vector<ByteRange> ranges) {
    const bool begun =
        begin_journal(journal_of_test, ".", name, target, ranges.data(), ranges.size());
    return !begun && journal_of_test.state == JournalState::none && now() == before;
  };
  for (const char* there : {"PTMINSTL.JNL", "ptminstl.jnl"}) {
    ASSERT_TRUE(sample::write_file(there, {'x'}));
    EXPECT_TRUE(refused("PTM.RES", {{0, 75}})) << there;
    EXPECT_EQ(sample::read_file(there), Bytes{'x'});
    std::remove(there);
  }
  EXPECT_TRUE(refused("PTMDRV.RES", {{0, 75}}));
  EXPECT_TRUE(refused("PTM.RES", {}));
  EXPECT_TRUE(refused("PTM.RES", std::vector<ByteRange>(journal_range_limit + 1, {0, 1})));
  fail_allocation_at(1);
  EXPECT_TRUE(refused("PTM.RES", {{0, 75}}));
  fail_allocation_at(0);
  // Every file call of a begin failing in turn, in each way.
  fail_file_call_at(0, FileFault::error);
  ASSERT_TRUE(begin({{0, 75}, {600, 400}}));
  const unsigned calls = file_calls();
  ASSERT_TRUE(commit_journal(journal_of_test));
  for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
    for (unsigned nth = 1; nth <= calls; ++nth) {
      fail_file_call_at(nth, fault);
      EXPECT_TRUE(refused("PTM.RES", {{0, 75}, {600, 400}})) << nth << " " << int(fault);
      EXPECT_FALSE(exists(journal)) << nth << " " << int(fault);
    }
  }
  fail_file_call_at(0, FileFault::error);
  EXPECT_EQ(open_descriptors(), descriptors);
  // Under a file size limit smaller than the journal would be.
  const int status = run_in_child([&] {
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    return refused("PTM.RES", {{0, 75}, {600, 400}}) && !exists(journal) ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// What recovery cannot roll back now stays for a later run: a file another run holds locked (so
// a journal is rolled back only under the locks), a file that is not there, a journal that
// cannot be read. Once the obstacle has gone, the next recovery rolls the file back.
TEST_F(JournalTest, RecoveryLeavesWhatItCannotRollBack) {
  ASSERT_TRUE(begin({{0, 75}, {500, 500}}));
  write_at(500, pattern(300, 5));
  const Bytes edited = now();
  const Bytes saved = sample::read_file(journal);
  crash(journal_of_test);
  {
    const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(recover().outcome, RecoveryOutcome::failed);
    EXPECT_EQ(now(), edited);
    EXPECT_EQ(sample::read_file(journal), saved);
    ::close(other);
  }
  // PTM.EXE is held by the caller; one that is not the caller's to roll back is locked apart.
  ASSERT_EQ(::rename("PTM.RES", "PTM.OLD"), 0);
  EXPECT_EQ(recover().outcome, RecoveryOutcome::failed);
  EXPECT_EQ(sample::read_file(journal), saved);
  ASSERT_EQ(::rename("PTM.OLD", "PTM.RES"), 0);
  fail_allocation_at(1);
  EXPECT_EQ(recover().outcome, RecoveryOutcome::failed);
  fail_allocation_at(0);
  EXPECT_EQ(sample::read_file(journal), saved);
  const JournalRecovery recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(now(), before);
  ASSERT_EQ(::mkdir(journal, 0700), 0);
  EXPECT_EQ(recover().outcome, RecoveryOutcome::failed);
  EXPECT_TRUE(exists(journal));
  ::rmdir(journal);
}

// A journal of PTM.EXE is rolled back through the descriptor the caller holds under its lock;
// without it, the lock the caller holds keeps the rollback off.
TEST_F(JournalTest, AJournalOfTheHeldFileIsRolledBackThroughItsDescriptor) {
  const FileHandle held = file_share(exe);
  ASSERT_NE(held, 0);
  std::vector<ByteRange> block = {{100, 308}};
  Journal saving;
  ASSERT_TRUE(begin_journal(saving, ".", "PTM.EXE", held, block.data(), block.size()));
  ASSERT_EQ(file_seek(held, 100, seek_from_start), 100u);
  const Bytes written = pattern(308, 200);
  ASSERT_EQ(file_write(written.data(), 308, held), 308);
  file_close(held);
  crash(saving);
  EXPECT_EQ(recover_journal(".", "PTM.SYS", exe).outcome, RecoveryOutcome::failed);
  const JournalRecovery recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(recovery.target, "PTM.EXE");
  EXPECT_EQ(sample::read_file("PTM.EXE"), pattern(400, 9));
}

// A rollback cut off at any of its calls leaves its journal, and the next one finishes it: the
// file ends as before either way.
TEST_F(JournalTest, ARollbackCutOffIsFinishedByTheNext) {
  ASSERT_TRUE(begin({{0, 75}, {300, 700}}));
  write_at(300, pattern(600, 5));
  write_at(1100, pattern(10, 5));
  const Bytes saved = sample::read_file(journal);
  const Bytes edited = now();
  crash(journal_of_test);
  fail_file_call_at(0, FileFault::error);
  ASSERT_EQ(recover().outcome, RecoveryOutcome::rolled_back);
  const unsigned calls = file_calls();
  for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
    for (unsigned nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE(testing::Message() << nth << " " << int(fault));
      ASSERT_TRUE(sample::write_file("PTM.RES", edited));
      ASSERT_TRUE(sample::write_file(journal, saved));
      fail_file_call_at(nth, fault);
      const RecoveryOutcome first = recover().outcome;
      fail_file_call_at(0, fault);
      if (first != RecoveryOutcome::rolled_back) {
        EXPECT_EQ(first, RecoveryOutcome::failed);
        EXPECT_TRUE(exists(journal));
        EXPECT_EQ(recover().outcome, RecoveryOutcome::rolled_back);
      }
      EXPECT_EQ(now(), before);
      EXPECT_FALSE(exists(journal));
    }
  }
}

// With no journal, recovery makes no call of the file primitives and leaves everything alone:
// the start-up costs what it cost before.
TEST_F(JournalTest, NoJournalNoCall) {
  fail_file_call_at(0, FileFault::error);
  EXPECT_EQ(recover().outcome, RecoveryOutcome::none);
  EXPECT_EQ(file_calls(), 0u);
  EXPECT_FALSE(inspect_journal(".").present);
  EXPECT_EQ(now(), before);
}

} // namespace
} // namespace ptm::test
