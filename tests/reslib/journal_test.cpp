// The rollback journal on its own: what it holds (the file's identity and length, the bytes on
// the disk cut at the file's end, the checksums of every piece before and after the edit), each
// transition (begin, commit, roll back, recover) with the bytes it leaves, a torn journal told
// from a complete one and from one whose file was written since at every cut and every changed
// byte, what begin refuses without writing, the journals a recovery must leave alone, and the
// view that shows readers the file as a rollback would leave it.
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

#include "config/config_block.h"
#include "platform/memory.h"
#include "reslib/journal.h"
#include "reslib/journal_format.h"
#include "support/child_run.h"
#include "support/journal_files.h"

namespace ptm::test {
namespace {

constexpr const char* journal = "PTMINSTL.JNL";

// Reads the little-endian word of `size` bytes at `at` of `bytes`.
std::uint64_t word_at(const Bytes& bytes, std::size_t at, int size = 4) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  }
  return value;
}

// Tells whether a file (or anything else) is there under `name`.
bool exists(const char* name) {
  struct stat info {};
  return ::lstat(name, &info) == 0;
}

// Returns the checksum of `count` bytes of `bytes` from `at`.
std::uint64_t sum_of(const Bytes& bytes, std::size_t at, std::size_t count) {
  return journal_checksum(bytes.data() + at, count);
}

// A library of some 9 KiB, so that its tail spans several pieces.
Bytes sample_library() {
  return sample::build_library({{"TEXT", 1, pattern(13, 9)},
                                {"GRAF", 255, pattern(3000, 40)},
                                {"PICT", 2, pattern(6000, 3)},
                                {"PDRV", 0, pattern(90, 60)}});
}

class JournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sample::write_file("PTM.RES", before));
    ASSERT_TRUE(sample::write_file("PTM.EXE", exe_before));
    target = file_open("PTM.RES");
    ASSERT_NE(target, 0);
    exe = ::open("PTM.EXE", O_RDWR | O_CLOEXEC);
    ASSERT_GE(exe, 0);
    ASSERT_EQ(::flock(exe, LOCK_EX | LOCK_NB), 0);
    // An installation's kind of edit: a new count, the tail from 200 rewritten and the file
    // grown past its end.
    Bytes header(before.begin(), before.begin() + 75);
    header[73] ^= 1;
    edit.writes = {{200, pattern(5000, 77)},
                   {static_cast<std::uint32_t>(before.size() - 100), pattern(300, 11)},
                   {0, header}};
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

  // The ranges an installation from `from` on saves.
  std::vector<ByteRange> library_ranges(std::uint32_t from = 200) const {
    return {{0, 75}, {from, static_cast<std::uint32_t>(before.size()) - from}};
  }
  // Begins an edit of PTM.RES saving `ranges`, leaving what `result` says; true when hot.
  bool begin(std::vector<ByteRange> ranges, const EditResult& result = {}) {
    return begin_journal(journal_of_test, ".", "PTM.RES", target, ranges.data(), ranges.size(),
                         result);
  }
  // Begins the fixture's edit and makes its writes, as a crash then leaves them.
  void edit_and_crash() {
    ASSERT_TRUE(begin(library_ranges(), result_of(edit)));
    make_writes(target, edit);
    crash(journal_of_test);
  }
  // Writes `bytes` at `at` of PTM.RES through its handle.
  void write_at(std::uint32_t at, const Bytes& bytes) {
    make_writes(target, TestEdit{{{at, bytes}}});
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
  const Bytes before = sample_library();
  const Bytes exe_before = sample::sample_exe(sample::sample_block());
  TestEdit edit;
  FileHandle target = 0;
  int exe = -1;
  Journal journal_of_test;
};

