// The stop of PTM_ASSERT: one line on standard error, then abort, with nothing allocated on the
// way (the failure may come from anywhere, signal handlers and full memory included).
#include "platform/assertion.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace ptm {
namespace {

// Writes the C string `text` to standard error as far as it goes.
void write_error(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written <= 0) {
      return;
    }
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

// Writes `number` in decimal to standard error.
void write_number(int number) {
  char digits[12];
  std::size_t at = sizeof digits;
  digits[--at] = '\0';
  unsigned value = number < 0 ? 0u : static_cast<unsigned>(number);
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && at > 0);
  write_error(digits + at);
}

} // namespace

void assertion_failed(const char* condition, const char* file, int line) {
  write_error(file);
  write_error(":");
  write_number(line);
  write_error(": programming error: ");
  write_error(condition);
  write_error("\n");
  std::abort();
}

} // namespace ptm
