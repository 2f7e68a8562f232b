// Special files for tests: FIFOs, a directory, a device link, a socket.
#include "support/special_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace ptm::test {
namespace {

// Makes a FIFO at `path` and, for a writer, opens it for reading and writing (which does not
// wait for a reader) and writes what the pipe takes of `content`.
bool make_fifo(const std::string& path, bool with_writer, const sample::Bytes& content,
               SpecialFile& made) {
  if (::mkfifo(path.c_str(), 0600) != 0) {
    return false;
  }
  if (!with_writer) {
    return true;
  }
  made.held = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (made.held < 0) {
    return false;
  }
  if (!content.empty()) {
    (void)!::write(made.held, content.data(), content.size()); // a full pipe takes less
  }
  return true;
}

// Binds a Unix socket to `path` and keeps it. It is bound by its name from its own directory,
// so that a directory deeper than a socket's address can hold (a long TMPDIR) takes one too.
bool make_socket(const std::string& path, SpecialFile& made) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0) {
    return false;
  }
  bool bound = false;
  if (::chdir(directory.c_str()) == 0) {
    made.held = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bound = made.held >= 0 &&
            ::bind(made.held, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  const bool back = ::fchdir(here) == 0;
  ::close(here);
  return bound && back;
}

} // namespace

const char* special_kind_name(SpecialKind kind) {
  switch (kind) {
    case SpecialKind::fifo:
      return "a FIFO with no writer";
    case SpecialKind::fifo_with_writer:
      return "a FIFO with a writer";
    case SpecialKind::directory:
      return "a directory";
    case SpecialKind::device_link:
      return "a link to /dev/null";
    case SpecialKind::socket:
      return "a socket";
  }
  return "?";
}

bool make_special_file(SpecialKind kind, const std::string& path, const sample::Bytes& content,
                       SpecialFile& made) {
  made = SpecialFile{};
  switch (kind) {
    case SpecialKind::fifo:
    case SpecialKind::fifo_with_writer:
      return make_fifo(path, kind == SpecialKind::fifo_with_writer, content, made);
    case SpecialKind::directory:
      return ::mkdir(path.c_str(), 0700) == 0;
    case SpecialKind::device_link:
      return ::symlink("/dev/null", path.c_str()) == 0;
    case SpecialKind::socket:
      return make_socket(path, made);
  }
  return false;
}

void close_special_file(SpecialFile& made) {
  if (made.held >= 0) {
    ::close(made.held);
  }
  made = SpecialFile{};
}

} // namespace ptm::test
