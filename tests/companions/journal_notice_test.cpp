// The companions and a journal an edit left behind, the journals made by real edits cut off in a
// child process: the commands that only read (ptmcfg show, get, drivers, set -n, install -n, the
// shell completion, every ptmres command) write nothing, show the file the journal names as its
// rollback would leave it, say so in one line and name the journal in their JSON; the editing
// commands and the installer roll it back; a journal left where it is keeps every edit out, in
// one line; restored but not deletable is told apart from cannot be rolled back; an edit whose
// directory could not be synced is warned of, as is one of a file of several links; and readers
// wait for an edit that holds a library, or say it is in use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "companion_run.h"
#include "companions/json_text.h"
#include "companions/program_spec.h"
#include "main/main_flow.h"
#include "platform/file_io.h"
#include "reslib/journal.h"
#include "sample/sample_files.h"
#include "support/directory_snapshot.h"
#include "support/installer_run.h"
#include "support/interrupted_edit.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;
using test::CompanionRun;
using test::ProgramResult;

constexpr const char* another_driver = "Larch Quartz 1024"; // the sample has Kestrel installed

// Returns the directory of the built programs.
std::string build_directory() {
  const std::string program = PTMCFG_BINARY;
  return program.substr(0, program.rfind('/'));
}

// Returns `text` without its lines that begin with `start`.
std::string without_lines(const std::string& text, const std::string& start) {
  std::string kept;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    const std::string line = text.substr(at, end - at);
    if (line.compare(0, start.size(), start) != 0) {
      kept += line;
    }
    at = end;
  }
  return kept;
}

// Returns the JSON object `object` (as the companions write one, a member a line) with the
// member `member` added at its end, or in place of a null "journal".
std::string with_member(const std::string& object, const std::string& member) {
  // show --json has the member always, null for no journal.
  const std::string none = "\n  \"journal\": null\n}";
  if (const std::size_t at = object.rfind(none); at != std::string::npos) {
    return object.substr(0, at) + "\n  " + member + "\n}" + object.substr(at + none.size());
  }
  const std::size_t close = object.rfind("\n}");
  return close == std::string::npos
             ? object
             : object.substr(0, close) + ",\n  " + member + object.substr(close);
}

class JournalCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(test::write_installation(dir.path, sample::sample_block()));
    ASSERT_TRUE(test::write_text_file("texts.txt", "3\tAbbruch\n"));
    main_before = sample::read_file("PTM.RES");
    exe_before = sample::read_file("PTM.EXE");
  }

  // Cuts an installation of another driver off at its first write into PTM.RES.
  void cut_off_installation() {
    ASSERT_TRUE(test::cut_off_edit(
        dir.path, [] { return test::install_driver_named(DriverKind::svga, another_driver); },
        [](const test::EditStep& step) { return step.kind == FileEventKind::write; }));
    ASSERT_NE(sample::read_file("PTM.RES"), main_before);
  }

  // Cuts a save of a changed block off once PTM.EXE is written and synced.
  void cut_off_save() {
    ConfigBlock changed = sample::sample_block();
    changed.bytes[20] ^= 0x5A;
    ASSERT_TRUE(test::cut_off_edit(
        dir.path, [changed] { return test::save_block(changed); },
        [](const test::EditStep& step) { return step.kind == FileEventKind::sync; }));
    ASSERT_NE(sample::read_file("PTM.EXE"), exe_before);
  }

  // Puts the installation back as it was and leaves a journal of PTM.RES (`main_library`) or of
  // PTM.EXE from an edit cut off after its first write.
  void fresh_cut_off_edit(bool main_library) {
    ::unlink("PTMINSTL.JNL");
    ASSERT_TRUE(sample::write_file("PTM.RES", main_before));
    ASSERT_TRUE(sample::write_file("PTM.EXE", exe_before));
    if (main_library) {
      cut_off_installation();
    } else {
      cut_off_save();
    }
  }

  // Runs the built ptmcfg or ptmres (by `program`) on `args` in the installation.
  ProgramResult run(const std::string& program, const std::vector<std::string>& args) {
    return test::run_program(program == "ptmres" ? PTMRES_BINARY : PTMCFG_BINARY, args, dir.path);
  }

  test::TempDir dir{test::memory_backed_base()};
  Bytes main_before;
  Bytes exe_before;
};

