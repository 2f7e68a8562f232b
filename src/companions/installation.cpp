// The start-up of the companions that work on an installation: the installer's own block
// loading, its start-up errors told with the built-in texts of their slots.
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

} // namespace

bool open_installation(Installation& installation, Output& output) {
  const int failure = load_exe_block(installation.target, installation.block);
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
