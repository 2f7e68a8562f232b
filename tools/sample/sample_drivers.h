// Made-up driver resources and the driver libraries of the demo directory, built by our own
// code with invented driver names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sample/sample_files.h"

namespace ptm::sample {

// The bytes of a Super VGA driver resource: "QUORDRV2", a 119-byte driver header with `name`
// and its zero at resource offset 102, then `body` bytes of made-up driver code.
Bytes svga_driver(std::string_view name, std::size_t body = 200);
// The bytes of a printer driver resource: "QUORPRDR", a 69-byte driver header with `name` and
// its zero at resource offset 53, then `body` bytes of made-up driver code.
Bytes printer_driver(std::string_view name, std::size_t body = 120);

// The invented names of the demo's Super VGA drivers (more than one column's worth).
std::vector<std::string> sample_svga_names();
// The invented names of the demo's printer drivers.
std::vector<std::string> sample_printer_names();

// Writes PTM.RES (with an installed Super VGA and printer driver among other entries),
// PTMDRV.RES and PTMPDR.RES into `dir`; false on failure.
bool write_sample_driver_libraries(const std::string& dir);

} // namespace ptm::sample
