// The start-up of the companions that work on an installation: the installer's own block
// loading, its start-up errors told with the built-in texts of their slots, and what it did with
// a journal an edit left behind told in one line.
#include "companions/installation.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "companions/glyph_text.h"
#include "main/exe_block.h"
#include "main/file_lookup.h"
#include "main/message_table.h"
#include "reslib/journal.h"

namespace ptm {
namespace {

// Returns the text of message `slot_number` for PTM.EXE without its line end, as UTF-8.
std::string exe_message(int slot_number) {
  std::string text = expand_name(message_text(slot_number), exe_file_name);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return glyph_text(text);
}

// Tells whether another run holds the lock on the regular file `path`; it is asked only once
// opening for update has failed, to tell that case apart.
bool locked_by_another(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  const bool locked = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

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
    case RecoveryOutcome::failed:
      warn(output, std::string(journal_file_name) + ": the edit it holds cannot be rolled back " +
                       "now (a file in use, or one that cannot be written): nothing can be " +
                       "changed until it is");
      break;
  }
}

} // namespace

bool open_installation(Installation& installation, Output& output) {
  JournalRecovery recovery;
  const int failure = load_exe_block(installation.target, installation.block, &recovery);
  tell_recovery(recovery, output);
  if (failure == 0) {
    return true;
  }
  // The installer takes a locked PTM.EXE for one it cannot open; a script is told why.
  const bool in_use =
      failure == slot::exe_not_found && locked_by_another(resolve_file_name(exe_file_name));
  fail(output, status_file_error,
       in_use ? std::string(exe_file_name) + " is in use" : exe_message(failure));
  return false;
}

bool write_installation_block(Installation& installation, const ConfigBlock& block,
                              Output& output) {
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
