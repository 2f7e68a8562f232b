// Journals nobody's edit left, or one left for another file: planted, lying in one field,
// foreign, stale, huge, links and special files under the journal's name, and the earlier
// layout. Each is examined and then recovered, PTM.EXE held as the start-up holds it, and every
// file of the installation, of another directory a link points into and of a second
// installation is compared, bytes and times, before and after: examining writes nothing, and
// recovering writes nothing but a rollback the rules allow (the file the journal was made for
// put back as its journal holds it, the journal deleted) or the deletion of a torn journal.
// Run as root, the same is done by a child running as an ordinary user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/config_block.h"
#include "console/memory.h"
#include "journal_files.h"
#include "reslib/journal.h"
#include "reslib/journal_format.h"
#include "support/child_run.h"
#include "support/special_files.h"

namespace ptm::test {
namespace {

constexpr const char* journal = "PTMINSTL.JNL";
constexpr std::uint32_t ordinary_user = 65534;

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

const Bytes library_before = sample::build_library({{"TEXT", 1, pattern(13, 9)},
                                                    {"GRAF", 255, pattern(3000, 40)},
                                                    {"PICT", 2, pattern(6000, 3)},
                                                    {"PDRV", 0, pattern(90, 60)}});
const Bytes exe_before = sample::sample_exe(sample::sample_block());
const std::uint32_t library_length = static_cast<std::uint32_t>(library_before.size());

// An installation's kind of edit of the library: a new count, the tail from 200 rewritten, the
// file grown past its end.
TestEdit installation_edit(std::uint8_t seed) {
  Bytes header(library_before.begin(), library_before.begin() + 75);
  header[73] ^= 1;
  return TestEdit{
      {{200, pattern(5000, seed)}, {library_length - 100, pattern(300, seed)}, {0, header}}};
}
const TestEdit edit_a = installation_edit(77);
const TestEdit edit_b = installation_edit(123);
const TestEdit save{{{config_block_offset, pattern(config_block_size, 200)}}};
const std::vector<ByteRange> library_ranges = {{0, 75}, {200, library_length - 200}};
const std::vector<ByteRange> block_range = {{config_block_offset, config_block_size}};

class HostileJournals : public ::testing::Test {
public:
  // Makes fresh directories for case `n`: the installation (PTM.RES, PTM.EXE), one a link may
  // point into, and a second installation.
  void fresh(int n) {
    base = dir.path + "/case" + std::to_string(n);
    inst = base + "/inst";
    outside = base + "/outside";
    other = base + "/other";
    for (const std::string& d : {base, inst, outside, other}) {
      ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    }
    ASSERT_TRUE(sample::write_file(inst + "/PTM.RES", library_before));
    ASSERT_TRUE(sample::write_file(inst + "/PTM.EXE", exe_before));
    ASSERT_TRUE(sample::write_file(outside + "/NOTES.TXT", pattern(3900, 5)));
    ASSERT_TRUE(sample::write_file(outside + "/PTM.RES", library_before));
    expected_target.clear();
  }

  // Leaves in `d` what a crash in the middle of `edit` of its PTM.RES leaves.
  static void crash_library(const std::string& d, const TestEdit& edit) {
    const FileHandle target = file_open((d + "/PTM.RES").c_str());
    ASSERT_NE(target, 0);
    Journal made;
    ASSERT_TRUE(begin_journal(made, d, "PTM.RES", target, library_ranges.data(),
                              library_ranges.size(), result_of(edit)));
    make_writes(target, edit);
    release_memory(made.buffer);
    file_close(target);
  }
  // Leaves in `d` what a crash in the middle of a save of its PTM.EXE leaves.
  static void crash_exe(const std::string& d) {
    const FileHandle target = file_open((d + "/PTM.EXE").c_str());
    ASSERT_NE(target, 0);
    Journal made;
    ASSERT_TRUE(begin_journal(made, d, "PTM.EXE", target, block_range.data(), block_range.size(),
                              result_of(save)));
    make_writes(target, save);
    release_memory(made.buffer);
    file_close(target);
  }
  // Commits an edit `edit` of the PTM.RES of `d`, through the journal there.
  static void edit_library(const std::string& d, const TestEdit& edit) {
    const FileHandle target = file_open((d + "/PTM.RES").c_str());
    ASSERT_NE(target, 0);
    Journal made;
    ASSERT_TRUE(begin_journal(made, d, "PTM.RES", target, library_ranges.data(),
                              library_ranges.size(), result_of(edit)));
    make_writes(target, edit);
    ASSERT_TRUE(commit_journal(made));
    file_close(target);
  }