// The commands that only read, run as built, beside a hot journal of PTM.RES or of PTM.EXE:
// nothing in the directory changes (not a byte, a time or a name); what they show is what they
// show of the installation before the cut-off edit, the rollback's state; one line says so; the
// JSON names the journal.
TEST_F(JournalCommandsTest, InspectionWritesNothingAndShowsTheRollback) {
  struct Command {
    const char* program;
    std::vector<std::string> args;
    bool reads_main_library; // shows PTM.RES (else only PTM.EXE, or nothing of the installation)
    bool json;
  };
  ProgramResult listed = run("ptmres", {"list", "PTM.RES"});
  ASSERT_EQ(listed.status, 0);
  const std::size_t type_at = listed.out.find('\t', listed.out.find('\t') + 1) + 1;
  const std::size_t id_at = listed.out.find('\t', type_at) + 1;
  const std::string type = listed.out.substr(type_at, id_at - 1 - type_at);
  const std::string id = listed.out.substr(id_at, listed.out.find('\t', id_at) - id_at);
  const std::vector<Command> commands = {
      {"ptmcfg", {"show"}, false, false},
      {"ptmcfg", {"show", "--json"}, true, true}, // the whole state, the drivers too
      {"ptmcfg", {"get", "page_delay"}, false, false},
      {"ptmcfg", {"drivers", "svga"}, true, false},
      {"ptmcfg", {"drivers", "svga", "--json"}, true, true},
      {"ptmcfg", {"set", "-n", "page_delay=3"}, false, false},
      {"ptmcfg", {"set", "-n", "--json", "page_delay=3"}, false, true},
      {"ptmcfg", {"install", "-n", "svga", another_driver}, true, false},
      {"ptmcfg", {"install", "-n", "--json", "svga", another_driver}, true, true},
      {"ptmcfg", {"--complete", "words", "beep_when_done"}, false, false},
      {"ptmcfg", {"--complete", "kinds"}, false, false},
      {"ptmres", {"list", "PTM.RES"}, true, false},
      {"ptmres", {"list", "PTM.RES", "--json"}, true, false},
      {"ptmres", {"check", "PTM.RES"}, true, false},
      {"ptmres", {"check", "PTM.RES", "--json"}, true, true},
      {"ptmres", {"extract", "PTM.RES", type, id, "-"}, true, false},
      {"ptmres", {"texts", "PTM.RES"}, true, false},
      {"ptmres", {"po", "PTM.RES"}, true, false},
      {"ptmres", {"pot"}, false, false},
      {"ptmres", {"build-texts", "texts.txt", "-"}, false, false},
      {"ptmres", {"--complete", "commands"}, false, false},
  };
  // What the shell completion asks the programs for, through bash as TAB asks it.
  const std::string completion =
      "PATH=" + build_directory() + ":$PATH; source " + PTM_SOURCE_DIR +
      "/completion/ptm-completion.bash || exit 9; "
      "complete_line() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
      "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; COMPREPLY=(); "
      "\"_$1\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"; "
      "printf '%s\\n' \"${COMPREPLY[@]}\"; }; "
      "complete_line ptmcfg install svga L; complete_line ptmcfg set beep_when_done=; "
      "complete_line ptmres extract PTM.RES ''";
  std::vector<ProgramResult> pristine;
  for (const Command& c : commands) {
    pristine.push_back(run(c.program, c.args));
  }
  const ProgramResult pristine_completion =
      test::run_program("/bin/bash", {"-c", completion}, dir.path);
  ASSERT_NE(pristine_completion.out.find("Larch"), std::string::npos)
      << pristine_completion.out << pristine_completion.err;

  for (const bool main_library : {true, false}) {
    SCOPED_TRACE(main_library ? "a journal of PTM.RES" : "a journal of PTM.EXE");
    ASSERT_NO_FATAL_FAILURE(fresh_cut_off_edit(main_library));
    const char* target = main_library ? "PTM.RES" : "PTM.EXE";
    const std::string journal_json = std::string("\"journal\": {\"path\": \"PTMINSTL.JNL\", ") +
                                     "\"target\": \"" + target + "\", \"status\": \"hot\", ";
    const std::string shown = std::string("PTMINSTL.JNL: ") + target +
                              " is shown as it will be once the edit a crash cut off is rolled "
                              "back\n";
    const std::string held = std::string("PTMINSTL.JNL: ") + target +
                             " holds an edit a crash cut off; the next ptminstl, ptmcfg set or "
                             "ptmcfg install here rolls it back\n";
    const std::string snapshot = test::directory_snapshot(dir.path);
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const Command& c = commands[k];
      std::string trace = c.program;
      for (const std::string& arg : c.args) {
        trace += " " + arg;
      }
      SCOPED_TRACE(trace);
      const ProgramResult now = run(c.program, c.args);
      EXPECT_EQ(test::snapshot_difference(snapshot, test::directory_snapshot(dir.path)), "");
      const bool cfg = std::string(c.program) == "ptmcfg";
      const bool completes = c.args[0] == "--complete";
      const bool of_installation = cfg ? !completes : c.reads_main_library;
      // What each says of the journal: ptmcfg of any journal beside PTM.EXE, ptmres of one of
      // the file it reads (check in its findings).
      std::string said;
      if (cfg && of_installation) {
        said = "ptmcfg: " + (main_library && !c.reads_main_library ? held : shown);
      } else if (!cfg && of_installation && main_library && c.args[0] != "check") {
        said = "ptmres: " + shown;
      }
      EXPECT_EQ(now.err, said + pristine[k].err);
      const bool shows_rollback = main_library ? c.reads_main_library : cfg;
      if (c.json && cfg) {
        EXPECT_EQ(now.out,
                  with_member(pristine[k].out, journal_json + "\"shown_as_rollback\": " +
                                                   (shows_rollback ? "true" : "false") + "}"));
        EXPECT_NE(test::parsed_json(now.out), "invalid");
      } else if (c.args[0] == "check") {
        EXPECT_EQ(now.status, main_library ? 1 : 0);
        EXPECT_NE(
            now.out.find(c.json ? journal_json
                                : std::string("PTMINSTL.JNL beside it holds an edit of ") + target),
            std::string::npos)
            << now.out;
        if (c.json) {
          EXPECT_NE(test::parsed_json(now.out), "invalid");
        } else {
          EXPECT_EQ(without_lines(without_lines(now.out, "PTM.RES: PTMINSTL.JNL"),
                                  "PTM.RES: note: PTMINSTL.JNL"),
                    pristine[k].out);
        }
      } else if (c.args[0] == "po") {
        EXPECT_EQ(without_lines(now.out, "\"PO-Revision-Date"),
                  without_lines(pristine[k].out, "\"PO-Revision-Date"));
      } else {
        EXPECT_EQ(now.out, pristine[k].out);
      }
      if (c.args[0] != "check") {
        EXPECT_EQ(now.status, pristine[k].status);
      }
    }
    const ProgramResult completed = test::run_program("/bin/bash", {"-c", completion}, dir.path);
    EXPECT_EQ(completed.out, pristine_completion.out);
    EXPECT_EQ(test::snapshot_difference(snapshot, test::directory_snapshot(dir.path)), "");
  }
}

