// The sample program's command line: its help, the usage errors, and the directories it
// refuses, takes, or writes over only when told --force.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;

// Any failure of stat counts as absent, and links are followed, so a link that leads nowhere does
// not exist here either.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class SampleProgramTest : public ::testing::Test {
protected:
  // Relative directory names in the arguments resolve inside the fixture's temporary directory,
  // where dir.file() then finds what was made.
  test::ProgramResult run(const std::vector<std::string>& args) {
    return test::run_program(PTM_SAMPLE_BINARY, args, dir.path);
  }
  // Whether `name` in the directory holds what the sample program writes as PTM.EXE.
  bool is_sample_exe(const std::string& name) {
    // The expected bytes are built in the test process by the sample library, so a change to the
    // sample needs no stored copy to be updated.
    return sample::read_file(dir.file(name + "/PTM.EXE")) ==
           sample::sample_exe(sample::sample_block());
  }

  test::TempDir dir;
};

TEST_F(SampleProgramTest, HelpGoesToStandardOutputAndMakesNothing) {
  const test::ProgramResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  // A search backwards from position 0 can match only at the very start, so this tests for a
  // prefix; the help text after the usage line is checked by its key words alone.
  EXPECT_EQ(r.out.rfind("usage: ptminstl_sample [--texts] [--force] DIR\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--force"), std::string::npos);
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(exists(dir.file("PTM.EXE")));
}

TEST_F(SampleProgramTest, UsageErrorsGoToStandardErrorWithStatusTwo) {
  // The rows also fix how arguments are read: an option is recognised after the directory as well
  // as before it, and an unknown option is an error even when --help came first.
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{}, "no directory given"},
      {{"--texts"}, "no directory given"},
      {{"--bogus", "d"}, "unknown option --bogus"},
      {{"d", "-t"}, "unknown option -t"},
      {{"--help", "--forse"}, "unknown option --forse"},
      {{"d", "e"}, "one directory only"},
  };
  for (const auto& c : cases) {
    const test::ProgramResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.reason;
    EXPECT_EQ(r.out, "") << c.reason;
    EXPECT_EQ(r.err, std::string("ptminstl_sample: ") + c.reason +
                         "\nusage: ptminstl_sample [--texts] [--force] DIR\n"
                         "       ptminstl_sample --help\n");
    // Three of the rows name d as a directory next to a faulty argument, so this shows that the
    // whole command line is judged before anything is made.
    EXPECT_FALSE(exists(dir.file("d"))) << c.reason;
  }
}

TEST_F(SampleProgramTest, MakesAMissingOrEmptyDirectory) {
  // The option is tried on both sides of the directory. After "--" a leading dash no longer marks
  // an option, so "-dash" is taken as a directory name.
  const struct {
    std::vector<std::string> args;
    const char* made;
    bool texts;
  } cases[] = {
      {{"new"}, "new", false},
      {{"--texts", "before"}, "before", true},
      {{"after", "--texts"}, "after", true},
      {{"--", "-dash"}, "-dash", false},
      {{"empty"}, "empty", false},
  };
  // Only this directory exists beforehand; the program has to make the other four itself.
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
  for (const auto& c : cases) {
    const test::ProgramResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.made << ": " << r.err;
    EXPECT_EQ(r.out + r.err, "") << c.made;
    EXPECT_TRUE(is_sample_exe(c.made)) << c.made;
    // Two truth values are compared, so the texts file must be there with --texts and must be
    // absent without it.
    EXPECT_EQ(exists(dir.file(std::string(c.made) + "/PTMINSTL.RES")), c.texts) << c.made;
  }
}

TEST_F(SampleProgramTest, RefusesADirectoryThatHoldsFiles) {
  const std::string target = dir.file("mine");
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  // These six bytes stand for a user's own file; finding them unchanged after the run proves that
  // nothing was written over them.
  const Bytes own = {'m', 'y', ' ', 'e', 'x', 'e'};
  ASSERT_TRUE(sample::write_file(target + "/PTM.EXE", own));
  const test::ProgramResult r = run({"mine"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ptminstl_sample: mine already holds files (--force writes the sample in it)\n");
  EXPECT_EQ(sample::read_file(target + "/PTM.EXE"), own);
  // The refusal must come before the first write, so no other file of the sample may appear beside
  // the user's.
  EXPECT_FALSE(exists(target + "/PTM.RES"));
}

TEST_F(SampleProgramTest, ForceWritesTheSampleOverAnEarlierOne) {
  // The first run writes the texts file on purpose: without it, the later check that a forced run
  // without --texts removes it would pass for nothing.
  ASSERT_EQ(run({"demo", "--texts"}).status, 0);
  const Bytes notes = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(sample::write_file(dir.file("demo/notes.txt"), notes));
  // With the executable spoilt, is_sample_exe can hold only if the forced run writes it anew. The
  // notes file is foreign to the sample and must survive.
  ASSERT_TRUE(sample::write_file(dir.file("demo/PTM.EXE"), notes));
  const test::ProgramResult r = run({"--force", "demo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_sample_exe("demo"));
  EXPECT_FALSE(exists(dir.file("demo/PTMINSTL.RES"))); // no texts of the earlier run stay
  EXPECT_EQ(sample::read_file(dir.file("demo/notes.txt")), notes);
  // This run brings the texts file back, so that it can be renamed to lower case below.
  ASSERT_EQ(run({"--force", "--texts", "demo"}).status, 0);
  EXPECT_EQ(sample::read_file(dir.file("demo/PTMINSTL.RES")), sample::sample_text_library());
  // The installer takes a lower-case texts file where no upper-case one is: it goes too.
  ASSERT_EQ(::rename(dir.file("demo/PTMINSTL.RES").c_str(), dir.file("demo/ptminstl.res").c_str()),
            0);
  ASSERT_EQ(run({"--force", "demo"}).status, 0);
  EXPECT_FALSE(exists(dir.file("demo/ptminstl.res")));
}

TEST_F(SampleProgramTest, RefusesAPathThatIsNotADirectory) {
  ASSERT_TRUE(sample::write_file(dir.file("file"), {1, 2, 3}));
  // Trying both forms shows that --force allows writing into a filled directory but does not let a
  // plain file be replaced by one.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"file"}, std::vector<std::string>{"--force", "file"}}) {
    const test::ProgramResult r = run(args);
    EXPECT_EQ(r.status, 1);
    // Only the program's name at the start is required, which leaves the wording of the reason
    // open.
    EXPECT_EQ(r.err.rfind("ptminstl_sample: ", 0), 0u) << r.err;
    EXPECT_EQ(sample::read_file(dir.file("file")), (Bytes{1, 2, 3}));
  }
}

} // namespace
} // namespace ptm
