// The key decoder as tables: one line per terminal input and the KeyCode it gives, first as
// curses reports it, then as bytes a terminal of a given type sends: keys, control sequences
// that mean nothing, and sequences a pause or a stray byte cuts off.
#define NCURSES_WIDECHAR 1
#include "terminal/keys.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace ptm {
namespace {

struct KeyCase {
  bool is_key_code;
  std::uint32_t value;
  KeyCode expected;
  const char* name;
};

constexpr bool code = true;
constexpr bool chr = false;

constexpr KeyCase key_cases[] = {
    {chr, 0x7F, key::backspace, "DEL character"},
    {chr, 0x08, key::backspace, "BS character"},
    {code, KEY_BACKSPACE, key::backspace, "kbs"},
    {chr, '\r', key::enter, "CR"},
    {chr, '\n', key::enter, "LF"},
    {code, KEY_ENTER, key::enter, "keypad Enter"},
    {chr, 27, key::esc, "Esc"},
    {chr, '\t', key::tab, "Tab"},
    {chr, 1, 1, "Ctrl+A"},
    {chr, 26, 26, "Ctrl+Z"},
    {chr, 0, 0, "Ctrl+Space means nothing"},
    {code, KEY_F(1), key::f1, "F1"},
    {code, KEY_F(2), key::f2, "F2"},
    {code, KEY_F(3), key::f3, "F3"},
    {code, KEY_F(4), key::f4, "F4"},
    {code, KEY_F(5), key::f5, "F5"},
    {code, KEY_F(6), key::f6, "F6"},
    {code, KEY_F(7), key::f7, "F7"},
    {code, KEY_F(8), key::f8, "F8"},
    {code, KEY_F(9), key::f9, "F9"},
    {code, KEY_F(10), key::f10, "F10"},
    {code, KEY_F(11), key::f11, "F11"},
    {code, KEY_F(12), key::f12, "F12"},
    {code, KEY_F(13), 0, "Shift+F1 means nothing"},
    {code, KEY_HOME, key::home, "Home"},
    {code, KEY_UP, key::up, "Up"},
    {code, KEY_PPAGE, key::page_up, "PgUp"},
    {code, KEY_LEFT, key::left, "Left"},
    {code, KEY_RIGHT, key::right, "Right"},
    {code, KEY_END, key::end, "End"},
    {code, KEY_DOWN, key::down, "Down"},
    {code, KEY_NPAGE, key::page_down, "PgDn"},
    {code, KEY_IC, key::ins, "Ins"},
    {code, KEY_DC, key::del, "Del"},
    {code, KEY_FIND, key::home, "Find as Home"},
    {code, KEY_SELECT, key::end, "Select as End"},
    {code, KEY_LL, key::end, "home down as End"},
    {code, KEY_A1, key::home, "keypad upper left"},
    {code, KEY_C3, key::page_down, "keypad lower right"},
    {code, KEY_MOUSE, 0, "mouse means nothing"},
    {chr, 'a', 'a', "letter"},
    {chr, ' ', ' ', "space"},
    {chr, '~', '~', "tilde"},
    {chr, U'\u00e9', 0x82, "e acute"},
    {chr, U'\u2500', 0xC4, "box line"},
    // A glyph whose byte is a control code is a character typed or pasted, not the key.
    {chr, U'\u263a', 0, "smiley glyph, not Ctrl+A"},
    {chr, U'\u25d8', 0, "inverse bullet glyph, not Backspace"},
    {chr, U'\u25cb', 0, "circle glyph, not Tab"},
    {chr, U'\u266a', 0, "note glyph, not Enter"},
    {chr, U'\u2190', 0, "left arrow glyph, not Esc"},
    {chr, U'\u25bc', 0, "down triangle glyph, not Ctrl+_"},
    {chr, U'\u2302', 0x7F, "house glyph, not Backspace"},
    {chr, U'\u00a0', 0xFF, "no-break space"},
    {chr, U'\u20ac', 0, "euro sign has no byte"},
    {chr, 0x85, 0, "C1 control has no byte"},
    {chr, 0x1F600, 0, "emoji has no byte"},
    {code, 'a', 0, "a key code that is no key"},
};

TEST(KeyDecoderTest, EveryInputGivesItsKeyCode) {
  for (const KeyCase& c : key_cases) {
    EXPECT_EQ(decode_key(c.is_key_code, c.value), c.expected) << c.name;
  }
}

struct AltCase {
  std::uint32_t ch;
  KeyCode expected;
};

constexpr AltCase alt_cases[] = {
    {'1', key::f1}, {'2', key::f2}, {'3', key::f3}, {'4', key::f4}, {'5', key::f5},
    {'6', key::f6}, {'7', key::f7}, {'8', key::f8}, {'9', key::f9}, {'0', key::f10},
    {'a', 0},       {'[', 0},       {27, 0},        {'/', 0},       {':', 0},
};

TEST(KeyDecoderTest, EscThenADigitIsAltDigit) {
  for (const AltCase& c : alt_cases) {
    EXPECT_EQ(decode_alt_key(c.ch), c.expected) << static_cast<char>(c.ch);
  }
}

// What curses and the program's decoding make of `bytes` sent by a terminal of type `term`, and
// of `later`, sent once the first read has given its answer (after any pause it waits out),
// on a screen whose input is a pipe.
struct SequenceResult {
  bool screen = false;       // the type could be loaded
  std::vector<KeyCode> keys; // every KeyCode read, in order, those that mean nothing left out
};

SequenceResult decode_sequence(const char* term, std::string_view bytes,
                               std::string_view later = {}) {
  SequenceResult result;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return result;
  }
  const bool sent =
      ::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  std::FILE* in = ::fdopen(ends[0], "r");
  std::FILE* out = std::fopen("/dev/null", "w");
  SCREEN* screen = sent && in != nullptr && out != nullptr ? newterm(term, out, in) : nullptr;
  if (screen != nullptr) {
    set_term(screen);
    set_key_modes();
    wtimeout(stdscr, 100);
    result.screen = true;
    bool ended = false;
    // More reads than there are bytes would mean the decoding goes round in circles.
    for (std::size_t reads = 0; !ended && reads <= bytes.size() + later.size(); ++reads) {
      wint_t value = 0;
      const int got = wget_wch(stdscr, &value);
      if (got == ERR && reads > 0) {
        ended = true; // the pipe is empty and closed
        continue;
      }
      if (const KeyCode k = decode_read_key(got, value); k != 0) {
        result.keys.push_back(k);
      }
      if (reads == 0) {
        const bool sent_later =
            ::write(ends[1], later.data(), later.size()) == static_cast<ssize_t>(later.size());
        EXPECT_TRUE(sent_later);
        ::close(ends[1]);
        ends[1] = -1;
      }
    }
    EXPECT_TRUE(ended);
    endwin();
    delscreen(screen);
  }
  if (ends[1] >= 0) {
    ::close(ends[1]);
  }
  if (in != nullptr) {
    std::fclose(in);
  } else {
    ::close(ends[0]);
  }
  if (out != nullptr) {
    std::fclose(out);
  }
  return result;
}

