// Library and entry headers to and from their bytes, and the one walk that every search, the
// visitor walk and both editing operations share.
#include "reslib/library_format.h"

#include <cstring>

#include "platform/byte_order.h"

namespace ptm {
namespace {

constexpr char library_signature[8] = {'Q', 'U', 'O', 'R', 'R', 'S', 'R', 'C'};

// Offsets inside the library header.
constexpr std::size_t signature_at = 0;
constexpr std::size_t reserved_at = 8;
constexpr std::size_t count_at = 73;

// Offsets inside an entry header.
constexpr std::size_t type_at = 0;
constexpr std::size_t id_at = 4;
constexpr std::size_t length_at = 8;

// Reads the next entry header at the current position into `entry`; false if it came up short.
bool read_entry_header(LibraryHandle library, EntryHeader& entry) {
  EntryHeaderBytes bytes{};
  if (file_read(bytes.data(), entry_header_size, library) != entry_header_size) {
    return false;
  }
  // Field by field: a whole-record copy is put together on the stack in pieces and read back
  // at once, which stalls the walk once per entry.
  const EntryHeader decoded = decode_entry_header(bytes);
  entry.type = decoded.type;
  entry.id = decoded.id;
  entry.length = decoded.length;
  return true;
}

} // namespace

LibraryHeader decode_library_header(const LibraryHeaderBytes& bytes) {
  LibraryHeader header;
  std::memcpy(header.signature.data(), bytes.data() + signature_at, header.signature.size());
  std::memcpy(header.reserved.data(), bytes.data() + reserved_at, header.reserved.size());
  header.count = load_le16(bytes.data() + count_at);
  return header;
}

LibraryHeaderBytes encode_library_header(const LibraryHeader& header) {
  LibraryHeaderBytes bytes{};
  std::memcpy(bytes.data() + signature_at, header.signature.data(), header.signature.size());
  std::memcpy(bytes.data() + reserved_at, header.reserved.data(), header.reserved.size());
  store_le(bytes.data() + count_at, header.count, 2);
  return bytes;
}

EntryHeader decode_entry_header(const EntryHeaderBytes& bytes) {
  EntryHeader entry;
  for (std::size_t i = 0; i < entry.type.size(); ++i) {
    entry.type[i] = static_cast<char>(bytes[type_at + i]);
  }
  entry.id = load_le32(bytes.data() + id_at);
  entry.length = load_le16(bytes.data() + length_at);
  return entry;
}

EntryHeaderBytes encode_entry_header(const EntryHeader& header) {
  EntryHeaderBytes bytes{};
  for (std::size_t i = 0; i < header.type.size(); ++i) {
    bytes[type_at + i] = static_cast<std::uint8_t>(header.type[i]);
  }
  store_le(bytes.data() + id_at, header.id, 4);
  store_le(bytes.data() + length_at, header.length, 2);
  return bytes;
}

LibraryHeader empty_library_header() {
  LibraryHeader header;
  std::memcpy(header.signature.data(), library_signature, sizeof library_signature);
  return header;
}

bool signature_matches(const std::array<std::uint8_t, 8>& signature) {
  return std::memcmp(signature.data(), library_signature, sizeof library_signature) == 0;
}

bool type_matches(const EntryHeader& entry, const char* type) {
  return type != nullptr && std::memcmp(entry.type.data(), type, entry.type.size()) == 0;
}

WalkStep decide_type_and_id(const EntryHeader& entry, LibraryHandle, std::uint16_t, void* context) {
  const IdSearch& search = *static_cast<const IdSearch*>(context);
  return type_matches(entry, search.type) && entry.id == search.id ? WalkStep::found
                                                                   : WalkStep::pass;
}

WalkStep decide_pass(const EntryHeader&, LibraryHandle, std::uint16_t, void*) {
  return WalkStep::pass;
}

bool seek_to(LibraryHandle library, std::uint64_t position) {
  constexpr std::uint64_t reach = 0x7FFFFFFF;
  if (position > 0xFFFFFFFE) {
    return false;
  }
  if (position <= reach) {
    return file_seek(library, static_cast<std::int32_t>(position), seek_from_start) == position;
  }
  return file_seek(library, static_cast<std::int32_t>(reach), seek_from_start) == reach &&
         file_seek(library, static_cast<std::int32_t>(position - reach), seek_from_current) ==
             position;
}

WalkEnd walk_entries(LibraryHandle library, LibraryHeader& header, EntryHeader& entry,
                     EntryDecision decide, void* context) {
  if (!read_library_header(header, library)) {
    return WalkEnd::failed;
  }
  for (std::uint32_t k = 0; k < header.count; ++k) {
    if (!read_entry_header(library, entry)) {
      return WalkEnd::failed;
    }
    const WalkStep step = decide(entry, library, static_cast<std::uint16_t>(k), context);
    if (step == WalkStep::found) {
      return WalkEnd::found;
    }
    if (step == WalkStep::stop) {
      return WalkEnd::failed;
    }
    // A failed seek leaves the position where it was; going on from there would take data
    // bytes for the next entry header, so it ends the walk.
    if (step == WalkStep::pass &&
        file_seek(library, entry.length, seek_from_current) == file_position_error) {
      return WalkEnd::failed;
    }
  }
  return WalkEnd::completed;
}

} // namespace ptm
