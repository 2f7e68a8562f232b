// The names of characters from the generated table (tools/unicode_names.py), and the near forms
// from a few choices of our own and iconv's transliteration into code page 437.
#include "companions/character_names.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "companions/glyph_text.h"
#include "companions/unicode_name_table.h"
#include "platform/cp437.h"
#include "platform/visible_text.h"

namespace ptm {
namespace {

// Near forms chosen where iconv's differ from what a translator means: the narrow and the
// figure space do not break either, so the no-break space of code page 437 (0xFF) stands for
// them rather than a blank; the others are what iconv gives too.
struct NearForm {
  char32_t code;
  const char* form; // UTF-8
};
constexpr NearForm own_near_forms[] = {
    {0x202F, "\u00A0"}, // NARROW NO-BREAK SPACE
    {0x2007, "\u00A0"}, // FIGURE SPACE
    {0x2019, "'"},      // RIGHT SINGLE QUOTATION MARK
    {0x2026, "..."},    // HORIZONTAL ELLIPSIS
};

static_assert(std::is_sorted(unicode_name_table.begin(), unicode_name_table.end(),
                             [](const CharacterName& a, const CharacterName& b) {
                               return a.code < b.code;
                             }),
              "the table of names is in the order of the code points");

// Returns "U+XXXX" for `u`, with at least four hex digits.
std::string code_point(char32_t u) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(u));
  return text;
}

// Tells whether `u` is a control character (C0, DEL or C1).
bool control(char32_t u) {
  return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// Returns `u`'s transliteration into code page 437 by iconv, as UTF-8 glyphs; empty when iconv
// has none (it gives "?" or nothing then) or cannot convert to code page 437 at all.
std::string iconv_near_form(char32_t u) {
  iconv_t to_437 = ::iconv_open("CP437//TRANSLIT", "UTF-8");
  if (to_437 == reinterpret_cast<iconv_t>(-1)) {
    return {};
  }
  std::string in;
  append_utf8(in, u);
  char out[16];
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out;
  std::size_t out_left = sizeof out;
  const std::size_t converted = ::iconv(to_437, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(to_437);
  const std::string_view bytes(out, sizeof out - out_left);
  if (converted == static_cast<std::size_t>(-1) || in_left != 0 || bytes.empty() || bytes == "?") {
    return {};
  }
  std::string form;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      return {}; // a control, which a text holds as a glyph only by accident
    }
    append_utf8(form, cp437_glyph(b));
  }
  return form;
}

} // namespace

std::string character_name(char32_t u) {
  if (control(u)) {
    return "control character " + code_point(u);
  }
  const auto row =
      std::lower_bound(unicode_name_table.begin(), unicode_name_table.end(), u,
                       [](const CharacterName& entry, char32_t code) { return entry.code < code; });
  if (row == unicode_name_table.end() || row->code != u) {
    return code_point(u);
  }
  return code_point(u) + " " + row->name;
}

std::string near_form(char32_t u) {
  for (const NearForm& own : own_near_forms) {
    if (own.code == u) {
      return own.form;
    }
  }
  return control(u) ? std::string() : iconv_near_form(u);
}

std::string near_form_name(std::string_view form) {
  char32_t u = 0;
  if (decode_utf8(form, u) == form.size() && !form.empty()) {
    return character_name(u);
  }
  return "\"" + printable(form) + "\"";
}

std::string character_bytes(std::string_view ch, bool translit, std::string& out,
                            std::string& note) {
  char32_t u = 0;
  if (decode_utf8(ch, u) == 0) {
    return "the byte " + byte_escape(static_cast<std::uint8_t>(ch[0])) + " is not UTF-8";
  }
  const int byte = cp437_from_unicode(u);
  if (byte > 0) {
    out += static_cast<char>(byte);
    return {};
  }
  if (control(u)) {
    return character_name(u) + ": a text holds no control characters";
  }
  const std::string near = near_form(u);
  std::string bytes;
  if (translit && !near.empty() && cp437_text(near, bytes)) {
    out += bytes;
    note = character_name(u) + " put in as " + near_form_name(near) + " (--translit)";
    return {};
  }
  const std::string lacked = character_name(u) + " has no code page 437 byte";
  return near.empty()
             ? lacked
             : lacked + "; " + near_form_name(near) + " is near it (--translit puts it in)";
}

} // namespace ptm
