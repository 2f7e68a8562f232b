// Files that are no regular files, made under a name for tests: a FIFO with no writer, a FIFO
// with a writer that has written into it, a directory, a device reached through a symbolic
// link, and a socket.
#pragma once

#include <string>

#include "sample/sample_files.h"

namespace ptm::test {

enum class SpecialKind : std::uint8_t { fifo, fifo_with_writer, directory, device_link, socket };

constexpr SpecialKind special_kinds[] = {SpecialKind::fifo, SpecialKind::fifo_with_writer,
                                         SpecialKind::directory, SpecialKind::device_link,
                                         SpecialKind::socket};

// What a special file keeps open while it is in use: the FIFO's writer, the bound socket.
struct SpecialFile {
  int held = -1;
};

// Returns how `kind` is named in test messages.
const char* special_kind_name(SpecialKind kind);
// Makes a file of `kind` at `path`, which must not exist; the writer of a FIFO writes as much
// of `content` as the pipe takes and stays. The device is /dev/null. False when it failed.
bool make_special_file(SpecialKind kind, const std::string& path, const sample::Bytes& content,
                       SpecialFile& made);
// Closes what `made` keeps open; the file itself stays.
void close_special_file(SpecialFile& made);

} // namespace ptm::test
