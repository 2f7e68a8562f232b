// Installing a driver into PTM.RES, and the status-line messages shown while it runs.
#pragma once

#include <cstdint>

#include "reslib/resource_library.h"
#include "screens/driver_catalog.h"

namespace ptm {

// Installs catalog entry `chosen` of `kind` from `driver_library` into `main_library` in place
// of the installed one, or removes the installed one when `chosen` is 0 ("None"). The new
// driver is found and read whole before anything is removed, so a failure leaves PTM.RES as
// it was; failures are shown on the status line.
void install_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                    const DriverCatalog& catalog, std::uint16_t chosen);
// Shows "Wait..." (slot 47) on the status line and presents the screen at once.
void show_wait();
// Shows the text of message `slot` on the status line, naming PTM.RES where it says %s, rings
// the bell and waits for a key.
void show_error(int slot);

} // namespace ptm
