// Building driver catalogs from driver libraries, and recognising the installed driver.
#include <gtest/gtest.h>

#include "model/driver_catalog.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "sample/sample_drivers.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;

// Returns whether `library` still answers, that is, has not been closed.
bool still_open(LibraryHandle library) {
  LibraryHeader header;
  // A closed handle shows itself by the failing header read; 0 is ruled out first because it
  // stands for no library.
  return library != 0 && read_library_header(header, library);
}

// Keeps the directory, the catalog under test and the handles opened through its helpers, so that
// a test may stop at a failed assertion without cleaning up itself.
class DriverCatalogTest : public ::testing::Test {
protected:
  void TearDown() override {
    // The faults are disarmed before anything else: one still armed could fail the header read in
    // still_open, and the handle would then be left open.
    fail_allocation_at(0);
    fail_file_call_at(0, FileFault::error);
    release_catalog(catalog);
    for (LibraryHandle handle : opened) {
      // build_catalog may have closed a library itself, and a handle number can be handed out
      // again and so stand in the list twice; asking first avoids a second close.
      if (still_open(handle)) {
        close_library(handle);
      }
    }
  }

  // Writes `bytes` as `name` in the test's directory and opens it as a library.
  LibraryHandle open_bytes(const std::string& name, const Bytes& bytes) {
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a handle.
    EXPECT_TRUE(sample::write_file(dir.file(name), bytes));
    const LibraryHandle handle = open_library(dir.file(name).c_str());
    EXPECT_NE(handle, 0) << name;
    opened.push_back(handle);
    return handle;
  }

  LibraryHandle open_entries(const std::string& name, const std::vector<SampleEntry>& entries) {
    return open_bytes(name, sample::build_library(entries));
  }

  // The catalog's entries as "id:name" lines.
  std::vector<std::string> listed() const {
    // Entry 0 is included, so a built catalog gives at least the line for None.
    std::vector<std::string> out;
    for (std::uint16_t i = 0; i < catalog.entry_count; ++i) {
      out.push_back(std::to_string(catalog.entries[i].id) + ":" +
                    std::string(entry_name(catalog, i)));
    }
    return out;
  }

  test::TempDir dir;
  std::vector<LibraryHandle> opened;
  DriverCatalog catalog;
};

// The id of None is the highest 32-bit number, 0xFFFFFFFF, written in decimal as listed() does.
constexpr const char* none_line = "4294967295:None";

TEST_F(DriverCatalogTest, OnlyEntriesOfTheKindsTypeAndSignatureAreListed) {
  // Each row spoils one thing or both: the type is the other kind's, the type is in lower case, or
  // the type fits but the data carries the other kind's signature.
  const struct {
    DriverKind kind;
    const char* type;
    bool svga_signature;
  } cases[] = {
      {DriverKind::svga, "PDRV", false},   {DriverKind::svga, "PDRV", true},
      {DriverKind::svga, "GRAF", false},   {DriverKind::svga, "graf", true},
      {DriverKind::printer, "GRAF", true}, {DriverKind::printer, "GRAF", false},
      {DriverKind::printer, "PDRV", true}, {DriverKind::printer, "pdrv", false},
  };
  for (const auto& c : cases) {
    const Bytes data =
        c.svga_signature ? sample::svga_driver("Fitting 1") : sample::printer_driver("Fitting 1");
    LibraryHandle library = open_entries("LIB.RES", {{c.type, 1, data}, {c.type, 2, data}});
    // A library with entries of which none fits still builds a catalog, holding None alone; an
    // empty library, by contrast, builds none.
    ASSERT_TRUE(build_catalog(c.kind, library, catalog)) << c.type;
    EXPECT_EQ(listed(), std::vector<std::string>{none_line}) << c.type << c.svga_signature;
    EXPECT_NE(library, 0);
  }
}

