// Capturing the console's standard output through its sink.
#include "support/stdout_capture.h"

#include <cstddef>

#include "console/backend.h"

namespace ptm::test {
namespace {

std::string captured;

void append_captured(const char* bytes, std::size_t count) {
  captured.append(bytes, count);
}

} // namespace

void capture_stdout() {
  captured.clear();
  set_stdout_sink(append_captured);
}

void stop_capturing_stdout() {
  set_stdout_sink(nullptr);
}

const std::string& captured_stdout() {
  return captured;
}

void clear_captured_stdout() {
  captured.clear();
}

} // namespace ptm::test
