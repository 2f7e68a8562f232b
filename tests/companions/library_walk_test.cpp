// The walk ptmres sees a library by (library_walk): types written as text with \xNN and read
// back, and a walk that breaks off, shown through ptmres list.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "companion_fixtures.h"
#include "companions/library_walk.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;
using sample::SampleEntry;
using test::CompanionRun;

using test::bytes_of;

class LibraryWalkTest : public test::LibraryDirTest {};

// A type read back from its text is the type written: printable ASCII but blank and backslash as
// it is, every other byte as \xNN (read in either case); anything else is no type.
TEST_F(LibraryWalkTest, ATypeReadsBackFromItsText) {
  const struct {
    std::array<char, 4> type;
    const char* text;
  } cases[] = {
      {{'G', 'R', 'A', 'F'}, "GRAF"},
      {{'A', ' ', 'B', '\\'}, "A\\x20B\\x5c"},
      {{'\x00', '\x01', '\x7f', '\xff'}, "\\x00\\x01\\x7f\\xff"},
      {{'%', 's', '\t', '~'}, "%s\\x09~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(type_text(c.type), c.text);
    std::array<char, 4> read{};
    ASSERT_TRUE(parse_type(c.text, read));
    EXPECT_EQ(read, c.type);
  }
  std::array<char, 4> upper{};
  ASSERT_TRUE(parse_type("\\xFFABC", upper));
  EXPECT_EQ(upper, (std::array<char, 4>{'\xff', 'A', 'B', 'C'}));
  for (const char* no_type : {"ABC", "ABCDE", "AB\\x4", "AB\\xg0C", "A\\x20B\\"}) {
    std::array<char, 4> read{};
    EXPECT_FALSE(parse_type(no_type, read)) << no_type;
  }
}

TEST_F(LibraryWalkTest, TypesAreWrittenPrintableWithHexForEveryOtherByte) {
  library("T.RES", {{std::string("A B\\", 4), 1, {}},
                    {std::string("\x00\x01\x7f\xff", 4), 2, {}},
                    {std::string("%s\t~", 4), 3, {}}});
  const CompanionRun run = test::run_ptmres({"list", "T.RES"});
  EXPECT_EQ(run.out, "0\t75\tA\\x20B\\x5c\t1\t0\n"
                     "1\t85\t\\x00\\x01\\x7f\\xff\t2\t0\n"
                     "2\t95\t%s\\x09~\t3\t0\n");
}

TEST_F(LibraryWalkTest, ABrokenWalkListsWhatItReadThenSaysWhy) {
  library("LYING.RES", {{"TEXT", 1, bytes_of("a")}, {"TEXT", 2, bytes_of("bc")}}, 3);
  const CompanionRun run = test::run_ptmres({"list", "LYING.RES"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "0\t75\tTEXT\t1\t1\n1\t86\tTEXT\t2\t2\n");
  EXPECT_EQ(run.err, "ptmres: LYING.RES: the walk breaks off at entry 2 (at 98): the count "
                     "says 3 entries, but the file ends before its header, at 98\n");
  // An entry running past the end: listed, and the walk breaks off at the next.
  Bytes cut = sample::build_library({{"TEXT", 1, Bytes(20, 'x')}, {"TEXT", 2, bytes_of("y")}});
  cut.resize(75 + 10 + 20 + 4);
  ASSERT_TRUE(sample::write_file(dir.file("CUT.RES"), cut));
  const CompanionRun json = test::run_ptmres({"list", "CUT.RES", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, "[\n  {\"index\": 0, \"offset\": 75, \"type\": \"TEXT\", \"id\": 1, "
                      "\"length\": 20}\n]\n");
  EXPECT_EQ(json.err, "ptmres: CUT.RES: the walk breaks off at entry 1 (at 105): the count "
                      "says 2 entries, but the file ends inside its header, at 109\n");
}

} // namespace
} // namespace ptm