TEST_F(DriverCatalogTest, DriversAreListedInLibraryOrderAfterNoneDuplicateIdsIncluded) {
  // The ids are neither sorted nor unique, which shows that the catalog neither sorts nor merges.
  // 0xFFFFFFFE lies one below the id of None and is still an ordinary driver, and its name has the
  // full 24 characters an SVGA name may have.
  LibraryHandle library = open_entries(
      "PTMDRV.RES", {{"GRAF", 30, sample::svga_driver("Zeta Board")},
                     {"TEXT", 1, Bytes{'h', 'i', 0}},
                     {"GRAF", 5, sample::svga_driver("alpha card")},
                     {"PDRV", 6, sample::printer_driver("Not A Screen")},
                     {"GRAF", 5, sample::svga_driver("Alpha Card Twin", 0)},
                     {"GRAF", 0xFFFFFFFE, sample::svga_driver("Last 24 characters long!")}});
  ASSERT_TRUE(build_catalog(DriverKind::svga, library, catalog));
  EXPECT_EQ(listed(),
            (std::vector<std::string>{none_line, "30:Zeta Board", "5:alpha card",
                                      "5:Alpha Card Twin", "4294967294:Last 24 characters long!"}));
}

TEST_F(DriverCatalogTest, EmptyLibraryBuildsNoCatalogAndStaysOpen) {
  LibraryHandle library = open_entries("PTMPDR.RES", {});
  EXPECT_FALSE(build_catalog(DriverKind::printer, library, catalog));
  // build_catalog takes the handle by reference and sets it to 0 when it closes the library, so a
  // handle other than 0 tells the caller that the library is still its own to close.
  EXPECT_NE(library, 0);
  EXPECT_TRUE(still_open(library));
  EXPECT_EQ(catalog.entry_count, 0);
}

TEST_F(DriverCatalogTest, CutShortLastEntryIsLeftOutAndTheOnesBeforeItListed) {
  Bytes bytes = sample::build_library({{"PDRV", 1, sample::printer_driver("First")},
                                       {"PDRV", 2, sample::printer_driver("Second")},
                                       {"PDRV", 3, sample::printer_driver("Cut Short")}});
  // One byte less is enough: the last entry's stated length now reaches past the end of the file.
  bytes.resize(bytes.size() - 1);
  LibraryHandle library = open_bytes("PTMPDR.RES", bytes);
  ASSERT_TRUE(build_catalog(DriverKind::printer, library, catalog));
  EXPECT_EQ(listed(), (std::vector<std::string>{none_line, "1:First", "2:Second"}));
}

TEST_F(DriverCatalogTest, CountBeyondTheEntriesKeepsWhatWasGathered) {
  // The 9 is the count written into the library header, while a single entry follows; the walk has
  // to stop at the end of the file and not take that as a failure.
  LibraryHandle library = open_bytes(
      "PTMPDR.RES", sample::build_library({{"PDRV", 4, sample::printer_driver("Only One")}}, 9));
  ASSERT_TRUE(build_catalog(DriverKind::printer, library, catalog));
  EXPECT_EQ(listed(), (std::vector<std::string>{none_line, "4:Only One"}));
}

// Returns a driver resource of `kind` whose bytes from the name offset to the header's end are
// all 'X': the name has no zero inside the header.
Bytes unterminated(DriverKind kind) {
  const bool svga = kind == DriverKind::svga;
  Bytes data = svga ? sample::svga_driver("x", 40) : sample::printer_driver("x", 40);
  // The name field runs from 102 to 126 for SVGA and from 53 to 76 for a printer, 25 and 24 bytes.
  // With its closing zero a name can thus have at most 24 or 23 characters.
  const std::size_t from = svga ? 102 : 53;
  const std::size_t to = svga ? 127 : 77;
  for (std::size_t i = from; i < to; ++i) {
    data[i] = 'X';
  }
  return data;
}

