// Fuzz target of the text overrides: the input is a PTMINSTL.RES, loaded into the message
// table as at start-up. Then every text is used as the program uses it: the frame with its
// status line, the main menu, every item of the RUN TIME DEFAULTS screen with each of its
// labels and value words, the wait and error lines of the driver screens, and the closing
// messages through the name expansion. Besides crashes and sanitizer reports it checks that
// no text reaches past its slot, that every item keeps to its own rows with its label and
// words shown exactly, and that standard output carries glyphs, never control bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_block.h"
#include "console/backend.h"
#include "console/console.h"
#include "console/headless.h"
#include "fuzz_files.h"
#include "main/main_flow.h"
#include "model/defaults_items.h"
#include "screens/defaults_editor.h"
#include "screens/driver_install.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace {

using ptm::screen_columns;
using ptm::screen_rows;

// Reports a broken promise and stops.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "text overrides: %s\n", what);
  std::abort();
}

// The directory the process started in, to come back to after each load.
int home_directory() {
  static const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// Loads the overrides from the working directory, as start-up does in the current one.
void load_from_work_directory() {
  const int home = home_directory();
  if (home < 0 || ::chdir(ptm::fuzz::work_directory().c_str()) != 0) {
    std::abort();
  }
  ptm::load_text_overrides();
  if (::fchdir(home) != 0) {
    std::abort();
  }
}

// Checks that the text of every slot lies inside that slot and holds no zero.
void check_slots() {
  const ptm::MessageTable& table = ptm::message_table();
  for (int n = 0; n < ptm::message_slot_count; ++n) {
    const std::string_view text = ptm::message_text(n);
    const char* slot = table.slots[static_cast<std::size_t>(n)].data();
    if (text.data() != slot || text.size() > ptm::message_slot_size ||
        std::memchr(text.data(), 0, text.size()) != nullptr) {
      fail("a text reaches past its slot");
    }
  }
}

// The cells from `column` of `first_row` to column 80 of `last_row` (counted from 1), as
// their characters and their attributes.
struct Area {
  std::string chars;
  std::string attrs;
};

Area area_of(int column, int first_row, int last_row) {
  Area area;
  const ptm::ScreenModel& model = ptm::screen_model();
  const int count = (last_row - first_row + 1) * screen_columns - (column - 1);
  if (count <= 0) {
    return area;
  }
  area.chars.resize(static_cast<std::size_t>(count));
  area.attrs.resize(area.chars.size());
  const ptm::Cell* first = &model.cells[first_row - 1][column - 1];
  for (std::size_t k = 0; k < area.chars.size(); ++k) {
    area.chars[k] = static_cast<char>(first[k].ch);
    area.attrs[k] = static_cast<char>(first[k].attr);
  }
  return area;
}

// Tells whether the rows `first_row` to `last_row` (counted from 1) of `a` and `b` hold the
// same cells, from `column` of the first row on.
bool same_cells(const ptm::ScreenModel& a, const ptm::ScreenModel& b, int column, int first_row,
                int last_row) {
  const int count = (last_row - first_row + 1) * screen_columns - (column - 1);
  return count <= 0 ||
         std::memcmp(&a.cells[first_row - 1][column - 1], &b.cells[first_row - 1][column - 1],
                     static_cast<std::size_t>(count) * sizeof(ptm::Cell)) == 0;
}

// `text` as it fills `size` cells: cut there, or followed by blanks.
std::string filled(std::string_view text, std::size_t size) {
  std::string cells(text.substr(0, size));
  cells.resize(size, ' ');
  return cells;
}

// Tells whether every attribute of `attrs` is `attribute`.
bool all_in(std::string_view attrs, std::uint8_t attribute) {
  return attrs.find_first_not_of(static_cast<char>(attribute)) == std::string_view::npos;
}

// Checks that the status line shows `text` cut at column 80, in inverse.
void check_status_line(std::string_view text, const char* what) {
  const Area line = area_of(1, screen_rows, screen_rows);
  if (line.chars != filled(text, line.chars.size()) || !all_in(line.attrs, ptm::attr_inverse)) {
    fail(what);
  }
}

// Checks the frame: the inverse title bar with the title at column 60, the status line of
// slots 7 and 8, and blank rows between them.
void check_frame() {
  const Area title = area_of(1, 1, 1);
  if (title.chars.substr(59, 18) != filled(ptm::message_text(ptm::slot::title_defaults), 18) ||
      !all_in(title.attrs, ptm::attr_inverse)) {
    fail("the title bar is not the table's");
  }
  check_status_line(std::string(ptm::message_text(7)).append(ptm::message_text(8)),
                    "the status line is not slots 7 and 8");
  const Area middle = area_of(1, 2, screen_rows - 1);
  if (middle.chars.find_first_not_of(' ') != std::string::npos ||
      !all_in(middle.attrs, ptm::attr_normal)) {
    fail("a row between the bars is not blank");
  }
}

// The last screen row item `index` may use: its own, for the last item the row above the
// status line.
int last_row_of(int index) {
  return index + 1 < ptm::defaults_item_count ? ptm::defaults_items[index].row : screen_rows - 1;
}

// Tells whether the cells behind the label show one of the words the item may show (all its
// words, or nothing for a value outside a cycle); true for items whose values are no words.
bool shows_a_value_word(const ptm::DefaultsItem& item, std::string_view cells) {
  const auto shows = [&](int word_slot) {
    return cells == filled(ptm::message_text(word_slot), cells.size());
  };
  switch (item.kind) {
    case ptm::ItemKind::cycle: {
      if (item.words->slots == nullptr) {
        return true;
      }
      bool any = shows(-1); // message_text(-1) is empty: nothing shown
      for (int k = 0; k < item.words->count; ++k) {
        any = any || shows(item.words->slots[k]);
      }
      return any;
    }
    case ptm::ItemKind::word_toggle:
    case ptm::ItemKind::byte_toggle:
    case ptm::ItemKind::bit_flip:
      return shows(ptm::slot::yes) || shows(ptm::slot::no);
    default:
      return true;
  }
}

// Draws item `index` over the screen and checks it: no cell outside its rows changed, its
// label exactly its slot's text in `attribute`, behind it a value word exactly (or a value
// that is no word) in attribute 7.
void check_item(const ptm::ConfigBlock& block, int index, std::uint8_t attribute) {
  const ptm::DefaultsItem& item = ptm::defaults_items[static_cast<std::size_t>(index)];
  const int last_row = last_row_of(index);
  const ptm::ScreenModel before = ptm::screen_model();
  ptm::render_item(block, index, attribute);
  const ptm::ScreenModel& now = ptm::screen_model();
  // The rows above, the cells before the label, and the rows below the item's.
  if (!same_cells(now, before, 1, 1, item.row - 1) ||
      std::memcmp(now.cells[item.row - 1], before.cells[item.row - 1],
                  (ptm::defaults_item_column - 1) * sizeof(ptm::Cell)) != 0 ||
      !same_cells(now, before, 1, last_row + 1, screen_rows)) {
    fail("an item changed cells outside its rows");
  }
  const Area cells = area_of(ptm::defaults_item_column, item.row, last_row);
  const std::string_view label = ptm::message_text(item.label_slot);
  const std::size_t label_cells = std::min(label.size(), cells.chars.size());
  if (cells.chars.substr(0, label_cells) != label.substr(0, label_cells) ||
      !all_in(std::string_view(cells.attrs).substr(0, label_cells), attribute)) {
    fail("the label is not its slot's text");
  }
  const std::string_view value = std::string_view(cells.chars).substr(label_cells);
  if (!all_in(std::string_view(cells.attrs).substr(label_cells), ptm::attr_normal) ||
      !shows_a_value_word(item, value)) {
    fail("the value is not one of the item's words");
  }
}

// Draws every item with the values its field can hold that matter to its words, over the
// frame, each with and without the highlight.
void check_defaults_items() {
  ptm::draw_frame();
  for (int index = 0; index < ptm::defaults_item_count; ++index) {
    const ptm::DefaultsItem& item = ptm::defaults_items[static_cast<std::size_t>(index)];
    ptm::ConfigBlock block;
    std::uint16_t values[8] = {0, 0xFFFF, 1, item.mask, 2, 3, 4, 5};
    for (std::uint16_t value : values) {
      if (item.kind == ptm::ItemKind::byte_toggle) {
        block.bytes[item.offset] = static_cast<std::uint8_t>(value);
      } else if (item.width == 0) {
        ptm::write_word(block, ptm::WordField{item.offset}, value);
      } else {
        // A text of the whole field without a terminator, or an empty one.
        std::memset(block.bytes.data() + item.offset, value == 0 ? 0 : 'Z', item.width);
      }
      check_item(block, index, ptm::attr_normal);
      check_item(block, index, ptm::attr_inverse);
    }
  }
}

// Runs the whole RUN TIME DEFAULTS screen once over every item, for what its loop draws.
void run_defaults_screen() {
  std::vector<ptm::KeyCode> keys(ptm::defaults_item_count, ptm::key::down);
  keys.push_back(ptm::key::f9);
  ptm::start_headless(keys);
  ptm::ConfigBlock block;
  ptm::defaults_editor(block);
  if (ptm::screen_model().row >= screen_rows) {
    fail("the screen left the cursor below the last row");
  }
}

// Shows "Wait..." and each error of the driver screens on the status line.
void check_status_messages() {
  ptm::start_headless({});
  ptm::draw_frame();
  ptm::show_wait();
  check_status_line(ptm::message_text(ptm::slot::wait), "the wait line is not slot 47");
  for (int n = ptm::slot::write_error; n <= ptm::slot::resource_error; ++n) {
    ptm::show_error(n);
    check_status_line(ptm::expand_name(ptm::message_text(n), "PTM.RES"),
                      "an error line is not its slot with the name");
  }
}

std::string captured;

// Keeps what the console sends to the process's standard output.
void capture(const char* bytes, std::size_t count) {
  captured.append(bytes, count);
}

// Tells whether `c` may reach standard output as it is: a printable ASCII character, or CR,
// LF, BS or BEL.
bool kept_byte(std::uint8_t c) {
  return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\b' || c == '\a';
}

// Tells whether `bytes` are `text` as standard output carries it: one character per byte of
// the text, each a kept byte or a well-formed UTF-8 sequence of two or three bytes (every
// glyph of code page 437 lies below U+10000).
bool safe_for_stdout(std::string_view bytes, std::string_view text) {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    const std::size_t extra = lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
    if (extra == 0 && !kept_byte(lead)) {
      return false;
    }
    if (bytes.size() - i <= extra) {
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<std::uint8_t>(bytes[i + k]) & 0xC0) != 0x80) {
        return false;
      }
    }
    i += extra + 1;
    ++characters;
  }
  return characters == text.size();
}

