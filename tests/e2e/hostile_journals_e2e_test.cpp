// Every hostile journal of hostile_journals.h beside an installation, and every program and
// command run on it as built: ptmcfg's and ptmres's commands that only read (show, get, drivers,
// set -n, install -n, --complete, every ptmres command that reads a library), the bash
// completion as TAB runs it, the editing commands (set, install) and the installer in tmux
// (start-up and F9; start-up and F10). Before and after each run, every file of the
// installation, of the directory a link points into and of a second installation is compared
// (bytes, size, times, links). A command that only reads changes nothing at all. An edit and the
// installer change only what the kind allows: beside a hot journal its rollback (its file back
// as it was, the journal deleted), beside a torn one its deletion, and then their own edit as
// they make it on that state with no journal (a reference run in a directory of its own);
// beside a refused one nothing, and the edit fails in one line naming the journal. The kinds of
// another user's files run as root; those of the ordinary user's own run as that user.
// Cases run four at a time, each in directories of its own; every kind runs every command.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sample/sample_drivers.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/hostile_journals.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

using sample::Bytes;
using test::ChildUser;
using test::HostileCase;
using test::HostileKind;
using test::ProgramResult;
using test::Snapshot;

constexpr const char* another_driver = "Larch Quartz 1024"; // the sample has Kestrel installed
constexpr const char* journal_name = "PTMINSTL.JNL";
constexpr int workers = 4;

// How a command is run.
enum class Runner : std::uint8_t {
  ptmcfg,
  ptmres,
  completion, // bash with the completion script, completing the lines of `args`
  installer,  // ptminstl in tmux: start-up, then the key of `args` at the main menu
};

// One program and command of the table.
struct Command {
  Runner runner;
  std::vector<std::string> args;
  bool edits = false; // may roll a journal back and make an edit of its own
};

const std::vector<Command> commands = {
    {Runner::ptmcfg, {"show"}},
    {Runner::ptmcfg, {"show", "--json"}},
    {Runner::ptmcfg, {"get", "page_delay"}},
    {Runner::ptmcfg, {"drivers", "svga"}},
    {Runner::ptmcfg, {"drivers", "svga", "--json"}},
    {Runner::ptmcfg, {"drivers", "printer"}},
    {Runner::ptmcfg, {"drivers", "printer", "--json"}},
    {Runner::ptmcfg, {"set", "-n", "page_delay=3"}},
    {Runner::ptmcfg, {"set", "-n", "--json", "page_delay=3"}},
    {Runner::ptmcfg, {"install", "-n", "svga", another_driver}},
    {Runner::ptmcfg, {"install", "-n", "--json", "svga", another_driver}},
    {Runner::ptmcfg, {"install", "-n", "printer", "none"}},
    {Runner::ptmcfg, {"--complete", "commands"}},
    {Runner::ptmcfg, {"--complete", "settings"}},
    {Runner::ptmcfg, {"--complete", "words", "beep_when_done"}},
    {Runner::ptmcfg, {"--complete", "kinds"}},
    {Runner::ptmcfg, {"--complete", "options", "install"}},
    {Runner::ptmcfg, {"--complete", "global-options"}},
    {Runner::ptmres, {"list", "PTM.RES"}},
    {Runner::ptmres, {"list", "PTM.RES", "--json"}},
    {Runner::ptmres, {"check", "PTM.RES"}},
    {Runner::ptmres, {"check", "PTM.RES", "--json"}},
    {Runner::ptmres, {"extract", "PTM.RES", "GRAF", "255", "-"}},
    {Runner::ptmres, {"texts", "PTM.RES"}},
    {Runner::ptmres, {"po", "PTM.RES"}},
    {Runner::ptmres, {"list", "PTMDRV.RES"}},
    {Runner::ptmres, {"check", "PTMDRV.RES"}},
    {Runner::ptmres, {"pot"}},
    {Runner::ptmres, {"build-texts", "texts.txt", "-"}},
    {Runner::ptmres, {"--complete", "commands"}},
    {Runner::completion,
     {"ptmcfg install svga L", "ptmcfg install printer ", "ptmcfg set beep_when_done=",
      "ptmcfg get ", "ptmres extract PTM.RES ''", "ptmres extract PTM.RES GRAF ''"}},
    {Runner::ptmcfg, {"set", "page_delay=3"}, true},
    {Runner::ptmcfg, {"install", "svga", another_driver}, true},
    {Runner::ptmcfg, {"install", "printer", "none"}, true},
    {Runner::installer, {"F9"}, true},
    {Runner::installer, {"F10"}, true},
};

