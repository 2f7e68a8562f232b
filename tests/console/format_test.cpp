// The console formatter, one line per format and expected text.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "console/format.h"

namespace ptm {
namespace {

// Forwards the variadic arguments to format_text as a va_list and checks that the returned count
// equals the length of the text, so each row below tests both.
std::string format(const char* f, ...) {
  std::string out;
  va_list args;
  va_start(args, f);
  const int n = format_text(out, f, args);
  va_end(args);
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

TEST(FormatText, ExpandsTheProgramsConversions) {
  // The actual column is filled while the table is built, before the loop compares anything. A
  // closing bar makes trailing padding visible: in "%-30.30s|" the precision cuts the name at 30
  // characters and the width pads "short" with 25 blanks.
  const struct {
    std::string actual;
    const char* expected;
  } cases[] = {
      {format("%-30.30s|", "a name longer than thirty characters"),
       "a name longer than thirty char|"},
      {format("%-30.30s|", "short"), "short                         |"},
      {format("%c %-30.30s", '\xF0', "None"), "\xF0 None                          "},
      {format("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
      {format("%.2s", "abc"), "ab"},
      {format("%u", 65535u), "65535"},
      {format("%u", 0u), "0"},
      {format("%05u", 42u), "00042"},
      {format("%d.%d", 1, 1), "1.1"},
      {format("%d", -7), "-7"},
      {format("%+d % d", 7, 7), "+7  7"},
      {format("%-4d|", -1), "-1  |"},
      {format("%04d", -12), "-012"},
      {format(" F%u: ", 3u), " F3: "},
      {format("100%%"), "100%"},
      {format("%s", static_cast<const char*>(nullptr)), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

} // namespace
} // namespace ptm
