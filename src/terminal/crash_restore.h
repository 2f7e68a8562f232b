// Crash restore: when the program dies of SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT (and so
// of an uncaught exception), of SIGQUIT (Ctrl+\), or of another signal whose default action
// ends it (SIGUSR1, SIGALRM, SIGPIPE, ...), while it holds the terminal, the terminal modes and
// the reset sequences saved when it was taken are put back before the signal does its default
// work.
#pragma once

#include <cstddef>
#include <termios.h>

namespace ptm {

// Keeps `saved` and the `length` bytes of `reset` for terminal `fd` and installs the crash
// handlers; false (nothing armed) when the reset bytes do not fit the space kept for them.
bool arm_crash_restore(int fd, const struct termios& saved, const char* reset, std::size_t length);
// Forgets what arm_crash_restore kept, gives the crash signals their default action and the
// other ending signals what they had before.
void disarm_crash_restore();

} // namespace ptm
