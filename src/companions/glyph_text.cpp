// Code page 437 to UTF-8 and back through the console's glyph table, one character at a time.
#include "companions/glyph_text.h"

#include <cstdint>

#include "console/cp437.h"

namespace ptm {
namespace {

// Returns `byte` as \xNN with lower-case hex digits.
std::string hex_escape(std::uint8_t byte) {
  constexpr char digits[] = "0123456789abcdef";
  return std::string{'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
}

// Tells whether the one UTF-8 character `ch` is a control character (C0, DEL or C1).
bool control_character(std::string_view ch) {
  const auto lead = static_cast<std::uint8_t>(ch[0]);
  if (ch.size() == 1) {
    return lead < 0x20 || lead == 0x7F;
  }
  // U+0080 to U+009F are C2 80 to C2 9F.
  return ch.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(ch[1]) < 0xA0;
}

} // namespace

std::string glyph_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    append_utf8(out, cp437_glyph(static_cast<std::uint8_t>(c)));
  }
  return out;
}

bool cp437_text(std::string_view text, std::string& out) {
  return utf8_to_cp437(text, out);
}

std::string conversion_problem(std::string_view text) {
  std::string ignored;
  while (!text.empty()) {
    const std::size_t n = utf8_length(text);
    const std::string_view ch = text.substr(0, n);
    if (n == 1 && static_cast<std::uint8_t>(ch[0]) >= 0x80) {
      return "the byte " + hex_escape(static_cast<std::uint8_t>(ch[0])) + " is not UTF-8";
    }
    if (!utf8_to_cp437(ch, ignored)) {
      return "'" + printable(ch) + "' has no code page 437 byte";
    }
    text.remove_prefix(n);
  }
  return {};
}

std::size_t utf8_length(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const auto lead = static_cast<std::uint8_t>(text[0]);
  // Lead bytes and the range of the byte after them, so that overlong forms, surrogates and
  // characters above U+10FFFF count as no character.
  struct Form {
    std::uint8_t first_lead, last_lead, low, high;
    std::size_t length;
  };
  constexpr Form forms[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Form& f : forms) {
    if (lead < f.first_lead || lead > f.last_lead) {
      continue;
    }
    if (text.size() < f.length) {
      return 1;
    }
    const auto second = static_cast<std::uint8_t>(text[1]);
    if (second < f.low || second > f.high) {
      return 1;
    }
    for (std::size_t k = 2; k < f.length; ++k) {
      if ((static_cast<std::uint8_t>(text[k]) & 0xC0) != 0x80) {
        return 1;
      }
    }
    return f.length;
  }
  return 1;
}

std::string printable(std::string_view arg) {
  std::string out;
  while (!arg.empty()) {
    const std::size_t n = utf8_length(arg);
    const std::string_view ch = arg.substr(0, n);
    const bool is_utf8 = static_cast<std::uint8_t>(ch[0]) < 0x80 || n > 1;
    if (!is_utf8 || control_character(ch)) {
      for (char c : ch) {
        out += hex_escape(static_cast<std::uint8_t>(c));
      }
    } else {
      out.append(ch);
    }
    arg.remove_prefix(n);
  }
  return out;
}

std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

} // namespace ptm