// The journal holds its head (the name, the file's device, inode and length, the ranges cut at
// the end of the file), the checksums of each piece before and after the edit, then each range
// as the file holds it on the disk when the edit begins (what a read left in the window is not
// taken for it), each part with its checksum.
TEST_F(JournalTest, BeginSavesTheFileItsRangesAndThePiecesBeforeAndAfter) {
  Bytes first(75);
  ASSERT_EQ(file_read(first.data(), 75, target), 75); // the window now holds the old bytes
  Bytes changed = before;
  changed[7000] = 0xEE;
  ASSERT_TRUE(sample::write_file("PTM.RES", changed)); // written behind the handle's back
  struct stat info {};
  ASSERT_EQ(::stat("PTM.RES", &info), 0);
  const std::uint32_t length = static_cast<std::uint32_t>(before.size());
  ASSERT_TRUE(begin({{0, 75}, {200, 100000}}, result_of(edit)));
  EXPECT_EQ(journal_of_test.state, JournalState::hot);
  const Bytes saved = sample::read_file(journal);
  const Bytes after = edited(changed, edit);
  // The head.
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 8), "PTMJOUR2");
  EXPECT_EQ(std::string(saved.begin() + 8, saved.begin() + 20),
            std::string("PTM.RES\0\0\0\0\0", 12));
  EXPECT_EQ(word_at(saved, 20, 8), info.st_dev);
  EXPECT_EQ(word_at(saved, 28, 8), info.st_ino);
  EXPECT_EQ(word_at(saved, 36), length);
  EXPECT_EQ(word_at(saved, 40), 2u);
  EXPECT_EQ(word_at(saved, 44), 0u);
  EXPECT_EQ(word_at(saved, 48), 75u);
  EXPECT_EQ(word_at(saved, 52), 200u);
  EXPECT_EQ(word_at(saved, 56), length - 200);
  EXPECT_EQ(word_at(saved, 60, 8), sum_of(saved, 0, 60));
  // The pieces: the header, then the tail from 200 to the next 4096 boundary and on.
  std::vector<std::pair<std::size_t, std::size_t>> pieces = {{0, 75}};
  for (std::size_t at = 200; at < length; at = (at / 4096 + 1) * 4096) {
    pieces.emplace_back(at, std::min<std::size_t>((at / 4096 + 1) * 4096, length) - at);
  }
  ASSERT_EQ(pieces.size(), 4u);
  std::size_t at = 68;
  for (const auto& [offset, count] : pieces) {
    EXPECT_EQ(word_at(saved, at, 8), sum_of(changed, offset, count)) << offset;
    EXPECT_EQ(word_at(saved, at + 8, 8), sum_of(after, offset, count)) << offset;
    at += 16;
  }
  EXPECT_EQ(word_at(saved, at, 8), sum_of(saved, 0, at));
  at += 8;
  // The body: the bytes on the disk, seeded by the head's checksum.
  EXPECT_EQ(Bytes(saved.begin() + static_cast<std::ptrdiff_t>(at),
                  saved.begin() + static_cast<std::ptrdiff_t>(at) + 75),
            Bytes(before.begin(), before.begin() + 75));
  EXPECT_EQ(Bytes(saved.begin() + static_cast<std::ptrdiff_t>(at) + 75, saved.end() - 8),
            Bytes(changed.begin() + 200, changed.end()));
  Bytes seeded(saved.begin() + 60, saved.begin() + 68);
  seeded.insert(seeded.end(), saved.begin() + static_cast<std::ptrdiff_t>(at), saved.end() - 8);
  EXPECT_EQ(word_at(saved, saved.size() - 8, 8), journal_checksum(seeded.data(), seeded.size()));
  // Hot before the edit's writes and after them, and looking changes nothing.
  EXPECT_EQ(examine_journal(".").status, JournalStatus::hot);
  make_writes(target, edit);
  const JournalVerdict verdict = examine_journal(".");
  EXPECT_EQ(verdict.status, JournalStatus::hot);
  EXPECT_STREQ(verdict.target, "PTM.RES");
  EXPECT_EQ(verdict.path, journal);
  EXPECT_EQ(sample::read_file(journal), saved);
}

// The journal, which holds the file's bytes, lets nobody read them who may not read the file: it
// has the file's permission bits but the execute ones (its owner may always read and write it),
// less the umask. Run as root, it belongs to the file's owner and group.
TEST_F(JournalTest, TheJournalHasItsFilesPermissionBits) {
  struct Case {
    mode_t file;
    mode_t umask;
    mode_t journal;
  };
  const Case cases[] = {{0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644}, {0664, 002, 0664},
                        {0666, 022, 0644}, {0666, 077, 0600}, {0750, 0, 0640},   {0200, 022, 0600}};
  constexpr std::uint32_t someone = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("PTM.RES", someone, someone), 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.file << " umask " << c.umask);
    ASSERT_EQ(::chmod("PTM.RES", c.file), 0);
    const mode_t was = ::umask(c.umask);
    const bool begun = begin(library_ranges(), result_of(edit));
    ::umask(was);
    ASSERT_TRUE(begun);
    struct stat info {};
    ASSERT_EQ(::stat(journal, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.journal);
    if (root) {
      EXPECT_EQ(info.st_uid, someone);
      EXPECT_EQ(info.st_gid, someone);
    }
    ASSERT_TRUE(roll_back_journal(journal_of_test));
    EXPECT_EQ(now(), before);
  }
}

