// Standard output of the console caught in a string, for tests that check what a run printed
// once the terminal was given back.
#pragma once

#include <string>

namespace ptm::test {

// Empties the captured text and sends the console's standard output into it from now on.
void capture_stdout();
// Sends standard output back to the process's own; what was captured stays readable.
void stop_capturing_stdout();
// The bytes captured since capture_stdout or the last clear_captured_stdout.
const std::string& captured_stdout();
// Empties the captured text; capturing goes on.
void clear_captured_stdout();

} // namespace ptm::test
