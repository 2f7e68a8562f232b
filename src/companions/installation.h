// PTM.EXE as the installer takes it at start-up: looked up by its rules, opened under its lock
// (or, to be read only, under a shared lock or none), the block read and checked, every failure
// reported with the installer's own text and the cause behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "companions/command_line.h"
#include "config/config_block.h"
#include "main/target_file.h"
#include "reslib/file_causes.h"

namespace ptm {

// An installation directory's PTM.EXE, open, and its block as read.
struct Installation {
  TargetFile target;
  ConfigBlock block;
};

// What a command does with PTM.EXE.
enum class ExeUse : std::uint8_t {
  inspect, // only reads it: a read-only file will do, and one another run holds the lock of
  change,  // may write it, or works on what an installer must not meanwhile: the exclusive lock
};

// Opens PTM.EXE in the current directory for `use`, waiting up to `wait_ms` for its lock, and
// reads and checks its block as the installer's start-up does; false, with the reason among the
// errors of `output` and PTM.EXE closed again, where the installer's start-up would end (for
// inspection, not for the lock). For inspection, warns where the installer would not start on
// the file (read-only), and where another run holds the lock.
bool open_installation(Installation& installation, ExeUse use, std::int64_t wait_ms,
                       Output& output);
// Warns where the installer would not start on the PTM.EXE of `installation` (read-only).
void warn_if_installer_would_stop(const Installation& installation, Output& output);
// Writes `block` back in place of the one read (writable first, then flushed and synced, under
// the lock); false, with the reason among the errors of `output`: the file cannot be written
// (read-only), or the installer's update error when the block did not reach the file.
bool write_installation_block(Installation& installation, const ConfigBlock& block, Output& output);
// Closes PTM.EXE and so gives up the lock.
void close_installation(Installation& installation);

// Returns `installer_text` (one of the installer's messages, its line end and closing full stop
// taken off) with the cause of `problem` for the file `name` behind it: "Error locating
// PTM.EXE: read-only", the name not said twice; `installer_text` alone for no problem.
std::string message_with_cause(std::string_view installer_text, std::string_view name,
                               const FileProblem& problem);
// Returns the text of message `slot_number` for PTM.EXE without its line end, as UTF-8.
std::string exe_message(int slot_number);

} // namespace ptm
