// ptmcfg set against the RUN TIME DEFAULTS screen, for every item: the block that set writes
// equals the block the screen leaves after the equivalent keys in a headless run (Enter until
// the item shows the word, read off the screen; or Enter, Esc, the typed value and Enter). The
// blocks keep a pub_path that ends in a backslash, so the screen's entry step changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companion_run.h"
#include "companions/glyph_text.h"
#include "companions/settings_commands.h"
#include "config/config_block.h"
#include "console/console.h"
#include "console/headless.h"
#include "sample/sample_files.h"
#include "screens/defaults_editor.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

constexpr int value_column = 31; // right behind the built-in labels
constexpr int most_enters = 12;

// The values every item is set to, in UTF-8: each word the item can show, and typed values of
// every kind the screen takes whole.
const std::vector<std::vector<std::string>> values_of_items = {
    {"PostScript", "laserjet", " Dot Matrix "},
    {"LPT1", "LPT2", "lpt3"},
    {"0", "254", "007", "12", "00254"},
    {"YES", "no"},
    {"NONE", "View", "DETAILS"},
    {"YES", "NO"},
    {"yes", "NO"},
    {"NONE", "NEW", "OPEN", "about"},
    {"jpg", "\u00E9t ", "x", "A\u2302"},
    {"bmp", "\u00A0\u00A0z", "\u2261"},
    {"PULL DOWN", "drop down"},
    {"VIRTUAL", "EXTENDED", "EXPANDED", "extended or virtual", "Expanded or Virtual"},
    {"YES", "NO"},
    {"YES", "NO"},
    {"YES", "NO"},
    {"YES", "NO"},
    {"YES", "NO"},
    {"tif", "gif"},
    {"c:\\out", "D:\\", std::string(32, 'q'), "\u00FCber\\x"},
    {"abc", std::string(26, 'z'), "a b"},
    {"", "c:\\pub", std::string(47, 'p') + "\\", std::string(48, 'p')},
};

// A block with values the screen shows without words or writes otherwise, as read from a file.
ConfigBlock stray_block() {
  ConfigBlock block = sample::sample_block();
  write_word(block, field::show_export_results, 1);
  write_byte(block, field::prompt_before_kill, 0x01);
  write_word(block, field::image_memory, 9);
  write_word(block, field::startup_function, 3);
  write_word(block, field::right_mouse_function, 2);
  write_word(block, field::tiff_flags, 0xFFEF);
  write_word(block, field::iff_flags, 0xFFFF);
  write_word(block, field::macbinary_flags, 0x0001);
  write_word(block, field::menu_type, 2);
  write_word(block, field::default_printer, 2);
  write_word(block, field::page_delay, 0);
  write_text(block, field::gallery_extension, "");
  write_text(block, field::pub_path, "Z:\\" + std::string(60, 'D') + "\\");
  return block;
}

// Tells whether Enter on item `index` opens the field editor.
bool typed_item(int index) {
  return index == 2 || index == 8 || index == 9 || (index >= 17 && index <= 20);
}

// Returns the value row of item `index` as the screen shows it, trimmed, in UTF-8.
std::string shown_word(int index) {
  const std::string cells = test::cells_text(value_column, index + 2, 80 - value_column + 1);
  return glyph_text(trim_blanks(cells));
}

// Tells whether `a` and `b` are equal when the letters a-z count as A-Z.
bool same_word(std::string a, std::string b) {
  for (std::string* s : {&a, &b}) {
    for (char& c : *s) {
      c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
  }
  return a == b;
}

// Runs the screen on `block`: down to item `index`, then Enter until it shows `word`, then F10.
// False when it never did.
bool press_until_shown(ConfigBlock& block, int index, const std::string& word) {
  std::vector<KeyCode> keys(static_cast<std::size_t>(index), key::down);
  int reads = 0;
  bool shown = false;
  start_headless(keys, {false, [&] {
                          if (++reads <= index) {
                            return;
                          }
                          shown = shown || same_word(shown_word(index), word);
                          const bool give_up = reads > index + most_enters;
                          add_headless_keys({shown || give_up ? key::f10 : key::enter});
                        }});
  defaults_editor(block);
  const bool ran_dry = headless_stats().ran_dry;
  stop_headless();
  return shown && !ran_dry;
}

// Runs the screen on `block`: down to item `index`, Enter, Esc, the bytes of `typed`, Enter and
// F10. False when the script ran dry.
bool type_value(ConfigBlock& block, int index, const std::string& typed) {
  std::vector<KeyCode> keys(static_cast<std::size_t>(index), key::down);
  keys.push_back(key::enter);
  keys.push_back(key::esc);
  for (char c : typed) {
    keys.push_back(static_cast<std::uint8_t>(c));
  }
  keys.push_back(key::enter);
  keys.push_back(key::f10);
  start_headless(keys);
  defaults_editor(block);
  const bool ran_dry = headless_stats().ran_dry;
  stop_headless();
  return !ran_dry;
}

class SetAgainstScreenTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { restore_default_messages(); }
  void TearDown() override { stop_headless(); }

  // The block set leaves for NAME=`value` of item `index` on an installation holding `start`.
  ConfigBlock set_block(const ConfigBlock& start, int index, const std::string& value) {
    EXPECT_TRUE(test::write_installation(dir.path, start));
    const test::CompanionRun run =
        test::run_ptmcfg({"set", std::string(setting_name(index)) + "=" + value});
    EXPECT_EQ(run.status, 0) << setting_name(index) << "=" << value << ": " << run.err;
    return test::block_on_file(dir.file("PTM.EXE"));
  }

  test::TempDir dir;
};

TEST_P(SetAgainstScreenTest, EveryItemEveryValue) {
  const ConfigBlock start = GetParam() ? stray_block() : sample::sample_block();
  int compared = 0;
  for (int index = 0; index < 21; ++index) {
    for (const std::string& value : values_of_items[static_cast<std::size_t>(index)]) {
      const std::string what = std::string(setting_name(index)) + "=" + value;
      const ConfigBlock by_set = set_block(start, index, value);
      ConfigBlock by_screen = start;
      if (typed_item(index)) {
        std::string typed;
        ASSERT_TRUE(cp437_text(value, typed)) << what;
        ASSERT_TRUE(type_value(by_screen, index, typed)) << what;
      } else {
        ASSERT_TRUE(press_until_shown(by_screen, index, std::string(trim_blanks(value)))) << what;
      }
      EXPECT_EQ(by_set.bytes, by_screen.bytes) << what;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 61);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SetAgainstScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("stray_values") : std::string("sample");
                         });

} // namespace
} // namespace ptm
