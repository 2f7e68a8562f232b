// Opening, walking and describing a library for ptmres, over the installer's library reading
// and the catalog's verdict on each driver resource.
#include "companions/library_walk.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "console/cp437.h"
#include "main/file_lookup.h"
#include "reslib/journal.h"
#include "reslib/library_format.h"

namespace ptm {
namespace {

// Notes one entry of the walk and the catalog's verdict when it is of a driver type; stops the
// walk only when the position cannot be told.
int note_entry(const EntryHeader& header, LibraryHandle library, std::uint16_t index,
               void* context) {
  LibraryWalk& walk = *static_cast<LibraryWalk*>(context);
  const std::uint32_t data_start = file_tell(library);
  if (data_start == file_position_error || data_start < entry_header_size) {
    return 0;
  }
  WalkedEntry entry;
  entry.index = index;
  entry.offset = data_start - entry_header_size;
  entry.header = header;
  for (DriverKind kind : {DriverKind::svga, DriverKind::printer}) {
    if (type_matches(header, kind_info(kind).type)) {
      entry.driver_type = true;
      entry.kind = kind;
      entry.verdict = examine_driver(kind_info(kind), header, library, entry.driver);
    }
  }
  walk.entries.push_back(entry);
  return 1;
}

// Says why a walk that visited `walk.entries` broke off before its count.
std::string broken_off(const LibraryWalk& walk) {
  const std::size_t k = walk.entries.size();
  const std::uint64_t next = k == 0 ? library_header_size : entry_end(walk.entries.back());
  const std::string where = "entry " + std::to_string(k) + " (at " + std::to_string(next) + "): ";
  if (walk.size_known && next + entry_header_size > walk.file_size) {
    return where + "the count says " + std::to_string(walk.count) + " entries, but the file ends " +
           (next >= walk.file_size ? "before" : "inside") + " its header, at " +
           std::to_string(walk.file_size);
  }
  return where + "its header cannot be read";
}

// Says why the regular file `path`, which open_library refused, is no library.
std::string not_a_library(const std::string& path) {
  const FileHandle file = file_open(path.c_str());
  if (file == 0) {
    return {};
  }
  const std::uint32_t size = file_seek(file, 0, seek_from_end);
  LibraryHeaderBytes bytes{};
  const bool read = file_seek(file, 0, seek_from_start) == 0 &&
                    file_read(bytes.data(), library_header_size, file) == library_header_size;
  file_close(file);
  if (size != file_position_error && size < library_header_size) {
    return "not a library: " + std::to_string(size) + " bytes, shorter than its " +
           std::to_string(library_header_size) + "-byte header";
  }
  if (read && !signature_matches(decode_library_header(bytes).signature)) {
    return "not a library: it does not begin with QUORRSRC";
  }
  return "not a library: its header cannot be read";
}

// Returns the value of the hex digit `c`, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Tells whether type_text writes the byte `c` as it is.
bool plain_type_byte(char c) {
  return c > ' ' && c < 0x7F && c != '\\';
}

} // namespace

LibraryOpening open_inspected_library(const std::string& path, LibraryHandle& library,
                                      std::string& why) {
  library = 0;
  const std::string name = resolve_given_name(path);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    why = std::strerror(errno);
    return LibraryOpening::cannot_open;
  }
  // The installer opens no FIFO, device or directory; saying so tells more than the failed open.
  if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
    return LibraryOpening::cannot_open;
  }
  library = open_library(name.c_str());
  if (library != 0) {
    return LibraryOpening::opened;
  }
  why = not_a_library(name);
  if (!why.empty()) {
    return LibraryOpening::not_library;
  }
  why = (info.st_mode & 0222) == 0
            ? "read-only: the installer opens libraries for reading and writing"
            : "cannot be opened for reading and writing";
  return LibraryOpening::cannot_open;
}

void walk_library(LibraryHandle library, LibraryWalk& walk) {
  walk = LibraryWalk{};
  const std::uint32_t size = file_seek(library, 0, seek_from_end);
  walk.size_known = size != file_position_error;
  walk.file_size = walk.size_known ? size : 0;
  LibraryHeader header;
  if (!read_library_header(header, library)) {
    walk.broken = "its header cannot be read";
    return;
  }
  walk.count = header.count;
  walk.completed = for_each_entry(library, note_entry, &walk);
  if (!walk.completed) {
    walk.broken = broken_off(walk);
  }
}

std::uint64_t entry_end(const WalkedEntry& entry) {
  return std::uint64_t{entry.offset} + entry_header_size + entry.header.length;
}

std::string type_text(const std::array<char, 4>& type) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (char c : type) {
    if (plain_type_byte(c)) {
      out += c;
    } else {
      const auto byte = static_cast<std::uint8_t>(c);
      out += std::string{'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
    }
  }
  return out;
}

bool parse_type(std::string_view text, std::array<char, 4>& type) {
  std::size_t filled = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (filled == type.size()) {
      return false;
    }
    if (text[i] == '\\') {
      if (text.size() - i < 4 || text[i + 1] != 'x') {
        return false;
      }
      const int high = hex_value(text[i + 2]);
      const int low = hex_value(text[i + 3]);
      if (high < 0 || low < 0) {
        return false;
      }
      type[filled++] = static_cast<char>(high * 16 + low);
      i += 4;
    } else if (plain_type_byte(text[i])) {
      type[filled++] = text[i++];
    } else {
      return false;
    }
  }
  return filled == type.size();
}

std::string entry_label(const WalkedEntry& entry) {
  return type_text(entry.header.type) + "/" + std::to_string(entry.header.id) + " at " +
         std::to_string(entry.offset);
}

JournalBeside journal_beside(const std::string& path, std::string& target) {
  const std::string name = resolve_given_name(path);
  const JournalFound found = inspect_journal(directory_of(name));
  target = found.target;
  if (!found.present) {
    return JournalBeside::none;
  }
  if (found.readable && !found.complete) {
    return JournalBeside::torn;
  }
  return !found.readable || equal_ignoring_ascii_case(name_of(name), found.target)
             ? JournalBeside::mid_edit
             : JournalBeside::other_file;
}

} // namespace ptm