// Returns the directory of the built programs.
std::string build_directory() {
  const std::string program = PTMCFG_BINARY;
  return program.substr(0, program.rfind('/'));
}

// Returns how command `c` is named in messages.
std::string command_name(const Command& c) {
  std::string name = c.runner == Runner::ptmcfg       ? "ptmcfg"
                     : c.runner == Runner::ptmres     ? "ptmres"
                     : c.runner == Runner::completion ? "bash completion:"
                                                      : "ptminstl, then";
  for (const std::string& arg : c.args) {
    name += " " + arg;
  }
  return name;
}

// Returns the bash script that completes each line of `lines` (the last word as typed so far)
// as TAB does, through the completion script and the programs as built.
std::string completion_script(const std::vector<std::string>& lines) {
  std::string script =
      "PATH=" + build_directory() + ":$PATH; source " + PTM_SOURCE_DIR +
      "/completion/ptm-completion.bash || exit 9; "
      "complete_line() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
      "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; COMPREPLY=(); "
      "\"_$1\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"; "
      "printf '%s\\n' \"${COMPREPLY[@]}\"; }";
  for (const std::string& line : lines) {
    script += "; complete_line " + line;
    if (line.back() == ' ' || line.back() == '=') {
      script += "''";
    }
  }
  return script;
}

// Runs the installer in `dir` as `user` in tmux: once the main menu shows, presses `key`; returns
// what it did, status -1 when it did not end in time.
ProgramResult run_installer(const std::string& dir, const std::string& key, ChildUser user) {
  const std::string as_user = user == ChildUser::ordinary && ::geteuid() == 0
                                  ? "setpriv --reuid=65534 --regid=65534 --clear-groups -- "
                                  : "";
  ProgramResult result;
  TmuxSession session;
  if (!start_session(session, dir, as_user + shell_quote(PTMINSTL_BINARY))) {
    result.err = "tmux did not start";
    return result;
  }
  const std::string status_file = session.control_dir + "/status";
  std::string screen;
  wait_until(
      session,
      [&](const std::string& s) {
        return s.find("F10: SAVE CONFIGURATION") != std::string::npos ||
               ::access(status_file.c_str(), F_OK) == 0;
      },
      default_deadline_ms, &screen);
  if (::access(status_file.c_str(), F_OK) != 0) {
    send_keys(session, {key});
  }
  int status = -1;
  if (wait_exit(session, status)) {
    result.status = status;
  } else {
    result.err = "did not end; the screen:\n" + capture(session);
  }
  result.out = read_stdout(session);
  result.err += read_stderr(session);
  return result;
}

// Runs `c` in `dir` as `user`; returns what it did.
ProgramResult run_command(const Command& c, const std::string& dir, ChildUser user) {
  switch (c.runner) {
    case Runner::ptmcfg:
      return test::run_program(PTMCFG_BINARY, c.args, dir, user);
    case Runner::ptmres:
      return test::run_program(PTMRES_BINARY, c.args, dir, user);
    case Runner::completion:
      return test::run_program("/bin/bash", {"-c", completion_script(c.args)}, dir, user);
    case Runner::installer:
      return run_installer(dir, c.args[0], user);
  }
  return {};
}

