// The start-up of the companions that work on an installation, as the installer's: the same
// lookup, stream, lock and check; the start-up errors are the built-in texts of their slots.
#include "companions/installation.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "companions/glyph_text.h"
#include "main/file_lookup.h"
#include "main/message_table.h"

namespace ptm {
namespace {

constexpr const char* exe_name = "PTM.EXE";

// Returns the text of message `slot_number` for PTM.EXE without its line end, as UTF-8.
std::string exe_message(int slot_number) {
  std::string text = expand_name(message_text(slot_number), exe_name);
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
  installation.block = ConfigBlock{};
  const std::string path = resolve_file_name(exe_name);
  if (!open_target(installation.target, path.c_str())) {
    fail(output, status_file_error,
         locked_by_another(path) ? std::string(exe_name) + " is in use"
                                 : exe_message(slot::exe_not_found));
    return false;
  }
  read_target(installation.target, config_block_offset, installation.block.bytes.data(),
              config_block_size);
  const BlockCheck check = check_block(installation.block);
  if (check == BlockCheck::valid) {
    return true;
  }
  fail(output, status_file_error,
       exe_message(check == BlockCheck::not_found ? slot::block_not_found : slot::wrong_version));
  close_installation(installation);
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