// The editing commands, and the installer's start-up, roll a hot journal back before anything
// else, say so in one line (ptmcfg), then make their own edit: nothing of the cut-off edit is
// left, and no journal.
// With --json, the rollback an edit made first is among the warnings of its object, and beside
// the error of one that then fails.
TEST_F(JournalCommandsTest, ARollbackIsAmongTheWarningsOfJson) {
  const std::string rolled_back =
      "\"warnings\":[\"PTM.RES rolled back: the edit a crash cut off is undone (PTMINSTL.JNL)\"]";
  cut_off_installation();
  const ProgramResult set = run("ptmcfg", {"set", "--json", "page_delay=3"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(test::parsed_json(set.out),
            "{\"changed\":true,\"changes\":[{\"name\":\"page_delay\",\"new\":3,\"old\":5}]," +
                rolled_back + "}");
  cut_off_installation();
  const ProgramResult unknown = run("ptmcfg", {"install", "--json", "svga", "No Such Card"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(test::parsed_json(unknown.out),
            "{\"error\":{\"cause\":null,\"file\":null,\"message\":\"no svga driver named 'No "
            "Such Card'\",\"status\":2}," +
                rolled_back + "}");
}

TEST_F(JournalCommandsTest, EditingCommandsAndTheInstallerRollBack) {
  const std::vector<std::vector<std::string>> commands = {{"set", "page_delay=3"},
                                                          {"install", "svga", another_driver}};
  // What each command leaves of the installation as it was before.
  std::vector<std::pair<Bytes, Bytes>> made;
  for (const std::vector<std::string>& args : commands) {
    ASSERT_EQ(run("ptmcfg", args).status, 0);
    made.emplace_back(sample::read_file("PTM.EXE"), sample::read_file("PTM.RES"));
    ASSERT_TRUE(sample::write_file("PTM.RES", main_before));
    ASSERT_TRUE(sample::write_file("PTM.EXE", exe_before));
  }
  for (const bool main_library : {true, false}) {
    SCOPED_TRACE(main_library ? "a journal of PTM.RES" : "a journal of PTM.EXE");
    const std::string rolled_back = std::string("ptmcfg: ") +
                                    (main_library ? "PTM.RES" : "PTM.EXE") +
                                    " rolled back: the edit a crash cut off is undone "
                                    "(PTMINSTL.JNL)\n";
    for (std::size_t k = 0; k <= commands.size(); ++k) {
      SCOPED_TRACE(k < commands.size() ? commands[k][0] : "the installer");
      ASSERT_NO_FATAL_FAILURE(fresh_cut_off_edit(main_library));
      if (k < commands.size()) {
        const ProgramResult edit = run("ptmcfg", commands[k]);
        EXPECT_EQ(edit.status, 0) << edit.err;
        EXPECT_EQ(edit.err, rolled_back);
        EXPECT_EQ(sample::read_file("PTM.EXE"), made[k].first);
        EXPECT_EQ(sample::read_file("PTM.RES"), made[k].second);
      } else {
        EXPECT_EQ(test::run_installer_with({key::f9}).status, exit_aborted);
        EXPECT_EQ(sample::read_file("PTM.EXE"), exe_before);
        EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
      }
      EXPECT_FALSE(test::file_exists("PTMINSTL.JNL"));
    }
  }
}

// A PTMINSTL.JNL that is left where it is (here a FIFO and a directory of that name, which no
// edit makes) keeps every edit out: set and install say so in one line and exit 1 with nothing
// written; the readers warn in one line, name it in their JSON and show the files as they are;
// ptmres check reports it.
TEST_F(JournalCommandsTest, ARefusedJournalKeepsEveryEditOut) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a directory");
    ASSERT_EQ(fifo ? ::mkfifo("PTMINSTL.JNL", 0600) : ::mkdir("PTMINSTL.JNL", 0700), 0);
    const JournalVerdict verdict = examine_journal(".");
    ASSERT_EQ(verdict.status, JournalStatus::refused);
    const std::string reason = journal_refusal_text(verdict.refusal);
    const std::string refused =
        "PTMINSTL.JNL: " + reason +
        ": left where it is; nothing can be changed here until it is removed by hand\n";
    const std::string snapshot = test::directory_snapshot(dir.path);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", "page_delay=3"}, {"install", "svga", another_driver}}) {
      SCOPED_TRACE(args[0]);
      const ProgramResult edit = run("ptmcfg", args);
      EXPECT_EQ(edit.status, 1);
      EXPECT_EQ(edit.err, "ptmcfg: " + refused);
      EXPECT_EQ(edit.out, "");
    }
    const ProgramResult show = run("ptmcfg", {"show", "--json"});
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(show.err, "ptmcfg: warning: " + refused);
    EXPECT_NE(show.out.find(
                  "\"journal\": {\"path\": \"PTMINSTL.JNL\", \"target\": " +
                  (verdict.target != nullptr ? json_string(verdict.target) : std::string("null")) +
                  ", \"status\": \"refused\", \"reason\": " + json_string(reason) +
                  ", \"shown_as_rollback\": false}"),
              std::string::npos)
        << show.out;
    const ProgramResult drivers = run("ptmcfg", {"drivers", "svga"});
    EXPECT_EQ(drivers.status, 0);
    EXPECT_EQ(drivers.err, "ptmcfg: warning: " + refused);
    const ProgramResult check = run("ptmres", {"check", "PTM.RES"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "PTM.RES: PTMINSTL.JNL beside it: " + reason +
                             ": left where it is; ptminstl and ptmcfg change nothing here until it "
                             "is removed by hand\n");
    EXPECT_EQ(test::snapshot_difference(snapshot, test::directory_snapshot(dir.path)), "");
    EXPECT_EQ(fifo ? ::unlink("PTMINSTL.JNL") : ::rmdir("PTMINSTL.JNL"), 0);
  }
  EXPECT_EQ(run("ptmcfg", {"set", "page_delay=3"}).status, 0);
}

// A rollback whose journal cannot be deleted afterwards (every file call of the start made to
// fail in turn) is told apart from one that cannot be made: the file is as before, the journal
// stays, and the edit exits 1 in one line; ptmres check then finds nothing mid-edit, and the next
// edit deletes the journal.
TEST_F(JournalCommandsTest, RestoredButNotDeletableIsToldApart) {
  cut_off_installation();
  const Bytes cut_off = sample::read_file("PTM.RES");
  const Bytes journal = sample::read_file("PTMINSTL.JNL");
  const std::string kept =
      "ptmcfg: PTM.RES rolled back: the edit a crash cut off is undone, but PTMINSTL.JNL cannot "
      "be deleted: nothing can be changed here until it is removed\n";
  const std::string failed =
      "ptmcfg: PTMINSTL.JNL: the edit it holds cannot be rolled back now (a file in "
      "use, or one that cannot be written): nothing can be changed here until it is\n";
  int restored_kept = 0;
  int cannot_now = 0;
  for (unsigned nth = 1; nth < 400; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_TRUE(sample::write_file("PTM.RES", cut_off));
    ASSERT_TRUE(sample::write_file("PTMINSTL.JNL", journal));
    ASSERT_TRUE(sample::write_file("PTM.EXE", exe_before));
    fail_file_call_at(nth, FileFault::error);
    const CompanionRun edit = test::run_ptmcfg({"set", "page_delay=3"});
    const unsigned made = file_calls();
    fail_file_call_at(0, FileFault::error);
    if (edit.err.find("cannot be deleted") != std::string::npos) {
      ++restored_kept;
      EXPECT_EQ(edit.status, 1);
      EXPECT_EQ(edit.err, kept);
      EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
      EXPECT_EQ(sample::read_file("PTM.EXE"), exe_before);
      EXPECT_TRUE(test::file_exists("PTMINSTL.JNL"));
      const ProgramResult check = run("ptmres", {"check", "PTM.RES"});
      EXPECT_EQ(check.status, 0) << check.out;
      EXPECT_EQ(check.out.find("mid-edit"), std::string::npos) << check.out;
      EXPECT_NE(check.out.find("PTM.RES: note: PTMINSTL.JNL beside it holds an edit of PTM.RES "
                               "that left the file as it was before it: rolling it back changes "
                               "nothing, and ptminstl or ptmcfg deletes it\n"),
                std::string::npos)
          << check.out;
    } else if (edit.err.find("cannot be rolled back now") != std::string::npos) {
      ++cannot_now;
      EXPECT_EQ(edit.err, failed);
      EXPECT_EQ(edit.status, 1);
      EXPECT_TRUE(test::file_exists("PTMINSTL.JNL"));
    }
    if (made < nth) {
      break; // the run made fewer calls: every one has been made to fail
    }
  }
  EXPECT_GT(restored_kept, 0);
  EXPECT_GT(cannot_now, 0);
  const ProgramResult next = run("ptmcfg", {"set", "page_delay=3"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(test::file_exists("PTMINSTL.JNL"));
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
}

// An edit whose commit could not sync the directory stands, and ptmcfg warns of it (every file
// call of a set made to fail in turn).
TEST_F(JournalCommandsTest, AnEditLeftWithTheDirectoryUnsyncedIsWarnedOf) {
  int warned = 0;
  for (unsigned nth = 1; nth < 200; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_TRUE(sample::write_file("PTM.EXE", exe_before));
    fail_file_call_at(nth, FileFault::error);
    const CompanionRun edit = test::run_ptmcfg({"set", "page_delay=3"});
    const unsigned made = file_calls();
    fail_file_call_at(0, FileFault::error);
    const bool unsynced = edit.status == 0 && last_commit_left_directory_unsynced();
    if (unsynced) {
      ++warned;
      EXPECT_EQ(edit.err, "ptmcfg: warning: PTM.EXE: the edit stands, but its directory could "
                          "not be synced after it: a power cut before the system writes the "
                          "directory may yet undo it\n");
      EXPECT_NE(sample::read_file("PTM.EXE"), exe_before);
    } else if (edit.status == 0) {
      EXPECT_EQ(edit.err, "");
    }
    EXPECT_FALSE(test::file_exists("PTMINSTL.JNL"));
    if (made < nth) {
      break;
    }
  }
  EXPECT_GT(warned, 0);
}

// An edit of PTM.RES or PTM.EXE that has more than one link says, in one line, that it changes
// every installation that shares the file; so does its -n.
TEST_F(JournalCommandsTest, AFileOfSeveralLinksIsSaidToBeShared) {
  const test::TempDir other{test::memory_backed_base()};
  ASSERT_EQ(::link(dir.file("PTM.RES").c_str(), other.file("PTM.RES").c_str()), 0);
  ASSERT_EQ(::link(dir.file("PTM.EXE").c_str(), other.file("PTM.EXE").c_str()), 0);
  const std::string res = "ptmcfg: warning: PTM.RES has 2 links: the edit changes every "
                          "installation that shares it\n";
  const std::string exe = "ptmcfg: warning: PTM.EXE has 2 links: the edit changes every "
                          "installation that shares it\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"install", "-n", "svga", another_driver}, res},
      {{"install", "svga", another_driver}, res},
      {{"install", "svga", another_driver}, ""}, // installed already: nothing is written
      {{"set", "-n", "page_delay=3"}, exe},
      {{"set", "page_delay=3"}, exe},
      {{"show"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : std::string()));
    const ProgramResult edit = run("ptmcfg", c.args);
    EXPECT_EQ(edit.status, 0);
    EXPECT_EQ(edit.err, c.err);
  }
  EXPECT_EQ(sample::read_file(other.file("PTM.RES")), sample::read_file("PTM.RES"));
}

// A reader of PTM.RES (or of a driver library) takes its shared lock before its first byte: while
// an edit holds the file, it waits (ptmcfg as -w says, ptmres as long as the installer), then
// says the file is in use; once the edit lets go, it reads. show, which reads no library, is not
// held up.
TEST_F(JournalCommandsTest, AReaderWaitsForAnEditOfTheLibraryOrSaysItIsInUse) {
  for (const char* name : {"PTM.RES", "PTMDRV.RES"}) {
    SCOPED_TRACE(name);
    const int editor = ::open(name, O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(editor, LOCK_EX | LOCK_NB), 0);
    const ProgramResult drivers = run("ptmcfg", {"-w", "0.05", "drivers", "svga"});
    EXPECT_EQ(drivers.status, status_in_use);
    EXPECT_EQ(drivers.err, std::string("ptmcfg: ") + name + " is in use\n");
    EXPECT_EQ(drivers.out, "");
    const ProgramResult list = run("ptmres", {"list", name});
    EXPECT_EQ(list.status, status_in_use);
    EXPECT_EQ(list.err, std::string("ptmres: ") + name +
                            ": in use by another program (a running ptminstl or ptmcfg)\n");
    EXPECT_EQ(run("ptmcfg", {"show"}).status, 0);
    std::thread release([editor] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      ::close(editor);
    });
    const ProgramResult waited = run("ptmcfg", {"--wait=60", "drivers", "svga"});
    release.join();
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_NE(waited.out.find("* Kestrel Prism 640"), std::string::npos) << waited.out;
  }
  // ptmres waits as long as the installer does.
  const int editor = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(editor, LOCK_EX | LOCK_NB), 0);
  std::thread release([editor] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::close(editor);
  });
  const ProgramResult waited = run("ptmres", {"list", "PTM.RES"});
  release.join();
  EXPECT_EQ(waited.status, 0) << waited.err;
}

