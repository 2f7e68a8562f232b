// The terminal backend: ncursesw on the controlling terminal, presenting the screen model.
#pragma once

#include <cstdint>
#include <string>

namespace ptm {

// Why no terminal could be taken.
enum class TerminalRefusal : std::uint8_t {
  no_tty,       // /dev/tty cannot be opened; the detail is the system's reason
  unknown_type, // curses does not know the type; the detail is the type
  no_cursor,    // the type cannot place the cursor; the detail is the type
};
// Returns the reason `refusal` says, with `detail`, as open_terminal reports it.
using TerminalRefusalWords = std::string (*)(TerminalRefusal refusal, const std::string& detail);
// Has open_terminal word its reasons with `words` (the installer's table of texts, which this
// layer does not see); nullptr puts the layer's own back.
void set_terminal_refusal_words(TerminalRefusalWords words);

// Sets the locale from the environment, falling back to C.UTF-8 for the character type when
// the user's character set is not UTF-8, so every glyph reaches the terminal.
void prepare_locale();
// Takes the controlling terminal and attaches the terminal backend; false, with `reason` set,
// when no terminal can be opened.
bool open_terminal(std::string& reason);

} // namespace ptm
