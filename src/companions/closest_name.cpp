// The nearest name by the edit distance of the two texts, letters compared ignoring the case of
// ASCII letters, as the installer compares names.
#include "companions/closest_name.h"

#include <algorithm>

#include "companions/glyph_text.h"
#include "platform/cp437.h"

namespace ptm {
namespace {

// Returns the number of characters to insert, delete, replace or swap with their neighbour to
// make `a` of `b`, bytes compared with a-z taken as A-Z.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  const auto same = [](char x, char y) { return ascii_upper(x) == ascii_upper(y); };
  // Three rows of the table: two rows back (for swaps), the last, and the one being filled.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    last[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      row[j] =
          std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    before.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

// Tells whether `name` begins with `start`, the case of ASCII letters aside.
bool begins_with(std::string_view name, std::string_view start) {
  return name.size() > start.size() &&
         equal_ignoring_ascii_case(name.substr(0, start.size()), start);
}

} // namespace

int closest_name(std::string_view given, const std::vector<std::string_view>& names) {
  if (given.empty()) {
    return -1;
  }
  const auto starting = std::count_if(
      names.begin(), names.end(), [given](std::string_view n) { return begins_with(n, given); });
  int best = -1;
  std::size_t best_distance = given.size() / 3 + 1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (starting == 1 && begins_with(names[i], given)) {
      return static_cast<int>(i);
    }
    const std::size_t distance = edit_distance(given, names[i]);
    if (distance < best_distance) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

std::string did_you_mean(std::string_view given, const std::vector<std::string_view>& names,
                         std::string_view otherwise) {
  const int closest = closest_name(given, names);
  if (closest < 0) {
    return std::string(otherwise);
  }
  return " (did you mean '" + printable(names[static_cast<std::size_t>(closest)]) + "'?)";
}

} // namespace ptm