// Another run that holds PTM.RES: a journal of PTM.RES cannot be examined under its lock, and a
// reader says it may be mid-edit; an installation is told that the file is in use, with nothing
// written.
TEST_F(JournalCommandsTest, APtmResAnotherRunHoldsIsInUse) {
  const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const CompanionRun install = test::run_ptmcfg({"install", "svga", another_driver});
  EXPECT_EQ(install.status, status_in_use);
  EXPECT_EQ(install.err, "ptmcfg: PTM.RES is in use\n");
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
  ::close(other);

  cut_off_installation();
  const Bytes edited = sample::read_file("PTM.RES");
  const int holder = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const CompanionRun show = test::run_ptmcfg({"show"});
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.err,
            "ptmcfg: warning: PTMINSTL.JNL is there: PTM.RES may be in the middle of an edit\n");
  const CompanionRun set = test::run_ptmcfg({"set", "page_delay=3"});
  // The edit stops at once with the reason, not with the installer's words for a corrupted file.
  EXPECT_EQ(set.err, "ptmcfg: PTMINSTL.JNL: the edit it holds cannot be rolled back now (a file "
                     "in use, or one that cannot be written): nothing can be changed here until "
                     "it is\n");
  // Held by another run, the journal's file is worth a retry.
  EXPECT_EQ(set.status, status_in_use);
  EXPECT_EQ(sample::read_file("PTM.RES"), edited);
  EXPECT_EQ(sample::read_file("PTM.EXE"), exe_before);
  // With -w the rollback waits for the lock of PTM.RES as the opening waits for PTM.EXE's.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(holder);
  });
  const CompanionRun waited = test::run_ptmcfg({"-w", "5", "set", "page_delay=4"});
  release.join();
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
  EXPECT_FALSE(test::file_exists("PTMINSTL.JNL"));
  EXPECT_EQ(test::run_ptmcfg({"set", "page_delay=3"}).status, 0);
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
}

