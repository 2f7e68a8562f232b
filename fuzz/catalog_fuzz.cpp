// Fuzz target of the driver catalogs: the input's first five bytes choose the kind of driver,
// a file call and an allocation to fail and the length of the driver library; the driver
// library's bytes follow, and the rest is PTM.RES. The catalog is built from the one and the
// installed driver looked up in the other. Besides crashes and sanitizer reports it checks
// what the screens rely on: "None" first, every name terminated and no longer than the
// driver header leaves room for, every entry a driver the library holds, and the installed
// index one of the catalog's, the first of the names equal to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_files.h"
#include "model/driver_catalog.h"
#include "platform/memory.h"

namespace {

constexpr std::size_t header_size = 5;

// What the first bytes of the input ask for.
struct Faults {
  ptm::DriverKind kind;
  ptm::FileFault file_fault;
  unsigned failing_file_call;  // 0: none
  unsigned failing_allocation; // 0: none
};

// Reports a broken promise and stops.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "driver catalog: %s\n", what);
  std::abort();
}

// Opens the library just written under `name`; 0 when it is no library.
ptm::LibraryHandle open_work_library(const char* name) {
  return ptm::open_library((ptm::fuzz::work_directory() + "/" + name).c_str());
}

// Checks the catalog's entries: "None" first, names terminated and short enough, and (when no
// failure was asked for) every driver one of the kind's entries in the library.
void check_catalog(const ptm::DriverCatalog& catalog, const Faults& faults,
                   ptm::LibraryHandle library) {
  const ptm::DriverKindInfo& info = ptm::kind_info(faults.kind);
  if (catalog.entry_count < 1 || catalog.entry_count > catalog.capacity) {
    fail("entry count outside the catalog");
  }
  if (catalog.entries[0].id != ptm::none_driver_id || ptm::entry_name(catalog, 0) != "None") {
    fail("entry 0 is not None");
  }
  // The name and its zero end inside the driver header.
  const std::size_t longest_name = info.header_length - info.name_offset - 1u;
  for (std::uint16_t i = 0; i < catalog.entry_count; ++i) {
    const auto& name = catalog.entries[i].name;
    if (std::memchr(name.data(), 0, name.size()) == nullptr) {
      fail("a name without its zero");
    }
    if (i > 0 && ptm::entry_name(catalog, i).size() > longest_name) {
      fail("a name longer than the driver header holds");
    }
    ptm::EntryHeader found;
    const bool faults_asked = faults.failing_file_call != 0 || faults.failing_allocation != 0;
    if (i > 0 && !faults_asked && library != 0 &&
        !ptm::find_entry(library, info.type, catalog.entries[i].id, found)) {
      fail("a catalog entry that is no driver of the library");
    }
  }
}

// Checks the installed index: inside the catalog, and the first entry of its name.
void check_installed(const ptm::DriverCatalog& catalog, std::uint16_t installed) {
  if (installed >= catalog.entry_count) {
    fail("installed index outside the catalog");
  }
  const std::string_view name = ptm::entry_name(catalog, installed);
  for (std::uint16_t i = 0; i < installed; ++i) {
    if (ptm::driver_names_equal(ptm::entry_name(catalog, i), name)) {
      fail("installed index is not the first entry of its name");
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < header_size) {
    return 0;
  }
  const Faults faults{(data[0] & 1) != 0 ? ptm::DriverKind::printer : ptm::DriverKind::svga,
                      static_cast<ptm::FileFault>((data[0] >> 1) % 3), data[1], data[2]};
  const std::size_t left = size - header_size;
  const std::size_t wanted = data[3] | (std::size_t{data[4]} << 8);
  const std::size_t driver_size = wanted < left ? wanted : left;
  const std::uint8_t* driver_bytes = data + header_size;
  if (!ptm::fuzz::write_work_file("DRV.RES", driver_bytes, driver_size) ||
      !ptm::fuzz::write_work_file("PTM.RES", driver_bytes + driver_size, left - driver_size)) {
    return 0;
  }
  const int free_before = ptm::fuzz::lowest_free_descriptor();
  ptm::LibraryHandle main_library = open_work_library("PTM.RES");
  ptm::LibraryHandle driver_library = open_work_library("DRV.RES");

  ptm::DriverCatalog catalog;
  ptm::fail_file_call_at(faults.failing_file_call, faults.file_fault);
  ptm::fail_allocation_at(faults.failing_allocation);
  const bool opened = driver_library != 0;
  const bool built = ptm::build_catalog(faults.kind, driver_library, catalog);
  std::uint16_t installed = 0;
  if (built) {
    installed = ptm::find_installed_driver(faults.kind, main_library, catalog);
  }
  ptm::fail_file_call_at(0, faults.file_fault);
  ptm::fail_allocation_at(0);

  if (opened && driver_library == 0 && (built || faults.failing_allocation == 0)) {
    fail("the library was closed although memory was there");
  }
  if (built) {
    check_catalog(catalog, faults, driver_library);
    check_installed(catalog, installed);
  }
  ptm::release_catalog(catalog);
  for (ptm::LibraryHandle library : {main_library, driver_library}) {
    if (library != 0) {
      ptm::close_library(library);
    }
  }
  if (ptm::fuzz::lowest_free_descriptor() != free_before) {
    fail("a file was left open");
  }
  return 0;
}
