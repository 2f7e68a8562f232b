// A resource library as ptmres sees it: opened as the installer opens its libraries, walked
// entry by entry with the installer's own walk, each entry judged by the catalog of its kind;
// and entry types written and read as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  cannot_open, // no regular file that can be opened for reading and writing
  not_library, // a file, but not a resource library
};

// Opens `path` (looked up as the installer looks up its files) as the installer opens a library;
// on anything but opened, `why` says what kept it from opening.
LibraryOpening open_inspected_library(const std::string& path, LibraryHandle& library,
                                      std::string& why);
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
