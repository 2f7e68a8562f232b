// Changing a library in place: writing its header back, removing an entry by moving the rest of
// the file down through one buffer of at least 64 KiB, appending an entry behind the last one,
// under the lock an edit holds (file_lock). The file is never shortened. Syncs order the writes
// on the disk: the count that commits a change is written only once what it counts is there,
// and is synced itself before success is told.
#include "reslib/resource_library.h"

#include <cerrno>

#include "platform/memory.h"
#include "reslib/library_format.h"

namespace ptm {
namespace {

// The largest piece one primitive call moves.
constexpr std::uint32_t piece_limit = 0xFFFF;
// The least room the removal moves the file through. Any buffer at least the distance moved is
// safe: the copy runs forward with the target below the source, so every byte is read before it
// is overwritten, and the file ends up as a move of one entry's size at a time leaves it.
constexpr std::uint32_t move_room = 65536;

// The removal's move: everything from `source` to `end` goes down by `chunk` bytes, `step`
// bytes (the buffer's size, at least `chunk`) at a time.
struct Move {
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  std::uint64_t end = 0;
  std::uint32_t chunk = 0;
  std::uint32_t step = 0;
};

// Returns the size of the pieces `size` bytes are moved in: as few as 16-bit calls allow and of
// equal size, so each half of a full buffer is large enough to go straight to the file.
std::uint32_t piece_size(std::uint32_t size) {
  const std::uint32_t pieces = (size + piece_limit - 1) / piece_limit;
  return pieces <= 1 ? size : (size + pieces - 1) / pieces;
}

// Reads up to `size` bytes in 16-bit pieces, stopping at the first short piece; returns the
// number read.
std::uint32_t read_span(LibraryHandle library, std::uint8_t* buffer, std::uint32_t size) {
  const std::uint32_t most = piece_size(size);
  std::uint32_t done = 0;
  while (done < size) {
    const auto piece = static_cast<std::uint16_t>(size - done < most ? size - done : most);
    const std::uint16_t got = file_read(buffer + done, piece, library);
    done += got;
    if (got < piece) {
      break;
    }
  }
  return done;
}

// Writes `size` bytes in 16-bit pieces, stopping at the first short piece; returns the number
// written.
std::uint32_t write_span(LibraryHandle library, const std::uint8_t* buffer, std::uint32_t size) {
  const std::uint32_t most = piece_size(size);
  std::uint32_t done = 0;
  while (done < size) {
    const auto piece = static_cast<std::uint16_t>(size - done < most ? size - done : most);
    const std::uint16_t put = file_write(buffer + done, piece, library);
    done += put;
    if (put < piece) {
      break;
    }
  }
  return done;
}

// Plans the move for the entry whose data starts at the position and has `length` bytes, through
// a buffer of `room` bytes, in a file of `end` bytes (an entry running past it has nothing
// behind it to move): notes where it goes; false if the position cannot be told.
bool plan_move(LibraryHandle library, std::uint16_t length, std::uint32_t room, std::uint32_t end,
               Move& move) {
  const std::uint32_t data_start = file_tell(library);
  if (data_start == file_position_error) {
    return false;
  }
  move.chunk = std::uint32_t{entry_header_size} + length;
  move.step = room;
  move.source = std::uint64_t{data_start} + length;
  move.target = move.source - move.chunk;
  move.end = end;
  return true;
}

// Moves the next buffer's worth down by the chunk: exactly the bytes up to the end the move was
// planned for, never more, whatever the file holds by now. False when a read came up short, a
// seek missed or a write came up short.
bool move_step(LibraryHandle library, std::uint8_t* buffer, Move& move) {
  const std::uint64_t remaining = move.end - move.source;
  const auto wanted = static_cast<std::uint32_t>(remaining < move.step ? remaining : move.step);
  if (!seek_to(library, move.source) || read_span(library, buffer, wanted) != wanted ||
      !seek_to(library, move.target) || write_span(library, buffer, wanted) != wanted) {
    return false;
  }
  move.source += wanted;
  move.target += wanted;
  return true;
}

// Moves everything from the source to the planned end down by a chunk through `buffer`; true if
// all of it moved.
bool move_down(LibraryHandle library, std::uint8_t* buffer, Move& move) {
  while (move.source < move.end) {
    if (!move_step(library, buffer, move)) {
      return false;
    }
  }
  return true;
}

} // namespace

bool write_library_header(const LibraryHeader& header, LibraryHandle library) {
  // Writing where a failed seek left the position would overwrite entries.
  if (file_seek(library, 0, seek_from_start) != 0) {
    return false;
  }
  const LibraryHeaderBytes bytes = encode_library_header(header);
  return file_write(bytes.data(), library_header_size, library) == library_header_size;
}

bool remove_entry(LibraryHandle library, const EntryHeader& which) {
  const std::uint32_t end = file_length(library);
  return end != file_position_error && remove_entry_within(library, which, end);
}

bool remove_entry_within(LibraryHandle library, const EntryHeader& which, std::uint32_t file_end) {
  LibraryHeader header;
  EntryHeader found;
  IdSearch search{which.type.data(), which.id};
  if (walk_entries(library, header, found, decide_type_and_id, &search) != WalkEnd::found) {
    return false;
  }
  const std::uint32_t chunk = std::uint32_t{entry_header_size} + found.length;
  const std::uint32_t room = chunk > move_room ? chunk : move_room;
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(room));
  if (buffer == nullptr) {
    return false;
  }
  Move move;
  const bool moved =
      plan_move(library, found.length, room, file_end, move) && move_down(library, buffer, move);
  release_memory(buffer);
  if (!moved || file_sync(library) != 0) {
    return false;
  }
  header.count = static_cast<std::uint16_t>(header.count - 1);
  return write_library_header(header, library) && file_sync(library) == 0;
}

bool append_entry(LibraryHandle library, const char* type, std::uint32_t id, std::uint16_t length,
                  const void* data) {
  if (id == reserved_entry_id || type == nullptr || (data == nullptr && length != 0)) {
    return false;
  }
  LibraryHeader header;
  EntryHeader entry;
  if (walk_entries(library, header, entry, decide_pass, nullptr) != WalkEnd::completed ||
      header.count == 0xFFFF) {
    return false;
  }
  EntryHeader fresh;
  for (std::size_t i = 0; i < fresh.type.size(); ++i) {
    fresh.type[i] = type[i];
  }
  fresh.id = id;
  fresh.length = length;
  const EntryHeaderBytes bytes = encode_entry_header(fresh);
  if (file_write(bytes.data(), entry_header_size, library) != entry_header_size) {
    return false;
  }
  if (length != 0 && file_write(data, length, library) != length) {
    return false;
  }
  if (file_sync(library) != 0) {
    return false;
  }
  header.count = static_cast<std::uint16_t>(header.count + 1);
  return write_library_header(header, library) && file_sync(library) == 0;
}

} // namespace ptm
