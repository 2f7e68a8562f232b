// Driver installation: the chosen driver is read whole from its library first, and only then
// is the installed copy in PTM.RES replaced, so no failure can leave the user without one.
#include "screens/driver_install.h"

#include "console/console.h"
#include "console/memory.h"
#include "main/message_table.h"

namespace ptm {
namespace {

constexpr const char* main_library_name = "PTM.RES";

// A driver resource held in memory.
struct DriverCopy {
  void* bytes = nullptr;
  std::uint16_t length = 0;
};

// Reads the resource of catalog entry `chosen` from `driver_library` into `copy`; returns 0 on
// success, else the message slot that tells why it failed.
int read_chosen(const DriverKindInfo& info, LibraryHandle driver_library,
                const DriverCatalog& catalog, std::uint16_t chosen, DriverCopy& copy) {
  EntryHeader found;
  if (!find_entry(driver_library, info.type, catalog.entries[chosen].id, found)) {
    return slot::resource_error;
  }
  copy.bytes = obtain_memory(found.length);
  if (copy.bytes == nullptr) {
    return slot::memory_error;
  }
  copy.length = found.length;
  if (!read_exact(copy.bytes, driver_library, found.length)) {
    return slot::read_error;
  }
  return 0;
}

// Removes the installed driver of `kind` from `main_library`; false when one was there and
// could not be removed. No installed driver is no failure.
bool remove_installed(DriverKind kind, LibraryHandle main_library) {
  EntryHeader found;
  if (!find_installed_entry(kind, main_library, found)) {
    return true;
  }
  return remove_entry(main_library, found);
}

// Puts the status line in inverse and blank with the cursor at its start.
void clear_status_line() {
  go_to(1, screen_rows);
  set_attribute(attr_inverse);
  clear_to_eol();
}

} // namespace

void install_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                    const DriverCatalog& catalog, std::uint16_t chosen) {
  show_wait();
  const DriverKindInfo& info = kind_info(kind);
  DriverCopy copy;
  int failure = 0;
  if (chosen != 0 && chosen < catalog.entry_count) {
    failure = read_chosen(info, driver_library, catalog, chosen, copy);
  }
  if (failure == 0 && !remove_installed(kind, main_library)) {
    failure = slot::write_error;
  }
  if (failure == 0 && copy.bytes != nullptr &&
      !append_entry(main_library, info.type, info.installed_id, copy.length, copy.bytes)) {
    failure = slot::write_error;
  }
  release_memory(copy.bytes);
  if (failure != 0) {
    show_error(failure);
  }
}

void show_wait() {
  clear_status_line();
  console_write(message_text(slot::wait));
  present_screen();
}

void show_error(int slot_number) {
  clear_status_line();
  // A replaced text is data: it reaches the screen unformatted, with only the name put in.
  console_write(expand_name(message_text(slot_number), main_library_name));
  beep();
  read_key();
}

} // namespace ptm
