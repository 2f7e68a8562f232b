// ptmres pot, po and build-texts of PO files: the template's entries and comments, a
// PTMINSTL.RES as a PO file, what a PO file's entries become, the errors of a PO file by line,
// and the round trips between the library, PO files and text files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "companion_run.h"
#include "companions/po_texts.h"
#include "companions/text_commands.h"
#include "model/slot_forms.h"
#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "support/child_run.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;
using test::CompanionRun;

// Returns, for every place `before` stands in `text`, what follows it up to `until`.
std::vector<std::string> found_after(const std::string& text, const std::string& before,
                                     char until) {
  std::vector<std::string> found;
  for (std::size_t at = text.find(before); at != std::string::npos;
       at = text.find(before, at + 1)) {
    const std::size_t from = at + before.size();
    found.push_back(text.substr(from, text.find(until, from) - from));
  }
  return found;
}

// The header of the PO files written in these tests.
const std::string po_header = "msgid \"\"\n"
                              "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

class PoTextsTest : public ::testing::Test {
protected:
  // Builds OUT.RES from a file `name` holding `text`; the run.
  CompanionRun build(const std::string& text, const std::string& name = "de.po") {
    EXPECT_TRUE(test::write_text_file(dir.file(name), text));
    return test::run_ptmres({"build-texts", name, "OUT.RES"});
  }

  // Returns the bytes of the file `name`.
  Bytes bytes_of(const std::string& name) { return sample::read_file(dir.file(name)); }

  test::TempDir dir;
};

