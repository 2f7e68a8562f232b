// Path to PUB.RES on entering the RUN TIME DEFAULTS screen: the current directory as a drive
// path, filled into an empty field (at most 79 characters, then the closing backslash), the
// backslash given to a stored path that lacks one, and nothing written outside the field.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_block.h"
#include "console/headless.h"
#include "platform/drive_path.h"
#include "platform/memory.h"
#include "sample/sample_files.h"
#include "screens/defaults_editor.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

struct DriveCase {
  const char* posix;
  bool readable;
  const char* drive;
};

const DriveCase drive_cases[] = {
    {"/home/ann/ptm", true, "Z:\\home\\ann\\ptm"},
    {"/", true, "Z:\\"},
    {"/Mixed/CASE/kept", true, "Z:\\Mixed\\CASE\\kept"},
    {"/caf\xC3\xA9/na\xC3\xAFve", true,
     "Z:\\caf\x82\\na\x8B"
     "ve"},
    {"/with space/and.dot", true, "Z:\\with space\\and.dot"},
    {"/\xE6\x97\xA5\xE6\x9C\xAC", false, ""}, // no such characters in code page 437
    {"/bad\xC3", false, ""},                  // cut-short UTF-8
    {"/x/\xFF", false, ""},                   // not UTF-8 at all
    {"relative/path", false, ""},
    {"", false, ""},
};

TEST(DrivePathTest, PosixPathsAsDrivePaths) {
  for (const DriveCase& c : drive_cases) {
    SCOPED_TRACE(c.posix);
    std::string out = "old";
    EXPECT_EQ(drive_path_of(c.posix, out), c.readable);
    EXPECT_EQ(out, c.drive);
  }
}

// The drive path a test expects for the POSIX path `posix` of plain ASCII.
std::string expected_drive(const std::string& posix) {
  std::string out = "Z:";
  for (char c : posix) {
    out += c == '/' ? '\\' : c;
  }
  return out;
}

// The base of the tests' directories: the default one (TMPDIR or /tmp), unless its path leaves too
// little of the field's 79 characters for the directories the tests make below it, as a TMPDIR
// deep inside a distribution's build tree can; then /tmp, where it can be written.
std::string pub_path_base() {
  const char* tmpdir = std::getenv("TMPDIR");
  const bool deep = tmpdir != nullptr && std::strlen(tmpdir) > 32;
  return deep && ::access("/tmp", W_OK | X_OK) == 0 ? std::string("/tmp") : std::string();
}

class PubPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    restore_default_messages();
    block = sample::sample_block();
    ASSERT_FALSE(dir.path.empty());
  }
  void TearDown() override {
    fail_allocation_at(0);
    stop_headless();
  }

  // Enters the screen with `keys` and leaves it with F9.
  void visit(std::vector<KeyCode> keys = {}) {
    keys.push_back(key::f9);
    start_headless(std::move(keys));
    defaults_editor(block);
  }

  // Makes and enters directories below the test directory until the drive path of the current
  // directory has `length` characters; false when the test directory is already too deep.
  bool enter_directory_of_length(std::size_t length) {
    std::string path = dir.path;
    if (expected_drive(path).size() + 2 > length) {
      return false;
    }
    while (expected_drive(path).size() + 1 + 60 < length) {
      path += "/" + std::string(59, 'd');
      ::mkdir(path.c_str(), 0700);
    }
    path += "/" + std::string(length - expected_drive(path).size() - 1, 'e');
    ::mkdir(path.c_str(), 0700);
    return ::chdir(path.c_str()) == 0 && expected_drive(path).size() == length;
  }

  test::TempDir dir{pub_path_base()};
  ConfigBlock block;
};

TEST_F(PubPathTest, EmptyPathIsFilledFromTheCurrentDirectory) {
  write_text(block, field::pub_path, "");
  visit();
  const std::string filled = expected_drive(dir.path) + "\\";
  EXPECT_EQ(read_text(block, field::pub_path), filled);
  EXPECT_EQ(test::cells_text(32, 22, static_cast<int>(filled.size())), filled);
}

TEST_F(PubPathTest, EmptiedPathIsFilledAgainOnTheNextVisit) {
  visit({key::end, key::enter, key::esc, key::enter});
  EXPECT_EQ(read_text(block, field::pub_path), "");
  EXPECT_EQ(block.bytes[field::pub_path.offset + 1], sample::sample_block().bytes[161]);
  visit();
  EXPECT_EQ(read_text(block, field::pub_path), expected_drive(dir.path) + "\\");
}

TEST_F(PubPathTest, RootDirectoryKeepsItsOneBackslash) {
  ASSERT_EQ(::chdir("/"), 0); // the TempDir goes back where the test started
  write_text(block, field::pub_path, "");
  visit();
  EXPECT_EQ(read_text(block, field::pub_path), "Z:\\");
}