// While another run holds PTM.EXE, a journal of PTM.EXE may be its edit in progress: the
// commands that only read leave it and the file it names alone and say that the file may be
// mid-edit. A journal of PTM.RES they still examine under the shared lock of PTM.RES, which no
// edit of it holds then, and read through. set -n, which takes the lock a set takes, is told
// that PTM.EXE is in use, as set is.
TEST_F(JournalCommandsTest, WhileAnotherRunHoldsPtmExeTheReadersLeaveTheJournal) {
  const std::string in_use = "ptmcfg: warning: PTM.EXE: in use by another program (a running "
                             "ptminstl or ptmcfg): changes it has not saved are not shown\n";
  for (const bool main_library : {true, false}) {
    SCOPED_TRACE(main_library ? "a journal of PTM.RES" : "a journal of PTM.EXE");
    ASSERT_NO_FATAL_FAILURE(fresh_cut_off_edit(main_library));
    const std::string snapshot = test::directory_snapshot(dir.path);
    const int holder = ::open("PTM.EXE", O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"show"}, {"get", "page_delay"}, {"drivers", "svga"}}) {
      SCOPED_TRACE(command[0]);
      const CompanionRun run = test::run_ptmcfg(command);
      EXPECT_EQ(run.status, 0) << run.err;
      const bool reads_library = command[0] == "drivers";
      EXPECT_EQ(run.err,
                in_use + (!main_library ? "ptmcfg: warning: PTMINSTL.JNL is there: PTM.EXE may "
                                          "be in the middle of an edit\n"
                          : reads_library
                              ? "ptmcfg: PTMINSTL.JNL: PTM.RES is shown as it will be once the "
                                "edit a crash cut off is rolled back\n"
                              : "ptmcfg: PTMINSTL.JNL: PTM.RES holds an edit a crash cut off; "
                                "the next ptminstl, ptmcfg set or ptmcfg install here rolls it "
                                "back\n"));
      EXPECT_EQ(test::snapshot_difference(snapshot, test::directory_snapshot(dir.path)), "");
    }
    for (const bool dry_run : {true, false}) {
      SCOPED_TRACE(dry_run ? "set -n" : "set");
      const CompanionRun run =
          test::run_ptmcfg(dry_run ? std::vector<std::string>{"set", "-n", "page_delay=3"}
                                   : std::vector<std::string>{"set", "page_delay=3"});
      EXPECT_EQ(run.status, status_in_use);
      EXPECT_EQ(run.err, "ptmcfg: Error locating PTM.EXE: in use by another program (a running "
                         "ptminstl or ptmcfg)\n");
      EXPECT_EQ(test::snapshot_difference(snapshot, test::directory_snapshot(dir.path)), "");
    }
    ::close(holder);
    EXPECT_EQ(test::run_ptmcfg({"set", "page_delay=3"}).status, 0);
    EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
    EXPECT_FALSE(test::file_exists("PTMINSTL.JNL"));
  }
}

