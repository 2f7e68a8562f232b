// Output files of ptmres: new files, never one that exists, or standard output for "-"; or,
// where the user asks for it, a file put in place of one that exists, whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "companions/command_line.h"

namespace ptm {

// Writes `bytes` to `path`, a file made for them that did not exist before (synced before it is
// closed), or to the results of `output` when `path` is "-". False, with the reason among the
// errors of `output` and no file left behind, when it cannot be made or written.
bool write_new_file(const std::string& path, std::string_view bytes, Output& output);
// Writes `bytes` to `path` in place of the file there, if any: into a new file beside it
// (synced, with the old one's permission bits), then renamed over it, so that a failure leaves
// the old file as it was; or to the results of `output` when `path` is "-". A symbolic link or
// anything but a regular file under the name is refused. False, with the reason among the
// errors of `output` and no new file left behind, when it cannot be done.
bool replace_file(const std::string& path, std::string_view bytes, Output& output);

} // namespace ptm
