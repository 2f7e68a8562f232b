// ptmres texts and build-texts: the slots a PTMINSTL.RES replaces as the installer applies
// them, text files of SLOT<TAB>TEXT turned into libraries, their errors by line, the round
// trip through both, and a library put in place of an old one with -f. (The checks of the
// texts read: text_checks_test.cpp.)
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "companion_fixtures.h"
#include "companions/text_commands.h"
#include "model/slot_forms.h"
#include "platform/file_io.h"
#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

using sample::Bytes;
using test::CompanionRun;

// A text file in normal form: escapes for CR, LF, TAB and backslash, glyphs for the rest.
const std::string normal_file = "0\t%s bijgewerkt.\\r\\n\n"
                                "3\t\n"
                                "7\t   \u21A8 gaat, \u25C4\u2500\u2518 wisselt of \n"
                                "12\t  Pauze in \\\\seconden\\\\:\n"
                                "21\t\u263A\u2302\u00A0\u00FC\u2261\u2593\n"
                                "26\t JA  \n"
                                "47\t" +
                                std::string(41, 'w') + "\n";

class TextsTest : public test::TextBuildTest {};

TEST_F(TextsTest, BuildThenTextsGivesTheInputBackInNormalForm) {
  const CompanionRun built = build("# Dutch, in part\n\n" + normal_file + "   \n# the end\n");
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, "");
  const CompanionRun shown = test::run_ptmres({"texts", "OUT.RES"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, normal_file);
  EXPECT_EQ(shown.err, "");
}

TEST_F(TextsTest, AnyInputComesBackInNormalFormInSlotOrder) {
  const CompanionRun built = build("\xEF\xBB\xBF" // an editor's byte order mark
                                   "30\t\\x41\\x62\\xc4\\xD9\r\n"
                                   "9\t\u266A\u25D9\u25CB\\x5c\r\n"
                                   "5\t\\\\x41\n");
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(test::run_ptmres({"texts", "OUT.RES"}).out,
            "5\t\\\\x41\n9\t\\r\\n\\t\\\\\n30\tAb\u2500\u2518\n");
}

TEST_F(TextsTest, TheLibraryHoldsOneTextEntryPerSlotWithItsZero) {
  const CompanionRun built = build("9\tab\n2\t\n");
  EXPECT_EQ(built.status, 0) << built.err;
  // The sample libraries mark the bytes the format leaves uninterpreted; ours are zero.
  Bytes expected = sample::build_library({{"TEXT", 2, {0}}, {"TEXT", 9, {'a', 'b', 0}}});
  std::fill(expected.begin() + 8, expected.begin() + 73, 0);
  EXPECT_EQ(sample::read_file(dir.file("OUT.RES")), expected);
  // To standard output with "-".
  const CompanionRun to_stdout = test::run_ptmres({"build-texts", "texts.txt", "-"});
  EXPECT_EQ(to_stdout.out, std::string(expected.begin(), expected.end()));
}

TEST_F(TextsTest, TextsShowsWhatTheInstallerApplies) {
  // Tails of the built-in texts behind replacements without their zero, a later entry over an
  // earlier one, entries the overrides pass over, and an empty one.
  const std::vector<sample::SampleEntry> entries = {
      {"TEXT", 3, {'S', 't', 'o', 'p'}},
      {"TEXT", 10, {'O', 'n', 'e', ' ', 't', 'w', 'o', 0}},
      {"TEXT", 10, {'T', 'W', 'O'}},
      {"TEXT", 48, {'x', 0}},
      {"TEXT", 11, Bytes(43, 'y')},
      {"text", 12, {'z', 0}},
      {"TEXT", 13, {}},
      {"TEXT", 14, Bytes(42, '\x17')},
  };
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), sample::build_library(entries)));
  const CompanionRun run = test::run_ptmres({"texts", "PTMINSTL.RES"});
  EXPECT_EQ(run.status, 0) << run.err;
  restore_default_messages();
  load_text_overrides();
  std::string applied;
  for (int slot : {3, 10, 14}) {
    applied += std::to_string(slot) + "\t" + normal_form(message_text(slot)) + "\n";
  }
  EXPECT_EQ(run.out, applied);
  EXPECT_EQ(
      run.out, "3\tStopted\n10\tTWO two\n14\t" + [] {
        std::string arrows;
        for (int k = 0; k < 42; ++k) {
          arrows += "\u21A8";
        }
        return arrows;
      }() + "\n");
  // The sample's German texts, the same way.
  ASSERT_TRUE(sample::write_file(dir.file("DE.RES"), sample::sample_text_library()));
  std::string german;
  for (const sample::SampleText& t : sample::sample_texts()) {
    german += std::to_string(t.slot) + "\t" + normal_form(t.text) + "\n";
  }
  EXPECT_EQ(test::run_ptmres({"texts", "DE.RES"}).out, german);
}

