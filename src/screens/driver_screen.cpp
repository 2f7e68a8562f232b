// The driver screen: one loop over the per-kind layout. A catalog longer than the screen holds
// is shown a page at a time, the page that holds the cursor, each laid out as the first. The
// libraries are read under their shared locks, PTM.RES only while the installed driver is
// looked up: another installation sharing it through a link may edit it meanwhile.
#include "screens/driver_screen.h"

#include "console/console.h"
#include "screens/driver_install.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

constexpr std::uint8_t chosen_mark = 0xF0;
constexpr int first_entry_row = 3;
constexpr int first_entry_column = 4;
constexpr int column_spacing = 40;

// The state of one visit of the screen.
struct DriverView {
  DriverKind kind;
  const DriverCatalog& catalog;
  std::uint16_t cursor;
  std::uint16_t chosen;
  std::uint16_t page; // the page drawn on the screen
};

// Returns the page that holds entry `index`.
std::uint16_t page_of(const DriverView& view, std::uint16_t index) {
  return index / entries_per_page(view.kind);
}

// Prints entry `index` at its place in `attribute`, with the mark when it is the chosen one;
// an entry of another page is not drawn.
void draw_entry(const DriverView& view, std::uint16_t index, std::uint8_t attribute) {
  if (page_of(view, index) != view.page) {
    return;
  }
  const EntryPosition at = entry_position(view.kind, index);
  go_to(at.column, at.row);
  set_attribute(attribute);
  // A zero-terminated copy on the stack, as a name may fill its field without a zero. Entry 0
  // is no driver: its name is the table's text, which a translation may replace.
  char name[catalog_name_size + 1] = {};
  (index == 0 ? message_text(slot::driver_none) : entry_name(view.catalog, index))
      .copy(name, catalog_name_size);
  // The name is data, passed as an argument of the fixed format, never as a format itself.
  console_print("%c %-30.30s", index == view.chosen ? chosen_mark : ' ', name);
}

// Blanks the rows of the entries and draws every entry of `page` in attribute 7.
void draw_page(DriverView& view, std::uint16_t page) {
  view.page = page;
  const DriverKindInfo& info = kind_info(view.kind);
  set_attribute(attr_normal);
  for (int row = 0; row < info.rows_per_column; ++row) {
    go_to(1, first_entry_row + row);
    clear_to_eol();
  }
  const std::uint32_t first = static_cast<std::uint32_t>(page) * entries_per_page(view.kind);
  const std::uint32_t end = first + entries_per_page(view.kind);
  for (std::uint32_t i = first; i < end && i < view.catalog.entry_count; ++i) {
    draw_entry(view, static_cast<std::uint16_t>(i), attr_normal);
  }
}

// Moves the mark to the entry under the cursor.
void mark_cursor(DriverView& view) {
  const std::uint16_t old = view.chosen;
  view.chosen = view.cursor;
  draw_entry(view, old, attr_normal);
  draw_entry(view, view.chosen, attr_normal);
}

// Acts on `key` for the cursor and the mark.
void act_on_key(DriverView& view, KeyCode key) {
  const std::uint16_t last = view.catalog.entry_count - 1;
  switch (key) {
    case key::enter:
      mark_cursor(view);
      break;
    case key::up:
      view.cursor = view.cursor == 0 ? last : view.cursor - 1;
      break;
    case key::down:
      view.cursor = view.cursor < last ? view.cursor + 1 : 0;
      break;
    default:
      break;
  }
}

// Returns the catalog index of the driver of `kind` installed in `main_library`, looked up under
// the file's shared lock; 0 ("None") when an edit holds the lock still, as when it cannot be read.
std::uint16_t installed_under_lock(DriverKind kind, LibraryHandle main_library,
                                   const DriverCatalog& catalog) {
  if (file_lock(main_library, held_library_wait_ms, FileLock::shared) != 0) {
    return 0;
  }
  const std::uint16_t installed = find_installed_driver(kind, main_library, catalog);
  file_unlock(main_library);
  return installed;
}

// Installs the driver `chosen` as install_driver does, the driver read from `driver_library`
// under its shared lock, and PTM.RES's lock waited for while a reader holds it.
void install_chosen(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                    const DriverCatalog& catalog, std::uint16_t chosen) {
  show_wait();
  const bool readable = file_lock(driver_library, held_library_wait_ms, FileLock::shared) == 0;
  const int failure = readable ? replace_driver(kind, main_library, driver_library, catalog, chosen,
                                                nullptr, held_library_wait_ms)
                               : slot::read_error;
  if (readable) {
    file_unlock(driver_library);
  }
  if (failure != 0) {
    show_error(failure);
  }
}

// Highlights the cursor entry, reads a key, and draws the entry plain again; returns the key.
KeyCode read_choice(DriverView& view) {
  if (page_of(view, view.cursor) != view.page) {
    draw_page(view, page_of(view, view.cursor));
  }
  draw_entry(view, view.cursor, attr_inverse);
  hide_cursor();
  const KeyCode key = read_key();
  draw_entry(view, view.cursor, attr_normal);
  hide_cursor();
  return key;
}

} // namespace

std::uint16_t entries_per_page(DriverKind kind) {
  const DriverKindInfo& info = kind_info(kind);
  return info.page_columns * info.rows_per_column;
}

EntryPosition entry_position(DriverKind kind, std::uint16_t index) {
  const DriverKindInfo& info = kind_info(kind);
  const int on_page = index % entries_per_page(kind);
  return {on_page / info.rows_per_column * column_spacing + first_entry_column,
          on_page % info.rows_per_column + first_entry_row};
}

void driver_screen(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                   const DriverCatalog& catalog) {
  if (catalog.entry_count == 0) {
    return;
  }
  draw_frame();
  const std::uint16_t installed = installed_under_lock(kind, main_library, catalog);
  DriverView view{kind, catalog, installed, installed, 0};
  draw_page(view, page_of(view, view.cursor));
  KeyCode key = 0;
  while (key != key::f9 && key != key::f10) {
    key = read_choice(view);
    act_on_key(view, key);
  }
  if (key == key::f10) {
    install_chosen(kind, main_library, driver_library, catalog, view.chosen);
  }
  hide_cursor();
}

} // namespace ptm