// The KeyCodes as text for a failure message, in hexadecimal.
std::string key_list(const std::vector<KeyCode>& keys) {
  std::string text;
  for (KeyCode k : keys) {
    char item[8];
    std::snprintf(item, sizeof item, " %#x", k);
    text += item;
  }
  return text.empty() ? " (none)" : text;
}

// `bytes` with its Esc bytes written as "ESC", for a trace.
std::string shown(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    text += c == '\x1b' ? std::string(" ESC ") : std::string(1, c);
  }
  return text;
}

struct SequenceCase {
  const char* term;
  const char* bytes;
  KeyCode expected; // the one key the bytes give; 0: they give none
};

// The sequences the program knows besides terminfo, under entries that lack them (vt100 gives
// F5 to F10 the keypad's sequences and names no Insert, Delete, Page Up, Page Down, F11 or F12;
// ansi names little more than the arrows, Home and Insert; linux gives F1 to F5 its own), and
// what the entries give.
constexpr SequenceCase sequence_cases[] = {
    {"vt100", "\x1b[15~", key::f5},
    {"vt100", "\x1b[17~", key::f6},
    {"vt100", "\x1b[18~", key::f7},
    {"vt100", "\x1b[19~", key::f8},
    {"vt100", "\x1b[20~", key::f9},
    {"vt100", "\x1b[21~", key::f10},
    {"vt100", "\x1b[23~", key::f11},
    {"vt100", "\x1b[24~", key::f12},
    {"vt100", "\x1b[11~", key::f1},
    {"vt100", "\x1b[14~", key::f4},
    {"vt100", "\x1b[1~", key::home},
    {"vt100", "\x1b[2~", key::ins},
    {"vt100", "\x1b[3~", key::del},
    {"vt100", "\x1b[4~", key::end},
    {"vt100", "\x1b[5~", key::page_up},
    {"vt100", "\x1b[6~", key::page_down},
    {"vt100", "\x1b[H", key::home},
    {"vt100", "\x1b[F", key::end},
    {"vt100", "\x1bOH", key::home},
    {"vt100", "\x1bOF", key::end},
    {"vt100", "\x1bOw", key::f9},
    {"vt100", "\x1bOx", key::f10},
    {"vt100", "\x1bOP", key::f1},
    {"vt100", "\x1bOS", key::f4},
    {"ansi", "\x1b[1~", key::home},
    {"ansi", "\x1b[2~", key::ins},
    {"ansi", "\x1b[3~", key::del},
    {"ansi", "\x1b[4~", key::end},
    {"ansi", "\x1b[5~", key::page_up},
    {"ansi", "\x1b[6~", key::page_down},
    {"ansi", "\x1b[H", key::home},
    {"ansi", "\x1b[F", key::end},
    {"ansi", "\x1bOH", key::home},
    {"ansi", "\x1bOF", key::end},
    {"ansi", "\x1bOP", key::f1},
    {"ansi", "\x1bOQ", key::f2},
    {"ansi", "\x1bOR", key::f3},
    {"ansi", "\x1bOS", key::f4},
    {"ansi", "\x1b[11~", key::f1},
    {"ansi", "\x1b[12~", key::f2},
    {"ansi", "\x1b[13~", key::f3},
    {"ansi", "\x1b[14~", key::f4},
    {"ansi", "\x1b[15~", key::f5},
    {"ansi", "\x1b[17~", key::f6},
    {"ansi", "\x1b[18~", key::f7},
    {"ansi", "\x1b[19~", key::f8},
    {"ansi", "\x1b[20~", key::f9},
    {"ansi", "\x1b[21~", key::f10},
    {"ansi", "\x1b[23~", key::f11},
    {"ansi", "\x1b[24~", key::f12},
    {"ansi", "\x1b[L", key::ins},
    {"ansi", "\x1b[D", key::left},
    {"linux", "\x1bOP", key::f1},
    {"linux", "\x1b[[E", key::f5},
    {"linux", "\x1b[15~", key::f5},
    {"linux", "\x1b[20~", key::f9},
    {"xterm-256color", "\x1b[15~", key::f5},
    {"xterm-256color", "\x1b[21~", key::f10},
    {"xterm-256color", "\x1b[24~", key::f12},
    {"xterm-256color", "\x1b[1~", key::home},
    {"xterm-256color", "\x1b[3~", key::del},
    {"screen", "\x1b[20~", key::f9},
    {"screen", "\x1b[23~", key::f11},
    {"tmux-256color", "\x1b[21~", key::f10},
    {"rxvt-unicode", "\x1b[15~", key::f5},
    // Held with Shift (2), Alt (3), Ctrl (5) or all with Meta (16): the key alone.
    {"vt100", "\x1b[1;5D", key::left},
    {"vt100", "\x1b[1;5C", key::right},
    {"vt100", "\x1b[1;2A", key::up},
    {"vt100", "\x1b[1;3B", key::down},
    {"vt100", "\x1b[1;5H", key::home},
    {"vt100", "\x1b[1;2F", key::end},
    {"vt100", "\x1b[1;2R", key::f3},
    {"vt100", "\x1b[1;5P", key::f1},
    {"vt100", "\x1b[1;16S", key::f4},
    {"vt100", "\x1b[2;2~", key::ins},
    {"vt100", "\x1b[3;5~", key::del},
    {"vt100", "\x1b[5;3~", key::page_up},
    {"vt100", "\x1b[6;5~", key::page_down},
    {"vt100", "\x1b[1;5~", key::home},
    {"vt100", "\x1b[4;2~", key::end},
    {"vt100", "\x1b[15;2~", key::f5},
    {"vt100", "\x1b[21;5~", key::f10},
    {"vt100", "\x1b[23;2~", key::f11},
    {"vt100", "\x1b[24;16~", key::f12},
    {"ansi", "\x1b[1;5D", key::left},
    {"ansi", "\x1b[1;2R", key::f3},
    {"ansi", "\x1b[3;2~", key::del},
    {"ansi", "\x1b[24;5~", key::f12},
    {"linux", "\x1b[1;5D", key::left},
    {"linux", "\x1b[1;2R", key::f3},
    {"screen", "\x1b[1;5D", key::left},
    {"screen", "\x1b[6;2~", key::page_down},
    // Where the entry names a modified key as a key of its own, that meaning holds; the key
    // table has none of them.
    {"xterm-256color", "\x1b[1;5D", 0},
    {"xterm-256color", "\x1b[1;2R", 0},
    {"tmux-256color", "\x1b[3;5~", 0},
    // Esc alone, and Alt+digit: Esc and the digit at once.
    {"vt100", "\x1b", key::esc},
    {"ansi", "\x1b", key::esc},
    {"xterm-256color", "\x1b", key::esc},
    {"vt100",
     "\x1b"
     "1",
     key::f1},
    {"ansi",
     "\x1b"
     "0",
     key::f10},
    {"linux",
     "\x1b"
     "9",
     key::f9},
};