TEST_F(PoTextsTest, TheTemplateHasOneEntryPerShownSlotKeyedBySlot) {
  const CompanionRun run = test::run_ptmres({"pot"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& pot = run.out;
  std::vector<std::string> keys;
  for (int slot = 0; slot < text_count; ++slot) {
    if (slot_form(slot) != SlotForm::unused) {
      keys.push_back(slot_key(slot));
    }
  }
  EXPECT_EQ(found_after(pot, "msgctxt \"", '"'), keys);
  EXPECT_EQ(keys.size(), 86u); // the 44 slots something shows and the 42 texts of their own type
  // The built-in texts through the glyph table, CR LF as escapes, blanks kept.
  EXPECT_NE(
      pot.find("msgctxt \"status_first\"\nmsgid \"   \u21A8 moves, \u25C4\u2500\u2518 toggles "
               "or \"\nmsgstr \"\"\n"),
      std::string::npos);
  EXPECT_NE(pot.find("#, no-c-format\nmsgctxt \"exe_not_found\"\nmsgid \"Error locating "
                     "%s.\\r\\n\"\n"),
            std::string::npos);
  EXPECT_NE(pot.find("msgctxt \"word.no\"\nmsgid \" NO  \"\n"), std::string::npos);
  // Every format is marked so that gettext does not check it as C; nothing else is.
  EXPECT_EQ(found_after(pot, "#, no-c-format\nmsgctxt \"", '"'),
            (std::vector<std::string>{"updated",         "update_error",
                                      "wrong_version",   "block_not_found",
                                      "exe_not_found",   "write_error",
                                      "read_error",      "memory_error",
                                      "resource_error",  "banner",
                                      "notice.size",     "cause.missing",
                                      "cause.several",   "cause.too_short",
                                      "cause.no_block",  "cause.other_version",
                                      "cause.no_tty",    "cause.terminal_type",
                                      "cause.no_cursor", "journal.refused",
                                      "journal.kept",    "journal.stuck"}));
  // The header: a template for msginit, in UTF-8.
  EXPECT_NE(pot.find("#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: ptminstl " +
                     std::string(companion_version) + "\\n\"\n"),
            std::string::npos);
  EXPECT_NE(pot.find("\"Content-Type: text/plain; charset=UTF-8\\n\"\n"), std::string::npos);
  // Where a label is shown, its room and its form.
  EXPECT_NE(pot.find("#. Label of the setting page_delay on the RUN TIME DEFAULTS screen, row 4 "
                     "from\n#. column 4. 27 cells, right-aligned with blanks in front so that "
                     "the colon\n#. stays in column 30: the value is written right behind it.\n"
                     "msgctxt \"label.page_delay\"\n"),
            std::string::npos);
  // The template translates nothing: each entry is named, and no library is made of it.
  const CompanionRun built = build(pot, "ptminstl.pot");
  EXPECT_EQ(built.status, 2) << built.err;
  EXPECT_EQ(found_after(built.err, ": untranslated, left out", '\n').size(), 86u);
  EXPECT_NE(built.err.find("ptmres: ptminstl.pot:39: warning: slot 3 (aborted): untranslated, left "
                           "out: the slot keeps its built-in text\n"),
            std::string::npos);
  EXPECT_NE(built.err.find("ptmres: warning: ptminstl.pot: 86 untranslated entries left out: "
                           "their slots keep the built-in texts\n"
                           "ptmres: ptminstl.pot: no translated entry: the library would "
                           "replace nothing, so none is made\n"),
            std::string::npos);
  EXPECT_FALSE(test::file_exists(dir.file("OUT.RES")));
}

TEST_F(PoTextsTest, PoShowsWhatTheInstallerAppliesAgainstTheTemplate) {
  // A later entry over an earlier one, a replacement without its zero over the built-in text,
  // a slot nothing shows, and an empty text, which a PO file cannot say.
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"),
                                 sample::build_library({{"TEXT", 3, {'S', 't', 'o', 'p', 0}},
                                                        {"TEXT", 3, {'H', 'a', 'l', 't', 0}},
                                                        {"TEXT", 26, {' ', 'J', 'A'}},
                                                        {"TEXT", 9, {'x', 0}},
                                                        {"TEXT", 47, {0}}})));
  struct timespec times[2] = {{0, UTIME_OMIT}, {1798200000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("PTMINSTL.RES").c_str(), times, 0), 0);
  const CompanionRun run = test::run_ptmres({"po", "PTMINSTL.RES"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "ptmres: warning: PTMINSTL.RES: slot 9 is replaced, but nothing shows it: "
                     "the PO file has no entry for it\n"
                     "ptmres: warning: PTMINSTL.RES: slot 47 (wait) is replaced by an empty "
                     "text, which a PO file cannot hold: its entry is left untranslated\n");
  EXPECT_NE(run.out.find("msgctxt \"wait\"\nmsgid \"Wait...\"\nmsgstr \"\"\n"), std::string::npos);
  EXPECT_NE(run.out.find("msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"Halt\"\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("msgctxt \"word.yes\"\nmsgid \" YES \"\nmsgstr \" JAS \"\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("msgctxt \"updated\"\nmsgid \"%s updated.\\r\\n\"\nmsgstr \"\"\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("\"PO-Revision-Date: 2026-12-25 12:00+0000\\n\"\n"), std::string::npos);
  // The same entries, comments and order as the template.
  const std::string pot = test::run_ptmres({"pot"}).out;
  EXPECT_EQ(found_after(run.out, "#. ", '\n'), found_after(pot, "#. ", '\n'));
  EXPECT_EQ(found_after(run.out, "msgctxt ", '\n'), found_after(pot, "msgctxt ", '\n'));
}

TEST_F(PoTextsTest, TranslatedEntriesBecomeTextsTheRestIsNamedAndCounted) {
  const std::string po = po_header +
                         "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"Abbruch\"\n\n"
                         "msgctxt \"wait\"\nmsgid \"Wait...\"\nmsgstr \"\"\n\n"
                         "#, fuzzy\nmsgctxt \"word.yes\"\nmsgid \" YES \"\n"
                         "msgstr \" JA  \"\n\n"
                         "#, fuzzy\nmsgctxt \"word.no\"\nmsgid \" NO  \"\n"
                         "msgstr \" NEIN\"\n\n"
                         "msgctxt \"read_error\"\nmsgid \"Read errors\"\n"
                         "msgstr \"Lesefehler\"\n\n"
                         "#~ msgctxt \"gone\"\n#~ msgid \"Gone\"\n#~ msgstr \"Weg\"\n";
  const CompanionRun run = build(po);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "ptmres: de.po:10: warning: slot 47 (wait): untranslated, left out: the slot keeps "
            "its built-in text\n"
            "ptmres: de.po:15: warning: slot 26 (word.yes): fuzzy, left out as msgfmt leaves it "
            "out: the slot keeps its built-in text\n"
            "ptmres: de.po:20: warning: slot 25 (word.no): fuzzy, left out as msgfmt leaves it "
            "out: the slot keeps its built-in text\n"
            "ptmres: de.po:24: warning: slot 44 (read_error): its msgid is not the built-in text, "
            "so the template has changed since (msgmerge with the new one marks such entries "
            "fuzzy)\n"
            "ptmres: de.po:28: warning: 'gone': obsolete (#~), ignored\n"
            "ptmres: warning: de.po: 1 untranslated entry left out: their slots keep the built-in "
            "texts\n"
            "ptmres: warning: de.po: 2 fuzzy entries left out, as msgfmt leaves them out: their "
            "slots keep the built-in texts\n"
            "ptmres: warning: de.po: 1 obsolete entry ignored\n");
  EXPECT_EQ(test::run_ptmres({"texts", "OUT.RES"}).out, "3\tAbbruch\n44\tLesefehler\n");
}

