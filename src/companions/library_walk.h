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
#include "model/driver_catalog.h"
#include "platform/file_causes.h"
#include "platform/file_lookup.h"
#include "platform/file_opening.h"
#include "reslib/resource_library.h"
#include "texts/journal_sight.h"

namespace ptm {

// One entry as the walk met it.
struct WalkedEntry {
  std::uint16_t index = 0;
  std::uint32_t offset = 0; // of its entry header
  EntryHeader header;
  bool driver_type = false; // of a kind's type ("GRAF", "PDRV"): judged as a driver of `kind`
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
  bool read_only = false;     // the installer would not open it: its bits grant nobody write access
  FileProblem problem;        // cannot_open: why (in_use: an edit holds it still)
  std::string not_library;    // not_library: why, as "not a library: ..."
  JournalSight journal;       // the journal beside it, examined under its shared lock
  bool journal_of_it = false; // that journal names this very file
  std::uint64_t links = 1;    // how many names the file has
};

// How a companion reads a library it opens.
struct LibraryReading {
  FileAccess access = FileAccess::read;
  std::int64_t wait_ms = 0;    // how long to wait for an edit that holds the file
  bool through_journal = true; // beside a hot journal of the file: read as its rollback leaves it
};

// Opens the file `lookup` found as the installer opens a library, but for reading only (a
// read-only file will do) or for update, and holds its shared lock until it is closed, waiting
// for an edit that holds it as `reading` says (one that still holds it then: in_use). The
// journal beside it is examined under that lock; a hot one of this file is read through, so that
// every read sees the file as the rollback would leave it, unless `reading` says otherwise.
// Close it with close_found_library.
OpenedLibrary open_found_library(const FileLookup& lookup, const LibraryReading& reading);
// Opens `path`, a library a user named (looked up as look_up_given_file looks it up; "-" is
// standard input, read whole first), for reading, as open_found_library does, waiting as long
// as the installer does (held_library_wait_ms) for an edit that holds it; on anything but
// opened, `why` says what kept it from opening. Warns among the errors of `warnings`, when
// given, of a file the installer would not open (read-only), and says what it found of a
// journal beside it that names it.
// `status`, when given, gets the exit status of a failure to open: status_in_use where an edit
// holds the file still.
LibraryOpening open_inspected_library(const std::string& path, LibraryHandle& library,
                                      std::string& why, Output* warnings = nullptr,
                                      int* status = nullptr);
// As above, with all that the opening found in `opened`.
void open_given_library(const std::string& path, OpenedLibrary& opened);
// Closes a library open_found_library opened, and gives back the rollback's state it was read
// through; returns the result of close_library.
int close_found_library(LibraryHandle library);
// Tells whether the file of `library` reads the same through its journal's rollback as it is:
// the rollback would change nothing (it was rolled back, and its journal left). False also when
// it is not read through a journal, or a read fails.
bool rollback_changes_nothing(LibraryHandle library);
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

} // namespace ptm
