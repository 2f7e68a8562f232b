// Driver catalogs: building a catalog from a driver library one resource
// at a time, and recognising the installed driver by its display name.
#include "model/driver_catalog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/cp437.h"
#include "platform/memory.h"

namespace ptm {
namespace {

constexpr std::uint16_t longest_header = longest_driver_header();
constexpr std::uint32_t max_entries = std::numeric_limits<std::uint16_t>::max();

// What a walk of the driver library fills; the trouble is watched for only when asked.
struct CatalogWalk {
  const DriverKindInfo* info;
  DriverCatalog* catalog;
  CatalogTrouble* trouble = nullptr;
  std::uint64_t file_size = 0;
  std::uint64_t next_header = library_header_size; // where the walk reads its next entry header
};

// Returns whether the 4 type bytes of `header` are `type`, compared exactly.
bool type_is(const EntryHeader& header, const char* type) {
  return std::memcmp(header.type.data(), type, 4) == 0;
}

// Returns the text at `at` in `bytes[0, size)`: up to its zero, or up to `size` when no zero
// follows it there.
std::string_view bounded_text(const char* bytes, std::size_t size, std::size_t at) {
  const char* end = std::find(bytes + at, bytes + size, '\0');
  return std::string_view(bytes + at, static_cast<std::size_t>(end - (bytes + at)));
}

// Copies the name at the kind's offset of `header_bytes` (the driver header) into `entry`;
// false when the name does not end with its zero inside the header.
bool take_name(const DriverKindInfo& info, const char* header_bytes, CatalogEntry& entry) {
  const std::string_view name = bounded_text(header_bytes, info.header_length, info.name_offset);
  if (info.name_offset + name.size() >= info.header_length || name.size() >= catalog_name_size) {
    return false;
  }
  entry.name.fill(0);
  std::copy(name.begin(), name.end(), entry.name.begin());
  return true;
}

// Reads the rest of the driver behind its signature into `entry` when its name is well formed;
// returns how that went.
DriverVerdict read_driver(const DriverKindInfo& info, const EntryHeader& header,
                          LibraryHandle library, CatalogEntry& entry) {
  const std::uint16_t rest = header.length - driver_signature_size;
  auto* buffer = static_cast<char*>(obtain_memory(rest));
  if (buffer == nullptr) {
    return DriverVerdict::no_memory;
  }
  DriverVerdict verdict = DriverVerdict::unreadable;
  if (read_exact(buffer, library, rest)) {
    verdict = take_name(info, buffer, entry) ? DriverVerdict::accepted : DriverVerdict::bad_name;
  }
  if (verdict == DriverVerdict::accepted) {
    entry.id = header.id;
  }
  release_memory(buffer);
  return verdict;
}

// Notes in `walk` a read or allocation that failed for the entry of `length` data bytes from
// `data_start` (an entry cut short by the end of the file is no trouble), and where the walk
// reads its next entry header.
void note_trouble(CatalogWalk& walk, DriverVerdict verdict, std::uint64_t data_start,
                  std::uint16_t length) {
  const bool in_file = data_start != file_position_error && data_start + length <= walk.file_size;
  if (verdict == DriverVerdict::no_memory) {
    *walk.trouble = CatalogTrouble::no_memory;
  } else if (verdict == DriverVerdict::unreadable && in_file &&
             *walk.trouble == CatalogTrouble::none) {
    *walk.trouble = CatalogTrouble::read_failed;
  }
  walk.next_header = data_start + length;
}

// Visits one entry of the driver library: a driver of the walk's kind that fits the layout
// joins the catalog, anything else is passed over. Always goes on with the walk.
int visit_driver(const EntryHeader& header, LibraryHandle library, std::uint16_t, void* context) {
  auto& walk = *static_cast<CatalogWalk*>(context);
  DriverCatalog& catalog = *walk.catalog;
  if (catalog.entry_count >= catalog.capacity) {
    return 1;
  }
  const std::uint64_t data_start = walk.trouble != nullptr ? file_tell(library) : 0;
  const DriverVerdict verdict =
      examine_driver(*walk.info, header, library, catalog.entries[catalog.entry_count]);
  if (verdict == DriverVerdict::accepted) {
    ++catalog.entry_count;
  }
  if (walk.trouble != nullptr) {
    note_trouble(walk, verdict, data_start, header.length);
  }
  return 1;
}

// Obtains room for `count` entries plus "None" and fills entry 0; false with no memory.
bool start_catalog(DriverCatalog& catalog, std::uint32_t count) {
  // entry_count is 16-bit: a library of 65,535 drivers lists its first 65,534 after "None".
  const std::uint32_t capacity = std::min<std::uint32_t>(count + 1, max_entries);
  void* memory = obtain_memory(capacity * sizeof(CatalogEntry));
  if (memory == nullptr) {
    return false;
  }
  catalog.entries = static_cast<CatalogEntry*>(memory);
  std::uninitialized_default_construct_n(catalog.entries, capacity);
  catalog.capacity = capacity;
  catalog.entries[0].id = none_driver_id;
  std::memcpy(catalog.entries[0].name.data(), "None", 4);
  catalog.entry_count = 1;
  return true;
}

// Builds `catalog` as build_catalog does; `walk` (its catalog and kind filled in) watches for
// trouble when it has somewhere to note it.
bool build_with(CatalogWalk& walk, LibraryHandle& library) {
  DriverCatalog& catalog = *walk.catalog;
  release_catalog(catalog);
  if (walk.trouble != nullptr) {
    const std::uint32_t size =
        library == 0 ? file_position_error : file_seek(library, 0, seek_from_end);
    walk.file_size = size == file_position_error ? 0 : size;
  }
  LibraryHeader header;
  if (library == 0 || !read_library_header(header, library)) {
    if (walk.trouble != nullptr && library != 0) {
      *walk.trouble = CatalogTrouble::read_failed; // the opening read it: now it fails
    }
    return false;
  }
  if (header.count == 0) {
    return false;
  }
  if (!start_catalog(catalog, header.count)) {
    close_library(library);
    library = 0;
    return false;
  }
  // A walk cut short keeps what it gathered; one cut short inside the file is trouble.
  if (!for_each_entry(library, visit_driver, &walk) && walk.trouble != nullptr &&
      walk.next_header + entry_header_size <= walk.file_size &&
      *walk.trouble == CatalogTrouble::none) {
    *walk.trouble = CatalogTrouble::read_failed;
  }
  return true;
}

// Where a walk of a library stopped: just behind the last entry it visited.
struct WalkReach {
  std::uint64_t next_header = library_header_size;
};

// Notes where the walk is; always goes on.
int note_reach(const EntryHeader& header, LibraryHandle library, std::uint16_t, void* context) {
  const std::uint32_t data_start = file_tell(library);
  static_cast<WalkReach*>(context)->next_header = std::uint64_t{data_start} + header.length;
  return data_start != file_position_error ? 1 : 0;
}

// Returns the size of the file of `library`, or 0 when it cannot be told.
std::uint64_t library_size(LibraryHandle library) {
  const std::uint32_t size = file_seek(library, 0, seek_from_end);
  return size == file_position_error ? 0 : size;
}

// Tells whether a walk of `library` that broke off did so for a failed read rather than at the
// end of the file: walked again, it completes, or stops at an entry header the file holds.
bool walk_failed_inside(LibraryHandle library) {
  const std::uint64_t size = library_size(library);
  WalkReach reach;
  return for_each_entry(library, note_reach, &reach) ||
         reach.next_header + entry_header_size <= size;
}

} // namespace

DriverVerdict examine_driver(const DriverKindInfo& info, const EntryHeader& header,
                             LibraryHandle library, CatalogEntry& entry) {
  if (!type_is(header, info.type)) {
    return DriverVerdict::other_type;
  }
  if (header.length < driver_signature_size + info.header_length) {
    return DriverVerdict::too_short;
  }
  char signature[driver_signature_size];
  if (!read_exact(signature, library, driver_signature_size)) {
    return DriverVerdict::unreadable;
  }
  if (std::memcmp(signature, info.signature, driver_signature_size) != 0) {
    return DriverVerdict::wrong_signature;
  }
  return read_driver(info, header, library, entry);
}

bool build_catalog(DriverKind kind, LibraryHandle& library, DriverCatalog& catalog) {
  CatalogWalk walk{&kind_info(kind), &catalog};
  return build_with(walk, library);
}

bool build_catalog_reporting(DriverKind kind, LibraryHandle& library, DriverCatalog& catalog,
                             CatalogTrouble& trouble) {
  trouble = CatalogTrouble::none;
  CatalogWalk walk{&kind_info(kind), &catalog, &trouble};
  return build_with(walk, library);
}

void release_catalog(DriverCatalog& catalog) {
  release_memory(catalog.entries);
  catalog = DriverCatalog{};
}

std::string_view entry_name(const DriverCatalog& catalog, std::uint16_t index) {
  const auto& name = catalog.entries[index].name;
  return bounded_text(name.data(), name.size(), 0);
}

bool driver_names_equal(std::string_view a, std::string_view b) {
  return equal_ignoring_ascii_case(a, b);
}

int find_catalog_name(const DriverCatalog& catalog, std::string_view name) {
  for (std::uint16_t i = 0; i < catalog.entry_count; ++i) {
    if (driver_names_equal(name, entry_name(catalog, i))) {
      return i;
    }
  }
  return -1;
}

SearchEnd find_installed_entry(DriverKind kind, LibraryHandle main_library, EntryHeader& found) {
  const DriverKindInfo& info = kind_info(kind);
  return info.installed_by_id ? search_entry(main_library, info.type, info.installed_id, found)
                              : search_nth_entry(main_library, info.type, 0, found);
}

std::uint16_t find_installed_driver_reporting(DriverKind kind, LibraryHandle main_library,
                                              const DriverCatalog& catalog,
                                              CatalogTrouble& trouble) {
  trouble = CatalogTrouble::none;
  const DriverKindInfo& info = kind_info(kind);
  EntryHeader found;
  const SearchEnd lookup =
      main_library == 0 ? SearchEnd::absent : find_installed_entry(kind, main_library, found);
  if (lookup != SearchEnd::found) {
    if (lookup == SearchEnd::broken_off && walk_failed_inside(main_library)) {
      trouble = CatalogTrouble::read_failed;
    }
    return 0;
  }
  const std::uint32_t data_start = file_tell(main_library);
  char signature[driver_signature_size];
  char header[longest_header];
  if (!read_exact(signature, main_library, driver_signature_size) ||
      !read_exact(header, main_library, info.header_length)) {
    // The reads go past the entry into what follows it: only the end of the file may stop them.
    const std::uint64_t end =
        std::uint64_t{data_start} + driver_signature_size + info.header_length;
    if (data_start == file_position_error || end <= library_size(main_library)) {
      trouble = CatalogTrouble::read_failed;
    }
    return 0;
  }
  const int index =
      find_catalog_name(catalog, bounded_text(header, info.header_length, info.name_offset));
  return index > 0 ? static_cast<std::uint16_t>(index) : 0;
}

bool counts_as_installed(DriverKind kind, const EntryHeader& header) {
  const DriverKindInfo& info = kind_info(kind);
  return type_is(header, info.type) && (!info.installed_by_id || header.id == info.installed_id);
}

std::uint16_t find_installed_driver(DriverKind kind, LibraryHandle main_library,
                                    const DriverCatalog& catalog) {
  const DriverKindInfo& info = kind_info(kind);
  EntryHeader found;
  char signature[driver_signature_size];
  char header[longest_header];
  if (main_library == 0 || find_installed_entry(kind, main_library, found) != SearchEnd::found ||
      !read_exact(signature, main_library, driver_signature_size) ||
      !read_exact(header, main_library, info.header_length)) {
    return 0;
  }
  // A name without its zero in the header is taken to the header's end and so matches none.
  const int index =
      find_catalog_name(catalog, bounded_text(header, info.header_length, info.name_offset));
  return index > 0 ? static_cast<std::uint16_t>(index) : 0;
}

} // namespace ptm