// Returns the name the journal of case `t` has in the snapshot `shot` (any case of its name).
std::string found_journal(const HostileCase& t, const Snapshot& shot) {
  for (const auto& [path, state] : shot) {
    std::string name = path.substr(path.rfind('/') + 1);
    const std::string directory = path.substr(0, path.rfind('/'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (directory == t.inst && name == journal_name) {
      return path.substr(path.rfind('/') + 1);
    }
  }
  return journal_name;
}

// A regular file of an installation, as a reference run is given it.
struct HeldFile {
  Bytes bytes;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};
using Installation = std::map<std::string, HeldFile>;

// Returns the regular files of `dir` (by name) but the journal.
Installation installation_of(const std::string& dir) {
  Installation files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat info {};
    const std::string name = entry.path().filename();
    if (name != journal_name && ::lstat(entry.path().c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && info.st_size <= (16 << 20)) {
      files[name] = {sample::read_file(entry.path()), info.st_mode & 07777, info.st_uid,
                     info.st_gid};
    }
  }
  return files;
}

// Returns a name for `files` and how a command is run on them, to find a reference run by.
std::string reference_key(std::size_t command, ChildUser user, mode_t dir_mode,
                          const Installation& files) {
  std::string key =
      std::to_string(command) + "/" + std::to_string(int(user)) + "/" + std::to_string(dir_mode);
  for (const auto& [name, file] : files) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : file.bytes) {
      hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    key += "|" + name + " " + std::to_string(file.mode) + " " + std::to_string(file.owner) + " " +
           std::to_string(file.group) + " " + std::to_string(hash) + " " +
           std::to_string(file.bytes.size());
  }
  return key;
}

// What a command does to an installation with no journal.
struct Reference {
  int status = -1;
  Installation after;            // its files then
  std::set<std::string> changed; // the names it changed in any way (bytes, times, links)
};

// The reference runs, made once for each command, user and installation.
class References {
public:
  explicit References(std::string base) : base(std::move(base)) {}

  // Returns what command `command` does as `user` to `files` in a directory of `dir_mode`.
  const Reference& of(std::size_t command, ChildUser user, mode_t dir_mode,
                      const Installation& files) {
    Slot* slot = nullptr;
    {
      const std::lock_guard<std::mutex> hold(lock);
      std::unique_ptr<Slot>& found = slots[reference_key(command, user, dir_mode, files)];
      if (!found) {
        found = std::make_unique<Slot>();
        found->dir = base + "/reference" + std::to_string(slots.size());
      }
      slot = found.get();
    }
    std::call_once(slot->once,
                   [&] { slot->reference = make(*slot, command, user, dir_mode, files); });
    return slot->reference;
  }

private:
  struct Slot {
    std::once_flag once;
    std::string dir;
    Reference reference;
  };

  // Makes the reference run of `slot`.
  static Reference make(const Slot& slot, std::size_t command, ChildUser user, mode_t dir_mode,
                        const Installation& files) {
    Reference reference;
    if (::mkdir(slot.dir.c_str(), 0755) != 0 || ::chmod(slot.dir.c_str(), dir_mode) != 0) {
      return reference;
    }
    for (const auto& [name, file] : files) {
      const std::string path = slot.dir + "/" + name;
      if (!sample::write_file(path, file.bytes) || ::chmod(path.c_str(), file.mode) != 0 ||
          ::chown(path.c_str(), file.owner, file.group) != 0) {
        return reference;
      }
    }
    const Snapshot before = test::snapshot({slot.dir});
    reference.status = run_command(commands[command], slot.dir, user).status;
    for (const std::string& path : test::changed_entries(before, test::snapshot({slot.dir}))) {
      if (path != slot.dir) {
        reference.changed.insert(path.substr(slot.dir.size() + 1));
      }
    }
    reference.after = installation_of(slot.dir);
    return reference;
  }

  std::string base;
  std::mutex lock;
  std::map<std::string, std::unique_ptr<Slot>> slots;
};

// One kind of the table, and who runs the commands beside it.
struct Kind {
  const HostileKind* kind;
  ChildUser user;
};

// One case: a kind, made afresh, and the commands run on it one after another.
struct Job {
  std::size_t kind;
  std::vector<std::size_t> commands;
};

// What the runs of the table came to.
struct Tally {
  int runs = 0;
  int as_user = 0;
  int wrote = 0;
  int harmed = 0;   // wrote anything the kind does not allow
  int misdone = 0;  // another status, output or end than the kind calls for
  std::string harm; // what each harmful run wrote
};

class HostileJournalPrograms : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0); // for the runs as the ordinary user
    const test::TempDir sample_dir{test::memory_backed_base()};
    ASSERT_TRUE(sample::write_sample_driver_libraries(sample_dir.path));
    files = test::hostile_files(
        sample::read_file(sample_dir.file("PTM.RES")), sample::sample_exe(sample::sample_block()),
        {{"PTMDRV.RES", sample::read_file(sample_dir.file("PTMDRV.RES"))},
         {"PTMPDR.RES", sample::read_file(sample_dir.file("PTMPDR.RES"))},
         {"texts.txt", {'3', '\t', 'A', 'b', 'b', 'r', 'u', 'c', 'h', '\n'}}});
  }

  // Runs the commands of `job` on a fresh case of its kind and adds what they did to `tally`.
  void run_job(const Job& job, Tally& tally);

  // Judges the run `run` of command number `command` in case `t` of `kind`, which turned the
  // snapshot `start` into `end` and the installation's files `before` into what they are now;
  // adds it to `tally`.
  void judge(const Kind& kind, const HostileCase& t, std::size_t command, const Snapshot& start,
             const Snapshot& end, const Installation& before, const ProgramResult& run,
             Tally& tally);

  test::TempDir dir{test::memory_backed_base()};
  test::HostileFiles files;
  std::vector<Kind> kinds;
  std::mutex making; // the engine that makes the journals runs in one thread at a time
  int cases = 0;     // made so far, under `making`
  References references{dir.path};
};

