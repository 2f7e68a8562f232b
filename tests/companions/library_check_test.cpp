// ptmres check: what the installer would pass over or trip on, by what the file is named for;
// and list and check over every seed of the fuzz corpora that hold libraries, without a crash.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "companion_run.h"
#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;
using test::CompanionRun;

// Returns `text` and its zero as bytes.
Bytes text_bytes(const std::string& text) {
  // The zero counts as data: "a" makes an entry of 2 data bytes, which the offsets expected below
  // include.
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Each test builds a library byte by byte, runs ptmres on it and compares the report word for
// word. The offsets follow from the layout: the first entry is at 75, and each entry takes 10
// bytes ahead of its data. Changing the size of a sample driver or a text therefore moves the
// offsets of the entries behind it.
class LibraryCheckTest : public ::testing::Test {
protected:
  // Checks the library `name` made of `bytes`.
  CompanionRun check(const std::string& name, const Bytes& bytes) {
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this method has to
    // return a run. The name matters as much as the bytes: it decides which rules the library is
    // judged by.
    EXPECT_TRUE(sample::write_file(dir.file(name), bytes));
    return test::run_ptmres({"check", name});
  }

  test::TempDir dir;
};

TEST_F(LibraryCheckTest, AHealthyLibraryHasNoFindings) {
  ASSERT_TRUE(sample::make_sample_directory(dir.path, {true}));
  // Four names, each with rules of its own. Silence and status 0 together mean that nothing was
  // found.
  for (const char* name : {"PTM.RES", "PTMDRV.RES", "PTMPDR.RES", "PTMINSTL.RES"}) {
    const CompanionRun run = test::run_ptmres({"check", name});
    EXPECT_EQ(run.status, 0) << name << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, "") << name;
  }
}

// A text the installer shows but build-texts would refuse is a finding; what build-texts only
// warns of is not.
TEST_F(LibraryCheckTest, TextsThatBuildTextsWouldRefuse) {
  // The 42 x's have no zero behind them: they fill a slot to its last byte but are one character
  // more than the 41 that leave room for the zero. "Short:" is the text that must bring no
  // finding.
  const CompanionRun run = check("PTMINSTL.RES", sample::build_library({
                                                     {"TEXT", 0, text_bytes("%s %d")},
                                                     {"TEXT", 14, Bytes(42, 'x')},
                                                     {"TEXT", 10, text_bytes("Short:")},
                                                 }));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "PTMINSTL.RES: slot 0 (updated): '%d' is no conversion the installer "
                     "expands: only %s (the file name) and %% (a percent sign): texts shows it, "
                     "but build-texts would refuse it\n"
                     "PTMINSTL.RES: slot 14 (label.right_mouse_function): 42 characters: a slot "
                     "holds at most 41: texts shows it, but build-texts would refuse it\n");
}

TEST_F(LibraryCheckTest, DriverResourcesTheCatalogPassesOver) {
  Bytes bad_name = sample::printer_driver("Runaway");
  // Fills bytes 53 to 76 of the driver, so that no zero ends the name inside the header.
  std::fill(bad_name.begin() + 53, bad_name.begin() + 77, 'n');
  Bytes short_driver = sample::svga_driver("Short");
  // One byte less than the 127 that a signature and a driver header need.
  short_driver.resize(126);
  const CompanionRun run =
      check("PTMDRV.RES", sample::build_library({
                              {"GRAF", 1, sample::svga_driver("Fine")},
                              {"GRAF", 2, sample::printer_driver("Wrong Signature")},
                              {"GRAF", 3, short_driver},
                              {"PDRV", 4, bad_name}, // the other kind: its type is wrong here
                              {"GRAF", 1, sample::svga_driver("Same Id")},
                          }));
  EXPECT_EQ(run.status, 1);
  // Each faulty entry gets one line. Entry 3 has a bad name too, but its type is what gets
  // reported. The short driver shows the offsets at work: 619 + 10 + 126 = 755.
  EXPECT_EQ(run.out, "PTMDRV.RES: entry 1 (GRAF/2 at 412): the Super VGA catalog passes it "
                     "over: it does not begin with QUORDRV2\n"
                     "PTMDRV.RES: entry 2 (GRAF/3 at 619): the Super VGA catalog passes it "
                     "over: 126 bytes, shorter than the 127 of a signature and a driver header\n"
                     "PTMDRV.RES: entry 3 (PDRV/4 at 755): the Super VGA catalog passes it "
                     "over: its type is not GRAF (types are compared exactly)\n"
                     "PTMDRV.RES: entry 4 (GRAF/1 at 962): the type and id of entry 0: every "
                     "search finds that one, never this one\n");
  // The same bytes under the type this catalog reads: now the type fits, and the missing zero in
  // the name is reported.
  const CompanionRun printers = check(
      "PTMPDR.RES",
      sample::build_library({{"PDRV", 4, bad_name}, {"GRAF", 2, sample::printer_driver("Other")}}));
  EXPECT_EQ(printers.out, "PTMPDR.RES: entry 0 (PDRV/4 at 75): the printer catalog passes it "
                          "over: its name has no terminating zero inside the driver header\n"
                          "PTMPDR.RES: entry 1 (GRAF/2 at 282): the printer catalog passes it "
                          "over: its type is not PDRV (types are compared exactly)\n");
}