// Writes each closing message as the end of a run does and checks what standard output gets.
void check_closing_messages() {
  ptm::stop_headless();
  ptm::set_stdout_sink(capture);
  const int with_file[] = {ptm::slot::updated, ptm::slot::update_error, ptm::slot::wrong_version,
                           ptm::slot::block_not_found, ptm::slot::exe_not_found};
  for (int n : with_file) {
    const std::string_view text = ptm::message_text(n);
    const std::string line = ptm::expand_name(text, "PTM.EXE");
    if (line.size() > text.size() + 7) {
      fail("the name expansion grew past one name");
    }
    captured.clear();
    ptm::write_stdout(line);
    if (!safe_for_stdout(captured, line)) {
      fail("standard output carries more than glyphs");
    }
  }
  captured.clear();
  ptm::write_stdout(ptm::message_text(ptm::slot::aborted));
  if (!safe_for_stdout(captured, ptm::message_text(ptm::slot::aborted))) {
    fail("standard output carries more than glyphs");
  }
  ptm::set_stdout_sink(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ptm::restore_default_messages();
  if (!ptm::fuzz::write_work_file(ptm::text_library_name, data, size)) {
    return 0;
  }
  home_directory(); // opened once, before the descriptors are counted
  const int free_before = ptm::fuzz::lowest_free_descriptor();
  load_from_work_directory();
  if (ptm::fuzz::lowest_free_descriptor() != free_before) {
    fail("PTMINSTL.RES was left open");
  }
  check_slots();
  ptm::start_headless({});
  ptm::draw_frame();
  check_frame();
  ptm::RunState run;
  for (ptm::KindLibrary& drivers : run.drivers) {
    drivers.catalog_exists = true;
  }
  ptm::main_menu(run);
  check_status_line(std::string(ptm::message_text(7)).append(ptm::message_text(8)),
                    "the main menu's status line is not slots 7 and 8");
  check_defaults_items();
  run_defaults_screen();
  check_status_messages();
  check_closing_messages();
  return 0;
}