TEST_F(TextsTest, AWalkThatBreaksOffShowsWhatCameBeforeWithAWarning) {
  ASSERT_TRUE(sample::write_file(dir.file("LYING.RES"),
                                 sample::build_library({{"TEXT", 3, {'S', 't', 'o', 'p', 0}}}, 2)));
  const CompanionRun run = test::run_ptmres({"texts", "LYING.RES"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "3\tStop\n");
  EXPECT_EQ(run.err, "ptmres: warning: LYING.RES: the walk breaks off at entry 1 (at 90): the "
                     "count says 2 entries, but the file ends before its header, at 90; the "
                     "installer applies the entries before it, as shown\n");
}

TEST_F(TextsTest, ErrorsNameTheirLineAndNothingIsWritten) {
  const std::string file = "# errors on every line but the first and this comment\n"
                           "3\tfine\n"
                           "4 no tab\n"
                           "x4\ttext\n"
                           "90\ttext\n"
                           "-1\ttext\n"
                           "3\tagain\n"
                           "5\t" +
                           std::string(42, 'L') +
                           "\n"
                           "6\tend\\\n"
                           "7\t\\q\n"
                           "8\t\\x4\n"
                           "9\t\\x00\n"
                           "10\t\u0416\n"
                           "11\ta\tb\n"
                           "12\t\xC3(\n"
                           "\t \n" // blank
                           " 13\tx\n";
  const CompanionRun run = build(file);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err,
      "ptmres: texts.txt:3: no tab: a line is a slot number, a tab and the text\n"
      "ptmres: texts.txt:4: 'x4' is no slot number (0 to 89)\n"
      "ptmres: texts.txt:5: '90' is no slot number (0 to 89)\n"
      "ptmres: texts.txt:6: '-1' is no slot number (0 to 89)\n"
      "ptmres: texts.txt:7: slot 3 was given on line 2 already\n"
      "ptmres: texts.txt:9: slot 6 (exe_not_found): a backslash at the end of the line (\\\\ "
      "stands for one)\n"
      "ptmres: texts.txt:10: slot 7 (status_first): unknown escape '\\q' (\\r, \\n, \\t, \\\\ or "
      "\\xNN)\n"
      "ptmres: texts.txt:11: slot 8 (status_second): unknown escape '\\x4' (\\r, \\n, \\t, \\\\ or "
      "\\xNN)\n"
      "ptmres: texts.txt:12: slot 9: \\x00 would end the text there\n"
      "ptmres: texts.txt:13: slot 10 (label.default_printer): U+0416 CYRILLIC CAPITAL LETTER ZHE "
      "has no code page 437 byte; \"ZH\" is near it (--translit puts it in)\n"
      "ptmres: texts.txt:14: slot 11 (label.printer_port): control character U+0009: a text "
      "holds no control characters (\\t stands for a tab)\n"
      "ptmres: texts.txt:15: slot 12 (label.page_delay): the byte \\xc3 is not UTF-8\n"
      "ptmres: texts.txt:17: ' 13' is no slot number (0 to 89)\n"
      // The checks of the texts that were read follow.
      "ptmres: texts.txt:8: slot 5 (block_not_found): 42 characters: a slot holds at "
      "most 41\n"
      "ptmres: texts.txt:8: warning: slot 5 (block_not_found): no \\r\\n at the end: the "
      "shell's prompt runs on behind the message\n");
  EXPECT_FALSE(test::file_exists(dir.file("OUT.RES")));
}

