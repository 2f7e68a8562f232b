// Why start-up stopped, as the program built tells it: the closing message on standard output is
// the one of its slot, byte for byte as it always was, and one line on standard error names the
// file and the cause; nothing else is written there.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "config/config_block.h"
#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace ptm::e2e {
namespace {

constexpr const char* not_found = "Error locating PTM.EXE.\r\n";
constexpr const char* no_block = "Error locating configuration block.\r\n";

// Writes a sample PTM.EXE of `size` bytes holding `block`.
void write_exe(const ConfigBlock& block, std::size_t size = 180000) {
  ASSERT_TRUE(sample::write_file("PTM.EXE", sample::sample_exe(block, size)));
}

// Returns the German text of `slot` in the sample texts.
std::string german_text(int slot) {
  for (const sample::SampleText& t : sample::sample_texts()) {
    if (t.slot == slot) {
      return t.text;
    }
  }
  return {};
}

// A sample block whose major version word is 2.
ConfigBlock other_version() {
  ConfigBlock block = sample::sample_block();
  write_word(block, field::version_major, 2);
  return block;
}

// Every cause, also a system error's; with a PTMINSTL.RES that replaces the closing messages and
// the causes (the German texts), standard output is the replacement, as it always was, and the
// cause in German.
TEST(StartUpCauseEndToEnd, EachFailureKeepsItsClosingMessageAndNamesItsCause) {
  const struct {
    const char* what;
    std::function<void()> make; // makes the directory hold what fails
    std::string out;
    std::string err;    // behind "ptminstl: PTM.EXE: "; "DIR" stands for the directory
    bool texts = false; // the German texts in PTMINSTL.RES
  } cases[] = {
      {"missing", [] {}, not_found, "no such file in DIR"},
      {"read-only",
       [] {
         write_exe(sample::sample_block());
         ::chmod("PTM.EXE", 0444);
       },
       not_found, "read-only"},
      {"two names",
       [] {
         ASSERT_TRUE(sample::write_file("ptm.exe", sample::sample_exe(sample::sample_block())));
         ASSERT_TRUE(sample::write_file("Ptm.Exe", sample::sample_exe(sample::sample_block())));
       },
       not_found, "two files match: ptm.exe, Ptm.Exe"},
      {"a directory", [] { ::mkdir("PTM.EXE", 0755); }, not_found, "not a regular file"},
      {"a link to itself", [] { ASSERT_EQ(::symlink("PTM.EXE", "PTM.EXE"), 0); }, not_found,
       std::strerror(ELOOP)},
      {"too short", [] { ASSERT_TRUE(sample::write_file("PTM.EXE", sample::Bytes(1200, 'x'))); },
       no_block, "1200 bytes, too short to hold the settings"},
      {"no magic", [] { ASSERT_TRUE(sample::write_file("PTM.EXE", sample::Bytes(180000, 0))); },
       no_block, "no configuration block at byte 171250 (not the viewer's program)"},
      {"another version", [] { write_exe(other_version()); }, "Incorrect installer version.\r\n",
       "settings of version 2.1.98, not 1.1.98"},
      {"missing, German texts", [] {}, "PTM.EXE nicht gefunden.\r\n",
       "keine Datei dieses Namens in DIR", true},
      {"read-only, German texts",
       [] {
         write_exe(sample::sample_block());
         ::chmod("PTM.EXE", 0444);
       },
       "PTM.EXE nicht gefunden.\r\n", "schreibgeschützt", true},
      {"too short, German texts",
       [] { ASSERT_TRUE(sample::write_file("PTM.EXE", sample::Bytes(1200, 'x'))); },
       "Konfigurationsblock nicht gefunden.\r\n", "1200 Bytes, zu kurz für die Einstellungen",
       true},
      {"two names, German texts",
       [] {
         ASSERT_TRUE(sample::write_file("ptm.exe", sample::sample_exe(sample::sample_block())));
         ASSERT_TRUE(sample::write_file("Ptm.Exe", sample::sample_exe(sample::sample_block())));
       },
       "PTM.EXE nicht gefunden.\r\n", "2 Dateien passen zum Namen: ptm.exe, Ptm.Exe", true},
      {"another version, German texts", [] { write_exe(other_version()); }, german_text(4),
       "Einstellungen der Version 2.1.98, nicht 1.1.98", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test::TempDir dir;
    if (c.texts) {
      ASSERT_TRUE(sample::write_file("PTMINSTL.RES", sample::sample_text_library()));
    }
    c.make();
    const test::ProgramResult run = test::run_program(PTMINSTL_BINARY, {}, dir.path);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, c.out);
    std::string err = c.err;
    if (const std::size_t at = err.find("DIR"); at != std::string::npos) {
      err.replace(at, 3, dir.path);
    }
    EXPECT_EQ(run.err, "ptminstl: PTM.EXE: " + err + "\n");
  }
}

// The lock another run holds is told from the lock itself.
TEST(StartUpCauseEndToEnd, APtmExeAnotherRunHoldsIsInUse) {
  const test::TempDir dir;
  write_exe(sample::sample_block());
  const int holder = ::open("PTM.EXE", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const test::ProgramResult run = test::run_program(PTMINSTL_BINARY, {}, dir.path);
  ::close(holder);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, not_found);
  EXPECT_EQ(run.err, "ptminstl: PTM.EXE: in use by another program (a running ptminstl or "
                     "ptmcfg)\n");
}

} // namespace
} // namespace ptm::e2e
