// Opening, walking and describing a library for ptmres, over the installer's library reading
// and the catalog's verdict on each driver resource; a library read under its shared lock, and
// beside a hot journal of it read through the rollback's state, never rolled back.
#include "companions/library_walk.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "companions/glyph_text.h"
#include "companions/journal_notice.h"
#include "model/driver_replace.h"
#include "platform/cp437.h"
#include "platform/file_lookup.h"
#include "platform/file_opening.h"
#include "platform/signals.h"
#include "platform/visible_text.h"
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
  for (const DriverKindInfo& info : driver_kinds) {
    if (type_matches(header, info.type)) {
      entry.driver_type = true;
      entry.kind = info.kind;
      entry.verdict = examine_driver(info, header, library, entry.driver);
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

// Says why the file open on `file`, whose start is not a library's, is no library; empty when
// its header could not be read although the file is long enough (the read failed).
std::string not_a_library(FileHandle file, LibraryStart start) {
  if (start == LibraryStart::wrong_signature) {
    return "not a library: it does not begin with QUORRSRC";
  }
  const std::uint32_t size = file_seek(file, 0, seek_from_end);
  if (size != file_position_error && size < library_header_size) {
    return "not a library: " + std::to_string(size) + " bytes, shorter than its " +
           std::to_string(library_header_size) + "-byte header";
  }
  return {};
}

// Copies the whole of standard input into a file of its own in memory; returns its descriptor
// at offset 0, or -1 with why in `problem`. A library is read by seeking, which a pipe cannot.
int standard_input_copy(FileProblem& problem) {
  const int copy = ::memfd_create("standard input", MFD_CLOEXEC);
  char buffer[65536];
  for (ssize_t n = 0; copy >= 0;) {
    n = retry_interrupted([&] { return ::read(0, buffer, sizeof buffer); });
    if (n == 0 && ::lseek(copy, 0, SEEK_SET) == 0) {
      return copy;
    }
    if (n <= 0 || !write_all(copy, std::string_view(buffer, static_cast<std::size_t>(n)))) {
      break;
    }
  }
  problem = system_problem(errno, {});
  if (copy >= 0) {
    ::close(copy);
  }
  return -1;
}

// The rollback states libraries are read through, by the handle, until they are closed: one a
// library, and a command reads at most two at a time.
struct ViewedLibrary {
  LibraryHandle handle = 0;
  RollbackView view;
};
std::array<ViewedLibrary, 4> viewed_libraries{};

// Returns the record of the rollback state `library` is read through, or nullptr.
ViewedLibrary* viewed(LibraryHandle library) {
  for (ViewedLibrary& held : viewed_libraries) {
    if (library != 0 && held.handle == library) {
      return &held;
    }
  }
  return nullptr;
}

// Stops reading `library` through a rollback state and gives the state back.
void stop_viewing(LibraryHandle library) {
  if (ViewedLibrary* held = viewed(library)) {
    file_view_through(library, nullptr);
    release_rollback_view(held->view);
    *held = ViewedLibrary{};
  }
}

// Has every read of `library` see the state the hot journal of `verdict` would
// restore; true when it does (false: no room, or the journal cannot be read now).
bool view_through(LibraryHandle library, const JournalVerdict& verdict) {
  ViewedLibrary* free = nullptr;
  for (ViewedLibrary& held : viewed_libraries) {
    if (free == nullptr && held.handle == 0) {
      free = &held;
    }
  }
  if (free == nullptr || !load_rollback_view(verdict, free->view)) {
    return false;
  }
  free->handle = library;
  file_view_through(library, &free->view);
  return true;
}

// Takes the open file `file` as a library: open when its start is a library's, else closed
// with why.
void take_library(FileHandle file, OpenedLibrary& opened) {
  const LibraryStart start = check_library_start(file);
  if (start == LibraryStart::library) {
    opened.result = LibraryOpening::opened;
    opened.handle = file;
    return;
  }
  opened.not_library = not_a_library(file, start);
  stop_viewing(file);
  file_close(file);
  if (opened.not_library.empty()) {
    opened.problem = system_problem(EIO, {});
    opened.result = LibraryOpening::cannot_open;
  } else {
    opened.result = LibraryOpening::not_library;
  }
}

// Takes the shared lock of the file open on `fd`, waiting up to `wait_ms` for an edit that holds
// it; returns the problem when it cannot be had (in_use: the edit holds it still).
FileProblem lock_for_reading(int fd, std::int64_t wait_ms) {
  const int locked = file_lock(adopt_descriptor(fd), wait_ms, FileLock::shared);
  return locked == 0             ? FileProblem{}
         : locked == EWOULDBLOCK ? file_problem(FileCause::in_use)
                                 : system_problem(locked, {});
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

OpenedLibrary open_found_library(const FileLookup& lookup, const LibraryReading& reading) {
  OpenedLibrary opened;
  opened.problem = lookup.problem;
  if (opened.problem.cause != FileCause::none) {
    return opened;
  }
  const OpenedFile file = open_file(lookup.path.c_str(), reading.access);
  opened.read_only = file.read_only;
  opened.problem = file.problem;
  if (file.fd < 0) {
    return opened;
  }
  // Before its first byte is read: an edit holds the lock from its first write to its commit.
  opened.problem = lock_for_reading(file.fd, reading.wait_ms);
  if (opened.problem.cause != FileCause::none) {
    ::close(file.fd);
    return opened;
  }
  struct stat info {};
  opened.links = ::fstat(file.fd, &info) == 0 ? info.st_nlink : 1;
  JournalSight& sight = opened.journal;
  sight.verdict = examine_journal(directory_of(lookup.path));
  opened.journal_of_it = journal_names_open_file(sight.verdict, file.fd);
  const FileHandle handle = adopt_descriptor(file.fd);
  sight.shown_as_rollback = reading.through_journal && opened.journal_of_it &&
                            sight.verdict.status == JournalStatus::hot &&
                            view_through(handle, sight.verdict);
  take_library(handle, opened);
  return opened;
}

void open_given_library(const std::string& path, OpenedLibrary& opened) {
  if (path != "-") {
    opened = open_found_library(look_up_given_file(path),
                                {FileAccess::read, held_library_wait_ms, true});
    return;
  }
  opened = OpenedLibrary{};
  const int fd = standard_input_copy(opened.problem);
  if (fd >= 0) {
    take_library(adopt_descriptor(fd), opened);
  }
}

LibraryOpening open_inspected_library(const std::string& path, LibraryHandle& library,
                                      std::string& why, Output* warnings, int* status) {
  OpenedLibrary opened;
  open_given_library(path, opened);
  if (status != nullptr) {
    *status = status_for_cause(opened.problem.cause == FileCause::in_use);
  }
  library = opened.handle;
  why = opened.result == LibraryOpening::not_library ? opened.not_library
                                                     : cause_words(opened.problem);
  if (warnings != nullptr && opened.result == LibraryOpening::opened && opened.read_only) {
    warn(*warnings, read_only_warning(printable(path)));
  }
  if (warnings != nullptr && opened.result == LibraryOpening::opened && opened.journal_of_it) {
    tell_journal_sight(opened.journal, true, *warnings);
  }
  return opened.result;
}

int close_found_library(LibraryHandle library) {
  stop_viewing(library);
  return close_library(library);
}

bool rollback_changes_nothing(LibraryHandle library) {
  ViewedLibrary* held = viewed(library);
  if (held == nullptr) {
    return false;
  }
  const RollbackView& view = held->view;
  file_view_through(library, nullptr);
  bool same = file_length(library) == view.length;
  std::uint8_t piece[4096];
  std::size_t at = 0;
  for (std::size_t k = 0; same && k < view.range_count; ++k) {
    const ByteRange& range = view.ranges[k];
    for (std::uint32_t done = 0; same && done < range.length;) {
      const auto n = static_cast<std::uint16_t>(
          range.length - done < sizeof piece ? range.length - done : sizeof piece);
      same = seek_to(library, std::uint64_t{range.offset} + done) &&
             file_read(piece, n, library) == n &&
             std::memcmp(piece, view.bytes + at + done, n) == 0;
      done += n;
    }
    at += range.length;
  }
  file_drop_window(library);
  file_view_through(library, &view);
  return same;
}

std::string cause_words(const FileProblem& problem) {
  const std::string text = file_problem_text({}, problem);
  return text.size() > 2 ? text.substr(2) : std::string();
}

std::string read_only_warning(std::string_view shown_name) {
  return std::string(shown_name) + ": " + cause_words(file_problem(FileCause::read_only)) +
         ": the installer passes it over";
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
  std::string out;
  for (char c : type) {
    out += plain_type_byte(c) ? std::string(1, c) : byte_escape(static_cast<std::uint8_t>(c));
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

} // namespace ptm