TEST_F(LibraryCheckTest, TextsTheOverridesPassOver) {
  // The lower-case file name is judged as the text library as well, and the report repeats it as
  // given. The id 0x10003 is 3 in its low 16 bits: cut to those it would pass for slot 3, so it
  // has to be compared whole, and is reported as 65539. The 43 x's are one byte too many for a
  // slot.
  const CompanionRun run = check("ptminstl.res", sample::build_library({
                                                     {"TEXT", 3, text_bytes("Stop")},
                                                     {"TEXT", 48, text_bytes("no slot")},
                                                     {"TEXT", 0x10003, text_bytes("high bits")},
                                                     {"TEXT", 7, Bytes(43, 'x')},
                                                     {"TEXT", 3, text_bytes("Again")},
                                                 }));
  EXPECT_EQ(run.status, 1);
  // The second text for slot 3 is valid and so only a note. "Again" with its zero is 6 bytes, and
  // these go over the first 6 bytes of what entry 0 put there.
  EXPECT_EQ(run.out, "ptminstl.res: entry 1 (TEXT/48 at 90): the text overrides pass it over: "
                     "its id is no slot (0 to 47)\n"
                     "ptminstl.res: entry 2 (TEXT/65539 at 108): the text overrides pass it "
                     "over: its id is no slot (0 to 47)\n"
                     "ptminstl.res: entry 3 (TEXT/7 at 128): the text overrides pass it over: "
                     "43 bytes, more than the 42 of a slot\n"
                     "ptminstl.res: note: entry 4 (TEXT/3 at 181): applied after entry 0, over "
                     "the first 6 bytes of slot 3\n");
}

// "FTXT" entries name the texts of the second half (48 on), each in the room of its text.
TEST_F(LibraryCheckTest, TextsOfTheirOwnTypeTheOverridesPassOver) {
  // The ids 3 and 90 lie outside 48 to 89 on either side; 3 would be a slot under "TEXT" but is
  // none here. The room differs from text to text: 20 bytes are one too many for text 53.
  const CompanionRun run = check("ptminstl.res", sample::build_library({
                                                     {"FTXT", 52, text_bytes("ABBRUCH")},
                                                     {"FTXT", 3, text_bytes("x")},
                                                     {"FTXT", 90, text_bytes("x")},
                                                     {"FTXT", 53, Bytes(20, 'x')},
                                                     {"FTXT", 52, text_bytes("Ab")},
                                                 }));
  EXPECT_EQ(run.status, 1);
  // Unlike a second "TEXT" entry, which overwrites the first bytes of its slot, a second "FTXT"
  // entry replaces the whole text, although "Ab" is shorter than "ABBRUCH".
  EXPECT_EQ(run.out, "ptminstl.res: entry 1 (FTXT/3 at 93): the text overrides pass it over: "
                     "its id is no text of its type (48 to 89)\n"
                     "ptminstl.res: entry 2 (FTXT/90 at 105): the text overrides pass it over: "
                     "its id is no text of its type (48 to 89)\n"
                     "ptminstl.res: entry 3 (FTXT/53 at 117): the text overrides pass it over: "
                     "20 bytes, more than the 19 of title.save with its zero\n"
                     "ptminstl.res: note: entry 4 (FTXT/52 at 147): applied after entry 0, in "
                     "place of the whole of text 52\n");
}

