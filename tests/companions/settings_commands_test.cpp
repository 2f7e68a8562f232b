// ptmcfg show, get and set on an installation: the values as the screen shows them with the
// built-in texts, the start-up errors of the installer, and changes that touch the named fields
// only, checked all before anything is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "companion_run.h"
#include "companions/settings_commands.h"
#include "config/config_block.h"
#include "model/target_file.h"
#include "platform/system_calls.h"
#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using test::CompanionRun;

constexpr const char* sample_show = "default_printer=LaserJet\n"
                                    "printer_port=LPT1\n"
                                    "page_delay=5\n"
                                    "show_export_results=YES\n"
                                    "right_mouse_function=VIEW\n"
                                    "prompt_before_kill=YES\n"
                                    "beep_when_done=NO\n"
                                    "startup_function=OPEN\n"
                                    "gallery_extension=GAL\n"
                                    "save_screen_type=PCX\n"
                                    "menu_type=PULL DOWN\n"
                                    "image_memory=EXTENDED OR VIRTUAL\n"
                                    "macbinary_header=NO\n"
                                    "iff_compression=YES\n"
                                    "compress_tiff=YES\n"
                                    "expand_grey_tiff=NO\n"
                                    "create_grey_tiff=NO\n"
                                    "export_type=TIF\n"
                                    "export_path=C:\\PICTURES\\EXPORT\\\n"
                                    "drive_map=ABCD\n"
                                    "pub_path=C:\\PTM\\\n";

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override { install(sample::sample_block()); }
  void TearDown() override { fail_stream_call_at(0, StreamFault::fail); }

  // Makes the test's directory an installation whose PTM.EXE holds `block`.
  void install(const ConfigBlock& block) {
    ASSERT_TRUE(test::write_installation(dir.path, block));
    exe_before = sample::read_file(exe());
  }

  std::string exe() const { return dir.file("PTM.EXE"); }
  bool exe_unchanged() const { return sample::read_file(exe()) == exe_before; }

  test::TempDir dir;
  sample::Bytes exe_before;
};

