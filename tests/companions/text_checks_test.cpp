// The checks of a translation (text_checks): each check once, by its words, as build-texts
// reports it for a text file and a PO file alike; one table of bad PO files, by build-texts
// and, where their texts make a library, by check; and the cut of a text at column 80 beside
// the texts of its row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "companion_fixtures.h"
#include "companions/po_texts.h"
#include "companions/text_commands.h"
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

// The header of the PO files of the table below: three lines, so an entry's msgstr after it
// stands on line 6.
const std::string header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

// Returns an entry of the PO file for the slot `key`, its msgid the built-in text, its msgstr
// `msgstr` as the PO file writes it (escapes and all), marked with `flag` when not empty.
std::string entry(const std::string& key, const std::string& msgstr, const std::string& flag = "") {
  return (flag.empty() ? "" : "#, " + flag + "\n") + "msgctxt \"" + key + "\"\nmsgid " +
         po_quoted(message_text(slot_of_key(key))) + "\nmsgstr \"" + msgstr + "\"\n";
}

// Every check that names an entry and a character, and every one of what the screen would show
// unasked, on one bad PO file each: what build-texts says and whether it makes the library;
// and, where the file's texts can be put in a library at all, what check says of that library.
TEST_F(TextChecksTest, BadPoFilesFromOneTable) {
  struct Case {
    std::string po;
    std::vector<std::string> options; // of build-texts
    int status;
    std::string err; // build-texts' messages, "ptmres: " in front of each
    bool checked;    // the texts read make a library for check
    std::string check_out = "";
  };
  const std::string refused = ": texts shows it, but build-texts would refuse it\n";
  const Case cases[] = {
      {"\xEF\xBB\xBF" + header + entry("aborted", "Abbruch"),
       {},
       2,
       "bad.po:1: a byte order mark (U+FEFF) in front of the file: gettext's tools take none; "
       "save it as UTF-8 without one\n",
       true},
      {header + entry("aborted", "Abandonn\u00E9\u202F!"),
       {},
       2,
       "bad.po:6: slot 3 (aborted): U+202F NARROW NO-BREAK SPACE has no code page 437 byte; "
       "U+00A0 NO-BREAK SPACE is near it (--translit puts it in)\n",
       false},
      {header + entry("aborted", "L\u2019arr\u00EAt"),
       {},
       2,
       "bad.po:6: slot 3 (aborted): U+2019 RIGHT SINGLE QUOTATION MARK has no code page 437 "
       "byte; U+0027 APOSTROPHE is near it (--translit puts it in)\n",
       false},
      {header + entry("wait", "Attendez\u2026"),
       {},
       2,
       "bad.po:6: slot 47 (wait): U+2026 HORIZONTAL ELLIPSIS has no code page 437 byte; \"...\" "
       "is near it (--translit puts it in)\n",
       false},
      {header + entry("aborted", "\u4E2D\u6B62"),
       {},
       2,
       "bad.po:6: slot 3 (aborted): U+4E2D has no code page 437 byte\n",
       false},
      {header + entry("aborted", "Abbruch\\a"),
       {},
       2,
       "bad.po:6: slot 3 (aborted): control character U+0007: a text holds no control "
       "characters\n",
       false},
      {header + entry("aborted", "\\033[1mAbbruch"),
       {},
       2,
       "bad.po:6: slot 3 (aborted): control character U+001B: a text holds no control "
       "characters\n",
       false},
      // --translit puts the near forms in, each named; the checks see the texts so made.
      {header + entry("aborted", "L\u2019arr\u00EAt\u202F!") + "\n" +
           entry("wait", "Patience\u2026"),
       {"--translit"},
       0,
       "bad.po:6: warning: slot 3 (aborted): U+2019 RIGHT SINGLE QUOTATION MARK put in as U+0027 "
       "APOSTROPHE (--translit)\n"
       "bad.po:6: warning: slot 3 (aborted): U+202F NARROW NO-BREAK SPACE put in as U+00A0 "
       "NO-BREAK SPACE (--translit)\n"
       "bad.po:10: warning: slot 47 (wait): U+2026 HORIZONTAL ELLIPSIS put in as \"...\" "
       "(--translit)\n",
       true},
      // Tabs and line ends the screen shows as glyphs.
      {header + entry("status_second", "edits,\\tF9 aborts, F10 saves"),
       {},
       2,
       "bad.po:6: slot 8 (status_second): a tab (\\t): it is shown as the glyph \u25CB, not as "
       "a tab\n",
       true,
       "PTMINSTL.RES: slot 8 (status_second): a tab (\\t): it is shown as the glyph \u25CB, not "
       "as a tab" +
           refused},
      {header + entry("label.drive_map", "               Lecteurs :\\r\\n"),
       {},
       2,
       "bad.po:6: slot 21 (label.drive_map): a line end (\\r\\n): the screen shows it as "
       "\u266A\u25D9 on the same row; a screen text holds none\n",
       true,
       "PTMINSTL.RES: slot 21 (label.drive_map): a line end (\\r\\n): the screen shows it as "
       "\u266A\u25D9 on the same row; a screen text holds none" +
           refused},
      {header + entry("wait", "Un\\ninstant\\n"),
       {},
       2,
       "bad.po:6: slot 47 (wait): a line end (\\n): the screen shows it as \u25D9 on the same "
       "row; a screen text holds none (2 line ends in all)\n",
       true,
       "PTMINSTL.RES: slot 47 (wait): a line end (\\n): the screen shows it as \u25D9 on the "
       "same row; a screen text holds none (2 line ends in all)" +
           refused},
      {header + entry("exe_not_found", "%s\\tintrouvable.\\r\\n"),
       {},
       2,
       "bad.po:6: slot 6 (exe_not_found): a tab (\\t): it is shown as the glyph \u25CB, not as "
       "a tab\n",
       true,
       "PTMINSTL.RES: slot 6 (exe_not_found): a tab (\\t): it is shown as the glyph \u25CB, not "
       "as a tab" +
           refused},
      // A closing message may run over two lines; a %s outside a format stays as it is.
      {header + entry("updated", "%s mis \u00E0 jour.\\r\\nAu revoir.\\r\\n"),
       {},
       0,
       "bad.po:6: warning: slot 0 (updated): a line end (\\r\\n) inside the message: standard "
       "output goes on on a new line there\n",
       true},
      {header + entry("aborted", "Abandonn\u00E9 (%s)"),
       {},
       0,
       "bad.po:6: warning: slot 3 (aborted): %s in a text that is no format: it is shown as it "
       "stands\n",
       true},
      // Entries left out, each by key and line; a file that translates nothing.
      {header + entry("aborted", "Abbruch") + "\n" + entry("word.yes", " JA  ", "fuzzy") +
           "\n#~ msgctxt \"gone\"\n#~ msgid \"Gone\"\n#~ msgstr \"Weg\"\n",
       {},
       0,
       "bad.po:11: warning: slot 26 (word.yes): fuzzy, left out as msgfmt leaves it out: the "
       "slot keeps its built-in text\n"
       "bad.po:15: warning: 'gone': obsolete (#~), ignored\n"
       "warning: bad.po: 1 fuzzy entry left out, as msgfmt leaves them out: their slots keep "
       "the built-in texts\n"
       "warning: bad.po: 1 obsolete entry ignored\n",
       true},
      {header + entry("aborted", ""),
       {},
       2,
       "bad.po:6: warning: slot 3 (aborted): untranslated, left out: the slot keeps its "
       "built-in text\n"
       "warning: bad.po: 1 untranslated entry left out: their slots keep the built-in texts\n"
       "bad.po: no translated entry: the library would replace nothing, so none is made\n",
       false},
      {"",
       {},
       2,
       "bad.po: no text to put in (neither a translated PO entry nor a line SLOT<TAB>TEXT): the "
       "library would replace nothing, so none is made\n",
       false},
      {"# nothing translated yet\n",
       {},
       2,
       "bad.po: no text to put in (neither a translated PO entry nor a line SLOT<TAB>TEXT): the "
       "library would replace nothing, so none is made\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.po);
    ASSERT_TRUE(test::write_text_file(dir.file("bad.po"), c.po));
    std::vector<std::string> args = {"build-texts"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"bad.po", "OUT.RES"});
    const CompanionRun run = test::run_ptmres(args);
    std::string expected;
    for (std::size_t at = 0; at < c.err.size();) {
      const std::size_t end = c.err.find('\n', at) + 1;
      expected += "ptmres: " + c.err.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(test::file_exists(dir.file("OUT.RES")), c.status == 0);
    ::unlink(dir.file("OUT.RES").c_str());
    // The library of the texts the file gives, as an editor of libraries might have made it.
    std::vector<SlotText> texts;
    Output ignored;
    (void)read_po_file(c.po, "bad.po", texts, ignored, !c.options.empty());
    ASSERT_EQ(!texts.empty(), c.checked);
    if (!c.checked) {
      continue;
    }
    std::sort(texts.begin(), texts.end(),
              [](const SlotText& a, const SlotText& b) { return a.slot < b.slot; });
    const std::string bytes = text_library_bytes(texts);
    ASSERT_TRUE(test::write_text_file(dir.file("PTMINSTL.RES"), bytes));
    const CompanionRun check = test::run_ptmres({"check", "PTMINSTL.RES"});
    EXPECT_EQ(check.out, c.check_out);
    EXPECT_EQ(check.status, c.check_out.empty() ? 0 : 1);
    ::unlink(dir.file("PTMINSTL.RES").c_str());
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