TEST_F(DriverCatalogTest, ResourcesThatBreakTheLayoutArePassedOver) {
  for (DriverKind kind : {DriverKind::svga, DriverKind::printer}) {
    const bool svga = kind == DriverKind::svga;
    const char* type = svga ? "GRAF" : "PDRV";
    const std::size_t header_end = svga ? 127 : 77;
    const Bytes good = svga ? sample::svga_driver("Good", 0) : sample::printer_driver("Good", 0);
    // The cut copies below count on this: too_short is one byte short of a header only if good is
    // exactly a header with nothing behind it.
    ASSERT_EQ(good.size(), header_end);
    const Bytes too_short(good.begin(), good.end() - 1);
    const Bytes signature_only(good.begin(), good.begin() + 8);
    const Bytes nearly_nothing(good.begin(), good.begin() + 3);
    // The longest name that still leaves room for its zero, the counterpart of entry 5, whose name
    // fills the field without one.
    const std::string longest(svga ? 24 : 23, 'L');
    LibraryHandle library = open_entries(
        "LIB.RES",
        {{type, 1, too_short},
         {type, 2, signature_only},
         {type, 3, nearly_nothing},
         {type, 4, Bytes{}},
         {type, 5, unterminated(kind)},
         {type, 6, good},
         {type, 7, svga ? sample::svga_driver(longest) : sample::printer_driver(longest)}});
    ASSERT_TRUE(build_catalog(kind, library, catalog));
    // Entries 1 to 5 are skipped one by one; none of them ends the walk, or 6 and 7 would be
    // missing.
    EXPECT_EQ(listed(), (std::vector<std::string>{none_line, "6:Good", "7:" + longest})) << type;
  }
}

TEST_F(DriverCatalogTest, NoMemoryForTheEntriesClosesTheLibrary) {
  LibraryHandle library =
      open_entries("PTMDRV.RES", {{"GRAF", 1, sample::svga_driver("Never Listed")}});
  // The number is kept because build_catalog sets library to 0, and the check below needs the old
  // handle.
  const LibraryHandle was = library;
  // Armed after the library is open, right before the call, so that the first allocation counted
  // is the one for the catalog's entries.
  fail_allocation_at(1);
  EXPECT_FALSE(build_catalog(DriverKind::svga, library, catalog));
  EXPECT_EQ(library, 0);
  EXPECT_FALSE(still_open(was)) << "the library should be closed";
  EXPECT_EQ(catalog.entries, nullptr);
}

TEST_F(DriverCatalogTest, NoMemoryForOneDriverLeavesOnlyThatDriverOut) {
  LibraryHandle library = open_entries("PTMDRV.RES", {{"GRAF", 1, sample::svga_driver("One")},
                                                      {"GRAF", 2, sample::svga_driver("Two")},
                                                      {"GRAF", 3, sample::svga_driver("Three")}});
  fail_allocation_at(3); // 1: the entries, 2: driver One, 3: driver Two
  // Running out of memory for a single driver is no failure of the catalog, unlike running out for
  // the entries themselves: the walk goes on and driver Three is still read.
  ASSERT_TRUE(build_catalog(DriverKind::svga, library, catalog));
  EXPECT_EQ(listed(), (std::vector<std::string>{none_line, "1:One", "3:Three"}));
}

TEST_F(DriverCatalogTest, FullLibraryFillsTheCatalogWithoutItsCountWrapping) {
  const Bytes driver = sample::printer_driver("Many", 0);
  // The library starts empty and gets its count of 0xFFFF patched in at bytes 73 and 74, low byte
  // first; the entries are then appended by hand.
  Bytes bytes = sample::build_library({});
  bytes[73] = 0xFF;
  bytes[74] = 0xFF;
  for (std::uint32_t id = 0; id < 65535; ++id) {
    // An entry header is 10 bytes: four of type, four of id and two of length, both low byte
    // first. The ids stay below 65536, so their upper two bytes are 0, and the 77 bytes of a bare
    // printer header fit the low length byte.
    const std::uint8_t header[10] = {'P',
                                     'D',
                                     'R',
                                     'V',
                                     std::uint8_t(id),
                                     std::uint8_t(id >> 8),
                                     0,
                                     0,
                                     std::uint8_t(driver.size()),
                                     0};
    bytes.insert(bytes.end(), header, header + 10);
    bytes.insert(bytes.end(), driver.begin(), driver.end());
  }
  LibraryHandle library = open_bytes("PTMPDR.RES", bytes);
  ASSERT_TRUE(build_catalog(DriverKind::printer, library, catalog));
  // None takes one place, so 65535 drivers would make 65536 entries and a 16-bit count would wrap
  // to 0. The catalog stops at 65535 instead: None and the drivers 0 to 65533, with driver 65534
  // left out.
  ASSERT_EQ(catalog.entry_count, 65535);
  EXPECT_EQ(catalog.entries[0].id, none_driver_id);
  EXPECT_EQ(catalog.entries[65534].id, 65533u);
}

