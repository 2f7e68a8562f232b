// Installing a driver into PTM.RES, callable without a screen: the installation itself and the
// comparison of the installed copy with the one an installation would put there.
#pragma once

#include <cstdint>
#include <string>

#include "model/driver_catalog.h"
#include "reslib/resource_library.h"

namespace ptm {

// How long the installer waits for an edit that holds a library it reads or edits (another
// installation sharing PTM.RES through a link, or a reader of it) before it takes the file as
// one it cannot read, or cannot write.
constexpr std::int64_t held_library_wait_ms = 2000;

// Puts catalog entry `chosen` of `kind` from `driver_library` into `main_library` (PTM.RES in
// the current directory) in place of every installed copy of the kind's driver, or removes them
// when `chosen` is 0 ("None"); shows nothing. The chosen driver is read whole, then PTM.RES is
// locked, walked through every entry and its installed driver looked up before anything is
// written, and the edit is made all or nothing through the journal. Returns 0 on success, else
// the message slot of the failure: 46 (the driver is not in its library, or `chosen` is no
// catalog entry), 45 (no memory for it), 44 (it cannot be read), and 43 when PTM.RES is locked
// by another process, cannot be walked to its end (or an entry runs past it), its installed
// driver looked up or its journal made, all with nothing written, or when a write failed, with
// PTM.RES rolled back to what it was (or, where even that failed, its journal left for the next
// start). `library_in_use`, when given, tells a held lock apart from the other causes of 43;
// the lock is waited for up to `lock_wait_ms` milliseconds (the screen does not wait).
int replace_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                   const DriverCatalog& catalog, std::uint16_t chosen,
                   bool* library_in_use = nullptr, std::int64_t lock_wait_ms = 0);
// What an installation found besides its result, and what it was asked to do.
struct ReplaceReport {
  bool check_only = false; // asked: go up to the first write, and write nothing
  bool in_use = false;     // another process held the lock of PTM.RES
  bool damaged = false;    // PTM.RES could not be walked to its end, or an entry runs past it
};
// As replace_driver, telling what it found in `report`; with `report.check_only` it does
// everything the installation does up to its first write (the chosen driver read, PTM.RES
// locked, walked and planned, the journal's directory one where it can be created) and fails
// as the installation would, but writes nothing.
int replace_driver_reporting(DriverKind kind, LibraryHandle main_library,
                             LibraryHandle driver_library, const DriverCatalog& catalog,
                             std::uint16_t chosen, ReplaceReport& report,
                             std::int64_t lock_wait_ms = 0);
// How the driver installed in PTM.RES stands against the one an installation would put there.
enum class InstalledCopy : std::uint8_t {
  same,    // an installation would change nothing but the copy's place in the library
  differs, // an installation would change the driver installed
  unknown, // the installed copy or the chosen driver cannot be read in full
};
// Compares the installed driver of `kind` in `main_library` with catalog entry `chosen` of
// `driver_library`, as replace_driver would find both: the same when the installed entry has the
// id an installation gives it and, byte for byte, the chosen driver's resource (for "None":
// when no driver of the kind is installed). Writes nothing.
InstalledCopy compare_installed(DriverKind kind, LibraryHandle main_library,
                                LibraryHandle driver_library, const DriverCatalog& catalog,
                                std::uint16_t chosen);

// Returns the text of message `slot` as a failed installation tells it: PTM.RES put in where it
// says %s, nothing else formatted.
std::string installation_error_text(int slot);

} // namespace ptm