TEST(KeyDecoderTest, EverySequenceGivesItsKeyCodeUnderEveryTerminalType) {
  for (const SequenceCase& c : sequence_cases) {
    const SequenceResult r = decode_sequence(c.term, c.bytes);
    SCOPED_TRACE(std::string(c.term) + shown(c.bytes));
    ASSERT_TRUE(r.screen);
    const std::vector<KeyCode> expected =
        c.expected != 0 ? std::vector<KeyCode>{c.expected} : std::vector<KeyCode>{};
    EXPECT_EQ(r.keys, expected) << key_list(r.keys);
  }
}

// Control sequences no entry of these types gives a key the program knows: answers to queries,
// mouse reports (as a control sequence, and as ESC [ M with three bytes of position: a click,
// its release, the wheel), focus and paste marks, keys of other keyboards, modifiers past Meta,
// ones with intermediate bytes (a parameter after them too), long ones. Each is read whole and
// means nothing: the letter typed between two of them is all that comes through.
constexpr const char* unknown_sequences[] = {
    "\x1b[99~",   "\x1b[25~",       "\x1b[3;17~",    "\x1b[1;1D",
    "\x1b[?1;2c", "\x1b[>0;276;0c", "\x1b[<0;10;5M", "\x1b[M !!",
    "\x1b[M#5+",  "\x1b[M`p:",      "\x1b[200~",     "\x1b[201~",
    "\x1b[I",     "\x1b[O",         "\x1b[Z",        "\x1b[ q",
    "\x1b[!p",    "\x1b[1 ;2~",     "\x1bO2P",       "\x1bOd",
    "\x1b[=5u",   "\x1b[1;5X",      "\x1b[7~",       "\x1b[8~",
    "\x1b[@",     "\x1b[~",         "\x1bO~",        "\x1b[12;34;56;78;90;12;34;56~",
};

