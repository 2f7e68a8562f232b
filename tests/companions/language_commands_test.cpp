// ptmcfg language on a sample installation, with the languages the build made: the round trip
// through every language and back, own texts kept without --force, and nothing but
// PTMINSTL.RES ever changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "companion_run.h"
#include "companions/language_commands.h"
#include "sample/sample_files.h"
#include "support/directory_snapshot.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

// One run of ptmcfg language: the words behind the command, what it said.
test::CompanionRun language(const Languages& languages, const std::vector<std::string>& words) {
  // No directory is handed over here: the invocation carries just the words. Those beginning with
  // "--" become options and the rest arguments, each kind in its own order, so {"--force", "fr"}
  // and {"fr", "--force"} give the same run.
  Invocation invocation;
  for (const std::string& word : words) {
    (word.rfind("--", 0) == 0 ? invocation.options : invocation.args).push_back(word);
  }
  Output output;
  output.program = "ptmcfg";
  int status = check_language_of(languages, invocation, output);
  // The check comes first and the command runs only if it passes. Both write into the same output,
  // so a refusal by either reaches the caller in err, with its status.
  if (status == status_ok) {
    status = run_language_of(languages, invocation, output);
  }
  return {status, output.out, output.err};
}

// Returns the lines of a directory snapshot but those of a PTMINSTL.RES (in any case).
std::string without_text_library(const std::string& snapshot) {
  std::istringstream lines(snapshot);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    // The whole line goes, so making, changing or removing the library leaves the filtered text
    // the same, while a change to another entry still shows.
    if (line.find("PTMINSTL.RES") == std::string::npos &&
        line.find("ptminstl.res") == std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept;
}

// A sample installation in a fresh directory, and the languages the build made.
class LanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block()));
    // The tests spell these names out, in the refusal that lists them and in the JSON, so another
    // language in the build has to be added there too.
    ASSERT_EQ(languages.names, (std::vector<std::string>{"de", "fr"}));
    // Taken before a test adds anything. It holds no PTMINSTL.RES, which is why a test that ends
    // with "none" can compare the whole snapshot with it.
    initial = test::directory_snapshot(dir.path);
  }

  // Returns the bytes of the library of `name`, or of the file `path` in the installation.
  std::string installed(const std::string& name) const {
    return bytes(language_library(languages, name));
  }
  static std::string bytes(const std::string& path) {
    const sample::Bytes read = sample::read_file(path);
    // Built from the iterator pair, so zero bytes inside a library are kept and take part in the
    // comparisons.
    return {read.begin(), read.end()};
  }
  // Says what `ptmcfg language` shows of the installation.
  std::string shown() const { return language(languages, {}).out; }

  test::TempDir dir;
  const Languages languages = languages_in(PTM_LANGUAGES_BUILD_DIR);
  std::string initial;
};

// One step of the round trip: the words, and the language the installation then speaks.
struct Step {
  std::vector<std::string> words;
  // Also the exact line the command shows, and, unless it is "built-in", the name of the library
  // whose bytes must be installed.
  const char* language;
  bool writes; // whether the step changes PTMINSTL.RES
};

