// Installing a driver into PTM.RES on the screen: the status-line messages shown while the
// installation (model/driver_replace.h) runs.
#pragma once

#include <cstdint>
#include <string>

#include "model/driver_replace.h"

#include "model/driver_catalog.h"
#include "reslib/resource_library.h"

namespace ptm {

// Shows "Wait...", runs replace_driver and shows the message of its failure, if any.
void install_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                    const DriverCatalog& catalog, std::uint16_t chosen);
// Shows "Wait..." (slot 47) on the status line and presents the screen at once.
void show_wait();
// Shows installation_error_text of `slot` on the status line, rings the bell and waits for a
// key.
void show_error(int slot);

} // namespace ptm
