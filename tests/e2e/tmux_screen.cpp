// Reading tmux captures: rows, cells counted as code points, and the reverse and bold
// attributes of a capture with escape sequences.
#include <cstddef>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace ptm::e2e {
namespace {

constexpr int row_width = 80;

struct Style {
  bool reverse = false;
  bool bold = false;
};

// Tells whether `c` starts a UTF-8 character (is not a continuation byte).
bool starts_character(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Applies the parameters of one SGR sequence ("7", "0", "1;7", "38;5;12") to `style`.
void apply_sgr(const std::string& params, Style& style) {
  std::vector<int> codes;
  int value = 0;
  for (char c : params + ";") {
    if (c == ';' || c == ':') {
      codes.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      style = Style{};
    } else if (code == 1) {
      style.bold = true;
    } else if (code == 22) {
      style.bold = false;
    } else if (code == 7) {
      style.reverse = true;
    } else if (code == 27) {
      style.reverse = false;
    } else if ((code == 38 || code == 48 || code == 58) && i + 1 < codes.size()) {
      i += codes[i + 1] == 5 ? 2 : 4; // a colour's own numbers are not attributes
    }
  }
}

// Returns the letter of a cell drawn in `style`.
char style_letter(const Style& style) {
  if (style.reverse) {
    return style.bold ? 'X' : 'R';
  }
  return style.bold ? 'B' : '.';
}

// Skips the escape sequence starting at `text[i]` (an ESC), applying it when it is SGR;
// returns the index after it.
std::size_t take_escape(const std::string& text, std::size_t i, Style& style) {
  if (i + 1 >= text.size() || text[i + 1] != '[') {
    return i + 2;
  }
  std::size_t end = i + 2;
  while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) {
    ++end;
  }
  if (end < text.size() && text[end] == 'm') {
    apply_sgr(text.substr(i + 2, end - i - 2), style);
  }
  return end + 1;
}

} // namespace

std::string screen_row(const std::string& screen, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = screen.find('\n', start);
    if (start == std::string::npos) {
      return std::string();
    }
    ++start;
  }
  const std::size_t end = screen.find('\n', start);
  return screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string row_cells(const std::string& row_text, int column, int count) {
  std::string out;
  int cell = 0;
  for (char c : row_text) {
    if (starts_character(c)) {
      ++cell;
    }
    if (cell >= column && cell < column + count) {
      out += c;
    }
  }
  // tmux leaves out the blanks at the end of a row.
  const int shown = cell - column + 1;
  if (shown < count) {
    out.append(static_cast<std::size_t>(count - (shown > 0 ? shown : 0)), ' ');
  }
  return out;
}

std::string attribute_row(const std::string& escaped_screen, int row) {
  // tmux carries the attributes from one row into the next, so read from the top.
  Style style;
  std::string letters;
  int current_row = 1;
  for (std::size_t i = 0; i < escaped_screen.size() && current_row <= row;) {
    const char c = escaped_screen[i];
    if (c == '\x1b') {
      i = take_escape(escaped_screen, i, style);
      continue;
    }
    if (c == '\n') {
      ++current_row;
    } else if (current_row == row && starts_character(c)) {
      letters += style_letter(style);
    }
    ++i;
  }
  if (letters.size() < static_cast<std::size_t>(row_width)) {
    letters.append(row_width - letters.size(), '.'); // cells never written are blank, normal
  }
  return letters;
}

} // namespace ptm::e2e