TEST_F(SettingsTest, ShowListsEverySettingInScreenOrder) {
  const CompanionRun run = test::run_ptmcfg({"show"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, sample_show);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(exe_unchanged());
}

TEST_F(SettingsTest, GetGivesWhatShowShows) {
  const CompanionRun shown = test::run_ptmcfg({"show"});
  std::string gathered;
  for (int index = 0; index < 21; ++index) {
    const CompanionRun run = test::run_ptmcfg({"get", setting_name(index)});
    EXPECT_EQ(run.status, 0) << run.err;
    gathered += std::string(setting_name(index)) + "=" + run.out;
  }
  EXPECT_EQ(gathered, shown.out);
  // Names in any case; an unknown one with the closest known name.
  EXPECT_EQ(test::run_ptmcfg({"get", "Page_Delay"}).out, "5\n");
  EXPECT_EQ(test::run_ptmcfg({"set", "-n", "PAGE_DELAY=6", "Menu_Type=drop down"}).out,
            "page_delay: 5 -> 6\nmenu_type: PULL DOWN -> DROP DOWN\n");
  const struct {
    const char* name;
    const char* err;
  } unknown[] = {
      {"pagedelay", "unknown setting 'pagedelay' (did you mean 'page_delay'?)"},
      {"Beep_When_Don", "unknown setting 'Beep_When_Don' (did you mean 'beep_when_done'?)"},
      {"menu_tpye", "unknown setting 'menu_tpye' (did you mean 'menu_type'?)"},
      {"export_pth", "unknown setting 'export_pth' (did you mean 'export_path'?)"},
      {"export", "unknown setting 'export' (show lists them)"}, // export_type or export_path
      {"pub", "unknown setting 'pub' (did you mean 'pub_path'?)"},
      {"delay", "unknown setting 'delay' (show lists them)"},
      {"colour", "unknown setting 'colour' (show lists them)"},
  };
  for (const auto& u : unknown) {
    const CompanionRun run = test::run_ptmcfg({"get", u.name});
    EXPECT_EQ(run.status, 2) << u.name;
    EXPECT_EQ(run.err, std::string("ptmcfg: ") + u.err + "\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(SettingsTest, ValuesTheScreenShowsNoWordForAreTheirRawNumbersAndTextsAreAsStored) {
  ConfigBlock block = sample::sample_block();
  write_word(block, field::default_printer, 3);
  write_word(block, field::printer_port, 0x0100);
  write_word(block, field::right_mouse_function, 5);
  write_word(block, field::startup_function, 9);
  write_word(block, field::menu_type, 0);
  write_word(block, field::image_memory, 0);
  write_word(block, field::page_delay, 65535);
  write_word(block, field::show_export_results, 1);
  write_text(block, field::gallery_extension, "a "); // lower case and a blank, kept
  for (int k = 0; k < 4; ++k) {                      // no terminator in its field
    block.bytes[field::save_screen_type.offset + k] = static_cast<std::uint8_t>('W' + k);
  }
  write_text(block, field::export_type, "\x81\x01\xFF"); // glyphs, a graphic and 0xFF
  write_text(block, field::pub_path, "C:\\PTM");         // no closing backslash added
  write_text(block, field::drive_map, "");
  install(block);
  const CompanionRun run = test::run_ptmcfg({"show"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string expected = "default_printer=#3\n"
                               "printer_port=#256\n"
                               "page_delay=65535\n"
                               "show_export_results=YES\n"
                               "right_mouse_function=#5\n"
                               "prompt_before_kill=YES\n"
                               "beep_when_done=NO\n"
                               "startup_function=#9\n"
                               "gallery_extension=a \n"
                               "save_screen_type=WXYZ\n"
                               "menu_type=#0\n"
                               "image_memory=#0\n"
                               "macbinary_header=NO\n"
                               "iff_compression=YES\n"
                               "compress_tiff=YES\n"
                               "expand_grey_tiff=NO\n"
                               "create_grey_tiff=NO\n"
                               "export_type=\u00FC\u263A\u00A0\n"
                               "export_path=C:\\PICTURES\\EXPORT\\\n"
                               "drive_map=\n"
                               "pub_path=C:\\PTM\n";
  EXPECT_EQ(run.out, expected);
}

TEST_F(SettingsTest, AnEmptyPubPathIsShownEmptyNotFilledFromTheDirectory) {
  ConfigBlock block = sample::sample_block();
  write_text(block, field::pub_path, "");
  install(block);
  const CompanionRun run = test::run_ptmcfg({"get", "pub_path"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "\n");
  EXPECT_TRUE(exe_unchanged());
}

TEST_F(SettingsTest, JsonHoldsTheSameValuesTyped) {
  const CompanionRun run = test::run_ptmcfg({"show", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.out.size(), 4u);
  EXPECT_EQ(run.out.substr(0, 13), "{\n  \"settings");
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
  // One setting a line, words and texts as strings, the page delay as a number.
  for (const char* line :
       {"\n    \"default_printer\": \"LaserJet\",\n", "\n    \"page_delay\": 5,\n",
        "\n    \"menu_type\": \"PULL DOWN\",\n", "\n    \"pub_path\": \"C:\\\\PTM\\\\\"\n  },\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(test::parsed_json(run.out).find("invalid"), std::string::npos);
}

TEST_F(SettingsTest, AReplacedTextLibraryChangesNothingPrintedOrAccepted) {
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), sample::sample_text_library()));
  const CompanionRun run = test::run_ptmcfg({"show"});
  EXPECT_EQ(run.out, sample_show);
  const CompanionRun set = test::run_ptmcfg({"set", "-n", "beep_when_done=YES"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "beep_when_done: NO -> YES\n");
  ::unlink(exe().c_str());
  const CompanionRun missing = test::run_ptmcfg({"show"});
  EXPECT_EQ(missing.err, "ptmcfg: Error locating PTM.EXE: no such file in " + dir.path + "\n");
}

TEST_F(SettingsTest, StartUpFailuresAreTheInstallersTextsWithStatusOne) {
  ConfigBlock bad_magic = sample::sample_block();
  bad_magic.bytes[3] = 'x';
  ConfigBlock bad_version = sample::sample_block();
  write_word(bad_version, field::version_tag, 97);
  const struct {
    const char* what;
    ConfigBlock block;
    bool exe_there;
    std::string err;
  } cases[] = {
      {"no PTM.EXE", sample::sample_block(), false,
       "ptmcfg: Error locating PTM.EXE: no such file in " + dir.path + "\n"},
      {"magic", bad_magic, true, "ptmcfg: Error locating configuration block.\n"},
      {"version", bad_version, true, "ptmcfg: Incorrect installer version.\n"},
  };
  for (const auto& c : cases) {
    install(c.block);
    if (!c.exe_there) {
      ::unlink(exe().c_str());
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show"},
                                                 {"get", "menu_type"},
                                                 {"set", "menu_type=DROP DOWN"},
                                                 {"drivers", "svga"},
                                                 {"install", "svga", "None"}}) {
      const CompanionRun run = test::run_ptmcfg(args);
      EXPECT_EQ(run.status, 1) << c.what << " " << args[0];
      EXPECT_EQ(run.err, c.err) << c.what << " " << args[0];
      EXPECT_EQ(run.out, "") << c.what << " " << args[0];
    }
    if (c.exe_there) {
      EXPECT_TRUE(exe_unchanged()) << c.what;
    }
  }
}

// A read that fails with an error is no short file: the installer ends with slot 5 there, and a
// companion must not take the half it read (the magic and version among it) for the block.
TEST_F(SettingsTest, AReadErrorOfTheBlockIsTheInstallersStartUpError) {
  const sample::Bytes ptm_res_before = sample::read_file(dir.file("PTM.RES"));
  for (StreamFault fault : {StreamFault::short_io, StreamFault::fail}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"show"},
                                                 {"set", "page_delay=9"},
                                                 {"drivers", "svga"},
                                                 {"install", "svga", "None"}}) {
      fail_stream_call_at(2, fault); // 1 opens PTM.EXE, 2 reads the block
      const CompanionRun run = test::run_ptmcfg(args);
      fail_stream_call_at(0, StreamFault::fail);
      EXPECT_EQ(run.status, 1) << args[0] << " " << static_cast<int>(fault);
      EXPECT_EQ(run.err, "ptmcfg: Error locating configuration block: PTM.EXE: Input/output "
                         "error\n")
          << args[0];
      EXPECT_EQ(run.out, "") << args[0];
    }
  }
  EXPECT_TRUE(exe_unchanged());
  EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), ptm_res_before);
}

TEST_F(SettingsTest, ALowerCaseNameIsFoundAsTheInstallerFindsIt) {
  ASSERT_EQ(::rename(exe().c_str(), dir.file("ptm.exe").c_str()), 0);
  const CompanionRun run = test::run_ptmcfg({"set", "page_delay=9"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_word(test::block_on_file(dir.file("ptm.exe")), field::page_delay), 9);
}

TEST_F(SettingsTest, WhileAnotherRunHoldsPtmExeItIsInUse) {
  const int holder = ::open(exe().c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const sample::Bytes main_library = sample::read_file(dir.file("PTM.RES"));
  // An installation waits for the installer too: it would work on the same libraries; a set
  // that would change nothing as well, as the installer may save other values meanwhile; and
  // -n, which says what they would do, as they do. In use is worth a retry.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "page_delay=7"},
        {"set", "page_delay=5"},
        {"set", "-n", "page_delay=7"},
        {"install", "svga", "None"},
        {"install", "-n", "svga", "None"},
        {"-w", "0.2", "install", "svga", "Kestrel Prism 640"}}) {
    const CompanionRun run = test::run_ptmcfg(args);
    EXPECT_EQ(run.status, status_in_use) << args[0];
    EXPECT_EQ(run.err, "ptmcfg: Error locating PTM.EXE: in use by another program (a running "
                       "ptminstl or ptmcfg)\n")
        << args[0];
    EXPECT_EQ(run.out, "") << args[0];
  }
  // What only reads says so, and reads what is on the disk.
  const std::string held = "ptmcfg: warning: PTM.EXE: in use by another program (a running "
                           "ptminstl or ptmcfg): changes it has not saved are not shown\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } readers[] = {
      {{"get", "page_delay"}, "5\n"},
      {{"drivers", "printer"},
       "  None\n  Acme DotWriter 9\n* Bramble Inkline 24\n"
       "  Corvid LaserPage 4\n  Dunmore Plotline\n  Fennel ColorJet\n"},
  };
  for (const auto& r : readers) {
    const CompanionRun run = test::run_ptmcfg(r.args);
    EXPECT_EQ(run.status, 0) << r.args[0] << run.err;
    EXPECT_EQ(run.out, r.out);
    EXPECT_EQ(run.err, held);
  }
  EXPECT_EQ(test::run_ptmcfg({"show"}).out, sample_show);
  ::close(holder);
  EXPECT_TRUE(exe_unchanged());
  EXPECT_EQ(sample::read_file(dir.file("PTM.RES")), main_library);
  EXPECT_EQ(test::run_ptmcfg({"set", "page_delay=7"}).status, 0);
}