TEST_F(LibraryCheckTest, SecondInstalledDriversInPtmRes) {
  // A printer driver counts as installed by its type, whatever its id, so PDRV/7 is second to
  // PDRV/0. A Super VGA driver does so by the id 255; GRAF/100 is an ordinary entry, and its
  // repetition is a plain duplicate.
  const CompanionRun run = check("PTM.RES", sample::build_library({
                                                {"PDRV", 0, sample::printer_driver("First")},
                                                {"GRAF", 255, sample::svga_driver("One")},
                                                {"GRAF", 100, sample::svga_driver("Own")},
                                                {"PDRV", 7, sample::printer_driver("Later")},
                                                {"GRAF", 255, sample::svga_driver("Two")},
                                                {"TEXT", 48, text_bytes("not judged")},
                                                {"GRAF", 100, {}},
                                            }));
  EXPECT_EQ(run.status, 1);
  // The second GRAF/255 also repeats a type and id, but gets just the line about the installed
  // driver. TEXT/48 brings no line: the limits on text ids are not applied under this name. The
  // last entry has no data, and only its repetition is reported.
  EXPECT_EQ(run.out, "PTM.RES: entry 3 (PDRV/7 at 956): a second installed printer driver: the "
                     "installer takes entry 0, the first, as the installed one\n"
                     "PTM.RES: entry 4 (GRAF/255 at 1163): a second installed Super VGA driver: "
                     "the installer takes entry 1, the first, as the installed one\n"
                     "PTM.RES: entry 6 (GRAF/100 at 1521): the type and id of entry 2: every "
                     "search finds that one, never this one\n");
}

TEST_F(LibraryCheckTest, TheWalkAndTheBytesBehindIt) {
  Bytes leftovers = sample::build_library({{"TEXT", 1, text_bytes("a")}});
  // 15 bytes would have room for another entry header of 10, but the count says one entry, so the
  // walk ends at 75 + 10 + 2 = 87.
  leftovers.resize(leftovers.size() + 15, 0xEE);
  const CompanionRun info = check("OLD.RES", leftovers);
  // A note alone leaves the status at 0; the findings are what turn it to 1.
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out, "OLD.RES: note: 15 bytes behind the entry area (from 87), which no walk "
                      "reads\n");
  Bytes cut = sample::build_library({{"TEXT", 1, text_bytes("a")}, {"ABCD", 2, Bytes(30, 1)}});
  // The second entry begins at 87 and would end at 87 + 10 + 30 = 127. Without the last 5 bytes
  // the file ends at 122, inside the data, while the entry's header is still whole and can be
  // named.
  cut.resize(cut.size() - 5);
  const CompanionRun cut_run = check("CUT.RES", cut);
  EXPECT_EQ(cut_run.status, 1);
  EXPECT_EQ(cut_run.out, "CUT.RES: entry 1 (ABCD/2 at 87): cut short: its 30 data bytes run past "
                         "the end of the file, at 122\n");
  // The 4 is the count written into the library, which holds a single empty entry and ends at 75 +
  // 10 = 85. The first header that is not there ends the walk, so there is one line and not three.
  const CompanionRun lying = check("LYING.RES", sample::build_library({{"TEXT", 1, {}}}, 4));
  EXPECT_EQ(lying.status, 1);
  EXPECT_EQ(lying.out, "LYING.RES: entry 1 (at 85): the count says 4 entries, but the file ends "
                       "before its header, at 85\n");
  // 80 bytes are more than the 75 in front of the first entry, so the wrong beginning is the
  // reason and not the length.
  const CompanionRun not_library = check("X.RES", Bytes(80, 'Q'));
  EXPECT_EQ(not_library.status, 1);
  EXPECT_EQ(not_library.out, "X.RES: not a library: it does not begin with QUORRSRC\n");
  const CompanionRun empty = check("E.RES", sample::build_library({}));
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
  // A file that cannot be found is an error and not a finding: the message goes to err, and out
  // stays empty.
  const CompanionRun missing = test::run_ptmres({"check", "NONE.RES"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "ptmres: NONE.RES: no such file in " + dir.path + "\n");
}

