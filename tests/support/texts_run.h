// Helpers of the replaced-text tests: "TEXT" entries and the check that output holds nothing a
// terminal would obey.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sample/sample_files.h"

namespace ptm::test {

// A "TEXT" entry (or one of `type`) for slot `id` carrying the bytes of `data`, zeros included.
sample::SampleEntry text_entry(std::uint32_t id, std::string_view data, std::string type = "TEXT");

// Returns an empty string when `out` is valid UTF-8 whose only control characters are CR, LF,
// BS and BEL; else what was found and where.
std::string unsafe_bytes(std::string_view out);

} // namespace ptm::test
