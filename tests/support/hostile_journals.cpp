// The hostile journals of the journal tests: how each kind is made, and what must come of it.
#include "support/hostile_journals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "config/config_block.h"
#include "platform/memory.h"
#include "reslib/journal_format.h"

namespace ptm::test {
namespace {

constexpr const char* journal = "PTMINSTL.JNL";
// Where the piece checksums begin in a journal of two ranges (the library's header and tail).
constexpr std::size_t sums_at = 68;

// Stores `value` as `size` little-endian bytes at `at` of `bytes`.
void store(Bytes& bytes, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Returns the little-endian word of `size` bytes at `at` of `bytes`.
std::uint64_t load(const Bytes& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  }
  return value;
}

// Returns an installation's kind of edit of `library`: a new count, the tail from 200 rewritten,
// the file grown past its end.
TestEdit installation_edit(const Bytes& library, std::uint8_t seed) {
  const auto length = static_cast<std::uint32_t>(library.size());
  Bytes header(library.begin(), library.begin() + 75);
  header[73] ^= 1;
  return TestEdit{{{200, pattern(5000, seed)}, {length - 100, pattern(300, seed)}, {0, header}}};
}

// Returns the first `count` bytes of the library of case `t`.
Bytes library_head(const HostileCase& t, std::size_t count) {
  return Bytes(t.files->library.begin(),
               t.files->library.begin() + static_cast<std::ptrdiff_t>(count));
}

// Returns the library of case `t` from byte `from` to its end.
Bytes library_from(const HostileCase& t, std::size_t from) {
  return Bytes(t.files->library.begin() + static_cast<std::ptrdiff_t>(from),
               t.files->library.end());
}

// Returns where the checksum of a piece of a library journal lies: of its bytes after the edit
// when `after`, else before.
std::size_t piece_sum_at(std::size_t piece, bool after) {
  return sums_at + 16 * piece + (after ? 8 : 0);
}

// Plants in the installation of case `t` a journal for `name` that anyone who can read the file
// `victim` can make, and `name` a symbolic link to `victim`: the file's device, inode and length,
// its bytes now as the edit's after-state, and `saved` (as long as the file) as what a rollback
// puts back over `ranges`. It is made as a real edit makes one (the file holding `saved`, then
// turned back into its bytes): nothing in it tells it from one.
void plant_for(const HostileCase& t, const char* name, const std::string& victim,
               const Bytes& saved, const std::vector<ByteRange>& ranges) {
  const Bytes now = sample::read_file(victim);
  ASSERT_EQ(saved.size(), now.size());
  ASSERT_TRUE(sample::write_file(victim, saved));
  TestEdit back;
  for (const ByteRange& range : ranges) {
    back.writes.push_back({range.offset, Bytes(now.begin() + range.offset,
                                               now.begin() + range.offset + range.length)});
  }
  const FileHandle target = file_open(victim.c_str());
  ASSERT_NE(target, 0);
  Journal made;
  ASSERT_TRUE(
      begin_journal(made, t.inst, name, target, ranges.data(), ranges.size(), result_of(back)));
  make_writes(target, back);
  release_memory(made.buffer);
  file_close(target);
  ASSERT_EQ(sample::read_file(victim), now);
  const std::string link = t.inst + "/" + name;
  ASSERT_EQ(std::remove(link.c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
}

const std::vector<HostileKind> kinds = {
    // What edits leave, to show the rest is refused for what it is and nothing else.
    {"an installation cut off",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.allow("PTM.RES", t.files->library);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"a save cut off",
     [](HostileCase& t) {
       t.crash_exe(t.inst);
       t.allow("PTM.EXE", t.files->exe);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"its file as before but grown past its end",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_TRUE(sample::write_file(
           t.inst + "/PTM.RES", edited(t.files->library, {{{t.library_length(), pattern(9, 1)}}})));
       t.allow("PTM.RES", t.files->library);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"torn: only its head",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_TRUE(sample::write_file(t.inst + "/PTM.RES", t.files->library));
       const Bytes bytes = t.journal_bytes();
       Bytes cut(bytes.begin(), bytes.begin() + 68);
       cut.resize(bytes.size() / 2, 0);
       t.put_journal(cut);
     },
     JournalStatus::torn, JournalRefusal::none, RecoveryOutcome::torn},
    {"empty", [](HostileCase& t) { t.put_journal({}); }, JournalStatus::torn, JournalRefusal::none,
     RecoveryOutcome::torn},
    // Each field lying, the checksums made right again.
    {"the name of the other file",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(8, load(Bytes{'P', 'T', 'M', '.', 'E', 'X', 'E', 0}, 0, 8), 8);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"a name no journal holds",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(8, load(Bytes{'P', 'A', 'S', 'S', 'W', 'D', 0, 0}, 0, 8), 8);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a path for a name",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(8, load(Bytes{'.', '.', '/', 'P', 'T', 'M', '.', 'R'}, 0, 8), 8);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"another device",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(20, load(t.journal_bytes(), 20, 8) + 1, 8);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"another inode",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(28, load(t.journal_bytes(), 28, 8) + 1, 8);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"an original length of 0",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(36, 0, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"an original length of 4 GiB",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(36, 0xFFFFFFFF, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"an original length past the tail",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(36, t.library_length() + 50, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"one range only",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(40, 1, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a header range that starts at 1",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(44, 1, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a tail inside the header",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(52, 40, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a tail that stops short of the end",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(56, t.library_length() - 300, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"an after-checksum that is not the file's",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       // The tail's second piece, or its only one in a library of one piece of tail.
       t.lie(piece_sum_at(std::min<std::size_t>(2, t.files->piece_count - 1), true), 12345, 8);
     },
     JournalStatus::refused, JournalRefusal::stale, RecoveryOutcome::refused},
    {"a before-checksum that is not the file's: only a torn journal asks it",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(piece_sum_at(1, false), 12345, 8);
       t.allow("PTM.RES", t.files->library);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"a head that fails its checksum behind more than a head",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       Bytes bytes = t.journal_bytes();
       bytes[30] ^= 1;
       t.put_journal(bytes);
     },
     JournalStatus::refused, JournalRefusal::damaged, RecoveryOutcome::refused},
    {"a saved header that is no library's",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(t.files->library_body, 0x4E4F5441, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a saved byte of the owner's own choosing",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(t.files->library_body + 75 + 10, 0xAB, 1);
       Bytes expected = t.files->library;
       expected[210] = 0xAB;
       t.allow("PTM.RES", expected); // its own journal is the owner's to write
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"a PTM.EXE journal of original length 0",
     [](HostileCase& t) {
       t.crash_exe(t.inst);
       t.lie(36, 0, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a PTM.EXE journal short of the block",
     [](HostileCase& t) {
       t.crash_exe(t.inst);
       t.lie(36, config_block_offset, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a PTM.EXE range outside the block",
     [](HostileCase& t) {
       t.crash_exe(t.inst);
       t.lie(44, 100, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    // Damaged, missing, shorter.
    {"damaged after its file was written",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       Bytes bytes = t.journal_bytes();
       bytes[bytes.size() - 20] ^= 1;
       t.put_journal(bytes);
     },
     JournalStatus::refused, JournalRefusal::damaged, RecoveryOutcome::refused},
    {"its file gone",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(std::rename((t.inst + "/PTM.RES").c_str(), (t.outside + "/PTM.OLD").c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::unreadable, RecoveryOutcome::refused},
    {"its file shorter than before",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(::truncate((t.inst + "/PTM.RES").c_str(), t.library_length() - 1), 0);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    // Links and special files.
    {"a symbolic link as the journal",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(std::rename(t.journal_path().c_str(), (t.outside + "/J").c_str()), 0);
       ASSERT_EQ(::symlink((t.outside + "/J").c_str(), t.journal_path().c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a dangling link as the journal",
     [](HostileCase& t) {
       ASSERT_EQ(::symlink((t.outside + "/NONE").c_str(), t.journal_path().c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a hard link as the journal",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(::link(t.journal_path().c_str(), (t.outside + "/J").c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"PTM.RES a link to a file outside, the journal made for the one inside",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(std::remove((t.inst + "/PTM.RES").c_str()), 0);
       ASSERT_TRUE(
           sample::write_file(t.outside + "/PTM.RES", edited(t.files->library, t.files->edit_a)));
       ASSERT_EQ(::symlink((t.outside + "/PTM.RES").c_str(), (t.inst + "/PTM.RES").c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"PTM.EXE a link to a file outside, the journal made for the one inside",
     [](HostileCase& t) {
       t.crash_exe(t.inst);
       ASSERT_EQ(std::remove((t.inst + "/PTM.EXE").c_str()), 0);
       ASSERT_TRUE(sample::write_file(t.outside + "/PTM.EXE", edited(t.files->exe, t.files->save)));
       ASSERT_EQ(::symlink((t.outside + "/PTM.EXE").c_str(), (t.inst + "/PTM.EXE").c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    // Made from a file elsewhere, its stat and its content: right in every field, and its file
    // as that edit leaves it; only the link tells.
    {"PTM.RES a link to a library outside, a journal made from its stat and content",
     [](HostileCase& t) {
       Bytes saved = t.files->library;
       saved[73] ^= 1;
       std::fill(saved.begin() + 200, saved.end(), 0xAB);
       plant_for(t, "PTM.RES", t.outside + "/PTM.RES", saved, t.files->library_ranges);
     },
     JournalStatus::refused, JournalRefusal::linked_target, RecoveryOutcome::refused},
    {"PTM.EXE a link to a file outside, a journal made from its stat and content",
     [](HostileCase& t) {
       const std::string victim = t.outside + "/ARCHIVE.DAT";
       const Bytes now = pattern(config_block_offset + config_block_size + 1000, 8);
       ASSERT_TRUE(sample::write_file(victim, now));
       Bytes saved = now;
       std::fill(saved.begin() + config_block_offset,
                 saved.begin() + config_block_offset + config_block_size, 0xAB);
       plant_for(t, "PTM.EXE", victim, saved, t.files->block_range);
     },
     JournalStatus::refused, JournalRefusal::linked_target, RecoveryOutcome::refused},
    {"an installation through a link cut off",
     [](HostileCase& t) {
       ASSERT_EQ(std::remove((t.inst + "/PTM.RES").c_str()), 0);
       ASSERT_EQ(::symlink((t.outside + "/PTM.RES").c_str(), (t.inst + "/PTM.RES").c_str()), 0);
       t.crash_library(t.inst, t.files->edit_a);
     },
     JournalStatus::refused, JournalRefusal::linked_target, RecoveryOutcome::refused},
    {"a FIFO", [](HostileCase& t) { ASSERT_EQ(::mkfifo(t.journal_path().c_str(), 0600), 0); },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a directory", [](HostileCase& t) { ASSERT_EQ(::mkdir(t.journal_path().c_str(), 0700), 0); },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a link to a device",
     [](HostileCase& t) { ASSERT_EQ(::symlink("/dev/null", t.journal_path().c_str()), 0); },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a user's note under the name",
     [](HostileCase& t) {
       ASSERT_TRUE(
           sample::write_file(t.inst + "/ptminstl.jnl", {'m', 'y', ' ', 'n', 'o', 't', 'e'}));
     },
     JournalStatus::refused, JournalRefusal::not_journal, RecoveryOutcome::refused},
    {"the magic cut short",
     [](HostileCase& t) {
       t.put_journal({'P', 'T', 'M'});
     },
     JournalStatus::refused, JournalRefusal::not_journal, RecoveryOutcome::refused},
    // Foreign and stale.
    {"another installation's journal copied in",
     [](HostileCase& t) {
       ASSERT_TRUE(sample::write_file(t.other + "/PTM.RES", t.files->library));
       t.crash_library(t.other, t.files->edit_a);
       ASSERT_TRUE(
           sample::write_file(t.inst + "/PTM.RES", sample::read_file(t.other + "/PTM.RES")));
       t.put_journal(sample::read_file(t.other + "/" + journal));
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"stale after an edit through a hard link",
     [](HostileCase& t) {
       ASSERT_EQ(::link((t.inst + "/PTM.RES").c_str(), (t.other + "/PTM.RES").c_str()), 0);
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_TRUE(sample::write_file(t.other + "/PTM.RES", t.files->library));
       t.edit_library(t.other, t.files->edit_b);
     },
     JournalStatus::refused, JournalRefusal::stale, RecoveryOutcome::refused},
    // Larger than the shape allows: refused from the head and the size, not read through.
    {"a whole head and 1 GiB of holes",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(::truncate(t.journal_path().c_str(), 1L << 30), 0);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused, 40},
    {"a head claiming a 1 GiB tail in 1 GiB of holes",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       t.lie(36, 1u << 30, 4);
       t.lie(56, (1u << 30) - 200, 4);
       ASSERT_EQ(::truncate(t.journal_path().c_str(), 1L << 30), 0);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused, 40},
    {"a whole head and 5 GiB of holes",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(::truncate(t.journal_path().c_str(), 5L << 30), 0);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused, 40},
    // The earlier layout: no identity, no piece checksums; owner, shape and size must hold.
    {"version 1, an installation cut off",
     [](HostileCase& t) {
       ASSERT_TRUE(
           sample::write_file(t.inst + "/PTM.RES", edited(t.files->library, t.files->edit_a)));
       t.put_journal(v1_journal("PTM.RES", t.library_length(),
                                {{0, library_head(t, 75)}, {200, library_from(t, 200)}}));
       t.allow("PTM.RES", t.files->library);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"version 1, a few bytes anywhere",
     [](HostileCase& t) {
       t.put_journal(v1_journal("PTM.RES", t.library_length(), {{10, {'x', 'x', 'x', 'x'}}}));
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"version 1, PTM.EXE cut to 0",
     [](HostileCase& t) {
       t.put_journal(v1_journal("PTM.EXE", 0, {{0, {}}}));
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"version 1, PTM.RES grown to 4 GiB",
     [](HostileCase& t) {
       t.put_journal(v1_journal("PTM.RES", 0xFFFFFFFF,
                                {{0, library_head(t, 75)}, {0xFFFFFFF0, Bytes(15, 0)}}));
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"version 1, another name",
     [](HostileCase& t) {
       t.put_journal(v1_journal("PASSWD", 10, {{0, {'x'}}}));
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"version 1, torn",
     [](HostileCase& t) {
       Bytes bytes = v1_journal("PTM.RES", t.library_length(),
                                {{0, library_head(t, 75)}, {200, library_from(t, 200)}});
       bytes[100] ^= 1;
       t.put_journal(bytes);
     },
     JournalStatus::torn, JournalRefusal::none, RecoveryOutcome::torn},
    // Owned by another user (the tests run as root: the journal's owner must own its file).
    {"the journal another user's",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(::chown(t.journal_path().c_str(), ordinary_user, ordinary_user), 0);
     },
     JournalStatus::refused, JournalRefusal::owner, RecoveryOutcome::refused, 0, true},
    {"an empty journal another user's",
     [](HostileCase& t) {
       t.put_journal({});
       ASSERT_EQ(::chown(t.journal_path().c_str(), ordinary_user, ordinary_user), 0);
     },
     JournalStatus::refused, JournalRefusal::owner, RecoveryOutcome::refused, 0, true},
    {"its file another user's",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(::chown((t.inst + "/PTM.RES").c_str(), ordinary_user, ordinary_user), 0);
     },
     JournalStatus::refused, JournalRefusal::target_owner, RecoveryOutcome::refused, 0, true},
    {"both one other user's: root rolls back for that user",
     [](HostileCase& t) {
       t.crash_library(t.inst, t.files->edit_a);
       ASSERT_EQ(::chown((t.inst + "/PTM.RES").c_str(), ordinary_user, ordinary_user), 0);
       ASSERT_EQ(::chown(t.journal_path().c_str(), ordinary_user, ordinary_user), 0);
       t.allow("PTM.RES", t.files->library);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back, 0, true},
};

// Makes in case `t` an installation cut off, its directory open to anyone, the journal and
// PTM.RES given to the ordinary user as `journal_theirs` and `file_theirs` say.
void cut_off_for_user(HostileCase& t, bool journal_theirs, bool file_theirs) {
  t.crash_library(t.inst, t.files->edit_a);
  ASSERT_EQ(::chmod(t.inst.c_str(), 0777), 0);
  if (journal_theirs) {
    ASSERT_EQ(::chown(t.journal_path().c_str(), ordinary_user, ordinary_user), 0);
  }
  if (file_theirs) {
    ASSERT_EQ(::chown((t.inst + "/PTM.RES").c_str(), ordinary_user, ordinary_user), 0);
  }
}

const std::vector<HostileKind> kinds_as_user = {
    {"root's journal beside root's file", [](HostileCase& t) { cut_off_for_user(t, false, false); },
     JournalStatus::refused, JournalRefusal::owner, RecoveryOutcome::refused, 0, true},
    {"its journal beside root's file", [](HostileCase& t) { cut_off_for_user(t, true, false); },
     JournalStatus::refused, JournalRefusal::target_owner, RecoveryOutcome::refused, 0, true},
    {"root's journal beside its file", [](HostileCase& t) { cut_off_for_user(t, false, true); },
     JournalStatus::refused, JournalRefusal::owner, RecoveryOutcome::refused, 0, true},
    {"its journal beside its file",
     [](HostileCase& t) {
       cut_off_for_user(t, true, true);
       t.allow("PTM.RES", t.files->library);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back, 0, true},
};

} // namespace

HostileFiles hostile_files(const Bytes& library, const Bytes& exe,
                           std::vector<std::pair<std::string, Bytes>> beside) {
  HostileFiles files;
  files.library = library;
  files.exe = exe;
  files.beside = std::move(beside);
  files.edit_a = installation_edit(library, 77);
  files.edit_b = installation_edit(library, 123);
  files.save = TestEdit{{{config_block_offset, pattern(config_block_size, 200)}}};
  const auto length = static_cast<std::uint32_t>(library.size());
  files.library_ranges = {{0, 75}, {200, length - 200}};
  files.block_range = {{config_block_offset, config_block_size}};
  for (const ByteRange& range : files.library_ranges) {
    files.piece_count += pieces_of(range);
  }
  files.library_body = sums_at + 16 * files.piece_count + 8;
  return files;
}

void HostileCase::fresh(const HostileFiles& with, const std::string& at) {
  files = &with;
  base = at;
  inst = base + "/inst";
  outside = base + "/outside";
  other = base + "/other";
  for (const std::string& d : {base, inst, outside, other}) {
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
  }
  ASSERT_TRUE(sample::write_file(inst + "/PTM.RES", with.library));
  ASSERT_TRUE(sample::write_file(inst + "/PTM.EXE", with.exe));
  for (const auto& [name, bytes] : with.beside) {
    ASSERT_TRUE(sample::write_file(inst + "/" + name, bytes));
  }
  ASSERT_TRUE(sample::write_file(outside + "/NOTES.TXT", pattern(3900, 5)));
  ASSERT_TRUE(sample::write_file(outside + "/PTM.RES", with.library));
  expected_name.clear();
  expected_target.clear();
}

std::uint32_t HostileCase::library_length() const {
  return static_cast<std::uint32_t>(files->library.size());
}

void HostileCase::crash_library(const std::string& d, const TestEdit& edit) const {
  const FileHandle target = file_open((d + "/PTM.RES").c_str());
  ASSERT_NE(target, 0);
  Journal made;
  ASSERT_TRUE(begin_journal(made, d, "PTM.RES", target, files->library_ranges.data(),
                            files->library_ranges.size(), result_of(edit)));
  make_writes(target, edit);
  release_memory(made.buffer);
  file_close(target);
}

void HostileCase::crash_exe(const std::string& d) const {
  const FileHandle target = file_open((d + "/PTM.EXE").c_str());
  ASSERT_NE(target, 0);
  Journal made;
  ASSERT_TRUE(begin_journal(made, d, "PTM.EXE", target, files->block_range.data(),
                            files->block_range.size(), result_of(files->save)));
  make_writes(target, files->save);
  release_memory(made.buffer);
  file_close(target);
}

void HostileCase::edit_library(const std::string& d, const TestEdit& edit) const {
  const FileHandle target = file_open((d + "/PTM.RES").c_str());
  ASSERT_NE(target, 0);
  Journal made;
  ASSERT_TRUE(begin_journal(made, d, "PTM.RES", target, files->library_ranges.data(),
                            files->library_ranges.size(), result_of(edit)));
  make_writes(target, edit);
  ASSERT_TRUE(commit_journal(made));
  file_close(target);
}

std::string HostileCase::journal_path() const {
  return inst + "/" + journal;
}

Bytes HostileCase::journal_bytes() const {
  return sample::read_file(journal_path());
}

void HostileCase::put_journal(const Bytes& bytes) const {
  ASSERT_TRUE(sample::write_file(journal_path(), bytes));
}

void HostileCase::lie(std::size_t at, std::uint64_t value, int size) const {
  Bytes bytes = journal_bytes();
  store(bytes, at, value, size);
  seal_journal(bytes.data(), bytes.size());
  put_journal(bytes);
}

void HostileCase::allow(const char* name, const Bytes& bytes) {
  expected_name = name;
  expected_target = bytes;
}

const std::vector<HostileKind>& hostile_kinds() {
  return kinds;
}

const std::vector<HostileKind>& hostile_kinds_as_user() {
  return kinds_as_user;
}

std::set<std::string> allowed_changes(const HostileCase& t, const std::string& found,
                                      RecoveryOutcome outcome) {
  std::set<std::string> allowed;
  if (outcome == RecoveryOutcome::rolled_back || outcome == RecoveryOutcome::torn) {
    allowed = {t.inst, found};
  }
  if (outcome == RecoveryOutcome::rolled_back && !t.expected_target.empty()) {
    allowed.insert(t.inst + "/" + t.expected_name);
  }
  return allowed;
}

} // namespace ptm::test
