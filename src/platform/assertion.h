// PTM_ASSERT, for what only a mistake in the program itself can break (a function called in the
// wrong state): it stops the program with the place and the condition, in every build, since
// going on would break promises about the user's files that no result can report.
#pragma once

namespace ptm {

// Writes "FILE:LINE: programming error: CONDITION" to standard error and aborts (the terminal
// is given back by the crash restore, as for any other crash); never returns.
[[noreturn]] void assertion_failed(const char* condition, const char* file, int line);

} // namespace ptm

// Stops the program when `condition` is false; a misuse, never an I/O failure.
#define PTM_ASSERT(condition)                                                                      \
  ((condition) ? static_cast<void>(0) : ::ptm::assertion_failed(#condition, __FILE__, __LINE__))