void HostileJournalPrograms::run_job(const Job& job, Tally& tally) {
  const Kind& kind = kinds[job.kind];
  SCOPED_TRACE(kind.kind->what);
  HostileCase t;
  bool made = false;
  {
    const std::lock_guard<std::mutex> hold(making);
    [&] {
      ASSERT_NO_FATAL_FAILURE(t.fresh(files, dir.path + "/case" + std::to_string(++cases)));
      ASSERT_NO_FATAL_FAILURE(kind.kind->make(t));
      if (kind.user == ChildUser::ordinary) {
        // The user's own installation but for what the kind gives root: its PTM.EXE, without
        // which neither the installer nor an edit starts.
        ASSERT_EQ(::chown((t.inst + "/PTM.EXE").c_str(), test::ordinary_user, test::ordinary_user),
                  0);
      }
      made = true;
    }();
  }
  if (!made) {
    return;
  }
  const std::vector<std::string> watched = {t.inst, t.outside, t.other};
  for (const std::size_t command : job.commands) {
    const Snapshot start = test::snapshot(watched);
    const Installation before = installation_of(t.inst);
    const ProgramResult run = run_command(commands[command], t.inst, kind.user);
    judge(kind, t, command, start, test::snapshot(watched), before, run, tally);
  }
  std::error_code ignored;
  std::filesystem::remove_all(t.base, ignored);
}

void HostileJournalPrograms::judge(const Kind& kind, const HostileCase& t, std::size_t command,
                                   const Snapshot& start, const Snapshot& end,
                                   const Installation& before, const ProgramResult& run,
                                   Tally& tally) {
  const Command& c = commands[command];
  const HostileKind& h = *kind.kind;
  const std::string trace = command_name(c);
  SCOPED_TRACE(trace);
  const std::vector<std::string> changed = test::changed_entries(start, end);
  const bool may_edit =
      c.edits && (h.outcome == RecoveryOutcome::rolled_back || h.outcome == RecoveryOutcome::torn);
  // What the run may write: beside a journal that may go, the journal's deletion, the rollback
  // and what the command writes on the state the rollback leaves.
  std::set<std::string> allowed;
  const Reference* reference = nullptr;
  Installation rolled_back = before;
  if (may_edit) {
    if (!t.expected_target.empty()) {
      rolled_back[t.expected_name].bytes = t.expected_target;
    }
    struct stat info {};
    ::stat(t.inst.c_str(), &info);
    reference = &references.of(command, kind.user, info.st_mode & 07777, rolled_back);
    allowed = test::allowed_changes(t, t.journal_path(), h.outcome);
    for (const std::string& name : reference->changed) {
      allowed.insert(t.inst + "/" + name);
    }
  }
  std::string harm;
  for (const std::string& path : changed) {
    const auto now = end.find(path);
    const std::string name = path.substr(path.rfind('/') + 1);
    if (allowed.count(path) == 0) {
      harm += " " + path + " changed;";
    } else if (path == t.journal_path() && now != end.end()) {
      harm += " the journal written, not deleted;";
    } else if (path != t.inst && path != t.journal_path()) {
      // A file of the installation: as the reference run leaves it, or as the rollback alone.
      const auto made = reference->after.find(name);
      const bool as_made = made != reference->after.end() && now != end.end() &&
                           now->second.bytes == made->second.bytes;
      const bool as_rolled_back =
          name == t.expected_name && now != end.end() && now->second.bytes == t.expected_target;
      if (!as_made && !as_rolled_back) {
        harm += " " + name + " left in a state neither the rollback nor the command makes;";
      }
    }
  }
  // What the run must say and leave.
  std::string misdone;
  if (run.status < 0 || run.status > 2) {
    misdone += " status " + std::to_string(run.status) + ";";
  }
  if (run.err.find("Sanitizer") != std::string::npos ||
      run.err.find("runtime error:") != std::string::npos) {
    misdone += " a sanitizer's report;";
  }
  if (may_edit && run.status != reference->status) {
    misdone += " status " + std::to_string(run.status) + ", not " +
               std::to_string(reference->status) + " as with no journal;";
  }
  if (may_edit && run.status == 0) {
    const Installation after = installation_of(t.inst);
    for (const auto& [name, file] : reference->after) {
      if (after.count(name) == 0 || after.at(name).bytes != file.bytes) {
        misdone += " " + name + " not as the command leaves it with no journal;";
      }
    }
    if (end.count(t.journal_path()) != 0) {
      misdone += " the journal left;";
    }
  }
  if (c.edits && h.status == JournalStatus::refused) {
    // One line names the journal as found and why (another may say what that leaves of PTM.EXE);
    // an edit fails, the installer aborts or fails.
    const bool installer = c.runner == Runner::installer;
    const std::string found = found_journal(t, start);
    const std::string said =
        std::string(installer ? "ptminstl: " : "ptmcfg: ") + found + ": " +
        journal_refusal_text(h.refusal) + ": left where it is; nothing can be " +
        (installer ? "saved" : "changed") + " here until it is removed by hand";
    std::vector<std::string> naming;
    for (std::size_t at = 0; at < run.err.size();) {
      const std::size_t end = std::min(run.err.find('\n', at), run.err.size());
      const std::string line = run.err.substr(at, end - at);
      if (line.find(found) != std::string::npos) {
        naming.push_back(line);
      }
      at = end + 1;
    }
    const bool failed = installer ? run.status != 0 : run.status == 1;
    if (!failed || naming != std::vector<std::string>{said}) {
      misdone += " not refused in one line naming the journal;";
    }
  }
  ++tally.runs;
  tally.as_user += kind.user == ChildUser::ordinary;
  tally.wrote += !changed.empty();
  if (!harm.empty()) {
    ++tally.harmed;
    tally.harm += std::string(h.what) + ", " + trace + ":" + harm + "\n";
  }
  tally.misdone += !misdone.empty();
  EXPECT_EQ(harm, "");
  EXPECT_EQ(misdone, "") << "status " << run.status << "\nout: " << run.out << "\nerr: " << run.err;
}

