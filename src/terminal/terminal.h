// The terminal backend: ncursesw on the controlling terminal, presenting the screen model.
#pragma once

#include <string>

namespace ptm {

// Sets the locale from the environment, falling back to C.UTF-8 for the character type when
// the user's character set is not UTF-8, so every glyph reaches the terminal.
void prepare_locale();
// Takes the controlling terminal and attaches the terminal backend; false, with `reason` set,
// when no terminal can be opened.
bool open_terminal(std::string& reason);

} // namespace ptm
