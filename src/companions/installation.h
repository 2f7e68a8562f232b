// PTM.EXE as the installer takes it at start-up: looked up by its rules, opened under its lock
// (or, to be read only, under a shared lock or none), the block read and checked, every failure
// reported with the installer's own text and the cause behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "companions/command_line.h"
#include "config/config_block.h"
#include "model/target_file.h"
#include "platform/file_causes.h"
#include "texts/journal_sight.h"

namespace ptm {

// An installation directory's PTM.EXE, open, and its block as read.
struct Installation {
  TargetFile target;
  ConfigBlock block;
  JournalSight journal;     // inspection: the journal beside it, as examined under the locks
  JournalRecovery recovery; // change: what was done with a journal an edit left behind
};

// What a command does with PTM.EXE.
enum class ExeUse : std::uint8_t {
  inspect, // only reads it: a read-only file will do, and one another run holds the lock of
  change,  // may write it, or works on what an installer must not meanwhile: the exclusive lock
  predict, // says what a change would do: the change's lock and checks, a journal only examined
};

// Opens PTM.EXE in the current directory for `use`, waiting up to `wait_ms` for its lock, and
// reads and checks its block as the installer's start-up does; false, with the reason among the
// errors of `output` and PTM.EXE closed again, where the installer's start-up would end (for
// inspection, not for the lock). To change, it rolls back a journal an edit left behind and says
// so in one line, and fails where a journal is left that keeps every edit out (refused, or
// restored but not deletable). For inspection, it only examines the journal, under the shared
// locks of PTM.EXE and of the file it names (waiting up to `wait_ms` for that one too), shows
// the block as a hot journal's rollback would leave it, and warns where the installer would not
// start on the file (read-only), and where another run holds the lock; the command says what it
// found of the journal (tell_journal_sight). To predict, it takes the lock as a change does and
// examines the journal as inspection does, warning of nothing. A lock another run still holds
// is reported with status_in_use.
bool open_installation(Installation& installation, ExeUse use, std::int64_t wait_ms,
                       Output& output);
// Says in one line what an inspection found of the journal beside `installation`, a command
// that reads PTM.EXE and, when `reads_main_library`, PTM.RES (tell_journal_sight).
void tell_installation_journal(const Installation& installation, bool reads_main_library,
                               Output& output);
// Warns where the installer would not start on the PTM.EXE of `installation` (read-only).
void warn_if_installer_would_stop(const Installation& installation, Output& output);
// Writes `block` back in place of the one read (writable first, then flushed and synced, under
// the lock); false, with the reason among the errors of `output`: the file cannot be written
// (read-only), or the installer's update error when the block did not reach the file. Once it
// is written, warns when PTM.EXE has more than one link, and when the edit stands but its
// directory could not be synced after it.
bool write_installation_block(Installation& installation, const ConfigBlock& block, Output& output);
// Does for the predicting `installation` what write_installation_block does before its first
// write: PTM.EXE opened for writing, the directory asked whether the journal can be made there;
// false, with the reason among the errors of `output` as the write would report it.
bool check_installation_block_write(Installation& installation, Output& output);
// Reports the failed write of the file at `path` (called `name`), as "DIR: NAME: WHAT: CAUSE"
// with the system's reason `error` (0: none known), and, once writing began (`began`), says so
// where its journal is left for the next edit to roll back; returns status_file_error.
int fail_write(Output& output, const std::string& path, std::string_view name,
               std::string_view what, int error, bool began = true);
// Returns the status of the error `output` reported (status_file_error when none was).
int reported_status(const Output& output);
// Closes PTM.EXE and so gives up the lock.
void close_installation(Installation& installation);
// Warns when the file `name` has more than one link (`links`): an edit of it changes every
// installation that shares it.
void warn_if_shared(std::uint64_t links, const char* name, Output& output);
// Returns how many links the file open on `fd` has (1 when that cannot be told).
std::uint64_t links_of(int fd);
// Warns when the last edit's commit could not sync the directory of `name`, the file edited:
// the edit stands, but a power cut soon after may yet undo it.
void warn_if_commit_unsynced(const char* name, Output& output);

// Returns `installer_text` (one of the installer's messages, its line end and closing full stop
// taken off) with the cause of `problem` for the file `name` behind it: "Error locating
// PTM.EXE: read-only", the name not said twice; `installer_text` alone for no problem.
std::string message_with_cause(std::string_view installer_text, std::string_view name,
                               const FileProblem& problem);
// Returns the text of message `slot_number` for PTM.EXE without its line end, as UTF-8.
std::string exe_message(int slot_number);

} // namespace ptm