TEST_F(PubPathTest, DirectoryOfSeventyNineCharactersIsTakenWithItsBackslash) {
  if (!enter_directory_of_length(79)) {
    GTEST_SKIP() << "temporary directory too deep";
  }
  write_text(block, field::pub_path, "");
  visit();
  const std::string text = read_text(block, field::pub_path);
  EXPECT_EQ(text.size(), 80u);
  EXPECT_EQ(text.back(), '\\');
  EXPECT_EQ(block.bytes[field::pub_path.offset + 80], 0); // the terminator, still in the field
  EXPECT_EQ(block.bytes[241], sample::sample_block().bytes[241]);
}

TEST_F(PubPathTest, DirectoryOfEightyCharactersLeavesThePathEmpty) {
  if (!enter_directory_of_length(80)) {
    GTEST_SKIP() << "temporary directory too deep";
  }
  write_text(block, field::pub_path, "");
  visit();
  EXPECT_EQ(read_text(block, field::pub_path), "");
  EXPECT_EQ(test::cells_text(31, 22, 50), std::string(50, ' '));
}

TEST_F(PubPathTest, DeepDirectoryIsCutTo48WhenEdited) {
  if (!enter_directory_of_length(70)) {
    GTEST_SKIP() << "temporary directory too deep";
  }
  write_text(block, field::pub_path, "");
  visit();
  const std::string filled = read_text(block, field::pub_path);
  ASSERT_EQ(filled.size(), 71u);
  visit({key::end, key::enter, key::enter});
  std::string cut = filled.substr(0, 48);
  for (char& c : cut) {
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  EXPECT_EQ(read_text(block, field::pub_path), cut.back() == '\\' ? cut : cut + "\\");
}

TEST_F(PubPathTest, DirectoryWithCodePage437LetterIsStoredInIt) {
  const std::string name = dir.path + "/caf\xC3\xA9";
  ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
  ASSERT_EQ(::chdir(name.c_str()), 0);
  write_text(block, field::pub_path, "");
  visit();
  EXPECT_EQ(read_text(block, field::pub_path), expected_drive(dir.path) + "\\caf\x82\\");
}

TEST_F(PubPathTest, UnreadableDirectoryLeavesThePathEmpty) {
  const std::string foreign = dir.path + "/\xE6\x97\xA5";
  ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
  ASSERT_EQ(::chdir(foreign.c_str()), 0);
  write_text(block, field::pub_path, "");
  visit();
  EXPECT_EQ(read_text(block, field::pub_path), "");

  const std::string gone = dir.path + "/gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  visit();
  EXPECT_EQ(read_text(block, field::pub_path), "");
}

TEST_F(PubPathTest, NoMemoryForTheDirectoryLeavesThePathEmpty) {
  write_text(block, field::pub_path, "");
  start_headless({key::f9});
  fail_allocation_at(1);
  defaults_editor(block);
  EXPECT_EQ(read_text(block, field::pub_path), "");
}

struct StoredCase {
  const char* name;
  std::string stored;
  std::string after; // the text read back after entering the screen
};

const StoredCase stored_cases[] = {
    {"gets_backslash", "C:\\PUB", "C:\\PUB\\"},
    {"keeps_backslash", "C:\\PUB\\", "C:\\PUB\\"},
    {"lower_case_kept", "c:\\pub", "c:\\pub\\"},
    {"79_gets_backslash", std::string(79, 'P'), std::string(79, 'P') + "\\"},
    {"80_left_alone", std::string(80, 'P'), std::string(80, 'P')},
};

TEST_F(PubPathTest, StoredPathGetsItsBackslash) {
  for (const StoredCase& c : stored_cases) {
    SCOPED_TRACE(c.name);
    block = sample::sample_block();
    ASSERT_TRUE(write_text(block, field::pub_path, c.stored));
    const ConfigBlock before = block;
    visit();
    EXPECT_EQ(read_text(block, field::pub_path), c.after);
    for (std::size_t k = field::pub_path.offset + c.after.size() + 1; k < config_block_size; ++k) {
      EXPECT_EQ(block.bytes[k], before.bytes[k]) << "byte " << k;
    }
  }
}

TEST_F(PubPathTest, PathWithoutTerminatorIsLeftAlone) {
  for (int k = 0; k < 81; ++k) {
    block.bytes[field::pub_path.offset + k] = 'Q';
  }
  const ConfigBlock before = block;
  visit();
  EXPECT_EQ(block.bytes, before.bytes);
  EXPECT_EQ(read_text(block, field::pub_path), std::string(81, 'Q'));
}

} // namespace
} // namespace ptm
