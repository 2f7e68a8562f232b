// The installation's screen form: "Wait..." on the status line while the driver is installed,
// and the message of its failure, if any.
#include "screens/driver_install.h"

#include "console/console.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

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

void show_error(int slot_number) {
  clear_status_line();
  console_write(installation_error_text(slot_number));
  beep();
  read_key();
}

} // namespace ptm
