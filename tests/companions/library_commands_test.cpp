// ptmres list and extract: every entry in walk order with the names the catalog would list, and
// extracted data in new files only. (The walk itself, types as text: library_walk_test.cpp.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "companion_fixtures.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;
using test::CompanionRun;

using test::bytes_of;

// Runs the ptmres commands on libraries built for each test and compares exit status, output and
// messages as exact text. The fixture's library() builds a file from a list of entries, and
// run_ptmres() then gets its bare name. Files that library() would not make, such as cut or
// mislabelled ones, are written by hand into dir first. Offsets in the expected lists follow from
// a 75-byte file header and a 10-byte header before the data of each entry, so a change to either
// size shifts nearly every expected line.
class LibraryListTest : public test::LibraryDirTest {};

TEST_F(LibraryListTest, EntriesInWalkOrderWithTheNamesTheCatalogWouldList) {
  // The 25 bytes 102 to 126 lose their zeros, so the name has no end there. The entry must still
  // be listed with its length of 327, only without a name.
  Bytes bad_name = sample::svga_driver("Runaway");
  std::fill(bad_name.begin() + 102, bad_name.begin() + 127, 'n'); // no zero in the header
  // A name is expected only where type and data agree: a printer driver under GRAF, 40 bytes of
  // ones under PDRV and the lower-case type graf all get none. The last id is the largest that 32
  // bits hold.
  library("ANY.RES", {
                         {"TEXT", 7, bytes_of("Hallo")},
                         {"GRAF", 100, sample::svga_driver("Acme SuperView 1024")},
                         {"GRAF", 101, sample::printer_driver("Wrong Signature")},
                         {"PDRV", 0, sample::printer_driver("Bramble Inkline 24")},
                         {"PDRV", 3, Bytes(40, 1)},
                         {"GRAF", 102, bad_name},
                         {"graf", 103, sample::svga_driver("Lower Case Type")},
                         {"GRAF", 4294967295u, sample::svga_driver("Z\x81rich")},
                     });
  const CompanionRun run = test::run_ptmres({"list", "ANY.RES"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Each offset is the one before plus 10 plus the data length: 75 + 10 + 5 = 90, then 90 + 10 +
  // 327 = 427. The last column is missing, with its tab, where there is no name. Byte 0x81 of the
  // last name is written as the UTF-8 character it stands for in code page 437.
  EXPECT_EQ(run.out, "0\t75\tTEXT\t7\t5\n"
                     "1\t90\tGRAF\t100\t327\tAcme SuperView 1024\n"
                     "2\t427\tGRAF\t101\t197\n"
                     "3\t634\tPDRV\t0\t197\tBramble Inkline 24\n"
                     "4\t841\tPDRV\t3\t40\n"
                     "5\t891\tGRAF\t102\t327\n"
                     "6\t1228\tgraf\t103\t327\n"
                     "7\t1565\tGRAF\t4294967295\t327\tZ\u00FCrich\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(LibraryListTest, JsonHasOneObjectAnEntry) {
  // Quotes in both a driver name and a type show that each is escaped. The second entry has no
  // data and no driver, so its object ends at length 0 with no driver key.
  library("J.RES", {{"PDRV", 9, sample::printer_driver("Say \"Hi\"")}, {"TE\"T", 1, {}}});
  const CompanionRun run = test::run_ptmres({"list", "J.RES", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "[\n  {\"index\": 0, \"offset\": 75, \"type\": \"PDRV\", \"id\": 9, "
                     "\"length\": 197, \"driver\": \"Say \\\"Hi\\\"\"},\n  {\"index\": 1, "
                     "\"offset\": 282, \"type\": \"TE\\\"T\", \"id\": 1, \"length\": 0}\n]\n");
}

TEST_F(LibraryListTest, FilesThatAreNoLibraries) {
  // One byte less than the header needs, the longest file that can still be too short.
  ASSERT_TRUE(sample::write_file(dir.file("SHORT.RES"), Bytes(74, 'Q')));
  Bytes wrong = sample::build_library({});
  // Only the last of the eight letters changes, to lower case, so the comparison has to cover them
  // all and heed case.
  wrong[7] = 'c';
  ASSERT_TRUE(sample::write_file(dir.file("WRONG.RES"), wrong));
  // Opening a FIFO for reading normally waits for a writer. With none here, a command that opened
  // it that way before looking at its kind would hang the test.
  ASSERT_EQ(::mkfifo(dir.file("FIFO.RES").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("DIR.RES").c_str(), 0700), 0);
  const struct {
    const char* file;
    std::string err;
  } cases[] = {
      {"SHORT.RES", "not a library: 74 bytes, shorter than its 75-byte header"},
      {"WRONG.RES", "not a library: it does not begin with QUORRSRC"},
      {"FIFO.RES", "not a regular file"},
      {"DIR.RES", "not a regular file"},
      {"GONE.RES", "no such file in " + dir.path},
  };
  for (const auto& c : cases) {
    for (const char* command : {"list", "texts"}) {
      const CompanionRun run = test::run_ptmres({command, c.file});
      EXPECT_EQ(run.status, 1) << c.file;
      // rfind with position 0 matches only at the start, so a message may go on after the expected
      // words.
      EXPECT_EQ(run.err.rfind("ptmres: " + std::string(c.file) + ": " + c.err, 0), 0u)
          << command << " " << run.err;
      EXPECT_EQ(run.out, "") << c.file;
    }
  }
}

// Copies from old disks are often read-only: list, extract and texts read them all the same, as
// any user, with a warning that the installer would pass them over.
TEST_F(LibraryListTest, AReadOnlyLibraryIsReadWithAWarning) {
  library("RO.RES", {{"TEXT", 1, bytes_of("a")}});
  // The directory has to be open to other users, as the child may run as one who does not own it.
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.file("RO.RES").c_str(), 0444), 0);
  // The checks are folded into an exit status because a failed expectation in a child process
  // would not be counted in this one.
  const int status = test::run_in_child(
      [] {
        const std::string warning =
            "ptmres: warning: RO.RES: read-only: the installer passes it over\n";
        const CompanionRun list = test::run_ptmres({"list", "RO.RES"});
        const CompanionRun extract = test::run_ptmres({"extract", "RO.RES", "TEXT", "1", "-"});
        const CompanionRun texts = test::run_ptmres({"texts", "RO.RES"});
        // The warning must stay on the error stream, or it would mix with data extracted to "-".
        // Only the start of the texts output is compared, since the entry has no closing zero and
        // the rest of the built-in text may follow the "a".
        return list.status == 0 && list.out == "0\t75\tTEXT\t1\t1\n" && list.err == warning &&
                       extract.status == 0 && extract.out == "a" && extract.err == warning &&
                       texts.status == 0 && texts.out.rfind("1\ta", 0) == 0 && texts.err == warning
                   ? 0
                   : 1;
      },
      test::ChildUser::ordinary);
  EXPECT_EQ(status, 0);
}

TEST_F(LibraryListTest, ExtractWritesTheFirstEntrysDataIntoANewFile) {
  // The odd type starts with a zero byte, so its length of 4 is given; without it the string would
  // be empty. The literal is split because \xab would otherwise take the following "ab" as more
  // hex digits.
  library("PTM.RES", {{"TEXT", 1, bytes_of("first")},
                      {std::string("\x00\xab"
                                   "ab",
                                   4),
                       7, bytes_of("odd type")},
                      {"TEXT", 1, bytes_of("second")},
                      {"EMPT", 2, {}}});
  const CompanionRun run = test::run_ptmres({"extract", "PTM.RES", "TEXT", "1", "out.bin"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(sample::read_file(dir.file("out.bin")), bytes_of("first"));
  // The escapes take two hex digits each, here in upper case, so the "ab" behind them is plain
  // text: 00, AB, 'a', 'b'.
  const CompanionRun odd = test::run_ptmres({"extract", "PTM.RES", "\\x00\\xABab", "7", "-"});
  EXPECT_EQ(odd.status, 0) << odd.err;
  EXPECT_EQ(odd.out, "odd type");
  const CompanionRun empty = test::run_ptmres({"extract", "PTM.RES", "EMPT", "2", "empty.bin"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  // Existence is checked by itself, so that the test does not depend on what read_file returns for
  // a missing file.
  EXPECT_TRUE(test::file_exists(dir.file("empty.bin")));
  EXPECT_TRUE(sample::read_file(dir.file("empty.bin")).empty());
}

TEST_F(LibraryListTest, ExtractNeverOverwritesAndLeavesNothingBehindOnFailure) {
  library("PTM.RES", {{"TEXT", 1, bytes_of("first")}, {"TEXT", 2, Bytes(50, 'x')}});
  Bytes cut = sample::read_file(dir.file("PTM.RES"));
  // The cut takes 10 of the 50 data bytes of TEXT/2 and leaves its header whole, so the entry is
  // found but its data falls short.
  cut.resize(cut.size() - 10);
  ASSERT_TRUE(sample::write_file(dir.file("CUT.RES"), cut));
  ASSERT_TRUE(test::write_text_file(dir.file("taken.bin"), "keep me"));
  // A link to nothing looks absent to a check that follows links, and creating through it would
  // make the file "elsewhere". The name itself must count as taken.
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("dangling.bin").c_str()), 0);
  // Status 1 stands for trouble with the files, 2 for arguments that cannot be read. 4294967296 is
  // one more than 32 bits hold, and "--" ends the options so that -1 arrives as an id.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"PTM.RES", "TEXT", "1", "taken.bin"},
       1,
       "ptmres: taken.bin: exists already; it is never overwritten\n"},
      {{"PTM.RES", "TEXT", "1", "dangling.bin"},
       1,
       "ptmres: dangling.bin: exists already; it is never overwritten\n"},
      {{"PTM.RES", "TEXT", "3", "new.bin"}, 1, "ptmres: PTM.RES: no entry TEXT/3\n"},
      {{"CUT.RES", "TEXT", "2", "new.bin"},
       1,
       "ptmres: CUT.RES: the 50 data bytes of TEXT/2 cannot be read in full\n"},
      {{"PTM.RES", "TEX", "1", "new.bin"},
       2,
       "ptmres: 'TEX' is no type: 4 bytes, printable ASCII or \\xNN for each\n"},
      {{"PTM.RES", "TE XT", "1", "new.bin"},
       2,
       "ptmres: 'TE XT' is no type: 4 bytes, printable ASCII or \\xNN for each\n"},
      {{"PTM.RES", "TEX\\x5", "1", "new.bin"},
       2,
       "ptmres: 'TEX\\x5' is no type: 4 bytes, printable ASCII or \\xNN for each\n"},
      {{"PTM.RES", "TEXT", "4294967296", "new.bin"},
       2,
       "ptmres: '4294967296' is no id: a decimal number of 32 bits\n"},
      {{"--", "PTM.RES", "TEXT", "-1", "new.bin"},
       2,
       "ptmres: '-1' is no id: a decimal number of 32 bits\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CompanionRun run = test::run_ptmres(args);
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // All failing cases that could create a file share the name new.bin, so one look after the loop
  // covers them, the library with cut data included.
  EXPECT_FALSE(test::file_exists(dir.file("new.bin")));
  EXPECT_FALSE(test::file_exists(dir.file("elsewhere")));
  EXPECT_EQ(sample::read_file(dir.file("taken.bin")), bytes_of("keep me"));
  // Before the walk breaks off, the entry is not there either.
  library("LYING.RES", {{"TEXT", 1, bytes_of("a")}}, 2);
  // The header claims 2 entries but one was written, ending at 75 + 10 + 1 = 86. The message has
  // to tell an entry that is missing from one the walk could not reach.
  const CompanionRun lying = test::run_ptmres({"extract", "LYING.RES", "TEXT", "5", "-"});
  EXPECT_EQ(lying.status, 1);
  EXPECT_EQ(lying.err, "ptmres: LYING.RES: no entry TEXT/5 before the walk breaks off at entry "
                       "1 (at 86): the count says 2 entries, but the file ends before its "
                       "header, at 86\n");
}

TEST_F(LibraryListTest, ABareNameIsLookedUpAsTheInstallerLooksUpItsOwn) {
  // The order is the upper-case name, then the exact name, then a sole match apart from case.
  // Given a.res beside A.res, there is no A.RES, so the exact name wins; given a.Res, neither file
  // is exact and two matches find nothing. The ids tell which file was opened. Pairs differing
  // only in case need a file system that keeps them apart.
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::uint32_t>> files; // name, id of its one entry
    const char* given;
    int status;
    const char* listed; // the id listed, when found
  } cases[] = {
      {"the upper-case name first", {{"PTM.RES", 1}, {"ptm.res", 2}}, "ptm.res", 0, "1"},
      {"else the one match apart from case", {{"ptm.res", 2}}, "PTM.RES", 0, "2"},
      {"a name of the user's own", {{"german.res", 3}}, "german.res", 0, "3"},
      {"the exact name before a match apart from case",
       {{"a.res", 1}, {"A.res", 2}},
       "a.res",
       0,
       "1"},
      {"the exact name again", {{"a.Res", 1}, {"A.res", 2}}, "a.Res", 0, "1"},
      {"two matches count as none", {{"a.res", 1}, {"A.res", 2}}, "a.Res", 1, nullptr},
      {"a name with a directory as given", {{"PTM.RES", 1}}, "./PTM.RES", 0, "1"},
      {"and only as given", {{"PTM.RES", 1}}, "./ptm.res", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, since a file left from an earlier one could match too.
    test::TempDir own;
    for (const auto& [name, id] : c.files) {
      ASSERT_TRUE(
          sample::write_file(own.file(name), sample::build_library({{"TEXT", id, bytes_of("x")}})));
    }
    const CompanionRun run = test::run_ptmres({"list", c.given});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.listed != nullptr) {
      EXPECT_EQ(run.out, std::string("0\t75\tTEXT\t") + c.listed + "\t1\n");
    }
  }
  test::TempDir own;
  for (const char* name : {"a.res", "A.res"}) {
    ASSERT_TRUE(sample::write_file(own.file(name), sample::build_library({})));
  }
  // The libraries can be empty here, as neither is chosen; the message must name both candidates.
  EXPECT_EQ(test::run_ptmres({"list", "a.rES"}).err,
            "ptmres: a.rES: two files match: a.res, A.res\n");
}

TEST_F(LibraryListTest, NoExistingFileIsChanged) {
  library("PTM.RES", {{"TEXT", 1, bytes_of("first")}, {"GRAF", 255, sample::svga_driver("A")}});
  const Bytes before = sample::read_file(dir.file("PTM.RES"));
  // The first list spells out its type because the element type of the whole list is deduced from
  // it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "PTM.RES"},
                                               {"list", "PTM.RES", "--json"},
                                               {"check", "PTM.RES"},
                                               {"texts", "PTM.RES"},
                                               {"extract", "PTM.RES", "TEXT", "1", "-"}}) {
    // The results are ignored on purpose: whatever a command reports, only the bytes of the
    // library count.
    test::run_ptmres(args);
  }
  EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), before);
}

} // namespace
} // namespace ptm
