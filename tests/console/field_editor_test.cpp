// The field editor on the headless screen: its key table as a table of cases (text, field
// cells and cursor cell), the screen invariant after every key, the initial text fed in as
// keystrokes, and the failure to get a working buffer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/field_editor.h"
#include "console/headless.h"
#include "platform/memory.h"
#include "support/screen_text.h"
#include "support/stdout_capture.h"

namespace ptm {
namespace {

constexpr int field_column = 10;
constexpr int field_row = 5;
constexpr char sentinel = 'z';

struct EditRun {
  int result = 0;
  std::string out;
  std::string field;   // the max_len cells of the field
  std::string outside; // the rest of the field's row
  int cursor = -1;     // cursor cell counted from the field's first cell; -1 off the row
  CursorShape shape = CursorShape::normal;
  bool out_overrun = false; // a byte behind out's max_len + 1 was written
};

// Runs edit_field in a row filled with '#', at column 10 of row 5, and reads the result.
EditRun run_edit(int max_len, const std::string& prefill, std::vector<KeyCode> keys) {
  keys.push_back(key::enter);
  start_headless(keys);
  go_to(1, field_row);
  console_write(std::string(screen_columns, '#'));
  go_to(field_column, field_row);
  std::array<char, 100> out;
  out.fill(sentinel);
  const int width = max_len > 0 ? max_len : 0;
  EditRun run;
  run.result = edit_field(static_cast<std::int16_t>(max_len), prefill, out.data());
  run.out = out.data();
  for (std::size_t k = static_cast<std::size_t>(width) + 1; k < out.size(); ++k) {
    run.out_overrun = run.out_overrun || out[k] != sentinel;
  }
  const std::string row = test::row_text(field_row);
  run.field = row.substr(field_column - 1, static_cast<std::size_t>(width));
  run.outside = row.substr(0, field_column - 1) + row.substr(field_column - 1 + width);
  const ScreenModel& m = screen_model();
  run.cursor = m.row == field_row - 1 ? m.column - (field_column - 1) : -1;
  run.shape = m.cursor_shape;
  stop_headless();
  return run;
}

// The field as it must look for `text`: the text, then underscores.
std::string shown(const std::string& text, int max_len) {
  return text + std::string(static_cast<std::size_t>(max_len) - text.size(), '_');
}

struct KeyCase {
  const char* name;
  int max_len;
  std::string prefill;
  std::vector<KeyCode> keys;
  std::string text;
  int cursor;
};

using namespace key;
constexpr KeyCode X = 'X';

const KeyCase key_cases[] = {
    {"empty_field", 5, "", {}, "", 0},
    {"typed_text", 5, "", {'a', 'b'}, "ab", 2},
    {"prefill_then_keyboard", 5, "AB", {'C'}, "ABC", 3},
    {"full_prefill_drops_more", 3, "TIF", {X}, "TIF", 3},
    {"right_steps_over", 5, "ABC", {home, right}, "ABC", 1},
    {"right_at_end", 5, "ABC", {right}, "ABC", 3},
    {"left_steps_back", 5, "ABC", {left}, "ABC", 2},
    {"left_at_start", 5, "ABC", {home, left}, "ABC", 0},
    {"home", 5, "ABC", {home}, "ABC", 0},
    {"end_from_middle", 5, "ABC", {home, right, end}, "ABC", 3},
    {"del_in_middle", 6, "ABCD", {left, left, del}, "ABD", 2},
    {"del_on_first", 6, "ABCD", {home, del}, "BCD", 0},
    {"del_at_end", 6, "ABCD", {del}, "ABCD", 4},
    {"backspace_in_middle", 6, "ABCD", {left, left, backspace}, "ACD", 1},
    {"backspace_at_end", 6, "ABCD", {backspace}, "ABC", 3},
    {"backspace_on_first", 6, "ABCD", {home, backspace}, "ABCD", 0},
    {"backspace_empties", 3, "A", {backspace, backspace}, "", 0},
    {"esc_at_end", 5, "ABC", {esc}, "", 0},
    {"esc_in_middle", 6, "ABCD", {left, left, esc}, "", 0},
    {"esc_then_typing", 5, "ABC", {esc, 'Q'}, "Q", 1},
    {"overwrite_in_middle", 3, "ABC", {home, right, X}, "AXC", 2},
    {"insert_in_middle", 5, "ABC", {home, right, ins, X}, "AXBC", 2},
    {"insert_on_first", 5, "ABC", {home, ins, X, 'Y'}, "XYABC", 2},
    {"insert_into_full", 3, "ABC", {home, right, ins, X}, "ABC", 1},
    {"insert_appends_at_end", 5, "ABC", {ins, X}, "ABCX", 4},
    {"insert_off_again_overwrites", 5, "ABC", {home, ins, ins, X}, "XBC", 1},
    {"append_into_full", 3, "AB", {'C', X}, "ABC", 3},
    {"character_127", 5, "", {127}, "\x7F", 1},
    {"character_above_127", 5, "", {0x82, 0xFF}, "\x82\xFF", 2},
    {"ignored_keys", 5, "AB", {up, down, f1, f10, tab, 1, 31, page_up}, "AB", 2},
    {"max_len_zero", 0, "AB", {X, backspace, esc}, "", 0},
    {"negative_max_len", -3, "AB", {X}, "", 0},
    {"prefill_control_bytes_ignored",
     5,
     "A\x01"
     "B\tC",
     {},
     "ABC",
     3},
    {"prefill_backspace_byte", 5, "AB\bC", {}, "AC", 2},
    {"prefill_esc_byte",
     5,
     "AB\x1B"
     "C",
     {},
     "C",
     1},
    {"prefill_enter_ends_edit", 5, "AB\rCD", {X}, "AB", 2},
    {"prefill_stops_at_zero", 5, std::string("AB\0CD", 5), {}, "AB", 2},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class EditorKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditorKeyTest, TextCellsAndCursor) {
  const KeyCase& c = GetParam();
  const EditRun run = run_edit(c.max_len, c.prefill, c.keys);
  const int width = c.max_len > 0 ? c.max_len : 0;
  EXPECT_EQ(run.out, c.text);
  EXPECT_EQ(run.result, static_cast<int>(c.text.size()));
  EXPECT_EQ(run.field, shown(c.text, width));
  EXPECT_EQ(run.outside, std::string(static_cast<std::size_t>(screen_columns - width), '#'));
  EXPECT_EQ(run.cursor, c.cursor);
  EXPECT_EQ(run.shape, CursorShape::normal);
  EXPECT_FALSE(run.out_overrun);
}

// After every key of every case the field shows the text, then underscores, and nothing
// outside the field has changed.
TEST_P(EditorKeyTest, InvariantAfterEveryKey) {
  const KeyCase& c = GetParam();
  const int width = c.max_len > 0 ? c.max_len : 0;
  for (std::size_t n = 0; n <= c.keys.size(); ++n) {
    const std::vector<KeyCode> prefix(c.keys.begin(), c.keys.begin() + static_cast<long>(n));
    const EditRun run = run_edit(c.max_len, c.prefill, prefix);
    SCOPED_TRACE("after " + std::to_string(n) + " keys");
    EXPECT_EQ(run.field, shown(run.out, width));
    EXPECT_EQ(run.outside, std::string(static_cast<std::size_t>(screen_columns - width), '#'));
    EXPECT_GE(run.cursor, 0);
    EXPECT_LE(run.cursor, static_cast<int>(run.out.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, EditorKeyTest, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the field looked like when the editor asked for a key.
struct Seen {
  std::string field;
  int cursor;
  CursorShape shape;
};

bool operator==(const Seen& a, const Seen& b) {
  return a.field == b.field && a.cursor == b.cursor && a.shape == b.shape;
}

void PrintTo(const Seen& s, std::ostream* os) {
  *os << '"' << s.field << "\" cursor " << s.cursor
      << (s.shape == CursorShape::insert ? " insert" : " normal");
}

// What the field, the cursor cell and the cursor shape were in `frame`.
Seen seen_in(const ScreenModel& frame, int width) {
  return {test::cells_text(frame, field_column, field_row, width),
          frame.row == field_row - 1 ? frame.column - (field_column - 1) : -1, frame.cursor_shape};
}

TEST(FieldEditorTest, FieldCursorAndShapeAtEveryKey) {
  start_headless({left, left, ins, X, ins, 'Y', del, backspace, key::enter}, recording());
  go_to(field_column, field_row);
  char out[8];
  EXPECT_EQ(edit_field(6, "ABCD", out), 3);
  stop_headless();
  std::vector<Seen> seen;
  for (const ScreenModel& frame : headless_stats().frames) {
    seen.push_back(seen_in(frame, 6));
  }
  const std::vector<Seen> expected = {
      {"ABCD__", 4, CursorShape::normal}, // the prefill typed
      {"ABCD__", 3, CursorShape::normal}, // Left
      {"ABCD__", 2, CursorShape::normal}, // Left
      {"ABCD__", 2, CursorShape::insert}, // Ins
      {"ABXCD_", 3, CursorShape::insert}, // X inserted
      {"ABXCD_", 3, CursorShape::normal}, // Ins
      {"ABXYD_", 4, CursorShape::normal}, // Y over the C
      {"ABXY__", 4, CursorShape::normal}, // Del
      {"ABX___", 3, CursorShape::normal}, // Backspace at the end
  };
  EXPECT_EQ(seen, expected);
  EXPECT_STREQ(out, "ABX");
}

TEST(FieldEditorTest, LongPrefillFillsTheFieldAndDropsTheRest) {
  const std::string prefill = std::string(48, 'P') + "QQQQQQQQQQQQ";
  const EditRun run = run_edit(48, prefill, {});
  EXPECT_EQ(run.out, std::string(48, 'P'));
  EXPECT_EQ(run.result, 48);
  EXPECT_EQ(run.field, std::string(48, 'P'));
  EXPECT_EQ(run.cursor, 48);
}

TEST(FieldEditorTest, InsModeEndsWithTheNormalCursor) {
  const EditRun run = run_edit(5, "AB", {ins});
  EXPECT_EQ(run.shape, CursorShape::normal);
  EXPECT_EQ(run.out, "AB");
}

TEST(FieldEditorTest, StartsInOverwriteModeEveryCall) {
  // Insert mode left on at the end of one edit does not carry over to the next.
  run_edit(5, "ABC", {ins});
  const EditRun run = run_edit(5, "ABC", {home, X});
  EXPECT_EQ(run.out, "XBC");
}

TEST(FieldEditorTest, FieldTakesTheCurrentAttribute) {
  start_headless({'A', key::enter});
  go_to(3, 3);
  set_attribute(attr_bright);
  char out[8];
  edit_field(4, "", out);
  EXPECT_EQ(test::attr_at(3, 3), attr_bright);
  EXPECT_EQ(test::attr_at(6, 3), attr_bright);
  EXPECT_EQ(test::cells_text(3, 3, 4), "A___");
  set_attribute(attr_normal);
  stop_headless();
}

TEST(FieldEditorTest, RedrawsLandInTheGridNotOnStandardOutput) {
  test::capture_stdout();
  const EditRun run = run_edit(8, "ABCDEF", {home, del, right, backspace, ins, X, right, 'Y'});
  test::stop_capturing_stdout();
  EXPECT_EQ(test::captured_stdout(), "");
  EXPECT_EQ(run.out, "XCYDEF");
  EXPECT_EQ(run.field, "XCYDEF__");
  EXPECT_EQ(run.cursor, 3);
}

TEST(FieldEditorTest, NoWorkingBufferReturnsBeforeDrawing) {
  start_headless({'A', key::enter});
  go_to(1, field_row);
  console_write(std::string(screen_columns, '#'));
  go_to(field_column, field_row);
  set_insert_cursor();
  char out[8] = "old";
  fail_allocation_at(1);
  const int result = edit_field(5, "ABC", out);
  fail_allocation_at(0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(test::row_text(field_row), std::string(screen_columns, '#'));
  EXPECT_EQ(screen_model().column, field_column - 1);
  EXPECT_EQ(screen_model().cursor_shape, CursorShape::insert);
  EXPECT_EQ(headless_stats().presents, 0); // no key was read
  set_normal_cursor();
  stop_headless();
}

TEST(FieldEditorTest, TakesOneWorkingBufferPerEdit) {
  // Its release is checked by the leak checker of the sanitizer build.
  fail_allocation_at(0);
  run_edit(5, "AB", {ins, X});
  EXPECT_EQ(allocation_calls(), 1u);
}

} // namespace
} // namespace ptm