// With -w an installation waits for the lock of PTM.RES as it waits for that of PTM.EXE.
TEST_F(JournalCommandsTest, InstallWaitsForTheLockOfPtmRes) {
  const int other = ::open("PTM.RES", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const CompanionRun impatient =
      test::run_ptmcfg({"-w", "0.05", "install", "svga", another_driver});
  EXPECT_EQ(impatient.err, "ptmcfg: PTM.RES is in use\n");
  EXPECT_EQ(sample::read_file("PTM.RES"), main_before);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::close(other);
  });
  const CompanionRun patient = test::run_ptmcfg({"--wait=60", "install", "svga", another_driver});
  release.join();
  EXPECT_EQ(patient.status, 0) << patient.err;
  EXPECT_NE(sample::read_file("PTM.RES"), main_before);
}

// ptmres beside a journal of PTM.RES: list and extract read the file as the rollback would leave
// it and say so; check reports the edit; a journal of another file is a note; a torn one too.
TEST_F(JournalCommandsTest, PtmresReadsThroughAJournalAndLeavesIt) {
  const ProgramResult pristine = run("ptmres", {"list", "PTM.RES"});
  cut_off_installation();
  const std::string snapshot = test::directory_snapshot(dir.path);
  const ProgramResult list = run("ptmres", {"list", "PTM.RES"});
  EXPECT_EQ(list.err, "ptmres: PTMINSTL.JNL: PTM.RES is shown as it will be once the edit a crash "
                      "cut off is rolled back\n");
  EXPECT_EQ(list.out, pristine.out);
  const ProgramResult check = run("ptmres", {"check", "PTM.RES"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "PTM.RES: PTMINSTL.JNL beside it holds an edit of PTM.RES that a crash cut "
                       "off: the file is mid-edit until ptminstl or ptmcfg rolls the edit back, "
                       "and is checked as the rollback will leave it\n");
  const ProgramResult other = run("ptmres", {"check", dir.file("PTMDRV.RES")});
  EXPECT_EQ(other.status, 0) << other.out;
  EXPECT_EQ(other.out, dir.file("PTMDRV.RES") +
                           ": note: PTMINSTL.JNL beside it holds an edit of PTM.RES that did not "
                           "end; ptminstl or ptmcfg rolls it back\n");
  EXPECT_TRUE(run("ptmres", {"list", "PTMDRV.RES"}).err.empty());
  EXPECT_EQ(test::snapshot_difference(snapshot, test::directory_snapshot(dir.path)), "");
}

} // namespace
} // namespace ptm