constexpr const char* unknown_sequence_types[] = {"vt100",  "ansi",           "linux",
                                                  "screen", "xterm-256color", "tmux-256color"};

TEST(KeyDecoderTest, AControlSequenceNobodyNamedIsReadWholeAndMeansNothing) {
  for (const char* term : unknown_sequence_types) {
    for (const char* sequence : unknown_sequences) {
      const std::string bytes = std::string(sequence) + "a" + sequence;
      SCOPED_TRACE(std::string(term) + shown(bytes));
      const SequenceResult r = decode_sequence(term, bytes);
      ASSERT_TRUE(r.screen);
      EXPECT_EQ(r.keys, std::vector<KeyCode>{'a'}) << key_list(r.keys);
    }
  }
}

struct PauseCase {
  const char* term;
  const char* bytes; // sent first
  const char* later; // sent after the pause the first read waits out
  std::vector<KeyCode> expected;
};

// What comes before and after a pause: a lone Esc stays Esc and what follows it later is a key
// of its own; a sequence the pause cuts off is dropped, and what comes after it is read as
// what it is.
const PauseCase pause_cases[] = {
    {"vt100", "\x1b", "x", {key::esc, 'x'}},
    {"vt100", "\x1b", "1", {key::esc, '1'}},
    {"ansi", "\x1b", "[3~", {key::esc, '[', '3', '~'}},
    {"vt100", "\x1b[", "x", {'x'}},
    {"vt100", "\x1b[1;5", "x", {'x'}},
    {"ansi", "\x1b[3", "~", {'~'}},
    {"xterm-256color", "\x1bO", "x", {'x'}},
    {"linux", "\x1b[12;", "\x1b[3~", {key::del}},
    {"screen", "\x1b[1 ", "a", {'a'}},
    {"vt100", "\x1b[M", "x", {'x'}},
    {"linux", "\x1b[M", "x", {'x'}},
};