TEST_F(PoTextsTest, ErrorsOfAPoFileNameTheirLines) {
  struct Case {
    std::string po;
    std::string err;
  };
  const Case cases[] = {
      {po_header + "msgctxt \"abortion\"\nmsgid \"Aborted\"\nmsgstr \"Abbruch\"\n",
       "ptmres: de.po:6: 'abortion' is no slot's key (ptmres pot lists them)\n"},
      {po_header + "msgid \"Aborted\"\nmsgstr \"Abbruch\"\n",
       "ptmres: de.po:5: an entry without msgctxt: each text is known by the key of its slot "
       "as its msgctxt (ptmres pot lists them)\n"},
      {po_header + "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"Abbruch\"\n\n"
                   "msgctxt \"aborted\"\nmsgid \"Abort\"\nmsgstr \"Stopp\"\n",
       "ptmres: de.po:10: slot 3 (aborted): given on line 6 already\n"},
      {po_header + "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"\u0416\"\n",
       "ptmres: de.po:6: slot 3 (aborted): U+0416 CYRILLIC CAPITAL LETTER ZHE has no code page "
       "437 byte; \"ZH\" is near it (--translit puts it in)\n"},
      {po_header + "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgid_plural \"Aborteds\"\n"
                   "msgstr[0] \"Abbruch\"\n",
       "ptmres: de.po:7: slot 3 (aborted): plural forms: a slot holds one text\n"},
      {po_header + "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr Abbruch\n",
       "ptmres: de.po:6: keyword \"Abbruch\" unknown\nptmres: de.po:6: syntax error\n"},
      {po_header + "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"A\"\n\n"
                   "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"B\"\n",
       "ptmres: de.po:9: duplicate message definition\n"},
      {"msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
       "msgctxt \"aborted\"\nmsgid \"Aborted\"\nmsgstr \"Abbruch\"\n",
       "ptmres: de.po: charset ISO-8859-1: ptmres reads PO files in UTF-8 (msgconv -t UTF-8 "
       "converts them)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.po);
    const CompanionRun run = build(c.po);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(test::file_exists(dir.file("OUT.RES")));
  }
}

// A library made by build-texts goes to PO and back byte for byte, and a text file of the same
// texts makes the same library.
TEST_F(PoTextsTest, RoundTripsByteForByte) {
  const std::string tab_file = "0\t%s klaar.\\r\\n\n"
                               "3\tGestopt\n"
                               "7\t   \u21A8 gaat, \u25C4\u2500\u2518 wisselt of \n"
                               "12\t  Pauze in \\\\seconden\\\\:\n"
                               "21\t\u263A\u2302\u00A0\u00FC\u2261\u2593\" met %\n"
                               "26\t JA  \n"
                               "43\t100%% in %s\n"
                               "47\t" +
                               std::string(41, 'w') + "\n";
  ASSERT_EQ(build(tab_file, "nl.txt").status, 0);
  ASSERT_EQ(::rename(dir.file("OUT.RES").c_str(), dir.file("TAB.RES").c_str()), 0);
  const CompanionRun po = test::run_ptmres({"po", "TAB.RES"});
  ASSERT_EQ(po.status, 0) << po.err;
  const CompanionRun back = build(po.out, "nl.po");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_NE(back.err.find("ptmres: warning: nl.po: 78 untranslated entries left out: their slots "
                          "keep the built-in texts\n"),
            std::string::npos);
  EXPECT_EQ(bytes_of("OUT.RES"), bytes_of("TAB.RES"));
  // The German sample texts likewise.
  ASSERT_TRUE(sample::write_file(dir.file("DE.RES"), sample::sample_text_library()));
  ::unlink(dir.file("OUT.RES").c_str());
  ASSERT_EQ(build(test::run_ptmres({"po", "DE.RES"}).out).status, 0);
  const Bytes once = bytes_of("OUT.RES");
  ASSERT_EQ(::rename(dir.file("OUT.RES").c_str(), dir.file("ONCE.RES").c_str()), 0);
  ASSERT_EQ(build(test::run_ptmres({"po", "ONCE.RES"}).out).status, 0);
  EXPECT_EQ(bytes_of("OUT.RES"), once);
  EXPECT_EQ(test::run_ptmres({"texts", "ONCE.RES"}).out, test::run_ptmres({"texts", "DE.RES"}).out);
}

// A fatal report of gettext's library, after which it must not go on, leaves the call by the
// jump back: the call fails with the library's words, and the next call works. Provoked with
// one descriptor left, which the file in memory takes, so the library cannot open it by name.
TEST_F(PoTextsTest, AFatalReportOfTheLibraryFailsTheCallAndTheNextOneWorks) {
  const std::string pot = test::run_ptmres({"pot"}).out;
  std::string text;
  ASSERT_TRUE(test::text_of_child(
      [&pot] {
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlimit one_left{static_cast<rlim_t>(lowest) + 1, limit.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &one_left);
        std::string out;
        std::string why;
        const bool written = write_po_file(PoHeader{}, PoTranslations{}, out, why);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::string again;
        std::string why_again;
        const bool rewritten = write_po_file(PoHeader{}, PoTranslations{}, again, why_again);
        return std::string(written ? "written" : "failed") + " [" + out + "] " + why + "\n" +
               (rewritten && again == pot ? "written again" : "not again: " + why_again);
      },
      text));
  const std::string opened = "/proc/self/fd/";
  EXPECT_EQ(text.substr(0, text.find(opened)), "failed [] cannot create output file \"");
  EXPECT_EQ(text.substr(text.find("\": ")), "\": Too many open files\nwritten again");
}

TEST_F(PoTextsTest, PoStringsKeepLineEndsAndTabsAndGlyphEveryOtherByte) {
  EXPECT_EQ(po_string("a\r\n\t\\\x17\x11\xC4\xD9\xFF"), "a\r\n\t\\\u21A8\u25C4\u2500\u2518\u00A0");
  std::string bytes;
  EXPECT_EQ(po_string_bytes("a\r\n\t\\\u21A8\u266A\u25D9\u25CB\u00A0", bytes), "");
  EXPECT_EQ(bytes, "a\r\n\t\\\x17\r\n\t\xFF");
  EXPECT_EQ(po_string_bytes("\x1B", bytes),
            "control character U+001B: a text holds no control characters");
  EXPECT_TRUE(looks_like_po("\xEF\xBB\xBF# comment\n\n  msgctxt \"x\"\n"));
  EXPECT_TRUE(looks_like_po("#, fuzzy\nmsgid \"\"\n"));
  EXPECT_FALSE(looks_like_po("# comment\n3\tmsgid\n"));
  EXPECT_FALSE(looks_like_po("# nothing but comments\n"));
}

} // namespace
} // namespace ptm