// However often another run takes the lock and lets it go, a set that does not get it says the
// file is in use, never that it cannot be found: the cause is what the lock itself said.
TEST_F(SettingsTest, ALockLetGoMeanwhileIsStillInUse) {
  const pid_t toggler = test::toggle_lock_in_child("PTM.EXE");
  ASSERT_GT(toggler, 0);
  const std::string in_use = "ptmcfg: Error locating PTM.EXE: in use by another program (a "
                             "running ptminstl or ptmcfg)\n";
  int done = 0;
  for (int run = 0; run < 400; ++run) {
    const CompanionRun set =
        test::run_ptmcfg({"set", run % 2 == 0 ? "page_delay=7" : "page_delay=5"});
    if (set.status == 0) {
      ++done;
    } else {
      EXPECT_EQ(set.status, status_in_use);
      EXPECT_EQ(set.err, in_use);
    }
  }
  ::kill(toggler, SIGKILL);
  ::waitpid(toggler, nullptr, 0);
  EXPECT_GE(done, 0);
}

// A read-only PTM.EXE, as copies from old disks are: what only reads works with a warning, a set
// that changes nothing too, and one that would write it is refused with the cause, its -n too.
TEST_F(SettingsTest, AReadOnlyPtmExeIsReadButNeverWritten) {
  ASSERT_EQ(::chmod(exe().c_str(), 0444), 0);
  const std::string warning =
      "ptmcfg: warning: the installer would not start here: PTM.EXE: read-only\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"show"}, 0, sample_show, warning},
      {{"get", "drive_map"}, 0, "ABCD\n", warning},
      {{"set", "-n", "page_delay=6"}, 1, "", "ptmcfg: Error locating PTM.EXE: read-only\n"},
      {{"set", "-n", "page_delay=5"}, 0, "", warning},
      {{"set", "page_delay=5", "menu_type=pull down"}, 0, "", warning},
      {{"set", "page_delay=6"}, 1, "", "ptmcfg: Error locating PTM.EXE: read-only\n"},
      {{"set", "--json", "page_delay=6"}, 1, "", "ptmcfg: Error locating PTM.EXE: read-only\n"},
      // install writes PTM.RES alone.
      {{"install", "svga", "None"}, 0, "", warning},
  };
  for (const auto& c : cases) {
    const CompanionRun run = test::run_ptmcfg(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back();
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
  }
  EXPECT_TRUE(exe_unchanged());
  ::chmod(exe().c_str(), 0644);
}

