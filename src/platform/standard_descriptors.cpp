// Descriptors 0, 1 and 2 on /dev/null where the caller left them closed: a program started
// with `>&-` would otherwise print its closing message into PTM.EXE.
#include "platform/standard_descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ptm {
namespace {

// Tells whether `fd` is closed.
bool descriptor_closed(int fd) {
  return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// Puts /dev/null on the closed descriptor `fd`; false when it cannot be opened.
bool open_null_on(int fd) {
  const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
  if (opened < 0) {
    return false;
  }
  if (opened == fd) {
    return true;
  }
  const bool moved = ::dup2(opened, fd) == fd;
  ::close(opened);
  return moved;
}

} // namespace

bool open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (descriptor_closed(fd) && !open_null_on(fd)) {
      return false;
    }
  }
  return true;
}

} // namespace ptm
