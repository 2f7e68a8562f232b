// The console's own formatter for the program's fixed formats: %s %u %d %c and %%, with the
// flags '-', '0', '+' and ' ', a width and a precision, as in "%-30.30s".
#pragma once

#include <cstdarg>
#include <string>

namespace ptm {

// Appends `format` expanded with `args` to `out`; returns the number of characters appended.
// A conversion it does not know is copied as it stands and takes no argument.
int format_text(std::string& out, const char* format, va_list args);

} // namespace ptm