// The catalog reads each driver whole through the read window: about one system call per
// 64 KiB of the library, and the last driver, cut short by the end of the file, still left out.
TEST_F(DriverCatalogTest, ALibraryIsReadAbout64KiBAtATime) {
  std::vector<SampleEntry> entries;
  for (std::uint32_t id = 0; id < 3000; ++id) {
    entries.push_back({"GRAF", id, sample::svga_driver("Driver " + std::to_string(id), 87)});
  }
  Bytes bytes = sample::build_library(entries);
  bytes.resize(bytes.size() - 1);
  LibraryHandle library = open_bytes("PTMDRV.RES", bytes);
  // Taken after the library is written and opened, so that just the calls of build_catalog are
  // counted.
  const unsigned long before = file_system_calls();
  ASSERT_TRUE(build_catalog(DriverKind::svga, library, catalog));
  // One per 64 KiB, and a few more: the header is read twice (for the count, then by the walk).
  EXPECT_LE(file_system_calls() - before, bytes.size() / 65536 + 5);
  // Of the 3000 drivers the last is cut short; None and the 2999 others make 3000 again, which
  // puts driver 2998 at index 2999.
  ASSERT_EQ(catalog.entry_count, 3000);
  EXPECT_EQ(listed()[2999], "2998:Driver 2998");
}

// A catalog and PTM.RES to look the installed driver up in.
class InstalledDriverTest : public DriverCatalogTest {
protected:
  // Builds the catalog of `kind` from drivers named `names` (ids 1, 2, ...).
  void catalog_of(DriverKind kind, const std::vector<std::string>& names) {
    // An id is the number of entries so far plus one. With None at index 0, a driver's id, its
    // catalog index and its place in names, counted from 1, are the same number, and the tests
    // below rely on that.
    std::vector<SampleEntry> entries;
    for (const std::string& name : names) {
      entries.push_back(
          kind == DriverKind::svga
              ? SampleEntry{"GRAF", std::uint32_t(entries.size() + 1), sample::svga_driver(name)}
              : SampleEntry{"PDRV", std::uint32_t(entries.size() + 1),
                            sample::printer_driver(name)});
    }
    LibraryHandle library = open_entries("DRIVERS.RES", entries);
    ASSERT_TRUE(build_catalog(kind, library, catalog));
  }

  std::uint16_t installed(DriverKind kind, const std::vector<SampleEntry>& main_entries) {
    // The result is an index into the catalog, not an id; 0, the index of None, also stands for
    // "not found". The new handle is recorded by the fixture and closed in TearDown.
    return find_installed_driver(kind, open_entries("PTM.RES", main_entries), catalog);
  }
};

TEST_F(InstalledDriverTest, NamesMatchIgnoringTheCaseOfAsciiLettersOnly) {
  catalog_of(DriverKind::svga,
             {"Acme SuperView 1024", "caf\x82 screen", "Twin Card", "TWIN card", "Acme Super"});
  // "twin CARD" fits entries 3 and 4, and the first wins. 0x82 and 0x90 are é and É in code page
  // 437; they count as different, as only A to Z are folded. A name one character shorter or
  // longer than entry 1 does not match, so the comparison covers the whole name and not a prefix.
  const struct {
    std::string installed_name;
    std::uint16_t index;
  } cases[] = {
      {"Acme SuperView 1024", 1},
      {"ACME superVIEW 1024", 1},
      {"CAF\x82 SCREEN", 2},
      {"caf\x90 screen", 0},
      {"twin CARD", 3},
      {"Acme SuperView 102", 0},
      {"Acme SuperView 10245", 0},
      {"NONE", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installed(DriverKind::svga, {{"GRAF", 255, sample::svga_driver(c.installed_name)}}),
              c.index)
        << c.installed_name;
  }
}

