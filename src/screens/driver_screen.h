// The driver screen shared by every kind of driver (driver_kinds.h): the catalog listed with
// the installed driver marked, Up and Down to move, Enter to mark, F10 to install, F9 to leave.
#pragma once

#include <cstdint>

#include "model/driver_catalog.h"
#include "model/driver_replace.h"
#include "reslib/resource_library.h"

namespace ptm {

// Where an entry stands on the screen, counted from 1.
struct EntryPosition {
  int column;
  int row;
};

// Returns how many entries of `kind` one page of the screen holds.
std::uint16_t entries_per_page(DriverKind kind);
// Returns where entry `index` of `kind` stands on the page that holds it.
EntryPosition entry_position(DriverKind kind, std::uint16_t index);

// Lists `catalog` for `kind`, lets the user mark a driver and, on F10, installs it from
// `driver_library` into `main_library`; returns when the user presses F9 or F10. The installed
// driver is looked up under the shared lock of PTM.RES (a lock an edit holds longer than
// held_library_wait_ms: "None" marked, as for a file that cannot be read), and the installation
// waits as long for a reader of PTM.RES to let it go.
void driver_screen(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                   const DriverCatalog& catalog);

} // namespace ptm