TEST_F(LanguageTest, RoundTripThroughEveryLanguageChangesNothingElse) {
  // The steps pass through the six possible changes between built-in, de and fr: built-in to de,
  // de to fr, fr to built-in, built-in to fr, fr to de, de to built-in. The repeated "fr" and
  // "none" ask for what is already there and must not write.
  const Step steps[] = {
      {{}, "built-in", false}, {{"de"}, "de", true},         {{"fr"}, "fr", true},
      {{"fr"}, "fr", false},   {{"none"}, "built-in", true}, {{"none"}, "built-in", false},
      {{"fr"}, "fr", true},    {{"de"}, "de", true},         {{"none"}, "built-in", true},
  };
  for (const Step& step : steps) {
    // The show step has no words, and front() on an empty vector is undefined, hence the test.
    SCOPED_TRACE(step.words.empty() ? "(show)" : step.words.front());
    const std::string before = test::directory_snapshot(dir.path);
    const test::CompanionRun run = language(languages, step.words);
    EXPECT_EQ(run.status, status_ok) << run.err;
    EXPECT_EQ(run.err, "");
    // Showing prints the language; a change that succeeds prints nothing.
    EXPECT_EQ(run.out, step.words.empty() ? std::string(step.language) + "\n" : "");
    EXPECT_EQ(shown(), std::string(step.language) + "\n");
    // Taken after shown() has run as well, so a show that wrote something would count as a change
    // of this step.
    const std::string after = test::directory_snapshot(dir.path);
    EXPECT_EQ(after != before, step.writes) << test::snapshot_difference(before, after);
    // Compared with the start and not with the step before, so small changes cannot add up
    // unnoticed over the steps.
    EXPECT_EQ(without_text_library(after), without_text_library(initial))
        << test::snapshot_difference(initial, after);
    // The built-in texts are the absence of the file: "none" removes it and leaves no empty
    // library behind.
    if (std::string(step.language) == "built-in") {
      EXPECT_FALSE(test::file_exists(dir.file("PTMINSTL.RES")));
    } else {
      EXPECT_EQ(bytes(dir.file("PTMINSTL.RES")), installed(step.language));
    }
  }
  EXPECT_EQ(test::directory_snapshot(dir.path), initial);
}