// A PTM.RES whose last entry, an installed driver, runs past the end of the file (which the
// installation refuses to write into: InstallationTest.ALastEntryCutShortRefusesTheInstallation)
// is reported cut short.
TEST_F(LibraryCheckTest, ALastEntryCutShortByTheFilesEnd) {
  Bytes cut = sample::build_library({{"TEXT", 1, Bytes(13, 'w')},
                                     {"GRAF", 255, sample::svga_driver("Alder Ray 640", 40)},
                                     {"PDRV", 0, sample::printer_driver("Birch Dot 9", 30)}});
  // The 20 bytes come off the end of the printer driver, the last entry; the two entries before it
  // stay whole.
  cut.resize(cut.size() - 20);
  const CompanionRun run = check("PTM.RES", cut);
  EXPECT_EQ(run.status, 1);
  // Only the phrase is looked for, so the test does not depend on the sizes of the sample drivers.
  EXPECT_NE(run.out.find("cut short"), std::string::npos) << run.out;
}

// What the installer would not use at all: a driver library with no entries (no screen), and
// entries of a type its catalog does not read (compared exactly, so a lower-case one too).
TEST_F(LibraryCheckTest, DriverLibrariesWithNothingTheCatalogReads) {
  // An empty library is well formed. It is a finding under the two driver names because a whole
  // screen would be missing, and the lower-case file name is recognised too.
  const CompanionRun empty = check("PTMDRV.RES", sample::build_library({}));
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "PTMDRV.RES: no entries: the installer offers no Super VGA driver screen\n");
  const CompanionRun empty_printers = check("ptmpdr.res", sample::build_library({}));
  EXPECT_EQ(empty_printers.out,
            "ptmpdr.res: no entries: the installer offers no printer driver screen\n");
  // Any other name may be empty.
  EXPECT_EQ(check("MINE.RES", sample::build_library({})).status, 0);
  // File names are matched in either case, types are not: "graf" holds a proper Super VGA driver
  // and is still passed over.
  const CompanionRun types =
      check("PTMDRV.RES", sample::build_library({{"graf", 1, sample::svga_driver("Lower")},
                                                 {"TEXT", 2, text_bytes("x")},
                                                 {"GRAF", 3, sample::svga_driver("Fine")}}));
  EXPECT_EQ(types.status, 1);
  EXPECT_EQ(types.out, "PTMDRV.RES: entry 0 (graf/1 at 75): the Super VGA catalog passes it "
                       "over: its type is not GRAF (types are compared exactly)\n"
                       "PTMDRV.RES: entry 1 (TEXT/2 at 412): the Super VGA catalog passes it "
                       "over: its type is not GRAF (types are compared exactly)\n");
}

