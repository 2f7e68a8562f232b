// Reading the headless screen in tests, or a kept copy of it: rows as text, attributes, golden
// snapshots.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace ptm::test {

// Row `row` (counted from 1) as its 80 code page 437 bytes.
std::string row_text(int row);
// The text of `count` cells from `column`, `row` (counted from 1).
std::string cells_text(int column, int row, int count);
// The same of the screen `frame`, as kept by a recording headless run.
std::string cells_text(const ScreenModel& frame, int column, int row, int count);
// The attribute of the cell at `column`, `row` (counted from 1).
std::uint8_t attr_at(int column, int row);
// The whole grid as 25 lines of UTF-8 glyphs followed by 25 lines of attribute letters
// ('.' normal, 'R' reverse, 'B' bright, '?' other) and a cursor line.
std::string screen_snapshot();
// Compares screen_snapshot() with tests/golden/NAME.txt; with PTM_GENERATE=1 in the
// environment the file is written instead. Returns an empty string on a match, else a diff.
std::string check_golden(const std::string& name);

} // namespace ptm::test