TEST_F(LanguageTest, OwnTextsAreNeitherReplacedNorRemovedWithoutForce) {
  // A built library with three bytes more: it begins exactly like "de" but must count as own
  // texts, so a match of the beginning is not enough.
  ASSERT_TRUE(test::write_text_file(dir.file("PTMINSTL.RES"), installed("de") + "own"));
  EXPECT_EQ(shown(), "own texts\n");
  const std::string before = test::directory_snapshot(dir.path);
  // One word would replace the file, the other would remove it; both are refused, and the message
  // has to name the way out, --force.
  for (const char* wanted : {"fr", "none"}) {
    const test::CompanionRun run = language(languages, {wanted});
    EXPECT_EQ(run.status, status_file_error) << wanted;
    EXPECT_NE(run.err.find("holds texts of its own"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
    EXPECT_EQ(test::directory_snapshot(dir.path), before) << wanted;
  }
  EXPECT_EQ(language(languages, {"--force", "fr"}).status, status_ok);
  EXPECT_EQ(bytes(dir.file("PTMINSTL.RES")), installed("fr"));
  EXPECT_EQ(without_text_library(test::directory_snapshot(dir.path)),
            without_text_library(initial));
}

TEST_F(LanguageTest, RefusalsLeaveEverythingAsItWas) {
  // With "de" in place, "fr" and "none" are real changes, and "de" at the end is none.
  ASSERT_TRUE(test::write_text_file(dir.file("PTMINSTL.RES"), installed("de")));
  ASSERT_EQ(::chmod(dir.file("PTMINSTL.RES").c_str(), 0444), 0);
  const std::string before = test::directory_snapshot(dir.path);
  // --force gives up own texts but does not override a read-only file. The unknown name is a usage
  // error although the file is read-only too.
  const struct {
    std::vector<std::string> words;
    int status;
    const char* said;
  } refusals[] = {
      {{"fr"}, status_file_error, "PTMINSTL.RES: read-only"},
      {{"--force", "none"}, status_file_error, "PTMINSTL.RES: read-only"},
      {{"xx"}, status_usage_error, "no language 'xx' is installed (installed: de, fr; or none)"},
  };
  for (const auto& refusal : refusals) {
    const test::CompanionRun run = language(languages, refusal.words);
    EXPECT_EQ(run.status, refusal.status) << refusal.said;
    EXPECT_NE(run.err.find(refusal.said), std::string::npos) << run.err;
    EXPECT_EQ(test::directory_snapshot(dir.path), before) << refusal.said;
  }
  // The language it is already is no change, read-only or not.
  EXPECT_EQ(language(languages, {"de"}).status, status_ok);
  EXPECT_EQ(test::directory_snapshot(dir.path), before);
}

// PTM.EXE held by another run is worth a retry, as for every command; a PTMINSTL.RES that is a
// link is never written through, --force or not.
TEST_F(LanguageTest, AnEditInTheWayOrALinkChangesNothing) {
  // A flock belongs to the open file description, so this one stands in the way of a second open
  // even within the same process. LOCK_NB makes a lock that cannot be had fail the test instead of
  // hanging it.
  const int held = ::open(dir.file("PTM.EXE").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const test::CompanionRun in_use = language(languages, {"de"});
  ::close(held);
  EXPECT_EQ(in_use.status, status_in_use) << in_use.err;
  EXPECT_EQ(test::directory_snapshot(dir.path), initial);

  ASSERT_EQ(::mkdir(dir.file("own").c_str(), 0755), 0);
  // The target lies apart from the link, so a write through the link would change this file.
  const std::string target = dir.file("own/texts.res");
  ASSERT_TRUE(test::write_text_file(target, "own texts"));
  ASSERT_EQ(::symlink(target.c_str(), dir.file("PTMINSTL.RES").c_str()), 0);
  const std::string before = test::directory_snapshot(dir.path);
  const test::CompanionRun linked = language(languages, {"--force", "fr"});
  EXPECT_EQ(linked.status, status_file_error);
  EXPECT_NE(linked.err.find("a symbolic link"), std::string::npos) << linked.err;
  EXPECT_EQ(test::directory_snapshot(dir.path), before);
  // Read by its own path, so the check does not rest on how a snapshot treats links or
  // subdirectories.
  EXPECT_EQ(bytes(target), "own texts");
}

TEST_F(LanguageTest, ALibraryOfAnotherCaseIsReplacedUnderItsNameAndKeepsItsPermissions) {
  ASSERT_TRUE(test::write_text_file(dir.file("ptminstl.res"), installed("de")));
  ASSERT_EQ(::chmod(dir.file("ptminstl.res").c_str(), 0640), 0);
  EXPECT_EQ(shown(), "de\n");
  EXPECT_EQ(language(languages, {"fr"}).status, status_ok);
  EXPECT_EQ(bytes(dir.file("ptminstl.res")), installed("fr"));
  // On a file system that tells case apart, writing the upper-case name would leave two libraries
  // side by side.
  EXPECT_FALSE(test::file_exists(dir.file("PTMINSTL.RES")));
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("ptminstl.res").c_str(), &info), 0);
  // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
  // and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  EXPECT_EQ(language(languages, {"none"}).status, status_ok);
  EXPECT_FALSE(test::file_exists(dir.file("ptminstl.res")));
  EXPECT_EQ(test::directory_snapshot(dir.path), initial);
}

TEST_F(LanguageTest, JsonTellsTheLanguageAndTheChange) {
  // The four runs build on each other: the second installs "de", so the third finds old and new
  // alike and reports no change, and the last shows "de". The expected texts have their members in
  // alphabetical order, without spaces.
  EXPECT_EQ(test::parsed_json(language(languages, {"--json"}).out),
            R"({"installed":["de","fr"],"language":"built-in"})");
  EXPECT_EQ(test::parsed_json(language(languages, {"--json", "de"}).out),
            R"({"changed":true,"new":"de","old":"built-in"})");
  EXPECT_EQ(test::parsed_json(language(languages, {"--json", "de"}).out),
            R"({"changed":false,"new":"de","old":"de"})");
  EXPECT_EQ(test::parsed_json(language(languages, {"--json"}).out),
            R"({"installed":["de","fr"],"language":"de"})");
}

TEST_F(LanguageTest, WithoutPtmExeNothingIsMade) {
  ASSERT_EQ(::unlink(dir.file("PTM.EXE").c_str()), 0);
  const std::string before = test::directory_snapshot(dir.path);
  const test::CompanionRun run = language(languages, {"fr"});
  // A missing PTM.EXE is a file error, unlike a locked one, which gives status_in_use.
  EXPECT_EQ(run.status, status_file_error);
  EXPECT_NE(run.err.find("PTM.EXE"), std::string::npos) << run.err;
  EXPECT_EQ(test::directory_snapshot(dir.path), before);
}

} // namespace
} // namespace ptm