TEST(KeyDecoderTest, APauseEndsWhatWasReadOfASequence) {
  for (const PauseCase& c : pause_cases) {
    SCOPED_TRACE(std::string(c.term) + shown(c.bytes) + " | " + shown(c.later));
    const SequenceResult r = decode_sequence(c.term, c.bytes, c.later);
    ASSERT_TRUE(r.screen);
    EXPECT_EQ(r.keys, c.expected) << key_list(r.keys);
  }
}

// A byte that cannot belong to a control sequence ends it: the sequence is dropped, and the
// byte, or the key it begins, is read as what it is.
const PauseCase broken_cases[] = {
    {"vt100", "\x1b[1\r", "", {key::enter}},      {"vt100", "\x1b[2\x1b[3~", "", {key::del}},
    {"ansi", "\x1b[5\x1b", "", {key::esc}},       {"xterm-256color", "\x1b[1;\xc3\xa9", "", {0x82}},
    {"vt100", "\x1bO\x7f", "", {key::backspace}}, {"ansi", "\x1b[M \x1b[3~", "", {key::del}},
    {"linux", "\x1b[M\r", "", {key::enter}},
};

TEST(KeyDecoderTest, AByteThatCannotBelongToASequenceEndsIt) {
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); // for the e acute
  for (const PauseCase& c : broken_cases) {
    SCOPED_TRACE(std::string(c.term) + shown(c.bytes));
    const SequenceResult r = decode_sequence(c.term, c.bytes, c.later);
    ASSERT_TRUE(r.screen);
    EXPECT_EQ(r.keys, c.expected) << key_list(r.keys);
  }
  std::setlocale(LC_CTYPE, locale.c_str());
}

// A terminal whose entry gives one of those sequences to another key: the entry's meaning
// holds, and the other sequences still work.
TEST(KeyDecoderTest, ASequenceTheEntryGivesAnotherKeyKeepsThatMeaning) {
  test::TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string source = dir.file("entry.src");
  std::FILE* f = std::fopen(source.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("ptm-odd-keys|terminal whose F11 sends what others send for F9,\n"
             "\tcup=\\E[%i%p1%d;%p2%dH, kf9=\\EOw, kf11=\\E[20~,\n",
             f);
  std::fclose(f);
  const std::string compile = "tic -o '" + dir.path + "' '" + source + "'";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  ::setenv("TERMINFO", dir.path.c_str(), 1);
  const SequenceCase odd_cases[] = {
      {"ptm-odd-keys", "\x1b[20~", key::f11},
      {"ptm-odd-keys", "\x1bOw", key::f9},
      {"ptm-odd-keys", "\x1b[21~", key::f10},
  };
  for (const SequenceCase& c : odd_cases) {
    const SequenceResult r = decode_sequence(c.term, c.bytes);
    SCOPED_TRACE(shown(c.bytes));
    EXPECT_TRUE(r.screen);
    EXPECT_EQ(r.keys, std::vector<KeyCode>{c.expected}) << key_list(r.keys);
  }
  ::unsetenv("TERMINFO");
}

} // namespace
} // namespace ptm
