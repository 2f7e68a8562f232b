// The slot list of ptminstl.res(5) is the installer's table of texts in words: the page's list
// between its markers must be what the table makes (PTM_GENERATE=1 writes it into the page).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "companions/slot_notes.h"
#include "model/slot_forms.h"

namespace ptm {
namespace {

constexpr const char* page_path = PTM_SOURCE_DIR "/man/ptminstl.res.5";
constexpr const char* begin_marker = ".\\\" slots: begin\n";
constexpr const char* end_marker = ".\\\" slots: end\n";

// Returns `text` fit for mdoc: backslashes escaped, each sentence on lines of its own of at
// most 78 characters.
std::string mdoc_lines(const std::string& text) {
  std::string out;
  std::string line;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    std::string escaped;
    for (char c : word) {
      escaped += c == '\\' ? std::string("\\e") : std::string(1, c);
    }
    if (!line.empty() && line.size() + 1 + escaped.size() > 78) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + escaped;
    if (line.back() == '.') {
      out += line + "\n";
      line.clear();
    }
  }
  return line.empty() ? out : out + line + "\n";
}

// Returns the slot list as the page should hold it.
std::string slot_list() {
  std::string list = ".Bl -tag -width Ds\n";
  for (int slot : shown_slots()) {
    list += ".It Li " + slot_key(slot) + "\n";
    // A text of the second half is replaced by an "FTXT" entry, a slot by a "TEXT" one.
    list += (is_fixed_text(slot) ? "Text " : "Slot ") + std::to_string(slot) + ", " +
            form_name(slot) + (is_fixed_text(slot) ? ", an FTXT entry" : "") + ".\n";
    list += mdoc_lines(place_note(slot));
    list += mdoc_lines(room_note(slot));
    if (const std::string form = form_note(slot); !form.empty()) {
      list += mdoc_lines(form);
    }
  }
  return list + ".El\n";
}

TEST(SlotPageTest, ThePageListsTheSlotsOfTheTable) {
  std::ifstream in(page_path, std::ios::binary);
  ASSERT_TRUE(in) << page_path;
  std::stringstream read;
  read << in.rdbuf();
  std::string page = read.str();
  const std::size_t begin = page.find(begin_marker);
  const std::size_t end = page.find(end_marker);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::size_t from = begin + std::string(begin_marker).size();
  const std::string expected = slot_list();
  const char* generate = std::getenv("PTM_GENERATE");
  if (generate != nullptr && std::string(generate) == "1") {
    page.replace(from, end - from, expected);
    std::ofstream(page_path, std::ios::binary) << page;
    return;
  }
  EXPECT_EQ(page.substr(from, end - from), expected)
      << "the slot list of " << page_path << " differs from the table (PTM_GENERATE=1 writes it)";
}

} // namespace
} // namespace ptm