TEST_F(InstalledDriverTest, SuperVgaIsTheGrafEntryWithIdExactly255) {
  catalog_of(DriverKind::svga, {"First", "Second"});
  // Each near miss carries the name "First", so accepting any of them would give 1. 0x100FF has
  // 255 in its low 16 bits and catches a comparison that drops the upper half of the id.
  EXPECT_EQ(installed(DriverKind::svga, {{"GRAF", 0x100FF, sample::svga_driver("First")},
                                         {"GRAF", 254, sample::svga_driver("First")},
                                         {"graf", 255, sample::svga_driver("First")},
                                         {"PDRV", 255, sample::svga_driver("First")}}),
            0);
  // Two entries qualify and the earlier one decides: "Second" gives 2, where the later one would
  // give 1.
  EXPECT_EQ(installed(DriverKind::svga, {{"TEXT", 1, Bytes{0}},
                                         {"GRAF", 255, sample::svga_driver("Second")},
                                         {"GRAF", 255, sample::svga_driver("First")}}),
            2);
}

TEST_F(InstalledDriverTest, PrinterIsTheFirstPdrvEntryWhateverItsId) {
  catalog_of(DriverKind::printer, {"Dot Nine", "Ink Two"});
  // The GRAF entry is passed over although it stands first, and the PDRV entry with id 77 comes
  // before the one with id 0, so the order in the library decides and not the id.
  EXPECT_EQ(installed(DriverKind::printer, {{"GRAF", 255, sample::svga_driver("Dot Nine")},
                                            {"PDRV", 77, sample::printer_driver("Ink Two")},
                                            {"PDRV", 0, sample::printer_driver("Dot Nine")}}),
            2);
  // The first PDRV entry names a driver the catalog does not have. The search does not go on to
  // the second, which would give 1.
  EXPECT_EQ(installed(DriverKind::printer, {{"PDRV", 0, sample::printer_driver("Gone Away")},
                                            {"PDRV", 1, sample::printer_driver("Dot Nine")}}),
            0);
  EXPECT_EQ(installed(DriverKind::printer, {{"TEXT", 0, Bytes{0}}}), 0);
}

TEST_F(InstalledDriverTest, BrokenInstalledCopiesGiveNone) {
  // Both broken copies have a partner here that a careless lookup would find: "Short" for the
  // header lacking its last byte (126 of 127), and the 24 X for the name without a zero, so a
  // wrong match would give 2 or 1.
  catalog_of(DriverKind::svga, {"XXXXXXXXXXXXXXXXXXXXXXXX", "Short"});
  const Bytes whole = sample::svga_driver("Short", 0);
  // Cut short at the end of the file: the header cannot be read in full.
  EXPECT_EQ(installed(DriverKind::svga, {{"GRAF", 255, Bytes(whole.begin(), whole.begin() + 126)}}),
            0);
  // A name without its zero is taken only to the header's end and matches nothing, not even
  // the 24-letter name that the header's last 24 bytes spell.
  EXPECT_EQ(installed(DriverKind::svga, {{"GRAF", 255, unterminated(DriverKind::svga)}}), 0);
}

TEST_F(InstalledDriverTest, ShortInstalledEntryIsReadOnIntoTheBytesBehindIt) {
  catalog_of(DriverKind::printer, {"Behind"});
  // The installed entry holds only the first 53 bytes; the name comes from the next entry's
  // bytes, as the header is read without regard to the entry's length.
  const Bytes whole = sample::printer_driver("Behind", 0);
  // The first entry keeps 43 bytes, and the 10-byte header of the next entry takes up offsets 43
  // to 52. The tail, which starts with the name, therefore lands at offset 53, just where a
  // printer's name is looked for.
  Bytes head(whole.begin(), whole.begin() + 43);
  Bytes tail(whole.begin() + 53, whole.end());
  EXPECT_EQ(installed(DriverKind::printer, {{"PDRV", 0, head}, {"TEXT", 1, tail}}), 1);
}

} // namespace
} // namespace ptm
