// The resource library container: a 75-byte header and `count` entries, each a 10-byte entry
// header and its data. Reading, searching and walking (one shared walk), and editing in place.
#pragma once

#include <array>
#include <cstdint>

#include "platform/file_io.h"

namespace ptm {

// A library handle: positive for an open library, 0 for none.
using LibraryHandle = FileHandle;

constexpr std::uint16_t library_header_size = 75;
constexpr std::uint16_t entry_header_size = 10;
constexpr std::uint32_t reserved_entry_id = 0xFFFFFFFF;

struct LibraryHeader {
  std::array<std::uint8_t, 8> signature{};
  std::array<std::uint8_t, 65> reserved{}; // not interpreted, written back as read
  std::uint16_t count = 0;
};

struct EntryHeader {
  std::array<char, 4> type{};
  std::uint32_t id = 0;
  std::uint16_t length = 0;
};

// How a search ended: it tells an entry that is not there from a walk that could not finish.
enum class SearchEnd : std::uint8_t {
  found,     // the entry is there; the position is its first data byte
  absent,    // every entry the header counts was passed, and none matched
  broken_off // the header or an entry header could not be read, or a seek failed
};

// Called once per entry by for_each_entry with the position at the entry's first data byte;
// returns nonzero to go on, 0 to stop the walk. `context` is the caller's own.
using EntryVisitor = int (*)(const EntryHeader& header, LibraryHandle library, std::uint16_t index,
                             void* context);

// Opens `path` and checks its signature; returns the handle (position 75) or 0.
LibraryHandle open_library(const char* path);
// How the start of a file reads as a library.
enum class LibraryStart : std::uint8_t {
  library,        // all 75 bytes of a header, beginning with the signature
  short_read,     // fewer than 75 bytes could be read
  wrong_signature // 75 bytes, but not beginning with the signature
};
// Reads the 75-byte header at the position of `file` (just opened: its start) and checks its
// signature, as open_library does; returns how that went.
LibraryStart check_library_start(FileHandle file);
// Closes the library; returns the result of file_close.
int close_library(LibraryHandle library);
// Reads the 75-byte header from offset 0; true if all of it arrived.
bool read_library_header(LibraryHeader& header, LibraryHandle library);
// Writes the 75-byte header at offset 0; true if all of it was written.
bool write_library_header(const LibraryHeader& header, LibraryHandle library);
// Reads exactly `n` bytes at the current position; true if all arrived (n = 0: true).
bool read_exact(void* buffer, LibraryHandle library, std::uint16_t n);
// Finds the first entry of `type` (4 bytes) and `id`; on true the position is its first data
// byte and `found` holds its header.
bool find_entry(LibraryHandle library, const char* type, std::uint32_t id, EntryHeader& found);
// Finds the entry numbered `n` (from 0) among the entries of `type`; as find_entry.
bool find_nth_entry(LibraryHandle library, const char* type, std::uint16_t n, EntryHeader& found);
// Searches as find_entry does; returns how the search ended.
SearchEnd search_entry(LibraryHandle library, const char* type, std::uint32_t id,
                       EntryHeader& found);
// Searches as find_nth_entry does; returns how the search ended.
SearchEnd search_nth_entry(LibraryHandle library, const char* type, std::uint16_t n,
                           EntryHeader& found);
// Walks every entry the header counts, as an append does before it writes; true if the walk
// reached the end of the entry area (the position is then there).
bool walk_all_entries(LibraryHandle library);
// Calls `visitor` for every entry in file order; true if every entry was visited.
bool for_each_entry(LibraryHandle library, EntryVisitor visitor, void* context);
// Removes the first entry with the type and id of `which` by moving the rest of the file down;
// true if it was found, moved and synced, and the header written back and synced.
bool remove_entry(LibraryHandle library, const EntryHeader& which);
// Removes as remove_entry does, moving only the bytes before `file_end`, the size the file had
// when its edit began; false also when the file holds fewer bytes than that.
bool remove_entry_within(LibraryHandle library, const EntryHeader& which, std::uint32_t file_end);
// Appends an entry behind the last one; true if the entry was written and synced, and then the
// header written and synced.
bool append_entry(LibraryHandle library, const char* type, std::uint32_t id, std::uint16_t length,
                  const void* data);

} // namespace ptm
