// Driver catalogs: the per-kind table, building a catalog from a driver library one resource
// at a time, and recognising the installed driver by its display name.
#include "screens/driver_catalog.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "console/cp437.h"
#include "console/memory.h"

namespace ptm {
namespace {

constexpr DriverKindInfo kinds[] = {
    {"GRAF", "QUORDRV2", 119, 94, true, 255, 2, 20},
    {"PDRV", "QUORPRDR", 69, 45, false, 0, 1, 22},
};

constexpr std::uint16_t longest_header = 119;
constexpr std::uint32_t max_entries = std::numeric_limits<std::uint16_t>::max();

// What a walk of the driver library fills.
struct CatalogWalk {
  const DriverKindInfo* info;
  DriverCatalog* catalog;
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

// Visits one entry of the driver library: a driver of the walk's kind that fits the layout
// joins the catalog, anything else is passed over. Always goes on with the walk.
int visit_driver(const EntryHeader& header, LibraryHandle library, std::uint16_t, void* context) {
  const auto& walk = *static_cast<const CatalogWalk*>(context);
  DriverCatalog& catalog = *walk.catalog;
  if (catalog.entry_count >= catalog.capacity) {
    return 1;
  }
  if (examine_driver(*walk.info, header, library, catalog.entries[catalog.entry_count]) ==
      DriverVerdict::accepted) {
    ++catalog.entry_count;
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

} // namespace

const DriverKindInfo& kind_info(DriverKind kind) {
  return kinds[static_cast<int>(kind)];
}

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
  release_catalog(catalog);
  LibraryHeader header;
  if (library == 0 || !read_library_header(header, library) || header.count == 0) {
    return false;
  }
  if (!start_catalog(catalog, header.count)) {
    close_library(library);
    library = 0;
    return false;
  }
  CatalogWalk walk{&kind_info(kind), &catalog};
  for_each_entry(library, visit_driver, &walk); // a walk cut short keeps what it gathered
  return true;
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

bool is_installed_copy(DriverKind kind, const EntryHeader& entry) {
  const DriverKindInfo& info = kind_info(kind);
  return type_is(entry, info.type) && (!info.installed_by_id || entry.id == info.installed_id);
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
