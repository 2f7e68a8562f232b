// ptmcfg's commands on the drivers: the catalog of a kind as the driver screen lists it, with
// the installed driver marked as the screen marks it, and the installation of one of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "companions/command_line.h"
#include "companions/installation.h"
#include "companions/json_text.h"
#include "companions/library_walk.h"
#include "model/driver_catalog.h"
#include "platform/file_opening.h"
#include "reslib/resource_library.h"

namespace ptm {

// What the installer's driver screen of one kind works on: PTM.RES, the kind's driver library
// and its catalog; the libraries opened for reading.
struct DriverOffer {
  DriverKind kind = DriverKind::svga;
  LibraryHandle main_library = 0;
  LibraryHandle driver_library = 0;
  DriverCatalog catalog;
  bool main_read_only = false;    // PTM.RES's bits grant nobody write access
  bool main_writable = false;     // PTM.RES is for update, and its bits let it be written
  bool driver_read_only = false;  // the driver library's bits grant nobody write access
  std::uint64_t main_links = 1;   // how many names PTM.RES has
  JournalSight main_journal;      // the journal beside PTM.RES, examined under its shared lock
  FileProblem main_write_problem; // why PTM.RES could not be opened for update, when it was not
};

// Reads the kind whose name on the command line is `name` ("svga", "printer") into `kind`; false
// for any other name.
bool parse_driver_kind(std::string_view name, DriverKind& kind);
// The completion's kinds: the names of the kinds of driver on the command line.
int offer_kinds(const ProgramSpec& program, std::string_view argument, Output& output);
// Opens PTM.RES (for reading; for `main_access` update main_writable says whether it may be
// written, to be opened for writing only when it is) and the driver library of `kind` (for
// reading) in the current
// directory under their shared locks, waiting up to `wait_ms` for an edit that holds one, and
// builds the catalog, in the installer's order; false, with the reason among the errors of
// `output` and everything closed again, where the installer would not offer the kind's screen
// for what the files hold (a library missing, no library, an empty driver library), where an
// edit holds a file still ("PTM.RES is in use"), or where the catalog could not be built in full
// (a read or an allocation failed). For reading, PTM.RES is read as a hot journal's rollback
// would leave it, and so is it for update `through_journal`.
bool open_driver_offer(DriverKind kind, DriverOffer& offer, Output& output,
                       FileAccess main_access = FileAccess::read, std::int64_t wait_ms = 0,
                       bool through_journal = false);
// Releases the catalog and closes the libraries.
void close_driver_offer(DriverOffer& offer);

// Reads, for show --json, what the driver screen of every kind works on into the member
// "drivers" of `member`: for each kind whether the installer offers its screen (and why not), the
// catalog, the installed driver and how its copy stands against the catalog's. Sets
// `reads_main_library` when PTM.RES was read, and takes into `installation` the journal sight
// of a PTM.RES read through its journal's rollback. A screen not offered is part of the state;
// false, with the error reported, where a file is in use or a read failed, as for drivers.
bool driver_state_member(Installation& installation, std::int64_t wait_ms, JsonMember& member,
                         bool& reads_main_library, Output& output);
// ptmcfg drivers svga|printer [--json]: the catalog, "None" first, the installed one marked.
int run_drivers(const Invocation& invocation, Output& output);
// Finds what is wrong with the kind of drivers or install before any file is opened.
int check_kind(const Invocation& invocation, Output& output);
// ptmcfg install [-n] [--json] svga|printer [--] NAME: the catalog's first driver named NAME
// ("none": "None") installed into PTM.RES as F10 on the driver screen installs it, unless it is
// installed already, byte for byte; with -n the change only said. Returns the exit status.
int run_install(const Invocation& invocation, Output& output);

} // namespace ptm
