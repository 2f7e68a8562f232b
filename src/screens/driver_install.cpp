// Driver installation: the chosen driver is read whole from its library first, and PTM.RES is
// walked to its end and its installed driver looked up; only then is the installed copy
// replaced, so no failure found by reading can leave the user without a driver.
#include "screens/driver_install.h"

#include "console/console.h"
#include "console/memory.h"
#include "console/signals.h"
#include "main/message_table.h"
#include "main/slot_forms.h"

namespace ptm {
namespace {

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

// Replaces the installed driver of `kind` in `main_library` by `copy` (nothing when it holds
// none), once PTM.RES has been walked to its end and the lookup of the installed driver has
// not broken off, with the signals held while it writes; returns 0 or slot 43.
int write_installation(DriverKind kind, LibraryHandle main_library, const DriverCopy& copy) {
  EntryHeader installed;
  const SearchEnd lookup = walk_all_entries(main_library)
                               ? find_installed_entry(kind, main_library, installed)
                               : SearchEnd::broken_off;
  if (lookup == SearchEnd::broken_off) {
    return slot::write_error;
  }
  const DriverKindInfo& info = kind_info(kind);
  // From the first write to the last, nothing may end the run between them.
  const SignalHold hold = hold_signals();
  bool written = lookup == SearchEnd::absent || remove_entry(main_library, installed);
  if (written && copy.bytes != nullptr) {
    written = append_entry(main_library, info.type, info.installed_id, copy.length, copy.bytes);
  }
  release_signals(hold);
  return written ? 0 : slot::write_error;
}

// Puts the status line in inverse and blank with the cursor at its start.
void clear_status_line() {
  go_to(1, screen_rows);
  set_attribute(attr_inverse);
  clear_to_eol();
}

} // namespace

int replace_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                   const DriverCatalog& catalog, std::uint16_t chosen) {
  if (chosen >= catalog.entry_count) {
    return slot::resource_error;
  }
  DriverCopy copy;
  int failure = 0;
  if (chosen != 0) {
    failure = read_chosen(kind_info(kind), driver_library, catalog, chosen, copy);
  }
  if (failure == 0) {
    failure = write_installation(kind, main_library, copy);
  }
  release_memory(copy.bytes);
  return failure;
}

void install_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                    const DriverCatalog& catalog, std::uint16_t chosen) {
  show_wait();
  const int failure = replace_driver(kind, main_library, driver_library, catalog, chosen);
  if (failure != 0) {
    show_error(failure);
  }
}

void show_wait() {
  clear_status_line();
  console_write(message_text(slot::wait));
  present_screen();
}

std::string installation_error_text(int slot_number) {
  // A replaced text is data: it is shown unformatted, with only the name put in.
  return expanded_text(slot_number, message_text(slot_number));
}

void show_error(int slot_number) {
  clear_status_line();
  console_write(installation_error_text(slot_number));
  beep();
  read_key();
}

} // namespace ptm
