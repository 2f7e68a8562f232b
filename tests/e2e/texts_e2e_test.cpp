// The real program in tmux with a PTMINSTL.RES in its directory: the German sample texts on
// the screen and in the closing messages, no English left on any screen with all the texts of
// the German sample or of the French the build makes, the screens as built in with only their
// "TEXT" entries, and hostile texts reaching the terminal only as glyphs.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "demo_directory.h"
#include "platform/cp437.h"
#include "sample/sample_files.h"
#include "sample/sample_texts.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"
#include "tmux_session.h"

namespace ptm::e2e {
namespace {

using namespace std::literals;

// Returns code page 437 `text` as the UTF-8 glyphs a terminal shows for it.
std::string glyphs(std::string_view text) {
  std::string out;
  for (char c : text) {
    append_utf8(out, cp437_glyph(static_cast<std::uint8_t>(c)));
  }
  return out;
}

// Returns code page 437 `text` as the cells of the screen show it: its glyphs, but the zero and
// the no-break space (0xFF) drawn blank, as the terminal backend draws them.
std::string cells(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    append_utf8(out, byte == 0x00 || byte == 0xFF ? U' ' : cp437_glyph(byte));
  }
  return out;
}

// Returns the bytes of `text` followed by its zero.
sample::Bytes with_zero(std::string_view text) {
  sample::Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Returns the German text of `slot`, or an empty string.
std::string german(int slot) {
  for (const sample::SampleText& t : sample::sample_texts()) {
    if (t.slot == slot) {
      return t.text;
    }
  }
  return {};
}

// Returns `text` without the blanks at its ends.
std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  return first == std::string_view::npos ? std::string()
                                         : std::string(text.substr(first, last - first + 1));
}

// Returns `text` without the blanks at its end.
std::string right_trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Returns the words of `text`: its runs of two or more ASCII letters.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool letter = i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) != 0 &&
                        static_cast<unsigned char>(text[i]) < 0x80;
    if (letter) {
      word += text[i];
      continue;
    }
    if (word.size() >= 2) {
      words.push_back(word);
    }
    word.clear();
  }
  return words;
}

