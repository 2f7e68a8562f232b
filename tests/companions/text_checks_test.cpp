// The checks of a translation (text_checks): each check once, by its words, as build-texts
// reports it for a text file and a PO file alike, and the cut of a text at column 80 beside the
// texts of its row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "companion_fixtures.h"
#include "companions/po_texts.h"
#include "model/slot_forms.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using test::CompanionRun;

// Returns the built-in text `text` as a quoted PO string: its glyphs, CR and LF as \\r, \\n.
std::string po_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : po_string(text)) {
    out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out + "\"";
}

class TextChecksTest : public test::TextBuildTest {};

// Each check of a translation once, on a text file of one line; the same text as a PO entry
// gives the same finding, and nothing is written after an error.
TEST_F(TextChecksTest, EachCheckOnceInBothFormats) {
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
      {21, "\u0416", true,
       "slot 21 (label.drive_map): U+0416 CYRILLIC CAPITAL LETTER ZHE has no code page 437 byte; "
       "\"ZH\" is near it (--translit puts it in)"},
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
TEST_F(TextChecksTest, TextsCutAtColumnEighty) {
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

} // namespace
} // namespace ptm
