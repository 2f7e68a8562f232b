// The single pass of a replacement. Removing the entry at P of full size s from a file of E
// bytes moves every byte of [P + s, E) down by s and leaves the last s bytes as they were; so
// the byte the removals leave at x came from g1(g2(...gk(x))), where gi adds si on the part of
// the file removal i moved and leaves x elsewhere. Every source lies at x or behind it, so the
// edit can be written front to back in place, reading what it moves as it goes. The append then
// writes its entry over the end of what is left.
#include "reslib/library_replace.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "reslib/journal_format.h"

namespace ptm {
namespace {

// Returns where the byte the removals leave at `x` (below the file's old end) lay before, and in
// `run` how many bytes from `x` on come from one stretch behind it.
std::uint64_t source_of(const LibraryReplacement& plan, std::uint64_t x, std::uint64_t& run) {
  const std::uint64_t end = plan.file_end;
  std::uint64_t y = x;
  run = end - x;
  std::uint64_t gone = plan.removed_size; // the sizes of the removals before the one undone
  for (std::size_t i = plan.removed_count; i-- > 0;) {
    const std::uint64_t size = plan.removed[i].length;
    gone -= size;
    // Where removal i found its entry, and the end of what it moved down.
    const std::uint64_t start = plan.removed[i].offset - gone;
    const std::uint64_t moved_end = end - size;
    if (y < start) {
      run = std::min(run, start - y);
    } else if (y < moved_end) {
      run = std::min(run, moved_end - y);
      y += size;
    } else {
      run = std::min(run, end - y);
    }
  }
  return y;
}

// Reads `count` bytes at `at` of `library` into `bytes`; false when they cannot all be read.
bool read_span(LibraryHandle library, std::uint64_t at, std::uint8_t* bytes, std::uint64_t count) {
  if (!seek_to(library, at)) {
    return false;
  }
  for (std::uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(count - done, 0xF000));
    if (file_read(bytes + done, n, library) != n) {
      return false;
    }
    done += n;
  }
  return true;
}

} // namespace

bool plan_replacement(LibraryHandle library, std::uint32_t file_end, std::uint32_t area_end,
                      const ByteRange* removed, std::size_t removed_count, const char* type,
                      std::uint32_t id, std::uint16_t length, const void* data,
                      LibraryReplacement& plan) {
  plan = LibraryReplacement{};
  if (area_end > file_end || area_end < library_header_size ||
      (type != nullptr && (id == reserved_entry_id || (data == nullptr && length != 0))) ||
      (removed_count != 0 && removed == nullptr) || !read_library_header(plan.header, library)) {
    return false;
  }
  std::uint64_t next = library_header_size; // no removed entry may start before this
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < removed_count; ++i) {
    const ByteRange& entry = removed[i];
    if (entry.offset < next || entry.length < entry_header_size ||
        std::uint64_t{entry.offset} + entry.length > area_end) {
      return false;
    }
    next = std::uint64_t{entry.offset} + entry.length;
    size += entry.length;
  }
  const std::uint64_t count =
      plan.header.count - std::uint64_t{removed_count} + (type != nullptr ? 1 : 0);
  if (removed_count > plan.header.count || count > 0xFFFF) {
    return false;
  }
  plan.header.count = static_cast<std::uint16_t>(count);
  plan.file_end = file_end;
  plan.removed = removed;
  plan.removed_count = removed_count;
  plan.removed_size = static_cast<std::uint32_t>(size);
  plan.appended_at = static_cast<std::uint32_t>(area_end - size);
  plan.first_write = removed_count > 0 ? removed[0].offset : area_end;
  plan.new_end = file_end;
  if (type != nullptr) {
    EntryHeader fresh;
    std::memcpy(fresh.type.data(), type, fresh.type.size());
    fresh.id = id;
    fresh.length = length;
    plan.appends = true;
    plan.appended_header = encode_entry_header(fresh);
    plan.data = static_cast<const std::uint8_t*>(data);
    plan.length = length;
    const std::uint64_t entry_end = std::uint64_t{plan.appended_at} + entry_header_size + length;
    if (entry_end > 0xFFFFFFFE) {
      return false;
    }
    plan.new_end = static_cast<std::uint32_t>(std::max<std::uint64_t>(file_end, entry_end));
  }
  return true;
}

bool replacement_bytes(const LibraryReplacement& plan, LibraryHandle library, std::uint32_t offset,
                       std::uint8_t* bytes, std::uint32_t count) {
  const LibraryHeaderBytes header = encode_library_header(plan.header);
  const std::uint64_t entry_start = plan.appended_at;
  const std::uint64_t entry_end =
      plan.appends ? entry_start + entry_header_size + plan.length : entry_start;
  const std::uint64_t end = std::uint64_t{offset} + count;
  if (end > plan.new_end) {
    return false;
  }
  for (std::uint64_t x = offset; x < end;) {
    std::uint8_t* into = bytes + (x - offset);
    std::uint64_t n = end - x;
    if (x < library_header_size) {
      n = std::min<std::uint64_t>(n, library_header_size - x);
      std::memcpy(into, header.data() + x, n);
    } else if (x >= entry_start && x < entry_end) {
      n = std::min(n, entry_end - x);
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t at = x + i - entry_start;
        into[i] =
            at < entry_header_size ? plan.appended_header[at] : plan.data[at - entry_header_size];
      }
    } else {
      std::uint64_t run = 0;
      const std::uint64_t from = source_of(plan, x, run);
      n = std::min(n, run);
      if (x < entry_start) {
        n = std::min(n, entry_start - x);
      }
      if (!read_span(library, from, into, n)) {
        return false;
      }
    }
    x += n;
  }
  return true;
}

bool write_replacement(const LibraryReplacement& plan, LibraryHandle library) {
  std::array<std::uint8_t, journal_piece> piece{};
  for (std::uint32_t at = plan.first_write; at < plan.new_end;) {
    const std::uint32_t to = piece_end(at, plan.new_end);
    const auto n = static_cast<std::uint16_t>(to - at);
    if (!replacement_bytes(plan, library, at, piece.data(), n) || !seek_to(library, at) ||
        file_write(piece.data(), n, library) != n) {
      return false;
    }
    at = to;
  }
  // The count that commits the change is written only once what it counts is on the disk.
  return file_sync(library) == 0 && write_library_header(plan.header, library) &&
         file_sync(library) == 0;
}

} // namespace ptm
