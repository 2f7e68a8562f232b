// ptmres texts and build-texts: the slots a PTMINSTL.RES replaces as the installer applies
// them, text files of SLOT<TAB>TEXT turned into libraries, their errors by line, the warnings
// for texts that would not fit their place, and the round trip through both.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "companion_run.h"
#include "companions/po_texts.h"
#include "companions/text_commands.h"
#include "model/slot_forms.h"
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
                                "12\t  Pauze\\tin \\\\seconden\\\\:\n"
                                "21\t\u263A\u2302\u00A0\u00FC\u2261\u2593\n"
                                "26\t JA  \n"
                                "47\t" +
                                std::string(41, 'w') + "\n";

// Returns the built-in text `text` as a quoted PO string: its glyphs, CR and LF as \\r, \\n.
std::string po_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : po_string(text)) {
    out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out + "\"";
}

class TextsTest : public ::testing::Test {
protected:
  void TearDown() override { restore_default_messages(); }

  // Builds OUT from a text file holding `text`; the run.
  CompanionRun build(const std::string& text, const std::string& out = "OUT.RES") {
    EXPECT_TRUE(test::write_text_file(dir.file("texts.txt"), text));
    return test::run_ptmres({"build-texts", "texts.txt", out});
  }

  test::TempDir dir;
};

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
                                   "8\t\u266A\u25D9\u25CB\\x5c\r\n"
                                   "5\t\\\\x41\n");
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(test::run_ptmres({"texts", "OUT.RES"}).out,
            "5\t\\\\x41\n8\t\\r\\n\\t\\\\\n30\tAb\u2500\u2518\n");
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
                           "48\ttext\n"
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
      "ptmres: texts.txt:4: 'x4' is no slot number (0 to 47)\n"
      "ptmres: texts.txt:5: '48' is no slot number (0 to 47)\n"
      "ptmres: texts.txt:6: '-1' is no slot number (0 to 47)\n"
      "ptmres: texts.txt:7: slot 3 was given on line 2 already\n"
      "ptmres: texts.txt:9: slot 6 (exe_not_found): a backslash at the end of the line (\\\\ "
      "stands for one)\n"
      "ptmres: texts.txt:10: slot 7 (status_first): unknown escape '\\q' (\\r, \\n, \\t, \\\\ or "
      "\\xNN)\n"
      "ptmres: texts.txt:11: slot 8 (status_second): unknown escape '\\x4' (\\r, \\n, \\t, \\\\ or "
      "\\xNN)\n"
      "ptmres: texts.txt:12: slot 9: \\x00 would end the text there\n"
      "ptmres: texts.txt:13: slot 10 (label.default_printer): '\u0416' has no code page 437 byte\n"
      "ptmres: texts.txt:14: slot 11 (label.printer_port): '\\u{0009}' has no code page 437 byte "
      "(\\t "
      "stands for a tab)\n"
      "ptmres: texts.txt:15: slot 12 (label.page_delay): the byte \\xc3 is not UTF-8\n"
      "ptmres: texts.txt:17: ' 13' is no slot number (0 to 47)\n"
      // The checks of the texts that were read follow.
      "ptmres: texts.txt:8: slot 5 (block_not_found): 42 characters: a slot holds at "
      "most 41\n"
      "ptmres: texts.txt:8: warning: slot 5 (block_not_found): no \\r\\n at the end: the "
      "shell's prompt runs on behind the message\n");
  EXPECT_FALSE(test::file_exists(dir.file("OUT.RES")));
}

