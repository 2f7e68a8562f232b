// A resource library as ptmres sees it: opened as the installer opens its libraries, walked
// entry by entry with the installer's own walk, each entry judged by the catalog of its kind;
// and entry types written and read as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "companions/command_line.h"
#include "reslib/file_causes.h"
#include "reslib/file_lookup.h"
#include "reslib/file_opening.h"
#include "reslib/resource_library.h"
#include "screens/driver_catalog.h"

namespace ptm {

// One entry as the walk met it.
struct WalkedEntry {
  std::uint16_t index = 0;
  std::uint32_t offset = 0; // of its entry header
  EntryHeader header;
  bool driver_type = false; // "GRAF" or "PDRV": judged as a driver of `kind`
  DriverKind kind = DriverKind::svga;
  DriverVerdict verdict = DriverVerdict::other_type;
  CatalogEntry driver; // id and name when the catalog accepts it
};

// A walk over the entries of a library, as far as it went.
struct LibraryWalk {
  bool size_known = false;
  std::uint64_t file_size = 0;
  std::uint16_t count = 0; // the header's entry count
  std::vector<WalkedEntry> entries;
  bool completed = false;
  std::string broken; // why the walk broke off, when it did
};

// How opening a file as a library went.
enum class LibraryOpening : std::uint8_t {
  opened,      // `library` is open
  cannot_open, // no regular file that can be opened
  not_library, // a file, but not a resource library
};

// A library opened for a companion, and what kept it from opening.
struct OpenedLibrary {
  LibraryOpening result = LibraryOpening::cannot_open;
  LibraryHandle handle = 0;
  int fd = -1;             // the descriptor behind `handle`
  bool read_only = false;  // the installer would not open it: its bits grant nobody write access
  FileProblem problem;     // cannot_open: why
  std::string not_library; // not_library: why, as "not a library: ..."
};

// Opens the file `lookup` found as the installer opens a library, but for reading only (a
// read-only file will do) or for update.
OpenedLibrary open_found_library(const FileLookup& lookup, FileAccess access);
// Opens `path`, a library a user named (looked up as look_up_given_file looks it up; "-" is
// standard input, read whole first), for reading; on anything but opened, `why` says what kept
// it from opening. Warns among the errors of `warnings`, when given, of a file the installer
// would not open (read-only).
LibraryOpening open_inspected_library(const std::string& path, LibraryHandle& library,
                                      std::string& why, Output* warnings = nullptr);
// As above, with all that the opening found in `opened`.
void open_given_library(const std::string& path, OpenedLibrary& opened);
// Returns the words of `problem` without a file's name in front: "read-only".
std::string cause_words(const FileProblem& problem);
// Returns the warning of a library the installer would not open: "FILE: read-only: the
// installer passes it over".
std::string read_only_warning(std::string_view shown_name);
// Walks every entry of `library` into `walk`, noting the size of the file and why the walk
// broke off, if it did.
void walk_library(LibraryHandle library, LibraryWalk& walk);
// Returns the offset just behind the data of `entry`.
std::uint64_t entry_end(const WalkedEntry& entry);
// Returns the 4 bytes of `type` as text: printable ASCII other than blank and backslash as it
// is, every other byte as \xNN.
std::string type_text(const std::array<char, 4>& type);
// Reads `text`, a type written as type_text writes it (hex digits in either case), into
// `type`; false when it is not exactly 4 bytes so written.
bool parse_type(std::string_view text, std::array<char, 4>& type);
// Returns "TYPE/ID at OFFSET" for `entry`.
std::string entry_label(const WalkedEntry& entry);

// What a journal beside a library file says of it.
enum class JournalBeside : std::uint8_t {
  none,       // there is none
  mid_edit,   // it holds an edit of this file that did not end (or cannot be read)
  other_file, // it holds an edit of another file (`target`) that did not end
  torn,       // it was cut short before its edit began: no file was changed
};
// Reads the journal beside the library `path` (looked up as open_inspected_library looks the
// file up), without changing it or taking a lock; returns what it says, the file it names in
// `target`.
JournalBeside journal_beside(const std::string& path, std::string& target);

} // namespace ptm
