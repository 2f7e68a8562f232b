// The current directory written as a drive path: drive Z: standing for the root of the file
// system, backslashes between the names, in code page 437.
#pragma once

#include <string>
#include <string_view>

namespace ptm {

// Turns the absolute path `posix_path` (UTF-8) into "Z:" and the path with '/' as '\' in code
// page 437, the root as "Z:\"; false when it is not absolute or has a character code page 437
// lacks.
bool drive_path_of(std::string_view posix_path, std::string& out);
// Puts the current directory as a drive path into `out`; false when it cannot be read.
bool current_drive_path(std::string& out);

} // namespace ptm
