// Helpers of the replaced-text tests: "TEXT" entries, a whole run of the installer with its
// standard output captured, and the check that output holds nothing a terminal would obey.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "sample/sample_files.h"

namespace ptm::test {

// A "TEXT" entry (or one of `type`) for slot `id` carrying the bytes of `data`, zeros included.
sample::SampleEntry text_entry(std::uint32_t id, std::string_view data, std::string type = "TEXT");

// What one run of the installer did.
struct RunResult {
  int status = -1;
  std::string out;            // the bytes sent to standard output
  bool screen_opened = false; // whether the run took a (headless) terminal
};

// Runs the installer in the current directory with `keys` as the keyboard and standard output
// captured; the headless backend is detached again afterwards.
RunResult run_installer_with(std::vector<KeyCode> keys);

// Returns an empty string when `out` is valid UTF-8 whose only control characters are CR, LF,
// BS and BEL; else what was found and where.
std::string unsafe_bytes(std::string_view out);

} // namespace ptm::test
