// The start-up of the companions that work on an installation: the installer's own block
// loading, its start-up errors told with the built-in texts of their slots and the cause the
// opening saw, and what it did with a journal an edit left behind told in one line.
#include "companions/installation.h"

#include "companions/glyph_text.h"
#include "main/exe_block.h"
#include "main/message_table.h"
#include "reslib/file_lookup.h"
#include "reslib/journal.h"

namespace ptm {
namespace {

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
  const TargetFile& target = installation.target;
  if (target.held_elsewhere) {
    warn(output, file_problem_text(exe_file_name, file_problem(FileCause::in_use)) +
                     ": changes it has not saved are not shown");
    // The run that holds it may be in the middle of an edit, or a crash left one cut off.
    const JournalFound journal = inspect_journal(directory_of(target.path));
    if (journal.present) {
      warn(output, std::string(journal_file_name) +
                       " is there: " + (journal.complete ? journal.target : std::string("a file")) +
                       " may be in the middle of an edit");
    }
  }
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

// Says in one line on standard error what the start-up did with a journal an edit left behind.
void tell_recovery(const JournalRecovery& recovery, Output& output) {
  const std::string program = std::string(output.program) + ": ";
  switch (recovery.outcome) {
    case RecoveryOutcome::none:
      break;
    case RecoveryOutcome::rolled_back:
      output.err += program + recovery.target + " rolled back: the edit a crash cut off is " +
                    "undone (" + journal_file_name + ")\n";
      break;
    case RecoveryOutcome::torn:
      output.err += program + journal_file_name + " deleted: a crash cut it short before its " +
                    "edit began, and no file was changed\n";
      break;
    case RecoveryOutcome::restored_kept:
    case RecoveryOutcome::refused:
    case RecoveryOutcome::failed:
      warn(output, std::string(journal_file_name) + ": the edit it holds cannot be rolled back " +
                       "now (a file in use, or one that cannot be written): nothing can be " +
                       "changed until it is");
      break;
  }
}

} // namespace

bool open_installation(Installation& installation, ExeUse use, std::int64_t wait_ms,
                       Output& output) {
  FileProblem problem;
  JournalRecovery recovery;
  const TargetOpening how{use == ExeUse::change ? TargetAccess::exclusive : TargetAccess::inspect,
                          wait_ms};
  const int failure =
      load_exe_block(installation.target, installation.block, problem, how, &recovery);
  tell_recovery(recovery, output);
  if (failure != 0) {
    fail(output, status_file_error,
         message_with_cause(exe_message(failure), exe_file_name, problem));
    return false;
  }
  if (use == ExeUse::inspect) {
    warn_of_inspection(installation, output);
  }
  return true;
}

bool write_installation_block(Installation& installation, const ConfigBlock& block,
                              Output& output) {
  FileProblem problem;
  if (!make_target_writable(installation.target, problem)) {
    fail(output, status_file_error,
         message_with_cause(exe_message(slot::exe_not_found), exe_file_name, problem));
    return false;
  }
  if (write_target(installation.target, config_block_offset, block.bytes.data(),
                   config_block_size)) {
    return true;
  }
  fail(output, status_file_error, exe_message(slot::update_error));
  return false;
}

void close_installation(Installation& installation) {
  close_target(installation.target);
}

} // namespace ptm
