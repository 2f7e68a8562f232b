// The sample installations of library_ratios.
#include "ratio_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/config_block.h"
#include "sample/sample_drivers.h"

namespace ptm::bench {

using sample::SampleEntry;

// A library of 65,535 drivers of `kind`, 214 data bytes each (14 MiB).
Bytes largest_driver_library(bool svga) {
  std::vector<SampleEntry> entries;
  for (std::uint32_t id = 0; id < 65535; ++id) {
    const std::string name = "Bench Card " + std::to_string(id);
    entries.push_back({svga ? "GRAF" : "PDRV", id,
                       svga ? sample::svga_driver(name, 87) : sample::printer_driver(name, 137)});
  }
  return sample::build_library(entries);
}

// A 16 MiB PTM.RES whose first entry, "GRAF" 255, has `first_length` data bytes (a driver when
// there is room for one), the other entries as large as entries get.
Bytes sixteen_mib_main_library(std::size_t first_length) {
  constexpr std::size_t size = 16u << 20;
  const Bytes first = first_length >= 127
                          ? sample::svga_driver("Bench Old Card", first_length - 127)
                          : Bytes(first_length, 0x11);
  std::vector<SampleEntry> entries = {{"GRAF", 255, first}};
  std::size_t total = 75 + 10 + first_length;
  for (std::uint32_t id = 0; total < size; ++id) {
    const std::size_t room = size - total;
    const std::size_t length = room >= 65545 ? 65535 : room > 10 ? room - 10 : 0;
    entries.push_back({"PICT", id, Bytes(length, static_cast<std::uint8_t>(id))});
    total += 10 + length;
  }
  return sample::build_library(entries);
}

// Writes `bytes` to `dir`/`name`; exits when it cannot.
void put(const std::string& dir, const char* name, const Bytes& bytes) {
  if (!sample::write_file(dir + "/" + name, bytes)) {
    std::fprintf(stderr, "library_ratios: cannot write %s/%s\n", dir.c_str(), name);
    std::exit(1);
  }
}

// Makes `dir` an installation: PTM.EXE, `main` as PTM.RES and the driver libraries.
void make_installation(const std::string& dir, const Bytes& main, const Bytes& svga,
                       const Bytes& printer) {
  if (::mkdir(dir.c_str(), 0700) != 0) {
    std::fprintf(stderr, "library_ratios: cannot make %s\n", dir.c_str());
    std::exit(1);
  }
  put(dir, "PTM.EXE", sample::sample_exe(sample::sample_block()));
  put(dir, "PTM.RES", main);
  put(dir, "PTMDRV.RES", svga);
  put(dir, "PTMPDR.RES", printer);
}

Bytes five_svga() {
  return sample::build_library({{"GRAF", 1, sample::svga_driver("Bench New Card", 1921)},
                                {"GRAF", 2, sample::svga_driver("Bench Card B")},
                                {"GRAF", 3, sample::svga_driver("Bench Card C")}});
}
Bytes five_printer() {
  return sample::build_library({{"PDRV", 1, sample::printer_driver("Bench Dot")},
                                {"PDRV", 2, sample::printer_driver("Bench Jet")}});
}

// A small PTM.RES with both kinds of driver installed.
Bytes small_main_library() {
  return sample::build_library({{"TEXT", 1, Bytes(30, 't')},
                                {"GRAF", 255, sample::svga_driver("Bench Card B")},
                                {"PDRV", 0, sample::printer_driver("Bench Dot")}});
}

// Makes a fresh directory under `base`; exits when it cannot.
std::string fresh_directory(const std::string& base) {
  std::string name = base + "/ptm-ratios-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    std::fprintf(stderr, "library_ratios: cannot make a directory under %s\n", base.c_str());
    std::exit(1);
  }
  return name;
}

// Removes the sample installations under `root`.
void remove_tree(const std::string& root) {
  for (const char* dir : {"/big", "/five", "/install-2k", "/install-100"}) {
    for (const char* file : {"/PTM.EXE", "/PTM.RES", "/PTMDRV.RES", "/PTMPDR.RES"}) {
      ::unlink((root + dir + file).c_str());
    }
    ::rmdir((root + dir).c_str());
  }
  for (const char* file : {"/WALK.RES"}) {
    ::unlink((root + file).c_str());
  }
  ::rmdir(root.c_str());
}

} // namespace ptm::bench