// The installer opens its libraries for reading and writing: check reads a read-only one all
// the same and reports that the installer would pass it over.
TEST_F(LibraryCheckTest, AReadOnlyLibraryIsAFinding) {
  // The repeated PDRV/1 is there to show that the check goes on to the entries after reporting the
  // file as read-only.
  ASSERT_TRUE(sample::write_file(
      dir.file("PTMPDR.RES"), sample::build_library({{"PDRV", 1, sample::printer_driver("P")},
                                                     {"PDRV", 1, sample::printer_driver("Q")}})));
  // The mode changes after the writing, since the file could not be written normally afterwards.
  ASSERT_EQ(::chmod(dir.file("PTMPDR.RES").c_str(), 0444), 0);
  const CompanionRun run = test::run_ptmres({"check", "PTMPDR.RES"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "PTMPDR.RES: read-only: the installer opens libraries for reading and "
                     "writing, and passes it over\n"
                     "PTMPDR.RES: entry 1 (PDRV/1 at 282): the type and id of entry 0: every "
                     "search finds that one, never this one\n");
  // Being read-only is reported among the findings in out, not as a failure to read the library.
  EXPECT_EQ(run.err, "");
}

// --json: one object a finding, the entry's fields apart, read back by a real JSON parser.
TEST_F(LibraryCheckTest, JsonFindings) {
  Bytes leftovers = sample::build_library({{"PDRV", 0, sample::printer_driver("First")},
                                           {"PDRV", 7, sample::printer_driver("Say \"Hi\"")}});
  // Two entries of 207 bytes each follow the first 75, so the entry area ends at 489 and these 3
  // bytes lie behind it.
  leftovers.resize(leftovers.size() + 3, 0);
  ASSERT_TRUE(sample::write_file(dir.file("PTM.RES"), leftovers));
  const CompanionRun run = test::run_ptmres({"check", "PTM.RES", "--json"});
  EXPECT_EQ(run.status, 1);
  // The note is about the file and not about an entry, so its object has no entry, id, offset or
  // type. "note" is there in both and tells the two apart.
  EXPECT_EQ(test::parsed_json(run.out),
            R"([{"entry":1,"file":"PTM.RES","finding":"a second installed printer driver: the )"
            R"(installer takes entry 0, the first, as the installed one","id":7,"note":false,)"
            R"("offset":282,"type":"PDRV"},{"file":"PTM.RES","finding":"3 bytes behind the )"
            R"(entry area (from 489), which no walk reads","note":true}])");
  // A text entry the overrides pass over is a finding about that entry, with its members too.
  check("PTMINSTL.RES", sample::build_library({{"TEXT", 48, text_bytes("no slot")}}));
  // The delimiter j is needed because the text itself contains a parenthesis followed by a quote,
  // after "0 to 47", which would end a plain raw string. Here --json comes before the file name,
  // above after it: either order works.
  EXPECT_EQ(test::parsed_json(test::run_ptmres({"check", "--json", "PTMINSTL.RES"}).out),
            R"j([{"entry":0,"file":"PTMINSTL.RES","finding":"the text overrides pass it over: )j"
            R"j(its id is no slot (0 to 47)","id":48,"note":false,"offset":75,"type":"TEXT"}])j");
  const CompanionRun healthy = check("MINE.RES", sample::build_library({}));
  // No findings still give a valid, empty array, whereas the missing file below leaves out empty.
  EXPECT_EQ(test::run_ptmres({"check", "--json", "MINE.RES"}).out, "[]\n");
  const CompanionRun missing = test::run_ptmres({"check", "--json", "NONE.RES"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
}

// The paths of the regular files in `directory`, sorted.
std::vector<std::string> files_in(const std::string& directory) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list and no error, so the caller has to check
  // for that.
  if (DIR* d = ::opendir(directory.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string path = directory + "/" + e->d_name;
      struct stat info {};
      // Names with a leading dot are left out, among them "." and "..". stat follows links, so a
      // link to a regular file counts as one.
      if (e->d_name[0] != '.' && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        names.push_back(path);
      }
    }
    ::closedir(d);
  }
  // readdir promises no order; sorting makes the runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(LibraryCheckTest, ListAndCheckOverTheFuzzCorpus) {
  // The seeds of the targets whose input is a library, or two bytes and a library.
  std::vector<std::string> inputs;
  for (const char* target : {"library", "text_overrides", "catalog"}) {
    const std::vector<std::string> seeds =
        files_in(std::string(PTM_SOURCE_DIR) + "/fuzz/corpus/" + target);
    // Without this, a corpus that was moved or is empty would let the test pass with nothing
    // tried.
    ASSERT_FALSE(seeds.empty()) << target;
    inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  }
  for (const std::string& input : inputs) {
    const Bytes bytes = sample::read_file(input);
    // An input is two bytes for the fuzz target, then the library; both are tried, under each
    // name check tells apart.
    for (std::size_t skip : {std::size_t{0}, std::size_t{2}}) {
      // A seed may be shorter than the two bytes to skip; std::min then stops at its end and
      // leaves an empty library, which is tried like the others.
      const Bytes library(bytes.begin() + static_cast<long>(std::min(skip, bytes.size())),
                          bytes.end());
      // The first four names bring their own rules; F.RES stands for any other name.
      for (const char* name : {"PTM.RES", "PTMDRV.RES", "PTMPDR.RES", "PTMINSTL.RES", "F.RES"}) {
        // The same bytes are written afresh for each name, so the comparison below has a known
        // starting point.
        ASSERT_TRUE(sample::write_file(dir.file(name), library));
        const std::string what = input + " +" + std::to_string(skip) + " as " + name;
        for (const char* command : {"list", "check", "texts"}) {
          const CompanionRun run = test::run_ptmres({command, name});
          // The seeds may be damaged in any way, so either status will do; what counts is that
          // each command comes back with one of the two.
          EXPECT_TRUE(run.status == 0 || run.status == 1) << what << " " << command;
          // These commands just read: the file must hold the same bytes after each of them.
          EXPECT_EQ(sample::read_file(dir.file(name)), library) << what << " " << command;
        }
        const CompanionRun json = test::run_ptmres({"list", name, "--json"});
        // The output is either nothing or an array that was closed. The test for empty comes first
        // because size() - 2 would wrap around on an empty string and make substr throw.
        EXPECT_TRUE(json.out.empty() || json.out.substr(json.out.size() - 2) == "]\n") << what;
      }
    }
  }
}

} // namespace
} // namespace ptm
