// A small printf for the console: only the conversions the screens use, no locale, no heap
// beyond the output string.
#include "console/format.h"

#include <cstring>

namespace ptm {
namespace {

// One parsed conversion, built afresh for each percent sign. A precision of -1 means none was
// given, which differs from 0: "%.0s" prints nothing, "%s" the whole text.
struct Conversion {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  int width = 0;
  int precision = -1;
};

// Reads a run of decimal digits at `p`, capped so that no width can grow without bound.
int read_number(const char*& p) {
  int value = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits past the cap are still consumed, so the caller resumes behind the number: "1234567"
    // gives 12345. No digits at all give 0.
    if (value < 10000) {
      value = value * 10 + (*p - '0');
    }
    ++p;
  }
  return value;
}

// Appends `body` padded to the conversion's width; `sign` goes before zero padding.
void pad_out(std::string& out, const Conversion& conv, std::string_view sign,
             std::string_view body) {
  const int used = static_cast<int>(sign.size() + body.size());
  // Width is only a minimum; a longer body is written whole.
  const int fill = conv.width > used ? conv.width - used : 0;
  // Left alignment wins over zero padding, as zeros behind a number would change its value.
  if (conv.left) {
    out.append(sign).append(body).append(static_cast<std::size_t>(fill), ' ');
  } else if (conv.zero) {
    // With width 5, -42 becomes "-0042".
    out.append(sign).append(static_cast<std::size_t>(fill), '0').append(body);
  } else {
    out.append(static_cast<std::size_t>(fill), ' ').append(sign).append(body);
  }
}

// Builds the digits from the last to the first, then adds zeros up to the precision: 7 with
// precision 3 gives "007".
std::string digits_of(unsigned long long value, int precision) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value != 0);
  // As in printf, zero with precision 0 has no digits.
  if (precision == 0 && digits == "0") {
    digits.clear();
  }
  while (precision > 0 && static_cast<int>(digits.size()) < precision) {
    digits.insert(digits.begin(), '0');
  }
  return digits;
}

} // namespace

// Appends to `out` without clearing it and returns only the count added by this call.
int format_text(std::string& out, const char* format, va_list args) {
  const std::size_t start = out.size();
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* conversion_start = p++;
    Conversion conv;
    // Flags may come in any order or repeat; a leading 0 is taken here, so it never counts as part
    // of the width.
    for (;; ++p) {
      if (*p == '-') {
        conv.left = true;
      } else if (*p == '0') {
        conv.zero = true;
      } else if (*p == '+') {
        conv.plus = true;
      } else if (*p == ' ') {
        conv.space = true;
      } else {
        break;
      }
    }
    conv.width = read_number(p);
    if (*p == '.') {
      ++p;
      conv.precision = read_number(p);
    }
    switch (*p) {
      case '%':
        out += '%';
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) {
          text = "";
        }
        std::size_t length = 0;
        while (text[length] != '\0' &&
               (conv.precision < 0 || length < static_cast<std::size_t>(conv.precision))) {
          ++length;
        }
        conv.zero = false;
        pad_out(out, conv, {}, std::string_view(text, length));
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        conv.zero = false;
        pad_out(out, conv, {}, std::string_view(&c, 1));
        break;
      }
      case 'u': {
        const unsigned value = va_arg(args, unsigned);
        // An explicit precision cancels zero padding: "%05.3u" of 7 gives two spaces and "007".
        if (conv.precision >= 0) {
          conv.zero = false;
        }
        pad_out(out, conv, {}, digits_of(value, conv.precision));
        break;
      }
      case 'd': {
        const int value = va_arg(args, int);
        const bool negative = value < 0;
        // Negating in the wider unsigned type keeps the lowest int exact, where negating the int
        // itself would overflow.
        const unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        const std::string_view sign = negative ? "-" : conv.plus ? "+" : conv.space ? " " : "";
        if (conv.precision >= 0) {
          conv.zero = false;
        }
        pad_out(out, conv, sign, digits_of(magnitude, conv.precision));
        break;
      }
      default:
        // Not one of ours: show it as it stands.
        out.append(conversion_start, static_cast<std::size_t>(p - conversion_start));
        // A format ending inside a conversion must return here, since the step below would move
        // past the terminating zero.
        if (*p == '\0') {
          return static_cast<int>(out.size() - start);
        }
        out += *p;
        break;
    }
    ++p;
  }
  return static_cast<int>(out.size() - start);
}

} // namespace ptm
