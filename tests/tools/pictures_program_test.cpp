// The pictures program: it writes every picture, and its check names each picture that is
// missing, changed or no longer made, with the command that makes them again.
#include <unistd.h>

#include <gtest/gtest.h>

#include "sample/sample_files.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

const char* const picture_files[] = {"main-menu.svg",       "run-time-defaults.svg",
                                     "field-editor.svg",    "super-vga-drivers.svg",
                                     "printer-drivers.svg", "write-error.svg"};

class PicturesProgramTest : public ::testing::Test {
protected:
  // The program starts inside the temporary directory, so the relative name "screens" lands there
  // and its messages carry short paths that the tests can compare literally.
  test::ProgramResult run(const std::vector<std::string>& args) {
    return test::run_program(PTM_PICTURES_BINARY, args, dir.path);
  }

  // GoogleTest builds a new fixture for each test, so no test sees the pictures of another.
  test::TempDir dir;
};

TEST_F(PicturesProgramTest, WritesEveryPictureAndFindsThemCurrent) {
  const test::ProgramResult made = run({"screens"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out + made.err, "");
  for (const char* name : picture_files) {
    const sample::Bytes svg = sample::read_file(dir.file(std::string("screens/") + name));
    // The end of the range is capped at the file's size, so an empty or shorter file fails the
    // comparison instead of being read past its end.
    EXPECT_EQ(std::string(svg.begin(), svg.begin() + std::min<std::size_t>(svg.size(), 5)), "<svg ")
        << name;
  }
  const test::ProgramResult checked = run({"--check", "screens"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out + checked.err, "");
}

TEST_F(PicturesProgramTest, CheckNamesWhatDiffersAndHowToMakeItAgain) {
  ASSERT_EQ(run({"screens"}).status, 0);
  // One picture is altered, one removed and one file added, which gives one case for each kind of
  // complaint in a single run.
  ASSERT_TRUE(sample::write_file(dir.file("screens/main-menu.svg"), {'<', 's', 'v', 'g', '>'}));
  ASSERT_EQ(::unlink(dir.file("screens/write-error.svg").c_str()), 0);
  ASSERT_TRUE(sample::write_file(dir.file("screens/old-screen.svg"), {'<'}));
  const test::ProgramResult r = run({"--check", "screens"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The text is compared as a whole, so the order counts too: the two current pictures come first,
  // then the file that belongs to none.
  EXPECT_EQ(r.err, "screens/main-menu.svg: differs from the screen it shows now\n"
                   "screens/write-error.svg: missing\n"
                   "screens/old-screen.svg: no screen is pictured there any more\n"
                   "ptminstl_pictures: make the pictures again with scripts/pictures\n");
}

TEST_F(PicturesProgramTest, UsageErrors) {
  // The first element names its type because the type of the whole list is deduced from it; the
  // bare braces after it then become argument lists too.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--check"}, {"--bogus", "d"}, {"a", "b"}}) {
    const test::ProgramResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: ptminstl_pictures [--check] DIR\n");
  }
}

} // namespace
} // namespace ptm
