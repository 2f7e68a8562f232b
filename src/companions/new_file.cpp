// A new file made with O_EXCL, so an existing file (or a link to one) is never written, and
// taken away again when writing it fails.
#include "companions/new_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "companions/glyph_text.h"
#include "platform/file_causes.h"

namespace ptm {

bool write_new_file(const std::string& path, std::string_view bytes, Output& output) {
  if (path == "-") {
    output.out.append(bytes);
    return true;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int error = errno;
    fail(output, status_file_error,
         printable(path) + ": " +
             (error == EEXIST ? std::string("exists already; it is never overwritten")
                              : std::string(std::strerror(error))));
    return false;
  }
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  const int error = errno;
  const bool closed = ::close(fd) == 0;
  if (written && closed) {
    return true;
  }
  ::unlink(path.c_str());
  fail(output, status_file_error,
       printable(path) + ": cannot be written: " + write_failure_text(written ? errno : error));
  return false;
}

} // namespace ptm
