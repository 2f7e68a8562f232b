// Output files of ptmres: always new files, never one that exists, or standard output for "-".
#pragma once

#include <string>
#include <string_view>

#include "companions/command_line.h"

namespace ptm {

// Writes `bytes` to `path`, a file made for them that did not exist before (synced before it is
// closed), or to the results of `output` when `path` is "-". False, with the reason among the
// errors of `output` and no file left behind, when it cannot be made or written.
bool write_new_file(const std::string& path, std::string_view bytes, Output& output);

} // namespace ptm