// A commit deletes the journal and leaves the file as the edit wrote it, longer too; a directory
// that cannot be synced after the removal leaves the edit standing, and says so.
TEST_F(JournalTest, CommitDeletesTheJournalAndKeepsTheEdit) {
  ASSERT_TRUE(begin(library_ranges(), result_of(edit)));
  make_writes(target, edit);
  ASSERT_TRUE(commit_journal(journal_of_test));
  EXPECT_FALSE(last_commit_left_directory_unsynced());
  EXPECT_EQ(journal_of_test.state, JournalState::none);
  EXPECT_FALSE(exists(journal));
  EXPECT_EQ(now(), edited(before, edit));
  EXPECT_DEATH(commit_journal(journal_of_test), "programming error"); // once only
  // The commit's calls: the target's sync, the removal, the directory's sync.
  for (const FileFault fault : {FileFault::error, FileFault::eintr}) {
    SCOPED_TRACE(int(fault));
    ASSERT_TRUE(sample::write_file("PTM.RES", before));
    ASSERT_TRUE(begin(library_ranges(), result_of(edit)));
    fail_file_call_at(3, fault);
    EXPECT_TRUE(commit_journal(journal_of_test));
    fail_file_call_at(0, fault);
    EXPECT_EQ(last_commit_left_directory_unsynced(), fault == FileFault::error);
    EXPECT_FALSE(exists(journal));
  }
}

// A journal call in a state it does not accept stops the program with its place, before it
// writes or deletes anything: a mistake of the caller is never taken for a failing disk.
using JournalDeathTest = JournalTest;
TEST_F(JournalDeathTest, ACallInTheWrongStateStops) {
  const std::vector<ByteRange> ranges = library_ranges();
  std::uint8_t room[16] = {};
  const auto begin_again = [&](Journal& j) {
    begin_journal(j, ".", "PTM.RES", target, ranges.data(), ranges.size());
  };
  const auto commit = [](Journal& j) { commit_journal(j); };
  const auto roll_back = [](Journal& j) { roll_back_journal(j); };
  // A journal said to be in `state`, its fields as a real one of that state has them.
  const auto said = [&](JournalState state) {
    Journal j;
    j.state = state;
    if (state != JournalState::none) {
      j.directory = ".";
      j.path = "./PTMINSTL.JNL";
      j.target = target;
      j.buffer = room;
    }
    return j;
  };
  const struct {
    const char* what;
    JournalState state;
    std::function<void(Journal&)> call;
  } cases[] = {
      {"begin while writing", JournalState::writing, begin_again},
      {"begin of a hot journal", JournalState::hot, begin_again},
      {"begin while ending", JournalState::ending, begin_again},
      {"commit of none", JournalState::none, commit},
      {"commit while writing", JournalState::writing, commit},
      {"commit while ending", JournalState::ending, commit},
      {"rollback of none", JournalState::none, roll_back},
      {"rollback while writing", JournalState::writing, roll_back},
      {"rollback while ending", JournalState::ending, roll_back},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Journal j = said(c.state);
    EXPECT_DEATH(c.call(j), "journal\\.cpp:[0-9]+: programming error: ");
    EXPECT_FALSE(exists(journal));
    EXPECT_EQ(now(), before);
  }
  // A journal none in name only (a stray buffer) is refused as well.
  Journal stray = said(JournalState::hot);
  stray.state = JournalState::none;
  EXPECT_DEATH(begin_again(stray), "programming error: journal.buffer == nullptr");
  // A real hot journal begun again, as two edits sharing one record would.
  ASSERT_TRUE(begin(ranges));
  const Bytes saved = sample::read_file(journal);
  EXPECT_DEATH(begin(ranges), "a journal call in a state it does not accept");
  EXPECT_EQ(sample::read_file(journal), saved);
  EXPECT_TRUE(roll_back_journal(journal_of_test));
  EXPECT_EQ(now(), before);
}