// Each check of a translation once, on a text file of one line; the same text as a PO entry
// gives the same finding, and nothing is written after an error.
TEST_F(TextsTest, EachCheckOnceInBothFormats) {
  const auto label = [](std::size_t width, const std::string& text) {
    return std::string(width - text.size(), ' ') + text;
  };
  struct Case {
    int slot;
    std::string text; // as a text file writes it
    bool error;
    std::string finding; // empty: the text passes
  };
  const Case cases[] = {
      {47, std::string(42, 'w'), true, "slot 47 (wait): 42 characters: a slot holds at most 41"},
      {0, "%s klaar %d.\\r\\n", true,
       "slot 0 (updated): '%d' is no conversion the installer expands: only %s (the file name) "
       "and %% (a percent sign)"},
      {44, "100%", true, "slot 44 (read_error): a % at the end: a percent sign is written %%"},
      {43, "%s en %s", true,
       "slot 43 (write_error): 2 times %s: the file name goes in once, the second %s would be "
       "shown as it stands"},
      {6, "Niet gevonden.\\r\\n", false,
       "slot 6 (exe_not_found): no %s: the file name (PTM.EXE) is not shown"},
      {0, "%s klaar.", false,
       "slot 0 (updated): no \\r\\n at the end: the shell's prompt runs on behind the message"},
      {3, "Afgebroken\\r\\n", false,
       "slot 3 (aborted): ends in a line end: the installer writes \\r\\n behind it, so the "
       "line end doubles"},
      {10, label(26, "Standaarddrukker:"), false,
       "slot 10 (label.default_printer): 26 characters wide, the built-in label 27: the values "
       "behind it move out of their column"},
      {27, " GEEN", false,
       "slot 27 (word.none): 5 characters wide, the built-in word 7: the words of a setting no "
       "longer take the same room"},
      {7, "\u21A8 gaat, \u25C4\u2500\u2518 wisselt of ", false,
       "slot 7 (status_first): begins with no blank, where the built-in text has one"},
      {8, "wijzigt, F9 stopt, F10 bewaart ", false,
       "slot 8 (status_second): ends with a blank, where the built-in text has none"},
      {9, "ongebruikt", false, "slot 9: not used: nothing shows it"},
      {21, "\u0416", true, "slot 21 (label.drive_map): '\u0416' has no code page 437 byte"},
      // Fine: widths kept, %% and one %s in a format, a % in a label, value word padding.
      {13, label(27, "Exportergebnis zeigen:"), false, ""},
      {43, "100%% %s", false, ""},
      {12, label(27, "Pauze in %:"), false, ""},
      {25, " NEE ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " " + c.text);
    const CompanionRun run = build(std::to_string(c.slot) + "\t" + c.text + "\n");
    const std::string expected =
        c.finding.empty()
            ? ""
            : "ptmres: texts.txt:1: " + std::string(c.error ? "" : "warning: ") + c.finding + "\n";
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.status, c.error ? 2 : 0);
    EXPECT_EQ(test::file_exists(dir.file("OUT.RES")), !c.error);
    ::unlink(dir.file("OUT.RES").c_str());
    if (slot_key(c.slot).empty()) {
      continue; // a slot nothing shows has no PO entry
    }
    // The msgstr stands on line 3; the text file's escapes are the PO file's.
    ASSERT_TRUE(test::write_text_file(dir.file("texts.po"), "msgctxt \"" + slot_key(c.slot) +
                                                                "\"\nmsgid " +
                                                                po_quoted(message_text(c.slot)) +
                                                                "\nmsgstr \"" + c.text + "\"\n"));
    const CompanionRun po = test::run_ptmres({"build-texts", "texts.po", "OUT.RES"});
    std::string po_expected = expected;
    if (!po_expected.empty()) {
      po_expected.replace(po_expected.find("texts.txt:1"), 11, "texts.po:3");
    }
    EXPECT_EQ(po.err, po_expected);
    EXPECT_EQ(po.status, c.error ? 2 : 0);
    ::unlink(dir.file("OUT.RES").c_str());
  }
}

// A text is cut where the texts around it on its row leave it no room: a status line of two
// long parts, a long label before a long value word.
TEST_F(TextsTest, TextsCutAtColumnEighty) {
  const CompanionRun run =
      build("7\t   " + std::string(37, 'a') + " \n8\t" + std::string(41, 'b') + "\n26\t " +
            std::string(40, 'J') + "\n16\t" + std::string(40, ' ') + ":\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "ptmres: texts.txt:1: warning: slot 7 (status_first): row 25 has room for 39 of its "
            "41 cells from column 1 with the 41 behind it: the rest is cut at column 80\n"
            "ptmres: texts.txt:2: warning: slot 8 (status_second): row 25 has room for 39 of "
            "its 41 cells from column 42: the rest is cut at column 80\n"
            "ptmres: texts.txt:3: warning: slot 26 (word.yes): 41 characters wide, the built-in "
            "word 5: the words of a setting no longer take the same room\n"
            "ptmres: texts.txt:3: warning: slot 26 (word.yes): row 8 has room for 36 of its 41 "
            "cells from column 45: the rest is cut at column 80\n"
            "ptmres: texts.txt:4: warning: slot 16 (label.beep_when_done): 41 characters wide, "
            "the built-in label 27: the values behind it move out of their column\n"
            "ptmres: texts.txt:4: warning: slot 16 (label.beep_when_done): row 8 has room for 36 "
            "of its 41 cells from column 4 with the 41 behind it: the rest is cut at column 80\n");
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

} // namespace
} // namespace ptm
