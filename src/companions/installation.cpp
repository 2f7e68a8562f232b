// The start-up of the companions that work on an installation: the installer's own block
// loading, its start-up errors told with the built-in texts of their slots and the cause the
// opening saw, what it did with a journal an edit left behind told in one line (or, for a
// command that only reads, what the journal is, examined under the locks and never touched).
#include "companions/installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include "companions/glyph_text.h"
#include "companions/journal_notice.h"
#include "companions/library_walk.h"
#include "model/driver_catalog.h"
#include "model/exe_block.h"
#include "platform/cp437.h"
#include "platform/file_io.h"
#include "platform/file_lookup.h"
#include "platform/file_opening.h"
#include "platform/visible_text.h"
#include "reslib/journal.h"
#include "texts/journal_sight.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// Tells whether the journal of `verdict` is one a reader examines again under the lock of
// PTM.RES: hot or refused, and naming PTM.RES.
bool hot_or_refused_of_main_library(const JournalVerdict& verdict) {
  return (verdict.status == JournalStatus::hot || verdict.status == JournalStatus::refused) &&
         verdict.target != nullptr && equal_ignoring_ascii_case(verdict.target, main_library_name);
}

// Tells whether `text` ends with `end`.
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

void warn_if_installer_would_stop(const Installation& installation, Output& output) {
  if (installation.target.read_only) {
    warn(output, "the installer would not start here: " +
                     file_problem_text(exe_file_name, file_problem(FileCause::read_only)));
  }
}

namespace {

// Says what inspection reads that the installer would not start on, or cannot see.
void warn_of_inspection(const Installation& installation, Output& output) {
  warn_if_installer_would_stop(installation, output);
  if (installation.target.held_elsewhere) {
    warn(output, file_problem_text(exe_file_name, file_problem(FileCause::in_use)) +
                     ": changes it has not saved are not shown");
  }
}

// Examines again, under the shared lock of PTM.RES (waited for up to `wait_ms`), a journal that
// names PTM.RES: an edit of PTM.RES through a link from another installation may hold it now.
void examine_under_main_library_lock(JournalSight& sight, std::int64_t wait_ms) {
  if (sight.busy || !hot_or_refused_of_main_library(sight.verdict)) {
    return;
  }
  const FileLookup main = look_up_file(main_library_name);
  const OpenedFile file = main.problem.cause == FileCause::none
                              ? open_file(main.path.c_str(), FileAccess::read)
                              : OpenedFile{};
  if (file.fd < 0) {
    return; // PTM.RES cannot be read: the verdict stands as it is
  }
  // Another run that holds it still (or a lock that cannot be had) leaves the verdict meaningless.
  const int locked = file_lock(adopt_descriptor(file.fd), wait_ms, FileLock::shared);
  if (locked == 0) {
    sight.verdict = examine_journal(directory_of(sight.verdict.path));
  }
  sight.busy = locked != 0;
  ::close(file.fd);
}

} // namespace

std::string exe_message(int slot_number) {
  std::string text = expand_name(message_text(slot_number), exe_file_name);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return glyph_text(text);
}

std::string message_with_cause(std::string_view installer_text, std::string_view name,
                               const FileProblem& problem) {
  const std::string cause = file_problem_text(name, problem);
  if (cause.empty()) {
    return std::string(installer_text);
  }
  std::string_view text = installer_text;
  if (ends_with(text, ".")) {
    text.remove_suffix(1);
  }
  // "Error locating PTM.EXE" names the file already: the cause follows it at once.
  const std::string named = std::string(name) + ": ";
  if (ends_with(text, " " + std::string(name)) && cause.compare(0, named.size(), named) == 0) {
    return std::string(text) + ": " + cause.substr(named.size());
  }
  return std::string(text) + ": " + cause;
}

namespace {

// Says in one line on standard error what the start-up did with a journal an edit left behind;
// returns false, the line an error, when the journal is left in the way of every edit.
bool tell_recovery(const JournalRecovery& recovery, Output& output) {
  const std::string path = recovery.path.empty() ? journal_file_name : recovery.path;
  switch (recovery.outcome) {
    case RecoveryOutcome::none:
      break;
    case RecoveryOutcome::restored_kept:
      fail(output, status_file_error,
           kept_journal_words(recovery.target, printable(path), "changed"));
      return false;
    case RecoveryOutcome::refused:
      fail(output, status_file_error, refused_journal_text(path, recovery.refusal));
      return false;
    case RecoveryOutcome::rolled_back:
      note(output, recovery.target + " rolled back: the edit a crash cut off is undone (" +
                       journal_file_name + ")");
      break;
    case RecoveryOutcome::torn:
      note(output, std::string(journal_file_name) + " deleted: a crash cut it short before its " +
                       "edit began, and no file was changed");
      break;
    case RecoveryOutcome::failed:
      // Going on would only end in the installer's own update or write error, whose words blame
      // a file that is intact. Held by another run, it is worth a retry.
      fail_on_file(output, status_for_cause(recovery.in_use),
                   stuck_journal_words(printable(path), "changed"), located_path(path), {});
      return false;
  }
  return true;
}

} // namespace

