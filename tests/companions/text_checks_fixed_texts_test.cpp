// The checks of a translation on the texts of the second half of the table (the banner, the
// titles, the fixed words, the size notice and the causes): their room, code page 437 and
// their conversions, as build-texts reports them; what passes becomes an "FTXT" entry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "companion_fixtures.h"
#include "sample/sample_files.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using test::CompanionRun;

class FixedTextChecksTest : public test::TextBuildTest {};

TEST_F(FixedTextChecksTest, EachCheckOnTheTextsOfTheSecondHalf) {
  struct Case {
    int slot;
    std::string text; // as a text file writes it
    bool error;
    std::string finding;      // empty: the text passes
    std::string warning = ""; // a warning behind the finding
  };
  const Case cases[] = {
      {slot::title_abort, std::string(19, 'A'), true,
       "text 52 (title.abort): 19 characters: its room is 18 cells, and the installer passes "
       "a longer text over"},
      {slot::driver_none, std::string(31, 'k'), true,
       "text 54 (driver.none): 31 characters: its room is 30 cells, and the installer passes a "
       "longer text over"},
      {slot::banner, "   Installatie %s %d.%d", true,
       "text 48 (banner): '%s' is no conversion the installer expands: only %d (a number) and "
       "%% (a percent sign)"},
      {slot::banner, "   Versie %d.%d.%d", true,
       "text 48 (banner): 3 times %d, where 2 go in: the rest would be shown as they stand"},
      {slot::banner, "   Installatie %d", false,
       "text 48 (banner): %d once, where 2 go in: the last ones are not shown"},
      {slot::banner, "Installatie %d.%d", false,
       "text 48 (banner): begins with no blank, where the built-in text has one"},
      {slot::cause_no_block, "geen blok bij %s %d", true,
       "text 71 (cause.no_block): '%d' is no conversion the installer expands: only %s (a "
       "detail) and %% (a percent sign)"},
      {slot::cause_read_only, "alleen lezen %s", true,
       "text 68 (cause.read_only): %s once, where 0 go in: the rest would be shown as they stand"},
      {slot::extended_or_virtual, " UITGEBREID OF VIRTUEEL", true,
       "text 61 (word.extended_or_virtual): 23 characters: its room is 21 cells, and the "
       "installer passes a longer text over",
       "text 61 (word.extended_or_virtual): 23 characters wide, the built-in word 21: the words "
       "of a setting no longer take the same room"},
      {slot::laserjet, " Laser", false,
       "text 56 (word.laserjet): 6 characters wide, the built-in word 12: the words of a setting "
       "no longer take the same room"},
      {slot::title_save, "\u0416", true,
       "text 53 (title.save): U+0416 CYRILLIC CAPITAL LETTER ZHE has no code page 437 byte; \"ZH\" "
       "is near it (--translit puts it in)"},
      // Fine: a shorter title without its padding, the numbers in place, a detail and %%.
      {slot::title_save, "OPSLAAN", false, ""},
      {slot::banner, "   Installatie versie %d.%d (100%%)", false, ""},
      {slot::notice_size, "Nodig: %dx%d, hier %dx%d.", false, ""},
      {slot::cause_missing, "niet in %s", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " " + c.text);
    const CompanionRun run = build(std::to_string(c.slot) + "\t" + c.text + "\n");
    std::string expected =
        c.finding.empty()
            ? ""
            : "ptmres: texts.txt:1: " + std::string(c.error ? "" : "warning: ") + c.finding + "\n";
    if (!c.warning.empty()) {
      expected += "ptmres: texts.txt:1: warning: " + c.warning + "\n";
    }
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.status, c.error ? 2 : 0);
    EXPECT_EQ(test::file_exists(dir.file("OUT.RES")), !c.error);
    if (!c.error) {
      // One "FTXT" entry with the text's number as its id.
      const sample::Bytes bytes = sample::read_file(dir.file("OUT.RES"));
      ASSERT_GE(bytes.size(), 85u);
      EXPECT_EQ(std::string(bytes.begin() + 75, bytes.begin() + 79), "FTXT");
      EXPECT_EQ(bytes[79], c.slot);
    }
    ::unlink(dir.file("OUT.RES").c_str());
  }
}

} // namespace
} // namespace ptm