// Returns `word` in lower case.
std::string lower(std::string word) {
  for (char& c : word) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

// Returns the texts of the library `library`, text n at index n: each entry's bytes up to its
// zero, empty for a text it does not replace.
std::vector<std::string> texts_of(const sample::Bytes& library) {
  std::vector<std::string> texts;
  for (int n = 0; n < text_count; ++n) {
    const sample::Bytes data =
        sample::library_entry_data(library, n < first_fixed_text ? "TEXT" : "FTXT", n);
    std::string text(data.begin(), data.end());
    texts.push_back(text.substr(0, text.find('\0')));
  }
  return texts;
}

// Returns the English words of the table of texts: the words of the built-in texts that no
// text of `texts` uses too, in any case (names such as PTM.EXE, TIFF or PostScript stay).
std::set<std::string> english_words(const std::vector<std::string>& texts) {
  std::set<std::string> own_words;
  for (const std::string& t : texts) {
    for (const std::string& w : words_of(t)) {
      own_words.insert(lower(w));
    }
  }
  std::set<std::string> english;
  for (int n = 0; n < text_count; ++n) {
    for (const std::string& w : words_of(built_in_text(n))) {
      if (own_words.count(lower(w)) == 0) {
        english.insert(w);
      }
    }
  }
  return english;
}

// Returns the words of `english` that `screen` shows as whole words, with their rows.
std::string english_on(const std::string& screen, const std::set<std::string>& english) {
  std::string found;
  for (int row = 1; row <= 25; ++row) {
    for (const std::string& w : words_of(screen_row(screen, row))) {
      if (english.count(w) != 0) {
        found += "'" + w + "' on row " + std::to_string(row) + "\n";
      }
    }
  }
  return found;
}

class TextsEndToEnd : public ::testing::Test {
protected:
  // Makes the demo directory, with the German texts when `texts` is set.
  void make_demo(bool with_texts) { ASSERT_TRUE(make_demo_directory(dir.path, with_texts)); }
  // Starts the installer in the demo directory and waits for the main menu's status line.
  void start(const std::string& shown) {
    ASSERT_TRUE(start_session(session, dir.path, shell_quote(PTMINSTL_BINARY)));
    std::string screen;
    ASSERT_TRUE(wait_for_text(session, shown, default_deadline_ms, &screen)) << screen;
    ASSERT_TRUE(wait_settled(session, screen));
    menu = screen;
  }
  int finish(const std::string& key) {
    int status = -1;
    EXPECT_TRUE(send_keys(session, {key}));
    EXPECT_TRUE(wait_exit(session, status));
    return status;
  }

  test::TempDir dir;
  TmuxSession session;
  std::string menu;
};

TEST_F(TextsEndToEnd, GermanStatusLineAndAbortWord) {
  make_demo(true);
  const std::string status_line = glyphs(german(7) + german(8));
  start(glyphs(german(8)));
  const std::string row = screen_row(menu, 25);
  EXPECT_EQ(row.substr(0, status_line.size()), status_line);
  EXPECT_EQ(attribute_row(capture_with_escapes(session), 25), std::string(80, 'R'));
  EXPECT_EQ(finish("F9"), 1);
  EXPECT_EQ(read_stdout(session), "Abgebrochen\r\n");
}

TEST_F(TextsEndToEnd, GermanSaveMessage) {
  make_demo(true);
  start(glyphs(german(8)));
  EXPECT_EQ(finish("F10"), 0);
  EXPECT_EQ(read_stdout(session), "PTM.EXE aktualisiert.\r\n");
}

TEST_F(TextsEndToEnd, WithoutTheTextsTheBuiltInOnesShow) {
  make_demo(false);
  start("F10 saves changes");
  EXPECT_EQ(finish("F9"), 1);
  EXPECT_EQ(read_stdout(session), "Aborted\r\n");
}

// A language whose library replaces every text of the table, and the texts it spells as the
// built-in ones (the printers' names, a word both languages share).
struct CompleteLanguage {
  const char* name;
  sample::Bytes (*library)();
  std::vector<int> as_built_in;
};

// The German sample, and the French the build makes of po/fr.po.
const CompleteLanguage complete_languages[] = {
    {"de",
     sample::sample_text_library,
     {slot::postscript, slot::laserjet, slot_named("word.details")}},
    {"fr",
     [] { return sample::read_file(PTM_LANGUAGES_BUILD_DIR "/fr/PTMINSTL.RES"); },
     {slot::postscript, slot::laserjet}},
};

// Shows the language by its name in the test's name and messages.
void PrintTo(const CompleteLanguage& language, std::ostream* out) {
  *out << language.name;
}

class CompleteTextsEndToEnd : public TextsEndToEnd,
                              public ::testing::WithParamInterface<CompleteLanguage> {};

// With the complete texts of a language no screen holds an English word of the table of texts,
// and every text of the screen shows whole: the main menu, RUN TIME DEFAULTS, both driver
// screens, the notice of a terminal too small, and the closing message.
TEST_P(CompleteTextsEndToEnd, LeaveNoEnglishOnAnyScreen) {
  const sample::Bytes library = GetParam().library();
  ASSERT_FALSE(library.empty()) << GetParam().name;
  make_demo(false);
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"), library));
  const std::vector<std::string> texts = texts_of(library);
  const auto text = [&texts](int n) { return texts[static_cast<std::size_t>(n)]; };
  // Every text shown is replaced, and by another but the ones the language spells alike: a text
  // left in English would hide its own words from english_words.
  const std::set<int> alike(GetParam().as_built_in.begin(), GetParam().as_built_in.end());
  for (int n = 0; n < text_count; ++n) {
    if (slot_form(n) != SlotForm::unused) {
      EXPECT_NE(text(n), "") << n;
      EXPECT_EQ(text(n) == built_in_text(n), alike.count(n) != 0) << n << " '" << text(n) << "'";
    }
  }
  const std::set<std::string> english = english_words(texts);
  ASSERT_FALSE(english.empty());
  const auto shown_whole = [&text](const std::string& screen, std::initializer_list<int> numbers) {
    std::string missing;
    for (int n : numbers) {
      const std::string t = trimmed(n == slot::banner ? expand_numbers(text(n), {1, 1}) : text(n));
      EXPECT_FALSE(t.empty()) << n;
      if (screen.find(cells(t)) == std::string::npos) {
        missing += "text " + std::to_string(n) + " '" + cells(t) + "'\n";
      }
    }
    return missing;
  };
  const auto settled_after = [this](const std::string& key, const std::string& shown) {
    std::string screen;
    EXPECT_TRUE(send_keys(session, {key}));
    EXPECT_TRUE(wait_for_text(session, cells(shown), default_deadline_ms, &screen)) << screen;
    EXPECT_TRUE(wait_settled(session, screen));
    return screen;
  };
  const std::string menu_title = trimmed(text(slot::title_save));
  start(cells(menu_title));
  EXPECT_EQ(english_on(menu, english), "") << menu;
  EXPECT_EQ(shown_whole(menu, {slot::banner, slot::title_defaults, slot_of_key("title.svga"),
                               slot_of_key("title.printer"), slot::title_abort, slot::title_save,
                               slot::status_first, slot::status_second}),
            "")
      << menu;

  const std::string defaults = settled_after("F1", text(slot_named("label.default_printer")) + " ");
  EXPECT_EQ(english_on(defaults, english), "") << defaults;
  for (int n = 0; n < message_slot_count; ++n) {
    if (slot_form(n) == SlotForm::label) {
      EXPECT_EQ(shown_whole(defaults, {n}), "") << defaults;
    }
  }
  EXPECT_EQ(
      shown_whole(defaults, {slot::title_defaults, slot::laserjet, slot::extended_or_virtual}), "")
      << defaults;

  for (const char* screen_key : {"F2", "F3"}) {
    settled_after("F9", menu_title);
    const std::string drivers = settled_after(screen_key, text(slot::driver_none));
    EXPECT_EQ(english_on(drivers, english), "") << screen_key << "\n" << drivers;
    EXPECT_EQ(shown_whole(drivers, {slot::banner, slot::title_defaults, slot::driver_none}), "")
        << drivers;
  }
  settled_after("F9", menu_title);

  ASSERT_TRUE(resize(session, 60, 20));
  std::string notice;
  ASSERT_TRUE(wait_for_text(session, "60x20", default_deadline_ms, &notice)) << notice;
  ASSERT_TRUE(wait_settled(session, notice));
  EXPECT_EQ(english_on(notice, english), "") << notice;
  const std::string first_line = expand_numbers(text(slot::notice_size), {80, 24, 60, 20});
  EXPECT_EQ(screen_row(notice, 1), cells(first_line)) << notice;
  EXPECT_EQ(screen_row(notice, 2), cells(text(slot::notice_way_out))) << notice;
  ASSERT_TRUE(resize(session, 80, 25));
  ASSERT_TRUE(wait_for_text(session, cells(menu_title)));

  EXPECT_EQ(finish("F9"), 1);
  EXPECT_EQ(read_stdout(session), glyphs(text(slot::aborted)) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Languages, CompleteTextsEndToEnd, ::testing::ValuesIn(complete_languages),
                         [](const ::testing::TestParamInfo<CompleteLanguage>& info) {
                           return std::string(info.param.name);
                         });

// A library of the German "TEXT" entries alone, as the viewer's own installer reads it: the
// main menu and both driver screens are cell for cell the built-in ones but for the status
// line, and RUN TIME DEFAULTS keeps its banner, title and fixed words.
TEST_F(TextsEndToEnd, TheGermanSlotsAloneLeaveEveryOtherTextAsBuiltIn) {
  // Visits the main menu, RUN TIME DEFAULTS and both driver screens; returns them in that order.
  const auto visit = [this](const std::string& path, const std::string& status_text) {
    std::vector<std::string> shown;
    std::string screen;
    EXPECT_TRUE(start_session(session, path, shell_quote(PTMINSTL_BINARY)));
    EXPECT_TRUE(wait_for_text(session, status_text, default_deadline_ms, &screen)) << screen;
    EXPECT_TRUE(wait_settled(session, screen));
    shown.push_back(screen);
    const struct {
      const char* key;
      const char* sign; // what only the screen it leads to shows
      bool kept;
    } steps[] = {{"F1", "PUB.RES:", true}, {"F9", "F10: ", false}, {"F2", "None", true},
                 {"F9", "F10: ", false},   {"F3", "None", true},   {"F9", "F10: ", false}};
    for (const auto& step : steps) {
      EXPECT_TRUE(send_keys(session, {step.key}));
      EXPECT_TRUE(wait_for_text(session, step.sign, default_deadline_ms, &screen)) << screen;
      EXPECT_TRUE(wait_settled(session, screen));
      if (step.kept) {
        shown.push_back(screen);
      }
    }
    EXPECT_EQ(finish("F9"), 1);
    kill_session(session);
    return shown;
  };
  make_demo(false);
  const std::vector<std::string> built_in = visit(dir.path, "F10 saves changes");
  test::TempDir other;
  ASSERT_TRUE(make_demo_directory(other.path, false));
  std::vector<sample::SampleEntry> slots_only;
  for (const sample::SampleEntry& entry : sample::sample_text_entries()) {
    if (entry.type == "TEXT") {
      slots_only.push_back(entry);
    }
  }
  ASSERT_TRUE(sample::write_file(other.file("PTMINSTL.RES"), sample::build_library(slots_only)));
  const std::vector<std::string> german_slots =
      visit(other.path, glyphs(german(slot::status_second)));
  ASSERT_EQ(built_in.size(), 4u);
  ASSERT_EQ(german_slots.size(), 4u);
  for (std::size_t k : {0u, 2u, 3u}) {
    for (int row = 1; row < 25; ++row) {
      // Blank cells at a row's end are blank either way; tmux tells them only where written.
      EXPECT_EQ(right_trimmed(screen_row(german_slots[k], row)),
                right_trimmed(screen_row(built_in[k], row)))
          << "screen " << k << " row " << row;
    }
    EXPECT_NE(screen_row(german_slots[k], 25), screen_row(built_in[k], 25));
  }
  EXPECT_EQ(screen_row(german_slots[1], 1), screen_row(built_in[1], 1));
  for (const char* fixed : {": LaserJet", ": EXTENDED OR VIRTUAL"}) {
    EXPECT_NE(german_slots[1].find(fixed), std::string::npos) << fixed << "\n" << german_slots[1];
  }
}

// Escape sequences in a replaced status line and abort word: the terminal shows their glyphs,
// is not cleared or retitled, and standard output carries no ESC.
TEST_F(TextsEndToEnd, HostileTextsReachTheTerminalOnlyAsGlyphs) {
  make_demo(false);
  const std::string status = "\x1b[2J\x1b[31mROT\x1b]0;owned\x07!";
  const std::string abort_text = "\x1b[2J\x1b[?1049h\x07X";
  ASSERT_TRUE(sample::write_file(dir.file("PTMINSTL.RES"),
                                 sample::build_library({{"TEXT", 7, with_zero(status)},
                                                        {"TEXT", 8, with_zero("END")},
                                                        {"TEXT", 3, with_zero(abort_text)}})));
  start("END");
  const std::string row = screen_row(menu, 25);
  EXPECT_EQ(row_cells(row, 1, static_cast<int>(status.size()) + 3), glyphs(status + "END")) << row;
  EXPECT_NE(screen_row(menu, 1).find("Pictorium installer"), std::string::npos);
  EXPECT_EQ(finish("F9"), 1);
  const std::string out = read_stdout(session);
  EXPECT_EQ(out, "\u2190[2J\u2190[?1049h\x07X\r\n");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

} // namespace
} // namespace ptm::e2e
