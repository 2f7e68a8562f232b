// The current directory as a drive path, for the places where a directory is shown or stored
// the way the viewer expects it.
#include "platform/drive_path.h"

#include <unistd.h>

#include <climits>

#include "platform/cp437.h"
#include "platform/memory.h"

namespace ptm {

bool drive_path_of(std::string_view posix_path, std::string& out) {
  out.clear();
  if (posix_path.empty() || posix_path.front() != '/') {
    return false;
  }
  std::string bytes;
  if (!utf8_to_cp437(posix_path, bytes)) {
    return false;
  }
  out = "Z:";
  for (char c : bytes) {
    out += c == '/' ? '\\' : c;
  }
  return true;
}

bool current_drive_path(std::string& out) {
  out.clear();
  constexpr std::size_t size = PATH_MAX + 1;
  auto* buffer = static_cast<char*>(obtain_memory(size));
  if (buffer == nullptr) {
    return false;
  }
  // A directory deeper than PATH_MAX fails here and counts as one that cannot be read.
  const bool read = ::getcwd(buffer, size) != nullptr;
  const bool converted = read && drive_path_of(buffer, out);
  release_memory(buffer);
  return converted;
}

} // namespace ptm