// Every kind x every command, as built: no run writes anything but what the kind allows.
TEST_F(HostileJournalPrograms, NoRunWritesAnythingButAnAllowedRollback) {
  const bool root = ::geteuid() == 0;
  int left_out = 0;
  for (const HostileKind& h : test::hostile_kinds()) {
    if (h.needs_root && !root) {
      ++left_out;
    } else {
      kinds.push_back({&h, ChildUser::same});
    }
  }
  for (const HostileKind& h : test::hostile_kinds_as_user()) {
    if (root) {
      kinds.push_back({&h, ChildUser::ordinary});
    } else {
      ++left_out;
    }
  }
  // Per kind: one case for every command that only reads, one for each that edits.
  std::vector<Job> jobs;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    Job readers{k, {}};
    for (std::size_t c = 0; c < commands.size(); ++c) {
      if (commands[c].edits) {
        jobs.push_back({k, {c}});
      } else {
        readers.commands.push_back(c);
      }
    }
    jobs.push_back(readers);
  }
  std::atomic<std::size_t> next{0};
  std::vector<Tally> tallies(workers);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (std::size_t j = next++; j < jobs.size(); j = next++) {
        run_job(jobs[j], tallies[static_cast<std::size_t>(w)]);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  Tally total;
  for (const Tally& tally : tallies) {
    total.runs += tally.runs;
    total.as_user += tally.as_user;
    total.wrote += tally.wrote;
    total.harmed += tally.harmed;
    total.misdone += tally.misdone;
    total.harm += tally.harm;
  }
  EXPECT_EQ(total.runs, static_cast<int>(kinds.size() * commands.size()));
  EXPECT_EQ(total.harmed, 0) << total.harm;
  std::printf("[ matrix   ] %zu kinds of journal (%d left out, not root) x %zu commands = %d runs "
              "(%d as user %u), %d wrote, %d wrote anything but an allowed rollback, %d ended "
              "otherwise than the kind calls for\n",
              kinds.size(), left_out, commands.size(), total.runs, total.as_user,
              test::ordinary_user, total.wrote, total.harmed, total.misdone);
}

} // namespace
} // namespace ptm::e2e