// A rollback puts every saved byte back and the length as it was, whatever the edit did: wrote
// inside the ranges, made the file longer, or shorter.
TEST_F(JournalTest, RollBackPutsTheBytesAndTheLengthBack) {
  const struct {
    const char* what;
    std::function<void()> edit;
  } cases[] = {
      {"written over", [this] { write_at(600, pattern(300, 40)); }},
      {"lengthened", [this] { write_at(9000, pattern(1000, 40)); }},
      {"shortened", [this] { ASSERT_EQ(file_truncate(target, 700), 0); }},
      {"header and tail",
       [this] {
         write_at(0, pattern(75, 3));
         write_at(static_cast<std::uint32_t>(before.size() - 1), pattern(2, 3));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sample::write_file("PTM.RES", before));
    ASSERT_TRUE(begin(library_ranges(600)));
    c.edit();
    ASSERT_NE(now(), before);
    EXPECT_TRUE(roll_back_journal(journal_of_test));
    EXPECT_EQ(now(), before);
    EXPECT_FALSE(exists(journal));
    EXPECT_EQ(journal_of_test.state, JournalState::none);
  }
}

// A journal cut short anywhere, or with any one byte behind its head changed, while its file is
// untouched, is torn: the next start deletes it and writes nothing to the file it names. A file
// of the journal's name that does not begin with a journal's magic is not a journal and stays;
// one whose head fails its checksum behind more than a head no crash leaves (its head is synced
// by itself first) and stays, damaged; one a byte longer than its shape is refused. The
// complete one rolls the file back.
TEST_F(JournalTest, ATornJournalIsDeletedAndTheFileLeftAlone) {
  ASSERT_TRUE(begin(library_ranges(), result_of(edit)));
  const Bytes complete = sample::read_file(journal);
  crash(journal_of_test);
  struct Torn {
    Bytes bytes;
    RecoveryOutcome outcome;
  };
  std::vector<Torn> torn;
  for (std::size_t size = 0; size < complete.size(); ++size) {
    torn.push_back({Bytes(complete.begin(), complete.begin() + static_cast<std::ptrdiff_t>(size)),
                    size == 0 || size >= 8 ? RecoveryOutcome::torn : RecoveryOutcome::refused});
  }
  for (std::size_t at = 0; at < complete.size(); ++at) {
    torn.push_back({complete, at >= 68 ? RecoveryOutcome::torn : RecoveryOutcome::refused});
    torn.back().bytes[at] ^= 0x01;
  }
  Bytes longer = complete;
  longer.push_back(0);
  torn.push_back({longer, RecoveryOutcome::refused});
  std::size_t wrong = 0;
  for (const Torn& t : torn) {
    ASSERT_TRUE(sample::write_file(journal, t.bytes));
    const JournalRecovery recovery = recover();
    const bool kept = recovery.outcome == RecoveryOutcome::refused;
    wrong += recovery.outcome != t.outcome || exists(journal) != kept || now() != before;
    std::remove(journal);
  }
  EXPECT_EQ(wrong, 0u) << "of " << torn.size();
  ASSERT_TRUE(sample::write_file(journal, complete));
  make_writes(target, edit);
  const JournalRecovery recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(recovery.target, "PTM.RES");
  EXPECT_EQ(recovery.path, journal);
  EXPECT_EQ(now(), before);
  EXPECT_FALSE(exists(journal));
}

// Once its file has been written, a journal whose head, sums or body fail their checksum can no
// longer restore it and is never taken for a torn one: it is kept, refused as damaged, and
// nothing is written.
TEST_F(JournalTest, AJournalDamagedAfterItsFileWasWrittenIsKept) {
  edit_and_crash();
  const Bytes complete = sample::read_file(journal);
  const Bytes written = now();
  std::size_t wrong = 0;
  std::size_t runs = 0;
  for (std::size_t at = 8; at < complete.size(); at += at < 68 ? 1 : 7) {
    Bytes damaged = complete;
    damaged[at] ^= 0x10;
    ASSERT_TRUE(sample::write_file(journal, damaged));
    const JournalRecovery recovery = recover();
    ++runs;
    wrong += recovery.outcome != RecoveryOutcome::refused ||
             recovery.refusal != JournalRefusal::damaged || !exists(journal) || now() != written;
  }
  EXPECT_EQ(wrong, 0u) << "of " << runs;
  ASSERT_TRUE(sample::write_file(journal, complete));
  EXPECT_EQ(recover().outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(now(), before);
}

// The immediate rollback trusts its own journal but reads it through: one that no longer reads
// whole after this process wrote the file is kept and the rollback fails; one that does not
// read whole before anything was written goes, the file being as it was. Another file put under
// the journal's name meanwhile (by whoever can write the directory), however well it reads, is
// neither applied nor deleted.
TEST_F(JournalTest, TheImmediateRollbackKeepsAJournalThatNoLongerReadsWhole) {
  // Changes the journal at `path` so that it no longer reads whole.
  const auto damage = [](const char* path) {
    Bytes bytes = sample::read_file(path);
    bytes[bytes.size() - 100] ^= 0x01;
    ASSERT_TRUE(sample::write_file(path, bytes));
  };
  // Puts another file under the journal's name: a copy of it that says the file was longer.
  const auto replace = [this](const char* path) {
    Bytes bytes = sample::read_file(path);
    const auto longer = static_cast<std::uint32_t>(before.size() + 100000);
    for (int i = 0; i < 4; ++i) {
      bytes[36 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(longer >> (8 * i));
    }
    seal_journal(bytes.data(), bytes.size());
    ASSERT_TRUE(sample::write_file("OTHER.JNL", bytes));
    ASSERT_EQ(::rename("OTHER.JNL", path), 0);
  };
  const struct {
    const char* what;
    bool written; // the edit's writes made before the journal changes
    std::function<void(const char*)> change;
    bool restored;
    JournalRefusal later; // what the next start makes of what is left under the name
  } cases[] = {
      {"damaged after the file was written", true, damage, false, JournalRefusal::damaged},
      {"damaged before anything was written", false, damage, true, JournalRefusal::none},
      {"another file under its name", true, replace, false, JournalRefusal::shape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sample::write_file("PTM.RES", before));
    ASSERT_TRUE(begin(library_ranges(), result_of(edit)));
    if (c.written) {
      make_writes(target, edit);
    }
    c.change(journal);
    const Bytes left = sample::read_file(journal);
    const Bytes written = now();
    EXPECT_EQ(roll_back_journal(journal_of_test), c.restored);
    EXPECT_EQ(now(), c.restored ? before : written);
    EXPECT_EQ(exists(journal), !c.restored);
    if (!c.restored) {
      EXPECT_EQ(sample::read_file(journal), left);
      const JournalRecovery later = recover();
      EXPECT_EQ(later.outcome, RecoveryOutcome::refused);
      EXPECT_EQ(later.refusal, c.later);
      EXPECT_EQ(sample::read_file(journal), left);
      EXPECT_EQ(now(), written);
    }
    std::remove(journal);
  }
}

// Begin refuses, with nothing written to the file and no journal left: a journal already there
// (in any case of its name, told by journal_in_the_way), a file no journal may name, no ranges
// or too many, no memory, a failing file call at any point, a size limit the journal does not
// fit under, a fill that cannot tell what the edit leaves.
TEST_F(JournalTest, BeginRefusesWithNothingWritten) {
  const int descriptors = open_descriptors();
  const auto refused = [&](const char* name, std::vector<ByteRange> ranges,
                           const EditResult& result = {}) {
    const bool begun =
        begin_journal(journal_of_test, ".", name, target, ranges.data(), ranges.size(), result);
    return !begun && journal_of_test.state == JournalState::none && now() == before;
  };
  const struct {
    std::vector<const char*> names; // the files there, the one the refusal names first
    JournalRefusal refusal;
  } in_the_way_cases[] = {
      {{"PTMINSTL.JNL"}, JournalRefusal::not_journal},
      {{"ptminstl.jnl"}, JournalRefusal::not_journal},
      {{"ptminstl.jnl", "Ptminstl.Jnl"}, JournalRefusal::several},
  };
  for (const auto& c : in_the_way_cases) {
    SCOPED_TRACE(c.names.back());
    for (const char* there : c.names) {
      ASSERT_TRUE(sample::write_file(there, {'x'}));
    }
    EXPECT_TRUE(refused("PTM.RES", {{0, 75}}));
    const JournalVerdict in_the_way = journal_in_the_way(".");
    EXPECT_EQ(in_the_way.status, JournalStatus::refused);
    EXPECT_EQ(in_the_way.refusal, c.refusal);
    EXPECT_EQ(in_the_way.path, c.names.front());
    for (const char* there : c.names) {
      EXPECT_EQ(sample::read_file(there), Bytes{'x'});
      std::remove(there);
    }
    EXPECT_FALSE(exists(journal)); // none was made in any case
  }
  EXPECT_EQ(journal_in_the_way(".").status, JournalStatus::none);
  EXPECT_TRUE(refused("PTMDRV.RES", {{0, 75}}));
  EXPECT_TRUE(refused("PTM.RES", {}));
  EXPECT_TRUE(refused("PTM.RES", std::vector<ByteRange>(journal_range_limit + 1, {0, 1})));
  EXPECT_TRUE(
      refused("PTM.RES", library_ranges(),
              EditResult{[](std::uint32_t, std::uint8_t*, std::uint32_t, void*) { return false; },
                         nullptr}));
  EXPECT_FALSE(exists(journal));
  fail_allocation_at(1);
  EXPECT_TRUE(refused("PTM.RES", library_ranges()));
  EXPECT_FALSE(exists(journal));
  fail_allocation_at(0);
  // Every file call of a begin failing in turn, in each way.
  fail_file_call_at(0, FileFault::error);
  ASSERT_TRUE(begin(library_ranges(), result_of(edit)));
  const unsigned calls = file_calls();
  ASSERT_TRUE(commit_journal(journal_of_test));
  for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
    for (unsigned nth = 1; nth <= calls; ++nth) {
      fail_file_call_at(nth, fault);
      EXPECT_TRUE(refused("PTM.RES", library_ranges(), result_of(edit)))
          << nth << " " << int(fault);
      EXPECT_FALSE(exists(journal)) << nth << " " << int(fault);
    }
  }
  fail_file_call_at(0, FileFault::error);
  EXPECT_EQ(open_descriptors(), descriptors);
  // Under a file size limit smaller than the journal would be.
  const int status = run_in_child([&] {
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    return refused("PTM.RES", library_ranges()) && !exists(journal) ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// What recovery cannot roll back now stays for a later run: a file another run holds locked (so
// a journal is rolled back only under the locks), a file that is not there, no memory to read
// the journal, a second file of its name in another case (which of them is the journal is not
// told), a directory under its name, a journal of the earlier layout (which records no device
// and inode) beside a PTM.RES that is a symbolic link to a file elsewhere. Once the obstacle has
// gone, the next recovery rolls the file back.
TEST_F(JournalTest, RecoveryLeavesWhatItCannotRollBack) {
  edit_and_crash();
  const Bytes written = now();
  const Bytes saved = sample::read_file(journal);
  {
    const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(recover().outcome, RecoveryOutcome::failed);
    EXPECT_EQ(now(), written);
    EXPECT_EQ(sample::read_file(journal), saved);
    ::close(other);
  }
  // PTM.EXE is held by the caller; one that is not the caller's to roll back is locked apart.
  ASSERT_EQ(::rename("PTM.RES", "PTM.OLD"), 0);
  JournalRecovery recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::refused);
  EXPECT_EQ(recovery.refusal, JournalRefusal::unreadable);
  EXPECT_EQ(recovery.target, "PTM.RES");
  EXPECT_EQ(sample::read_file(journal), saved);
  ASSERT_EQ(::rename("PTM.OLD", "PTM.RES"), 0);
  fail_allocation_at(1);
  recovery = recover();
  fail_allocation_at(0);
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::refused);
  EXPECT_EQ(recovery.refusal, JournalRefusal::unreadable);
  EXPECT_EQ(sample::read_file(journal), saved);
  EXPECT_EQ(now(), written);
  ASSERT_EQ(::rename(journal, "ptminstl.jnl"), 0);
  ASSERT_TRUE(sample::write_file("PtmInstl.Jnl", {'x'}));
  EXPECT_EQ(examine_journal(".").refusal, JournalRefusal::several);
  recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::refused);
  EXPECT_EQ(recovery.refusal, JournalRefusal::several);
  EXPECT_EQ(recovery.path, "ptminstl.jnl");
  EXPECT_EQ(sample::read_file("ptminstl.jnl"), saved);
  EXPECT_EQ(sample::read_file("PtmInstl.Jnl"), Bytes{'x'});
  EXPECT_EQ(now(), written);
  std::remove("PtmInstl.Jnl");
  recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(now(), before);
  ASSERT_EQ(::mkdir(journal, 0700), 0);
  recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::refused);
  EXPECT_EQ(recovery.refusal, JournalRefusal::not_regular);
  EXPECT_TRUE(exists(journal));
  ::rmdir(journal);
  const Bytes old_layout = v1_journal("PTM.RES", static_cast<std::uint32_t>(before.size()),
                                      {{0, Bytes(before.begin(), before.begin() + 75)},
                                       {200, Bytes(before.begin() + 200, before.end())}});
  ASSERT_TRUE(sample::write_file(journal, old_layout));
  ASSERT_TRUE(sample::write_file("ELSEWHERE", written));
  ASSERT_EQ(::rename("PTM.RES", "PTM.OLD"), 0);
  ASSERT_EQ(::symlink("ELSEWHERE", "PTM.RES"), 0);
  EXPECT_EQ(examine_journal(".").refusal, JournalRefusal::linked_target);
  recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::refused);
  EXPECT_EQ(recovery.refusal, JournalRefusal::linked_target);
  EXPECT_EQ(sample::read_file("ELSEWHERE"), written);
  EXPECT_EQ(sample::read_file(journal), old_layout);
  ASSERT_EQ(std::remove("PTM.RES"), 0);
  ASSERT_EQ(::rename("ELSEWHERE", "PTM.RES"), 0);
  EXPECT_EQ(recover().outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(now(), before);
}

// An edit through a symbolic link commits and rolls itself back through the file it edited, as
// any other; what a crash leaves of one is refused and its file left as the edit left it, since
// a journal planted beside a link to a file elsewhere reads like a real one. With the file back
// under its own name, the journal applies.
TEST_F(JournalTest, AnEditThroughALinkIsRolledBackOnlyByItself) {
  file_close(target);
  ASSERT_EQ(::rename("PTM.RES", "REAL.RES"), 0);
  ASSERT_EQ(::symlink("REAL.RES", "PTM.RES"), 0);
  target = file_open("PTM.RES");
  ASSERT_NE(target, 0);
  ASSERT_TRUE(begin(library_ranges(), result_of(edit)));
  make_writes(target, edit);
  ASSERT_TRUE(commit_journal(journal_of_test));
  EXPECT_EQ(sample::read_file("REAL.RES"), edited(before, edit));
  ASSERT_TRUE(sample::write_file("REAL.RES", before));
  ASSERT_TRUE(begin(library_ranges(), result_of(edit)));
  make_writes(target, edit);
  EXPECT_TRUE(roll_back_journal(journal_of_test));
  EXPECT_EQ(sample::read_file("REAL.RES"), before);
  EXPECT_FALSE(exists(journal));
  edit_and_crash();
  const Bytes written = sample::read_file("REAL.RES");
  const Bytes saved = sample::read_file(journal);
  EXPECT_EQ(examine_journal(".").refusal, JournalRefusal::linked_target);
  const JournalRecovery recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::refused);
  EXPECT_EQ(recovery.refusal, JournalRefusal::linked_target);
  EXPECT_EQ(sample::read_file("REAL.RES"), written);
  EXPECT_EQ(sample::read_file(journal), saved);
  ASSERT_EQ(std::remove("PTM.RES"), 0);
  ASSERT_EQ(::rename("REAL.RES", "PTM.RES"), 0);
  EXPECT_EQ(recover().outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(now(), before);
}

// A journal of PTM.EXE is rolled back through the descriptor the caller holds under its lock;
// without it, the lock the caller holds keeps the rollback off.
TEST_F(JournalTest, AJournalOfTheHeldFileIsRolledBackThroughItsDescriptor) {
  const FileHandle held = file_share(exe);
  ASSERT_NE(held, 0);
  const std::vector<ByteRange> block = {{config_block_offset, config_block_size}};
  const TestEdit save{{{config_block_offset, pattern(config_block_size, 200)}}};
  Journal saving;
  ASSERT_TRUE(
      begin_journal(saving, ".", "PTM.EXE", held, block.data(), block.size(), result_of(save)));
  make_writes(held, save);
  file_close(held);
  crash(saving);
  EXPECT_EQ(recover_journal(".", "PTM.SYS", exe).outcome, RecoveryOutcome::failed);
  const JournalRecovery recovery = recover();
  EXPECT_EQ(recovery.outcome, RecoveryOutcome::rolled_back);
  EXPECT_EQ(recovery.target, "PTM.EXE");
  EXPECT_EQ(sample::read_file("PTM.EXE"), exe_before);
}

// A rollback cut off at any of its calls leaves its journal (checked and refused as unreadable
// for now, or hot but failed), or restores the file and keeps a journal it cannot delete; the
// next one finishes it: the file ends as before either way. Only a write of a piece that stops
// in its middle leaves a piece neither as before nor as after: the next run refuses the journal
// as stale then, and writes nothing.
TEST_F(JournalTest, ARollbackCutOffIsFinishedByTheNext) {
  edit_and_crash();
  const Bytes saved = sample::read_file(journal);
  const Bytes written = now();
  fail_file_call_at(0, FileFault::error);
  ASSERT_EQ(recover().outcome, RecoveryOutcome::rolled_back);
  const unsigned calls = file_calls();
  std::size_t kept = 0;
  std::size_t stale = 0;
  for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
    for (unsigned nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE(testing::Message() << nth << " " << int(fault));
      ASSERT_TRUE(sample::write_file("PTM.RES", written));
      ASSERT_TRUE(sample::write_file(journal, saved));
      fail_file_call_at(nth, fault);
      const JournalRecovery first = recover();
      fail_file_call_at(0, fault);
      if (first.outcome != RecoveryOutcome::rolled_back) {
        const bool unreadable = first.outcome == RecoveryOutcome::refused &&
                                first.refusal == JournalRefusal::unreadable;
        EXPECT_TRUE(unreadable || first.outcome == RecoveryOutcome::failed ||
                    first.outcome == RecoveryOutcome::restored_kept)
            << int(first.outcome) << " " << int(first.refusal);
        kept += first.outcome == RecoveryOutcome::restored_kept;
        EXPECT_TRUE(exists(journal));
        const Bytes left = now();
        const JournalRecovery second = recover();
        if (fault == FileFault::short_write && second.outcome == RecoveryOutcome::refused &&
            second.refusal == JournalRefusal::stale) {
          ++stale;
          EXPECT_EQ(now(), left);
          EXPECT_TRUE(exists(journal));
          continue;
        }
        EXPECT_EQ(second.outcome, RecoveryOutcome::rolled_back);
      }
      EXPECT_EQ(now(), before);
      EXPECT_FALSE(exists(journal));
    }
  }
  EXPECT_GT(kept, 0u);  // the removal failing: restored, the journal kept
  EXPECT_LE(stale, 3u); // a short write of each piece the rollback writes
}

