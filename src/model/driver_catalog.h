// The catalog of the drivers of one kind (driver_kinds.h) that a driver library offers, headed
// by "None", and the lookup of the driver installed in PTM.RES.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/driver_kinds.h"
#include "reslib/resource_library.h"

namespace ptm {

// The library the drivers are installed into; the installer opens it first, and the driver
// libraries only when it opened.
constexpr const char* main_library_name = "PTM.RES";

constexpr std::uint16_t driver_signature_size = 8;
constexpr std::uint32_t none_driver_id = reserved_entry_id;
constexpr std::size_t catalog_name_size = 42;

// One driver on offer: its id in the driver library and its zero-terminated display name. Packed
// to its 46 bytes: a catalog of 65,535 drivers is 128 KiB smaller than with the id aligned.
struct [[gnu::packed]] CatalogEntry {
  std::uint32_t id = 0;
  std::array<char, catalog_name_size> name{};
};
static_assert(sizeof(CatalogEntry) == 4 + catalog_name_size);

// The drivers of one kind; entry 0 is always "None". The entries are owned through
// obtain_memory and live until release_catalog.
struct DriverCatalog {
  CatalogEntry* entries = nullptr;
  std::uint16_t entry_count = 0;
  std::uint32_t capacity = 0;
};

// What the catalog makes of one entry of a driver library.
enum class DriverVerdict : std::uint8_t {
  accepted,        // a driver of the kind: it is listed
  other_type,      // not of the kind's resource type
  too_short,       // shorter than the signature and the driver header
  unreadable,      // its data cannot be read in full
  wrong_signature, // the first 8 bytes are not the kind's signature
  no_memory,       // no room to hold it while it is read
  bad_name,        // its name does not end with its zero inside the driver header
};

// Reads the entry `header` of `library` (the position at its first data byte) as a driver of the
// kind `info` describes; on accepted `entry` holds its id and name, otherwise it is untouched.
DriverVerdict examine_driver(const DriverKindInfo& info, const EntryHeader& header,
                             LibraryHandle library, CatalogEntry& entry);
// Builds `catalog` from the open driver `library` of `kind`; returns whether the catalog
// exists. With no memory for the entries it closes the library and sets `library` to 0.
bool build_catalog(DriverKind kind, LibraryHandle& library, DriverCatalog& catalog);

// What kept a catalog from listing every driver its library holds, beyond what the library
// holds: the screen passes such drivers over silently, a command must not.
enum class CatalogTrouble : std::uint8_t {
  none,
  read_failed, // a driver, an entry header or the library header that the file holds could not
               // be read
  no_memory,   // there was no memory to read a driver
};
// Builds `catalog` as build_catalog does, and tells in `trouble` whether a read or an
// allocation failed on the way (a driver or a header cut short by the end of the file is what
// the library holds, no trouble); returns whether the catalog exists.
bool build_catalog_reporting(DriverKind kind, LibraryHandle& library, DriverCatalog& catalog,
                             CatalogTrouble& trouble);
// Gives the entries of `catalog` back and leaves it empty.
void release_catalog(DriverCatalog& catalog);
// Returns the name of entry `index` of `catalog`, up to its zero.
std::string_view entry_name(const DriverCatalog& catalog, std::uint16_t index);
// Returns the index of the catalog entry whose name is the one of the driver of `kind`
// installed in `main_library`, or 0 ("None") when there is none or it is not in the catalog.
std::uint16_t find_installed_driver(DriverKind kind, LibraryHandle main_library,
                                    const DriverCatalog& catalog);
// Returns the index find_installed_driver returns, and tells in `trouble` whether a read of
// PTM.RES that the file holds failed on the way (then the index may be 0 though a driver of the
// catalog is installed); a lookup cut short by the end of the file is no trouble.
std::uint16_t find_installed_driver_reporting(DriverKind kind, LibraryHandle main_library,
                                              const DriverCatalog& catalog,
                                              CatalogTrouble& trouble);
// Returns whether `a` and `b` are equal when the letters a-z count as A-Z (no other byte is
// folded).
bool driver_names_equal(std::string_view a, std::string_view b);
// Returns the index of the first entry of `catalog`, "None" included, whose name equals `name`
// by driver_names_equal, or -1 when none does.
int find_catalog_name(const DriverCatalog& catalog, std::string_view name);
// Looks for the installed entry of `kind` in `main_library`; returns how the search ended (when
// found, the position is its first data byte and `found` holds its header).
SearchEnd find_installed_entry(DriverKind kind, LibraryHandle main_library, EntryHeader& found);
// Tells whether an entry of PTM.RES with `header` is one the lookup of the installed driver of
// `kind` takes when no entry before it is (for Super VGA the type and the installed id, for
// printers the type alone, whatever the id).
bool counts_as_installed(DriverKind kind, const EntryHeader& header);

} // namespace ptm
