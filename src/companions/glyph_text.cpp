// Code page 437 to UTF-8 and back through the console's glyph table and its one UTF-8 decoder,
// one character at a time; arguments quoted as visible text, cut where they run long.
#include "companions/glyph_text.h"

#include <cstdint>

#include "platform/cp437.h"
#include "platform/visible_text.h"

namespace ptm {
namespace {

// The most characters of an argument a message quotes; a longer one is cut there, with "...".
constexpr std::size_t longest_quoted = 80;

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
    char32_t u = 0;
    const std::size_t n = decode_utf8(text, u);
    if (n == 0) {
      return "the byte " + byte_escape(static_cast<std::uint8_t>(text[0])) + " is not UTF-8";
    }
    const std::string_view ch = text.substr(0, n);
    if (!utf8_to_cp437(ch, ignored)) {
      return "'" + printable(ch) + "' has no code page 437 byte";
    }
    text.remove_prefix(n);
  }
  return {};
}

std::size_t utf8_length(std::string_view text) {
  char32_t u = 0;
  const std::size_t n = decode_utf8(text, u);
  return n != 0 || text.empty() ? n : 1;
}

std::string printable(std::string_view arg) {
  std::size_t cut = 0;
  for (std::size_t characters = 0; cut < arg.size() && characters < longest_quoted; ++characters) {
    cut += utf8_length(arg.substr(cut));
  }
  const std::string shown = visible_text(arg.substr(0, cut));
  return cut < arg.size() ? shown + "..." : shown;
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