// -w: set waits for the lock until its deadline, so runs in parallel queue up instead of failing.
TEST_F(SettingsTest, SetWaitsForTheLock) {
  const int holder = ::open(exe().c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const CompanionRun impatient = test::run_ptmcfg({"-w", "0.05", "set", "page_delay=7"});
  EXPECT_EQ(impatient.status, status_in_use);
  EXPECT_NE(impatient.err.find("in use"), std::string::npos);
  std::thread release([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::close(holder);
  });
  const CompanionRun patient = test::run_ptmcfg({"--wait=60", "set", "page_delay=7"});
  release.join();
  EXPECT_EQ(patient.status, 0) << patient.err;
  EXPECT_EQ(read_word(test::block_on_file(exe()), field::page_delay), 7);
}

TEST_F(SettingsTest, SetChangesTheNamedFieldsAndNothingElse) {
  const CompanionRun run = test::run_ptmcfg({"set", "page_delay=12", "default_printer=dot matrix",
                                             "gallery_extension=jpg", "export_path=c:\\out",
                                             "beep_when_done=Yes", "compress_tiff=NO"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ConfigBlock expected = sample::sample_block();
  write_word(expected, field::page_delay, 12);
  write_word(expected, field::default_printer, 2);
  write_text(expected, field::gallery_extension, "JPG");
  write_text(expected, field::export_path, "C:\\OUT\\"); // the bytes behind its zero stay
  write_byte(expected, field::beep_when_done, 0xFF);
  write_word(expected, field::tiff_flags, read_word(expected, field::tiff_flags) | 0x0010);
  const sample::Bytes after = sample::read_file(exe());
  ASSERT_EQ(after.size(), exe_before.size());
  sample::Bytes expected_file = exe_before;
  std::copy(expected.bytes.begin(), expected.bytes.end(),
            expected_file.begin() + config_block_offset);
  EXPECT_EQ(after, expected_file);
}

TEST_F(SettingsTest, DryRunPrintsTheChangesAndWritesNothing) {
  const CompanionRun run =
      test::run_ptmcfg({"set", "-n", "page_delay=12", "beep_when_done=no", "page_delay=007",
                        "pub_path=", "drive_map=\u00E9cd", "macbinary_header=yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  // One line a setting, for what all its pairs together change, where it was first named.
  EXPECT_EQ(run.out, "page_delay: 5 -> 7\n"
                     "pub_path: C:\\PTM\\ -> \n"
                     "drive_map: ABCD -> \u00E9CD\n"
                     "macbinary_header: NO -> YES\n");
  EXPECT_TRUE(exe_unchanged());
  // Pairs that undo each other print nothing, as set would write nothing.
  const CompanionRun undone = test::run_ptmcfg(
      {"set", "-n", "page_delay=6", "menu_type=drop down", "page_delay=5", "menu_type=pull down"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.out, "");
  EXPECT_TRUE(exe_unchanged());
}

TEST_F(SettingsTest, ValuesTheScreenWouldNotTakeAreErrorsAndNothingIsWritten) {
  ConfigBlock block = sample::sample_block();
  write_word(block, field::menu_type, 0);
  write_word(block, field::default_printer, 7);
  install(block);
  const struct {
    std::string pair;
    std::string err;
  } cases[] = {
      {"page_delay=255", "page_delay=255: not a whole number from 0 to 254"},
      {"page_delay=-1", "page_delay=-1: not a whole number from 0 to 254"},
      {"page_delay=12a", "page_delay=12a: not a whole number from 0 to 254"},
      {"page_delay= 12", "page_delay= 12: not a whole number from 0 to 254"},
      {"page_delay=", "page_delay=: not a whole number from 0 to 254"},
      {"page_delay=000012", "page_delay=000012: longer than the 5 characters the field takes"},
      {"gallery_extension=jpeg",
       "gallery_extension=jpeg: longer than the 3 characters the field takes"},
      {"export_path=" + std::string(33, 'x'),
       "export_path=" + std::string(33, 'x') + ": longer than the 32 characters the field takes"},
      {"pub_path=" + std::string(49, 'p'),
       "pub_path=" + std::string(49, 'p') + ": longer than the 48 characters the field takes"},
      {"gallery_extension=",
       "gallery_extension=: empty, and the screen keeps the old value for an empty entry"},
      {"export_path=",
       "export_path=: empty, and the screen keeps the old value for an empty entry"},
      {"drive_map=A\u263AB", "drive_map=A\u263AB: '\u263A' is a character the field cannot take"},
      {"drive_map=\u25D9", "drive_map=\u25D9: '\u25D9' is a character the field cannot take"},
      {"drive_map=\u0416", "drive_map=\u0416: '\u0416' has no code page 437 byte"},
      {"drive_map=a\tb", "drive_map=a\\u{0009}b: '\\u{0009}' has no code page 437 byte"},
      {"drive_map=\xFF", "drive_map=\\xff: the byte \\xff is not UTF-8"},
      {"printer_port=LPT4",
       "printer_port=LPT4: not one of the values it can reach from its current one: LPT1, "
       "LPT2, LPT3"},
      // A word the setting never shows, or a raw number other than the stored one.
      {"menu_type=BANANA", "menu_type=BANANA: not a value it can reach: Enter leaves it as it is"},
      {"menu_type=#1", "menu_type=#1: not a value it can reach: Enter leaves it as it is"},
      {"default_printer=#0",
       "default_printer=#0: not a value it can reach: Enter leaves it as it is"},
      // The good pair before has made it YES already.
      {"beep_when_done=1", "beep_when_done=1: not one of the values it can reach from its "
                           "current one: YES, NO"},
      {"image_memory=", "image_memory=: not one of the values it can reach from its current "
                        "one: EXTENDED OR VIRTUAL, EXPANDED OR VIRTUAL, VIRTUAL, EXTENDED, "
                        "EXPANDED"},
      {"compress_tiff=J\u00C1", "compress_tiff=J\u00C1: not one of the values it can reach "
                                "from its current one: YES, NO"},
  };
  for (const auto& c : cases) {
    // A good pair before the bad one is not written either.
    const CompanionRun run = test::run_ptmcfg({"set", "beep_when_done=YES", c.pair});
    EXPECT_EQ(run.status, 2) << c.pair;
    EXPECT_EQ(run.err, "ptmcfg: " + c.err + "\n") << c.pair;
    EXPECT_EQ(run.out, "") << c.pair;
    const CompanionRun dry = test::run_ptmcfg({"set", "-n", c.pair});
    EXPECT_EQ(dry.status, 2) << c.pair;
    EXPECT_EQ(dry.out, "") << c.pair;
  }
  EXPECT_TRUE(exe_unchanged());
  const CompanionRun no_pair = test::run_ptmcfg({"set", "page_delay"});
  EXPECT_EQ(no_pair.status, 2);
  EXPECT_EQ(no_pair.err, "ptmcfg: 'page_delay' is not NAME=VALUE\n");
  const CompanionRun unknown = test::run_ptmcfg({"set", "delay=4"});
  EXPECT_EQ(unknown.err, "ptmcfg: unknown setting 'delay' (show lists them)\n");
}

TEST_F(SettingsTest, AWordAlreadyShownChangesNoByte) {
  ConfigBlock block = sample::sample_block();
  write_word(block, field::show_export_results, 1); // YES, though not as the screen writes it
  write_word(block, field::image_memory, 9);        // shows no word
  install(block);
  const CompanionRun same = test::run_ptmcfg(
      {"set", "show_export_results= yes ", "image_memory=", "menu_type=pull down"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_TRUE(exe_unchanged());
  const CompanionRun changed = test::run_ptmcfg({"set", "-n", "image_memory=virtual"});
  EXPECT_EQ(changed.out, "image_memory: #9 -> VIRTUAL\n");
}

// A save that does not reach PTM.EXE is the installer's update error, without its words of a
// corrupted file: the file is as it was.
TEST_F(SettingsTest, AFailedWriteIsTheInstallersUpdateError) {
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  for (StreamFault fault : {StreamFault::fail, StreamFault::short_io, StreamFault::sync_fails}) {
    install(sample::sample_block());
    // The stream's calls: open, read, then the write.
    fail_stream_call_at(3, fault);
    const CompanionRun run = test::run_ptmcfg({"set", "page_delay=9"});
    fail_stream_call_at(0, StreamFault::fail);
    EXPECT_EQ(run.status, 1) << static_cast<int>(fault);
    EXPECT_EQ(run.err.substr(0, run.err.find(": Update error")),
              "ptmcfg: " + std::string(here) + ": PTM.EXE")
        << run.err;
    EXPECT_EQ(run.err.find("corrupted"), std::string::npos) << run.err;
    EXPECT_TRUE(exe_unchanged());
    EXPECT_EQ(run.out, "");
  }
}

// Set once the save's flush has failed: from then on every write fails, the rollback's too.
bool save_flushed = false;

// fflush as a full disk gives it: the bytes reach the file, the flush says they did not.
int flush_then_fail(std::FILE* stream) {
  std::fflush(stream);
  save_flushed = true;
  errno = ENOSPC;
  return EOF;
}

// write, failing once the save's flush has failed.
ssize_t write_until_flushed(int fd, const void* bytes, size_t count) {
  if (save_flushed) {
    errno = EIO;
    return -1;
  }
  return ::write(fd, bytes, count);
}

// A save whose rollback fails as well says that its journal is left, and the next edit rolls it
// back before it saves.
TEST_F(SettingsTest, ASaveWhoseRollbackFailsSaysItsJournalIsLeft) {
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  save_flushed = false;
  replace_system_call("fflush", flush_then_fail);
  replace_system_call("write", write_until_flushed);
  const CompanionRun run = test::run_ptmcfg({"set", "page_delay=9"});
  restore_system_call("fflush");
  restore_system_call("write");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "ptmcfg: " + std::string(here) +
                         ": PTM.EXE: Update error: No space left on device: PTMINSTL.JNL is left "
                         "for the next edit here to roll it back\n");
  EXPECT_TRUE(test::file_exists("PTMINSTL.JNL"));
  const CompanionRun next = test::run_ptmcfg({"set", "page_delay=8"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(test::file_exists("PTMINSTL.JNL"));
  EXPECT_EQ(read_word(test::block_on_file(exe()), field::page_delay), 8);
}

} // namespace
} // namespace ptm