bool open_installation(Installation& installation, ExeUse use, std::int64_t wait_ms,
                       Output& output) {
  FileProblem problem;
  const TargetAccess access = use == ExeUse::change    ? TargetAccess::exclusive
                              : use == ExeUse::predict ? TargetAccess::predict
                                                       : TargetAccess::inspect;
  const TargetOpening how{access, wait_ms, wait_ms};
  const int failure = load_exe_block(installation.target, installation.block, problem, how,
                                     &installation.recovery, &installation.journal);
  const bool journal_allows = tell_recovery(installation.recovery, output);
  if (failure != 0) {
    const FileLookup lookup = look_up_file(exe_file_name);
    fail_on_file(output, status_for_cause(problem.cause == FileCause::in_use),
                 message_with_cause(exe_message(failure), exe_file_name, problem),
                 located_path(lookup.path.empty() ? exe_file_name : lookup.path),
                 cause_words(problem));
    return false;
  }
  if (!journal_allows) {
    close_installation(installation);
    return false;
  }
  if (use != ExeUse::change) {
    examine_under_main_library_lock(installation.journal, wait_ms);
  }
  const JournalVerdict& verdict = installation.journal.verdict;
  if (use == ExeUse::predict && verdict.status == JournalStatus::refused) {
    // The change would stop at the journal it refuses: so does its prediction.
    fail_on_file(output, status_file_error, refused_journal_text(verdict.path, verdict.refusal),
                 located_path(verdict.path), {});
    close_installation(installation);
    return false;
  }
  if (use == ExeUse::inspect) {
    warn_of_inspection(installation, output);
  }
  return true;
}

namespace {

// Returns the installer's words for a save that did not reach PTM.EXE, without the words of a
// corrupted file: it is as it was, or its journal puts it back ("Update error").
std::string update_error_words() {
  const std::string text = exe_message(slot::update_error);
  const std::size_t dash = text.find(" - ");
  return dash == std::string::npos ? text : text.substr(0, dash);
}

// Makes PTM.EXE of `installation` writable; false, with the installer's error and its cause
// reported.
bool open_block_for_writing(Installation& installation, Output& output) {
  FileProblem problem;
  if (make_target_writable(installation.target, problem)) {
    return true;
  }
  fail_on_file(output, status_file_error,
               message_with_cause(exe_message(slot::exe_not_found), exe_file_name, problem),
               located_path(installation.target.path), cause_words(problem));
  return false;
}

} // namespace

bool write_installation_block(Installation& installation, const ConfigBlock& block,
                              Output& output) {
  if (!open_block_for_writing(installation, output)) {
    return false;
  }
  forget_write_failure();
  if (write_target(installation.target, config_block_offset, block.bytes.data(),
                   config_block_size)) {
    output.changed = true;
    warn_if_shared(links_of(::fileno(installation.target.stream)), exe_file_name, output);
    warn_if_commit_unsynced(exe_file_name, output);
    return true;
  }
  fail_write(output, installation.target.path, exe_file_name, update_error_words(),
             first_write_failure());
  return false;
}

bool check_installation_block_write(Installation& installation, Output& output) {
  if (!open_block_for_writing(installation, output)) {
    return false;
  }
  const int error = journal_creatable(directory_of(installation.target.path));
  if (error != 0) {
    fail_write(output, installation.target.path, exe_file_name, update_error_words(), error, false);
    return false;
  }
  return true;
}

int fail_write(Output& output, const std::string& path, std::string_view name,
               std::string_view what, int error, bool began) {
  const std::string located = located_path(path);
  const std::string directory = directory_of(located);
  std::string message =
      visible_text(directory) + ": " + std::string(name) + ": " + std::string(what);
  const std::string cause = error != 0 ? write_failure_text(error) : std::string();
  if (!cause.empty()) {
    message += ": " + cause;
  }
  std::string journal;
  if (began && find_file_in(directory, journal_file_name, journal)) {
    message += std::string(": ") + journal_file_name + " is left for the next edit here to " +
               "roll it back";
  }
  return fail_on_file(output, status_file_error, message, located, cause);
}

int reported_status(const Output& output) {
  return output.error.status != status_ok ? output.error.status : status_file_error;
}

void close_installation(Installation& installation) {
  close_target(installation.target);
}

void tell_installation_journal(const Installation& installation, bool reads_main_library,
                               Output& output) {
  const JournalVerdict& verdict = installation.journal.verdict;
  const bool of_exe =
      verdict.target != nullptr && equal_ignoring_ascii_case(verdict.target, exe_file_name);
  tell_journal_sight(installation.journal, of_exe || reads_main_library, output);
}

void warn_if_shared(std::uint64_t links, const char* name, Output& output) {
  if (links > 1) {
    warn(output, std::string(name) + " has " + std::to_string(links) +
                     " links: the edit changes every installation that shares it");
  }
}

std::uint64_t links_of(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_nlink : 1;
}

void warn_if_commit_unsynced(const char* name, Output& output) {
  if (last_commit_left_directory_unsynced()) {
    warn(output, std::string(name) + ": the edit stands, but its directory could not be synced " +
                     "after it: a power cut before the system writes the directory may yet " +
                     "undo it");
  }
}

} // namespace ptm
