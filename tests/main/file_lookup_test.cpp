// Looking up the installer's fixed names: the exact name first, else the one match that differs
// in the case of the letters a-z only, whatever the locale says of case.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "main/file_lookup.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

constexpr int no_locale = 77;

// In a Turkish locale the C library's case folding takes I to dotless i, not to i: a lookup
// by the locale would miss ptminstl.res there.
TEST(FileLookup, OnlyTheLettersAToZAreFoldedWhateverTheLocale) {
  test::TempDir dir;
  const std::string locales = dir.file("locales");
  const std::string make = "mkdir -p '" + locales + "' && localedef -i tr_TR -f UTF-8 '" + locales +
                           "/tr_TR.UTF-8' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    GTEST_SKIP() << "no Turkish locale can be made here (localedef and the locales sources)";
  }
  ASSERT_TRUE(sample::write_file(dir.file("ptminstl.res"), {1}));
  ASSERT_TRUE(sample::write_file(dir.file("Ptm.Res"), {1}));
  const int result = test::run_in_child([&] {
    ::setenv("LOCPATH", locales.c_str(), 1);
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr) {
      return no_locale;
    }
    const bool found = resolve_file_name("PTMINSTL.RES") == "ptminstl.res" &&
                       resolve_file_name("PTM.RES") == "Ptm.Res" &&
                       resolve_file_name("PTMDRV.RES") == "PTMDRV.RES";
    return found ? 0 : 1;
  });
  if (result == no_locale) {
    GTEST_SKIP() << "the Turkish locale made here cannot be used";
  }
  EXPECT_EQ(result, 0);
}

} // namespace
} // namespace ptm