TEST_F(TextsTest, AnExistingOutputIsNeverOverwritten) {
  ASSERT_TRUE(test::write_text_file(dir.file("PTMINSTL.RES"), "precious"));
  const CompanionRun run = build("3\tStop\n", "PTMINSTL.RES");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ptmres: PTMINSTL.RES: exists already; it is never overwritten\n");
  EXPECT_EQ(sample::read_file(dir.file("PTMINSTL.RES")),
            Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  const CompanionRun missing = test::run_ptmres({"build-texts", "nothing.txt", "NEW.RES"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "ptmres: nothing.txt: No such file or directory\n");
  EXPECT_FALSE(test::file_exists(dir.file("NEW.RES")));
}

// Returns the names in the directory `path`, . and .. left out.
std::set<std::string> names_in(const std::string& path) {
  std::set<std::string> names;
  DIR* directory = ::opendir(path.c_str());
  while (const dirent* e = directory != nullptr ? ::readdir(directory) : nullptr) {
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
      names.insert(e->d_name);
    }
  }
  if (directory != nullptr) {
    ::closedir(directory);
  }
  return names;
}

// A library to be replaced, and what is in its directory beside it.
class ReplaceTest : public test::TextBuildTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"),
                                   sample::build_library({{"TEXT", 3, {'A', 'l', 't', 0}}})));
    ASSERT_EQ(::chmod(dir.file("PTMINSTL.RES").c_str(), 0640), 0);
    old = sample::read_file(dir.file("PTMINSTL.RES"));
  }
  void TearDown() override {
    fail_file_call_at(0, FileFault::error);
    test::TextBuildTest::TearDown();
  }

  // Returns the permission bits of `name`.
  mode_t mode_of(const std::string& name) {
    struct stat info {};
    return ::stat(dir.file(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  Bytes old;
};

// With -f (or --force) the new library takes the old one's place and its permission bits, and
// nothing is left beside it; without, the old one stays.
TEST_F(ReplaceTest, ForceReplacesTheOldLibraryWhole) {
  for (const char* force : {"-f", "--force"}) {
    SCOPED_TRACE(force);
    ASSERT_TRUE(test::write_text_file(dir.file("texts.txt"), "3\tNeu\n"));
    const CompanionRun run = test::run_ptmres({"build-texts", force, "texts.txt", "PTMINSTL.RES"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test::run_ptmres({"texts", "PTMINSTL.RES"}).out, "3\tNeu\n");
    EXPECT_EQ(mode_of("PTMINSTL.RES"), 0640u);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"PTMINSTL.RES", "texts.txt"}));
    ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), old));
  }
  // A name that does not exist yet is made, as without -f.
  const CompanionRun fresh = build("3\tNeu\n", "NEW.RES");
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  const CompanionRun again = test::run_ptmres({"build-texts", "-f", "texts.txt", "OTHER.RES"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(sample::read_file(dir.file("OTHER.RES")), sample::read_file(dir.file("NEW.RES")));
}

// A failure of any call that makes, writes, syncs or closes the new file leaves the old library
// byte for byte, and takes the new file away again.
TEST_F(ReplaceTest, AFailedReplacementLeavesTheOldLibraryByteForByte) {
  ASSERT_TRUE(test::write_text_file(dir.file("texts.txt"), "3\tNeu\n"));
  int failures = 0;
  for (unsigned nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    fail_file_call_at(nth, FileFault::error);
    const CompanionRun run = test::run_ptmres({"build-texts", "-f", "texts.txt", "PTMINSTL.RES"});
    fail_file_call_at(0, FileFault::error);
    if (run.status == 0) {
      break; // every call before it failed once
    }
    ++failures;
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("ptmres: PTMINSTL.RES: cannot ")) << run.err;
    EXPECT_EQ(sample::read_file(dir.file("PTMINSTL.RES")), old);
    EXPECT_EQ(mode_of("PTMINSTL.RES"), 0640u);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"PTMINSTL.RES", "texts.txt"}));
    ASSERT_LT(nth, 20u);
  }
  EXPECT_GE(failures, 4); // the creation, a write, the sync and the close at least
  EXPECT_EQ(test::run_ptmres({"texts", "PTMINSTL.RES"}).out, "3\tNeu\n");
  // The words of a failed write.
  fail_file_call_at(2, FileFault::error);
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), old));
  const CompanionRun run = test::run_ptmres({"build-texts", "-f", "texts.txt", "PTMINSTL.RES"});
  EXPECT_EQ(run.err, "ptmres: PTMINSTL.RES: cannot be replaced: Input/output error; the old file "
                     "is left as it was\n");
}

// A symbolic link under the name is never replaced, nor what it points to, nor a directory.
TEST_F(ReplaceTest, OnlyARegularFileIsReplaced) {
  ASSERT_EQ(::symlink("PTMINSTL.RES", dir.file("LINK.RES").c_str()), 0);
  ASSERT_TRUE(test::write_text_file(dir.file("texts.txt"), "3\tNeu\n"));
  const CompanionRun run = test::run_ptmres({"build-texts", "-f", "texts.txt", "LINK.RES"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ptmres: LINK.RES: a symbolic link: only a file is replaced, never what a "
                     "link points to\n");
  EXPECT_EQ(sample::read_file(dir.file("PTMINSTL.RES")), old);
  struct stat info {};
  ASSERT_EQ(::lstat(dir.file("LINK.RES").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  // Nor a directory.
  ASSERT_EQ(::mkdir(dir.file("DIR.RES").c_str(), 0755), 0);
  const CompanionRun directory = test::run_ptmres({"build-texts", "-f", "texts.txt", "DIR.RES"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err,
            "ptmres: DIR.RES: not a regular file: only a regular file is replaced\n");
}

} // namespace
} // namespace ptm
