// ptmcfg's commands on the drivers: the catalog of a kind as the driver screen lists it, with
// the installed driver marked as the screen marks it, and the installation of one of them.
#pragma once

#include <cstddef>
#include <string_view>

#include "companions/command_line.h"
#include "reslib/resource_library.h"
#include "screens/driver_catalog.h"

namespace ptm {

// What the installer's driver screen of one kind works on: PTM.RES, the kind's driver library
// and its catalog.
struct DriverOffer {
  DriverKind kind = DriverKind::svga;
  LibraryHandle main_library = 0;
  LibraryHandle driver_library = 0;
  DriverCatalog catalog;
};

// Reads the kind named `name` ("svga" or "printer") into `kind`; false for any other name.
bool parse_driver_kind(std::string_view name, DriverKind& kind);
// Returns the name on the command line of the kind of driver numbered `index` from 0 ("svga",
// "printer"), or nullptr past the last.
const char* driver_kind_name(std::size_t index);
// Opens PTM.RES and the driver library of `kind` in the current directory and builds the
// catalog, as the installer's start-up does; false, with the reason among the errors of
// `output` and everything closed again, where the installer would not offer the kind's screen.
bool open_driver_offer(DriverKind kind, DriverOffer& offer, Output& output);
// Releases the catalog and closes the libraries.
void close_driver_offer(DriverOffer& offer);

// ptmcfg drivers svga|printer [--json]: the catalog, "None" first, the installed one marked.
int run_drivers(const Invocation& invocation, Output& output);
// ptmcfg install [-n] svga|printer [--] NAME: the catalog's first driver named NAME ("none":
// "None") installed into PTM.RES as F10 on the driver screen installs it; with -n the change
// only said. Returns the exit status.
int run_install(const Invocation& invocation, Output& output);

} // namespace ptm
