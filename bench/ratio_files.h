// The sample installations library_ratios times the installer on, made by our own code: driver
// libraries of 65,535 drivers and of five, a 16 MiB PTM.RES whose first entry is the installed
// driver, and the directories that hold them.
#pragma once

#include <string>

#include "sample/sample_files.h"

namespace ptm::bench {

using sample::Bytes;

// A library of 65,535 drivers of `kind`, 214 data bytes each (14 MiB).
Bytes largest_driver_library(bool svga);
// A 16 MiB PTM.RES whose first entry, "GRAF" 255, has `first_length` data bytes (a driver when
// there is room for one), the other entries as large as entries get.
Bytes sixteen_mib_main_library(std::size_t first_length);
// A Super VGA library of three drivers, the first of them 2 KiB.
Bytes five_svga();
// A printer library of two drivers: with five_svga, five drivers in all.
Bytes five_printer();
// A small PTM.RES with both kinds of driver installed.
Bytes small_main_library();

// Writes `bytes` to `dir`/`name`; exits when it cannot.
void put(const std::string& dir, const char* name, const Bytes& bytes);
// Makes `dir` an installation: PTM.EXE, `main` as PTM.RES and the driver libraries.
void make_installation(const std::string& dir, const Bytes& main, const Bytes& svga,
                       const Bytes& printer);
// Makes a fresh directory under `base`; exits when it cannot.
std::string fresh_directory(const std::string& base);
// Removes the sample installations under `root`, and `root`.
void remove_tree(const std::string& root);

} // namespace ptm::bench
