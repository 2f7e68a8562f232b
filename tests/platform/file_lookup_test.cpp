// Finding the fixed names in the current directory: the exact name first, else the one entry
// that differs from it only in the case of ASCII letters, whatever locale the run is in.
#include "platform/file_lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

struct LookupCase {
  const char* what;
  std::vector<std::string> files; // made in an empty directory
  const char* name;               // looked up
  const char* expected;
};

const LookupCase lookup_cases[] = {
    {"exact name", {"PTM.RES"}, "PTM.RES", "PTM.RES"},
    {"lower case", {"ptm.res"}, "PTM.RES", "ptm.res"},
    {"mixed case", {"Ptminstl.Res"}, "PTMINSTL.RES", "Ptminstl.Res"},
    {"exact name before a case match", {"ptm.res", "PTM.RES"}, "PTM.RES", "PTM.RES"},
    {"two case matches count as none", {"ptm.res", "Ptm.res"}, "PTM.RES", "PTM.RES"},
    {"no such file", {"PTMDRV.RES"}, "PTM.RES", "PTM.RES"},
    {"a longer name is no match", {"ptm.res.old", "xptm.res"}, "PTM.RES", "PTM.RES"},
    // The letters of Turkish and Latin-1 code pages are no ASCII letters: no case of I or E.
    {"dotless i", {"ptm\xfdnstl.res"}, "PTMINSTL.RES", "PTMINSTL.RES"},
    {"dotted capital I", {"PTM\xddNSTL.RES"}, "PTMINSTL.RES", "PTMINSTL.RES"},
    {"UTF-8 dotless i", {"ptm\xc4\xb1nstl.res"}, "PTMINSTL.RES", "PTMINSTL.RES"},
    {"accented E", {"PTM.\xc9XE"}, "PTM.EXE", "PTM.EXE"},
};

// Makes the files of `c` in the current (empty) directory, looks its name up and removes them
// again; returns whether the result is the expected one.
bool lookup_as_expected(const LookupCase& c) {
  bool made = true;
  for (const std::string& file : c.files) {
    made = sample::write_file(file, {'x'}) && made;
  }
  const bool found = made && resolve_file_name(c.name) == c.expected;
  for (const std::string& file : c.files) {
    ::unlink(file.c_str());
  }
  return found;
}

constexpr int case_count = static_cast<int>(std::size(lookup_cases));

TEST(FileLookupTest, NamesMatchIgnoringTheCaseOfAsciiLettersOnly) {
  for (const LookupCase& c : lookup_cases) {
    test::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    EXPECT_TRUE(lookup_as_expected(c)) << c.what;
  }
}

// Several names that match apart from case are kept, in the order a listing shows them (by
// letter, the lower-case one first where they differ in case alone), for the message to name.
TEST(FileLookupTest, SeveralMatchesAreNamedInListingOrder) {
  test::TempDir dir;
  for (const char* name : {"PTm.exe", "Ptm.Exe", "ptm.exe", "pTM.EXE", "ptm.exe.old"}) {
    ASSERT_TRUE(sample::write_file(name, {'x'}));
  }
  const FileLookup lookup = look_up_file("PTM.EXE");
  EXPECT_EQ(lookup.path, "PTM.EXE");
  EXPECT_EQ(lookup.problem.cause, FileCause::several);
  EXPECT_EQ(lookup.problem.matches,
            (std::vector<std::string>{"ptm.exe", "pTM.EXE", "Ptm.Exe", "PTm.exe"}));
  EXPECT_EQ(file_problem_text("PTM.EXE", lookup.problem),
            "PTM.EXE: four files match: ptm.exe, pTM.EXE, Ptm.Exe, PTm.exe");
  ASSERT_TRUE(sample::write_file("PTM.EXE", {'x'}));
  EXPECT_EQ(look_up_file("PTM.EXE").problem.cause, FileCause::none);
}

// Compiles the locale `name` from its sources into `directory` with localedef; returns
// whether the compiled locale is there.
bool compile_locale(const std::string& directory, const char* source, const char* charmap,
                    const std::string& name) {
  const std::string target = directory + "/" + name;
  test::run_in_child([&] {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("localedef", "localedef", "-i", source, "-f", charmap, target.c_str(), nullptr);
    return 127;
  });
  struct stat info {};
  return ::stat((target + "/LC_CTYPE").c_str(), &info) == 0;
}

// Under Turkish locales the C library folds I to a dotless i (or leaves it alone), so a
// lookup that folds by the locale misses ptminstl.res or takes a Turkish name for it.
TEST(FileLookupTest, TurkishLocalesFindTheSameFiles) {
  test::TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string locales = dir.file("locales");
  ASSERT_EQ(::mkdir(locales.c_str(), 0700), 0);
  const struct {
    const char* charmap;
    const char* name;
  } turkish[] = {{"UTF-8", "tr_TR.UTF-8"}, {"ISO-8859-9", "tr_TR.ISO-8859-9"}};
  for (const auto& locale : turkish) {
    SCOPED_TRACE(locale.name);
    ASSERT_TRUE(compile_locale(locales, "tr_TR", locale.charmap, locale.name))
        << "localedef and the locale sources (Debian package locales) are needed";
    // The child answers 0, or the number of the first case that fails counted from 1.
    const int status = test::run_in_child([&] {
      ::setenv("LOCPATH", locales.c_str(), 1);
      if (std::setlocale(LC_ALL, locale.name) == nullptr) {
        return case_count + 1;
      }
      for (int k = 0; k < case_count; ++k) {
        if (!lookup_as_expected(lookup_cases[k])) {
          return k + 1;
        }
      }
      return 0;
    });
    ASSERT_NE(status, case_count + 1) << "the compiled locale cannot be set";
    EXPECT_EQ(status, 0) << (status > 0 && status <= case_count ? lookup_cases[status - 1].what
                                                                : "no child");
  }
}

} // namespace
} // namespace ptm