// With no journal, recovery and examination make no call of the file primitives and leave
// everything alone: the start-up costs what it cost before.
TEST_F(JournalTest, NoJournalNoCall) {
  fail_file_call_at(0, FileFault::error);
  EXPECT_EQ(recover().outcome, RecoveryOutcome::none);
  EXPECT_EQ(examine_journal(".").status, JournalStatus::none);
  EXPECT_EQ(file_calls(), 0u);
  EXPECT_EQ(now(), before);
}

// Beside a hot journal, a reader sees the file as the rollback would leave it, taken from the
// journal's saved ranges in memory, and writes nothing: through a handle given the view (reads,
// the length, a seek from the end; no write), or by laying the view over bytes it read. The view
// is read only from a journal that passes every check as it is read.
TEST_F(JournalTest, TheViewShowsTheFileAsTheRollbackWouldLeaveIt) {
  edit_and_crash();
  const Bytes written = now();
  const Snapshot start = snapshot({dir.path});
  const JournalVerdict verdict = examine_journal(".");
  ASSERT_EQ(verdict.status, JournalStatus::hot);
  RollbackView view;
  ASSERT_TRUE(load_rollback_view(verdict, view));
  EXPECT_EQ(view.length, before.size());
  EXPECT_EQ(view.range_count, 2u);
  const FileHandle reader = file_open_reading("PTM.RES");
  ASSERT_NE(reader, 0);
  file_view_through(reader, &view);
  EXPECT_EQ(file_length(reader), before.size());
  EXPECT_EQ(file_seek(reader, -10, seek_from_end), before.size() - 10);
  Bytes seen;
  ASSERT_EQ(file_seek(reader, 0, seek_from_start), 0u);
  for (std::uint8_t chunk[1000]; const std::uint16_t n = file_read(chunk, 1000, reader);) {
    seen.insert(seen.end(), chunk, chunk + n);
  }
  EXPECT_EQ(seen, before);
  EXPECT_EQ(file_write(seen.data(), 10, reader), 0);
  EXPECT_NE(file_truncate(reader, 10), 0);
  file_view_through(reader, nullptr);
  EXPECT_EQ(file_length(reader), written.size());
  file_close(reader);
  // Laid over bytes read from the file: cut at the view's length, and past a short file's end
  // only as far as the saved bytes go on.
  Bytes buffer(written.begin() + 150, written.begin() + 250);
  EXPECT_EQ(apply_rollback_view(view, 150, buffer.data(), 100, 100), 100u);
  EXPECT_EQ(buffer, Bytes(before.begin() + 150, before.begin() + 250));
  Bytes end(200, 0);
  EXPECT_EQ(
      apply_rollback_view(view, static_cast<std::uint32_t>(before.size() - 50), end.data(), 0, 200),
      50u);
  EXPECT_EQ(Bytes(end.begin(), end.begin() + 50), Bytes(before.end() - 50, before.end()));
  Bytes gap(100, 0);
  EXPECT_EQ(apply_rollback_view(view, 100, gap.data(), 10, 100), 10u); // 110 to 200 not saved
  release_rollback_view(view);
  EXPECT_EQ(view.bytes, nullptr);
  EXPECT_TRUE(changed_entries(start, snapshot({dir.path})).empty());
  RollbackView none;
  EXPECT_FALSE(load_rollback_view(JournalVerdict{}, none));
  // Another file put under the journal's name after the verdict gives no view of its own: one
  // made for another inode, whatever its checksums say.
  const Bytes saved_journal = sample::read_file(journal);
  Bytes other = saved_journal;
  other[28] ^= 1;
  seal_journal(other.data(), other.size());
  ASSERT_TRUE(sample::write_file("OTHER.JNL", other));
  ASSERT_EQ(::rename("OTHER.JNL", journal), 0);
  EXPECT_FALSE(load_rollback_view(verdict, none));
  EXPECT_EQ(none.bytes, nullptr);
  // Nor does the file reached through a link put under its name, which no rollback writes.
  ASSERT_TRUE(sample::write_file(journal, saved_journal));
  ASSERT_EQ(::rename("PTM.RES", "REAL.RES"), 0);
  ASSERT_EQ(::symlink("REAL.RES", "PTM.RES"), 0);
  EXPECT_EQ(examine_journal(".").refusal, JournalRefusal::linked_target);
  EXPECT_FALSE(load_rollback_view(verdict, none));
  EXPECT_EQ(none.bytes, nullptr);
}

} // namespace
} // namespace ptm::test