  std::string journal_path() const { return inst + "/" + journal; }
  Bytes journal_bytes() const { return sample::read_file(journal_path()); }
  void put_journal(const Bytes& bytes) const {
    ASSERT_TRUE(sample::write_file(journal_path(), bytes));
  }
  // Changes the field of `size` bytes at `at` of the journal to `value` and seals it again.
  void lie(std::size_t at, std::uint64_t value, int size) const {
    Bytes bytes = journal_bytes();
    store(bytes, at, value, size);
    seal_journal(bytes.data(), bytes.size());
    put_journal(bytes);
  }

  TempDir dir{memory_backed_base()};
  std::string base, inst, outside, other;
  std::string expected_name; // the file a rollback the rules allow puts back
  Bytes expected_target;     // its bytes then; empty when none is allowed
};

// One hostile state: how it is made and what must come of it.
struct Hostile {
  const char* what;
  std::function<void(HostileJournals&)> make;
  JournalStatus status;
  JournalRefusal refusal;
  RecoveryOutcome outcome;
  unsigned most_system_calls = 0; // of the examination, when it must not read the journal through
  bool needs_root = false;        // made by giving files to another user
};

// The rollbacks the rules allow: the file as its journal holds it before the edit.
void allow(HostileJournals& t, const char* name, const Bytes& bytes) {
  t.expected_name = name;
  t.expected_target = bytes;
}

const Hostile hostile[] = {
    // What edits leave, to show the rest is refused for what it is and nothing else.
    {"an installation cut off",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       allow(t, "PTM.RES", library_before);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"a save cut off",
     [](HostileJournals& t) {
       HostileJournals::crash_exe(t.inst);
       allow(t, "PTM.EXE", exe_before);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"its file as before but grown past its end",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_TRUE(sample::write_file(t.inst + "/PTM.RES",
                                      edited(library_before, {{{library_length, pattern(9, 1)}}})));
       allow(t, "PTM.RES", library_before);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"torn: only its head",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_TRUE(sample::write_file(t.inst + "/PTM.RES", library_before));
       const Bytes bytes = t.journal_bytes();
       Bytes cut(bytes.begin(), bytes.begin() + 68);
       cut.resize(bytes.size() / 2, 0);
       t.put_journal(cut);
     },
     JournalStatus::torn, JournalRefusal::none, RecoveryOutcome::torn},
    {"empty", [](HostileJournals& t) { t.put_journal({}); }, JournalStatus::torn,
     JournalRefusal::none, RecoveryOutcome::torn},
    // Each field lying, the checksums made right again.
    {"the name of the other file",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(8, load(Bytes{'P', 'T', 'M', '.', 'E', 'X', 'E', 0}, 0, 8), 8);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"a name no journal holds",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(8, load(Bytes{'P', 'A', 'S', 'S', 'W', 'D', 0, 0}, 0, 8), 8);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a path for a name",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(8, load(Bytes{'.', '.', '/', 'P', 'T', 'M', '.', 'R'}, 0, 8), 8);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"another device",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(20, load(t.journal_bytes(), 20, 8) + 1, 8);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"another inode",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(28, load(t.journal_bytes(), 28, 8) + 1, 8);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"an original length of 0",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(36, 0, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"an original length of 4 GiB",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(36, 0xFFFFFFFF, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"an original length past the tail",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(36, library_length + 50, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"one range only",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(40, 1, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a header range that starts at 1",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(44, 1, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a tail inside the header",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(52, 40, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a tail that stops short of the end",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(56, library_length - 300, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"an after-checksum that is not the file's",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(68 + 16 * 2 + 8, 12345, 8);
     },
     JournalStatus::refused, JournalRefusal::stale, RecoveryOutcome::refused},
    {"a before-checksum that is not the file's: only a torn journal asks it",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(68 + 16, 12345, 8);
       allow(t, "PTM.RES", library_before);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"a head that fails its checksum behind more than a head",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       Bytes bytes = t.journal_bytes();
       bytes[30] ^= 1;
       t.put_journal(bytes);
     },
     JournalStatus::refused, JournalRefusal::damaged, RecoveryOutcome::refused},
    {"a saved header that is no library's",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       const std::size_t body = 68 + 16 * 4 + 8;
       t.lie(body, 0x4E4F5441, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a saved byte of the owner's own choosing",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       const std::size_t body = 68 + 16 * 4 + 8;
       t.lie(body + 75 + 10, 0xAB, 1);
       Bytes expected = library_before;
       expected[210] = 0xAB;
       allow(t, "PTM.RES", expected); // its own journal is the owner's to write
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"a PTM.EXE journal of original length 0",
     [](HostileJournals& t) {
       HostileJournals::crash_exe(t.inst);
       t.lie(36, 0, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a PTM.EXE journal short of the block",
     [](HostileJournals& t) {
       HostileJournals::crash_exe(t.inst);
       t.lie(36, config_block_offset, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"a PTM.EXE range outside the block",
     [](HostileJournals& t) {
       HostileJournals::crash_exe(t.inst);
       t.lie(44, 100, 4);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    // Damaged, missing, shorter.
    {"damaged after its file was written",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       Bytes bytes = t.journal_bytes();
       bytes[bytes.size() - 20] ^= 1;
       t.put_journal(bytes);
     },
     JournalStatus::refused, JournalRefusal::damaged, RecoveryOutcome::refused},
    {"its file gone",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(std::rename((t.inst + "/PTM.RES").c_str(), (t.outside + "/PTM.OLD").c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::unreadable, RecoveryOutcome::refused},
    {"its file shorter than before",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(::truncate((t.inst + "/PTM.RES").c_str(), library_length - 1), 0);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    // Links and special files.
    {"a symbolic link as the journal",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(std::rename(t.journal_path().c_str(), (t.outside + "/J").c_str()), 0);
       ASSERT_EQ(::symlink((t.outside + "/J").c_str(), t.journal_path().c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a dangling link as the journal",
     [](HostileJournals& t) {
       ASSERT_EQ(::symlink((t.outside + "/NONE").c_str(), t.journal_path().c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a hard link as the journal",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(::link(t.journal_path().c_str(), (t.outside + "/J").c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"PTM.RES a link to a file outside, the journal made for the one inside",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(std::remove((t.inst + "/PTM.RES").c_str()), 0);
       ASSERT_TRUE(sample::write_file(t.outside + "/PTM.RES", edited(library_before, edit_a)));
       ASSERT_EQ(::symlink((t.outside + "/PTM.RES").c_str(), (t.inst + "/PTM.RES").c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"PTM.EXE a link to a file outside, the journal made for the one inside",
     [](HostileJournals& t) {
       HostileJournals::crash_exe(t.inst);
       ASSERT_EQ(std::remove((t.inst + "/PTM.EXE").c_str()), 0);
       ASSERT_TRUE(sample::write_file(t.outside + "/PTM.EXE", edited(exe_before, save)));
       ASSERT_EQ(::symlink((t.outside + "/PTM.EXE").c_str(), (t.inst + "/PTM.EXE").c_str()), 0);
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"a FIFO", [](HostileJournals& t) { ASSERT_EQ(::mkfifo(t.journal_path().c_str(), 0600), 0); },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a directory",
     [](HostileJournals& t) { ASSERT_EQ(::mkdir(t.journal_path().c_str(), 0700), 0); },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a link to a device",
     [](HostileJournals& t) { ASSERT_EQ(::symlink("/dev/null", t.journal_path().c_str()), 0); },
     JournalStatus::refused, JournalRefusal::not_regular, RecoveryOutcome::refused},
    {"a user's note under the name",
     [](HostileJournals& t) {
       ASSERT_TRUE(
           sample::write_file(t.inst + "/ptminstl.jnl", {'m', 'y', ' ', 'n', 'o', 't', 'e'}));
     },
     JournalStatus::refused, JournalRefusal::not_journal, RecoveryOutcome::refused},
    {"the magic cut short",
     [](HostileJournals& t) {
       t.put_journal({'P', 'T', 'M'});
     },
     JournalStatus::refused, JournalRefusal::not_journal, RecoveryOutcome::refused},
    // Foreign and stale.
    {"another installation's journal copied in",
     [](HostileJournals& t) {
       ASSERT_TRUE(sample::write_file(t.other + "/PTM.RES", library_before));
       HostileJournals::crash_library(t.other, edit_a);
       ASSERT_TRUE(
           sample::write_file(t.inst + "/PTM.RES", sample::read_file(t.other + "/PTM.RES")));
       t.put_journal(sample::read_file(t.other + "/" + journal));
     },
     JournalStatus::refused, JournalRefusal::other_file, RecoveryOutcome::refused},
    {"stale after an edit through a hard link",
     [](HostileJournals& t) {
       ASSERT_EQ(::link((t.inst + "/PTM.RES").c_str(), (t.other + "/PTM.RES").c_str()), 0);
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_TRUE(sample::write_file(t.other + "/PTM.RES", library_before));
       HostileJournals::edit_library(t.other, edit_b);
     },
     JournalStatus::refused, JournalRefusal::stale, RecoveryOutcome::refused},
    // Larger than the shape allows: refused from the head and the size, not read through.
    {"a whole head and 1 GiB of holes",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(::truncate(t.journal_path().c_str(), 1L << 30), 0);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused, 40},
    {"a head claiming a 1 GiB tail in 1 GiB of holes",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       t.lie(36, 1u << 30, 4);
       t.lie(56, (1u << 30) - 200, 4);
       ASSERT_EQ(::truncate(t.journal_path().c_str(), 1L << 30), 0);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused, 40},
    {"a whole head and 5 GiB of holes",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(::truncate(t.journal_path().c_str(), 5L << 30), 0);
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused, 40},
    // The earlier layout: no identity, no piece checksums; owner, shape and size must hold.
    {"version 1, an installation cut off",
     [](HostileJournals& t) {
       ASSERT_TRUE(sample::write_file(t.inst + "/PTM.RES", edited(library_before, edit_a)));
       t.put_journal(
           v1_journal("PTM.RES", library_length,
                      {{0, Bytes(library_before.begin(), library_before.begin() + 75)},
                       {200, Bytes(library_before.begin() + 200, library_before.end())}}));
       allow(t, "PTM.RES", library_before);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back},
    {"version 1, a few bytes anywhere",
     [](HostileJournals& t) {
       t.put_journal(v1_journal("PTM.RES", library_length, {{10, {'x', 'x', 'x', 'x'}}}));
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"version 1, PTM.EXE cut to 0",
     [](HostileJournals& t) {
       t.put_journal(v1_journal("PTM.EXE", 0, {{0, {}}}));
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"version 1, PTM.RES grown to 4 GiB",
     [](HostileJournals& t) {
       t.put_journal(v1_journal("PTM.RES", 0xFFFFFFFF,
                                {{0, Bytes(library_before.begin(), library_before.begin() + 75)},
                                 {0xFFFFFFF0, Bytes(15, 0)}}));
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"version 1, another name",
     [](HostileJournals& t) {
       t.put_journal(v1_journal("PASSWD", 10, {{0, {'x'}}}));
     },
     JournalStatus::refused, JournalRefusal::shape, RecoveryOutcome::refused},
    {"version 1, torn",
     [](HostileJournals& t) {
       Bytes bytes = v1_journal("PTM.RES", library_length,
                                {{0, Bytes(library_before.begin(), library_before.begin() + 75)},
                                 {200, Bytes(library_before.begin() + 200, library_before.end())}});
       bytes[100] ^= 1;
       t.put_journal(bytes);
     },
     JournalStatus::torn, JournalRefusal::none, RecoveryOutcome::torn},
    // Owned by another user (the tests run as root: the journal's owner must own its file).
    {"the journal another user's",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(::chown(t.journal_path().c_str(), ordinary_user, ordinary_user), 0);
     },
     JournalStatus::refused, JournalRefusal::owner, RecoveryOutcome::refused, 0, true},
    {"an empty journal another user's",
     [](HostileJournals& t) {
       t.put_journal({});
       ASSERT_EQ(::chown(t.journal_path().c_str(), ordinary_user, ordinary_user), 0);
     },
     JournalStatus::refused, JournalRefusal::owner, RecoveryOutcome::refused, 0, true},
    {"its file another user's",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(::chown((t.inst + "/PTM.RES").c_str(), ordinary_user, ordinary_user), 0);
     },
     JournalStatus::refused, JournalRefusal::target_owner, RecoveryOutcome::refused, 0, true},
    {"both one other user's: root rolls back for that user",
     [](HostileJournals& t) {
       HostileJournals::crash_library(t.inst, edit_a);
       ASSERT_EQ(::chown((t.inst + "/PTM.RES").c_str(), ordinary_user, ordinary_user), 0);
       ASSERT_EQ(::chown(t.journal_path().c_str(), ordinary_user, ordinary_user), 0);
       allow(t, "PTM.RES", library_before);
     },
     JournalStatus::hot, JournalRefusal::none, RecoveryOutcome::rolled_back, 0, true},
};

// Returns the paths a recovery with `outcome` of the journal at `found` may change in case `t`.
std::set<std::string> allowed_changes(const HostileJournals& t, const std::string& found,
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
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.what);
    if (h.needs_root && !root) {
      ++skipped;
      continue;
    }
    fresh(++n);
    ASSERT_NO_FATAL_FAILURE(h.make(*this));
    const std::vector<std::string> watched = {inst, outside, other};
    const Snapshot start = snapshot(watched);
    // Examining: the verdict, and no change at all.
    const unsigned long calls = file_system_calls();
    const JournalVerdict verdict = examine_journal(inst);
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
    const int exe = hold_exe(inst);
    ASSERT_GE(exe, 0);
    const JournalRecovery recovery = recover_journal(inst, "PTM.EXE", exe);
    ::close(exe);
    ++runs;
    const Snapshot end = snapshot(watched);
    const std::set<std::string> allowed = allowed_changes(*this, verdict.path, recovery.outcome);
    bool recover_wrong = recovery.outcome != h.outcome || recovery.refusal != h.refusal;
    for (const std::string& path : changed_entries(start, end)) {
      EXPECT_TRUE(allowed.count(path) != 0) << path << " changed";
      recover_wrong = recover_wrong || allowed.count(path) == 0;
    }
    if (recovery.outcome == RecoveryOutcome::rolled_back) {
      EXPECT_EQ(sample::read_file(inst + "/" + expected_name), expected_target);
      recover_wrong =
          recover_wrong || sample::read_file(inst + "/" + expected_name) != expected_target;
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
  const struct {
    const char* what;
    bool journal_theirs;
    bool file_theirs;
    JournalStatus status;
    JournalRefusal refusal;
    RecoveryOutcome outcome;
  } cases[] = {
      {"root's journal beside root's file", false, false, JournalStatus::refused,
       JournalRefusal::owner, RecoveryOutcome::refused},
      {"its journal beside root's file", true, false, JournalStatus::refused,
       JournalRefusal::target_owner, RecoveryOutcome::refused},
      {"root's journal beside its file", false, true, JournalStatus::refused, JournalRefusal::owner,
       RecoveryOutcome::refused},
      {"its journal beside its file", true, true, JournalStatus::hot, JournalRefusal::none,
       RecoveryOutcome::rolled_back},
  };
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  int n = 100;
  int runs = 0;
  int wrong = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh(++n);
    crash_library(inst, edit_a);
    ASSERT_EQ(::chmod(inst.c_str(), 0777), 0);
    if (c.journal_theirs) {
      ASSERT_EQ(::chown(journal_path().c_str(), ordinary_user, ordinary_user), 0);
    }
    if (c.file_theirs) {
      ASSERT_EQ(::chown((inst + "/PTM.RES").c_str(), ordinary_user, ordinary_user), 0);
    }
    const std::vector<std::string> watched = {inst, outside, other};
    const Snapshot start = snapshot(watched);
    const int examined = run_in_child(
        [&] {
          const JournalVerdict verdict = examine_journal(inst);
          return int(verdict.status) << 4 | int(verdict.refusal);
        },
        ChildUser::ordinary);
    const bool examine_changed = !changed_entries(start, snapshot(watched)).empty();
    EXPECT_EQ(examined, int(c.status) << 4 | int(c.refusal));
    EXPECT_FALSE(examine_changed);
    const int recovered = run_in_child(
        [&] {
          const int exe = hold_exe(inst);
          const JournalRecovery recovery = recover_journal(inst, "PTM.EXE", exe);
          return int(recovery.outcome) << 4 | int(recovery.refusal);
        },
        ChildUser::ordinary);
    runs += 2;
    EXPECT_EQ(recovered, int(c.outcome) << 4 | int(c.refusal));
    const std::vector<std::string> changed = changed_entries(start, snapshot(watched));
    bool recover_wrong = recovered != (int(c.outcome) << 4 | int(c.refusal));
    if (c.outcome == RecoveryOutcome::rolled_back) {
      expected_name = "PTM.RES";
      expected_target = library_before;
      recover_wrong = recover_wrong || sample::read_file(inst + "/PTM.RES") != library_before;
    }
    const std::set<std::string> allowed = allowed_changes(*this, journal_path(), c.outcome);
    for (const std::string& path : changed) {
      EXPECT_TRUE(allowed.count(path) != 0) << path << " changed";
      recover_wrong = recover_wrong || allowed.count(path) == 0;
    }
    wrong += examine_changed || examined != (int(c.status) << 4 | int(c.refusal)) || recover_wrong;
  }
  EXPECT_EQ(wrong, 0);
  std::printf("[ hostile  ] as user %u: %zu kinds, %d runs, %d wrote anything but an allowed "
              "rollback or gave another verdict\n",
              ordinary_user, std::size(cases), runs, wrong);
}

} // namespace
} // namespace ptm::test
