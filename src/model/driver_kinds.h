// The kinds of driver the installer offers, one row each: everything that differs between them,
// from the library their catalog is built from to the words the companions use for them. The
// main menu, the catalog, the driver screen, the companions loop over this table; a new kind
// is a value of DriverKind and a row here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "texts/slot_table.h"

namespace ptm {

// The kinds, in the order of their rows (and of the main menu's F2, F3, ...).
enum class DriverKind : std::uint8_t {
  svga,
  printer,
#ifdef PTM_MADE_UP_KIND
  made_up, // a third kind for the test build that shows the table is all a kind needs
#endif
};

// Everything a kind of driver has.
struct DriverKindInfo {
  DriverKind kind;
  const char* argument;          // its name on the command line
  const char* adjective;         // in words: "the Super VGA catalog", "printer drivers"
  const char* title_key;         // the key of its title on the main menu in the table of texts
  const char* library_name;      // the driver library the catalog is built from
  const char* type;              // resource type of driver entries, 4 bytes
  const char* signature;         // bytes 0-7 of a driver resource
  std::uint16_t header_length;   // length of the driver header behind the signature
  std::uint16_t name_offset;     // offset of the display name inside the driver header
  bool installed_by_id;          // the installed copy is found by id (else: the first of type)
  std::uint32_t installed_id;    // id an installation gives the copy in PTM.RES
  std::uint16_t page_columns;    // columns of entries on the screen
  std::uint16_t rows_per_column; // entries in one column
};

inline constexpr DriverKindInfo driver_kinds[] = {
    {.kind = DriverKind::svga,
     .argument = "svga",
     .adjective = "Super VGA",
     .title_key = "title.svga",
     .library_name = "PTMDRV.RES",
     .type = "GRAF",
     .signature = "QUORDRV2",
     .header_length = 119,
     .name_offset = 94,
     .installed_by_id = true,
     .installed_id = 255,
     .page_columns = 2,
     .rows_per_column = 20},
    {.kind = DriverKind::printer,
     .argument = "printer",
     .adjective = "printer",
     .title_key = "title.printer",
     .library_name = "PTMPDR.RES",
     .type = "PDRV",
     .signature = "QUORPRDR",
     .header_length = 69,
     .name_offset = 45,
     .installed_by_id = false,
     .installed_id = 0,
     .page_columns = 1,
     .rows_per_column = 22},
#ifdef PTM_MADE_UP_KIND
    {.kind = DriverKind::made_up,
     .argument = "plotter",
     .adjective = "plotter",
     .title_key = "title.plotter", // no title: the test build has no main menu
     .library_name = "PTMPLT.RES",
     .type = "PLOT",
     .signature = "QUORPLOT",
     .header_length = 40,
     .name_offset = 4,
     .installed_by_id = true,
     .installed_id = 7,
     .page_columns = 1,
     .rows_per_column = 20},
#endif
};

constexpr std::size_t driver_kind_count = std::size(driver_kinds);

// Row k describes the kind numbered k, so that a kind finds its row by its number.
constexpr bool rows_in_kind_order() {
  for (std::size_t k = 0; k < driver_kind_count; ++k) {
    if (static_cast<std::size_t>(driver_kinds[k].kind) != k) {
      return false;
    }
  }
  return true;
}
static_assert(rows_in_kind_order(), "driver_kinds lists the kinds in the order of DriverKind");

#ifndef PTM_MADE_UP_KIND
// Tells whether the title of every kind is a title of the table of texts.
constexpr bool kinds_titled() {
  for (const DriverKindInfo& info : driver_kinds) {
    bool titled = false;
    for (const SlotRow& row : fixed_text_table) {
      titled = titled || (row.key == info.title_key && row.form == SlotForm::title);
    }
    if (!titled) {
      return false;
    }
  }
  return true;
}
static_assert(kinds_titled(), "every kind's title is a row of the table of texts");
#endif

// The longest driver header of any kind, for the buffers that hold one.
constexpr std::uint16_t longest_driver_header() {
  std::uint16_t longest = 0;
  for (const DriverKindInfo& info : driver_kinds) {
    longest = info.header_length > longest ? info.header_length : longest;
  }
  return longest;
}

// Returns the row of `kind`.
constexpr const DriverKindInfo& kind_info(DriverKind kind) {
  return driver_kinds[static_cast<std::size_t>(kind)];
}

} // namespace ptm
