// texts and build-texts: the overrides applied to the built-in table by the installer's own
// visitor, and a text file of slots turned into "TEXT" entries, with a warning wherever a text
// would not fit the place its slot is shown in.
#include "companions/text_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "companions/glyph_text.h"
#include "companions/library_walk.h"
#include "companions/new_file.h"
#include "main/message_table.h"
#include "main/text_overrides.h"
#include "reslib/library_format.h"
#include "screens/defaults_items.h"

namespace ptm {
namespace {

constexpr std::size_t longest_text = message_slot_size - 1; // the zero needs the last byte
constexpr std::size_t longest_text_file = 1 << 20;

// The slots used as formats with a file name; a text there should hold no conversion but one
// %s and %%.
constexpr int format_slots[] = {slot::updated,         slot::update_error,  slot::wrong_version,
                                slot::block_not_found, slot::exe_not_found, slot::write_error,
                                slot::read_error,      slot::memory_error,  slot::resource_error};
// The slots nothing shows.
constexpr int unused_slots[] = {2, 9, 23, 24};

// The overrides applied to the built-in texts, and which slots they replaced.
struct TextsWalk {
  MessageTable table;
  std::array<bool, message_slot_count> replaced{};
};

// Applies one entry with the installer's own visitor and notes the slot it replaced.
int note_text(const EntryHeader& header, LibraryHandle library, std::uint16_t index,
              void* context) {
  TextsWalk& walk = *static_cast<TextsWalk*>(context);
  if (usable_text_entry(header) && header.length > 0) {
    walk.replaced[header.id] = true;
  }
  return apply_text_entry(header, library, index, &walk.table);
}

// Tells whether `slot` is among `slots`.
template <std::size_t N> bool among(const int (&slots)[N], int slot) {
  return std::find(std::begin(slots), std::end(slots), slot) != std::end(slots);
}

// Tells whether `slot` labels an item of the RUN TIME DEFAULTS screen.
bool label_slot(int slot) {
  return std::any_of(defaults_items.begin(), defaults_items.end(),
                     [slot](const DefaultsItem& item) { return item.label_slot == slot; });
}

// Tells whether `slot` holds a value word of the RUN TIME DEFAULTS screen.
bool word_slot(int slot) {
  if (slot == slot::yes || slot == slot::no) {
    return true;
  }
  for (const DefaultsItem& item : defaults_items) {
    if (item.kind == ItemKind::cycle && item.words->slots != nullptr &&
        std::find(item.words->slots, item.words->slots + item.words->count, slot) !=
            item.words->slots + item.words->count) {
      return true;
    }
  }
  return false;
}

// Tells whether the format `text` holds a conversion other than one %s and %%.
bool odd_conversions(std::string_view text) {
  int names = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      continue;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (next == 's') {
      ++names;
    } else if (next != '%') {
      return true;
    }
    ++i;
  }
  return names > 1;
}

// Returns the warning for `text` in `slot`, or an empty text when it fits its place.
std::string warning_for(int slot, std::string_view text) {
  const std::size_t built_in = message_text(slot).size();
  if (label_slot(slot) && text.size() != built_in) {
    return "slot " + std::to_string(slot) + " is a label of " + std::to_string(text.size()) +
           " characters, not " + std::to_string(built_in) + ": the value behind it moves";
  }
  if (word_slot(slot) && text.size() != built_in) {
    return "slot " + std::to_string(slot) + " is a value word of " + std::to_string(text.size()) +
           " characters, not " + std::to_string(built_in) +
           ": the words of its item no longer cover each other";
  }
  if (among(format_slots, slot) && odd_conversions(text)) {
    return "slot " + std::to_string(slot) +
           " is a format: conversions other than one %s and %% are shown as they stand";
  }
  if (among(unused_slots, slot)) {
    return "slot " + std::to_string(slot) + " is not used: nothing shows it";
  }
  return {};
}

// Returns the value of the hex digit `c` (either case), or -1.
int hex_digit(char c) {
  const char* digits = "0123456789abcdef";
  const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  const char* at = c == '\0' ? nullptr : std::strchr(digits, lower);
  return at != nullptr ? static_cast<int>(at - digits) : -1;
}

// Reads the escape at the start of `text` (a backslash and what follows) into `out`; returns
// how many characters it took, or 0 with the reason in `error`.
std::size_t read_escape(std::string_view text, std::string& out, std::string& error) {
  if (text.size() < 2) {
    error = "a backslash at the end of the line (\\\\ stands for one)";
    return 0;
  }
  constexpr std::pair<char, char> simple[] = {{'r', '\r'}, {'n', '\n'}, {'t', '\t'}, {'\\', '\\'}};
  for (const auto& [letter, byte] : simple) {
    if (text[1] == letter) {
      out += byte;
      return 2;
    }
  }
  const int high = text.size() >= 4 ? hex_digit(text[2]) : -1;
  const int low = text.size() >= 4 ? hex_digit(text[3]) : -1;
  if (text[1] == 'x' && high >= 0 && low >= 0) {
    if (high == 0 && low == 0) {
      error = "\\x00 would end the text there";
      return 0;
    }
    out += static_cast<char>(high * 16 + low);
    return 4;
  }
  error = "unknown escape '" + printable(text.substr(0, std::min<std::size_t>(4, text.size()))) +
          "' (\\r, \\n, \\t, \\\\ or \\xNN)";
  return 0;
}

// Splits `content` into its lines, a trailing CR taken off each, the byte order mark of an
// editor taken off the first.
std::vector<std::string_view> text_lines(std::string_view content) {
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (content.substr(0, byte_order_mark.size()) == byte_order_mark) {
    content.remove_prefix(byte_order_mark.size());
  }
  std::vector<std::string_view> lines;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
  }
  return lines;
}

// Reads the slot number in front of the tab of `line` into `slot`; returns what is wrong, or an
// empty text.
std::string read_slot(std::string_view line, int& slot) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    return "no tab: a line is a slot number, a tab and the text";
  }
  const std::string_view number = line.substr(0, tab);
  const bool digits =
      !number.empty() && number.size() <= 3 &&
      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
  slot = digits ? std::stoi(std::string(number)) : -1;
  if (slot < 0 || slot >= message_slot_count) {
    return "'" + printable(number) + "' is no slot number (0 to " +
           std::to_string(message_slot_count - 1) + ")";
  }
  return {};
}

// Reads the text file `content` (named `name` in messages) into `texts`, warning of texts that
// do not fit their place; false, with every error reported, when a line is wrong.
bool read_text_file(std::string_view content, const std::string& name, std::vector<SlotText>& texts,
                    Output& output) {
  std::map<int, std::size_t> line_of_slot;
  bool fine = true;
  const std::vector<std::string_view> lines = text_lines(content);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string where = name + ":" + std::to_string(i + 1) + ": ";
    const std::string_view trimmed = trim_blanks(line);
    if (trimmed.empty() || trimmed.front() == '#') {
      continue;
    }
    int slot = -1;
    std::string text;
    std::string error = read_slot(line, slot);
    if (error.empty()) {
      error = read_text_part(line.substr(line.find('\t') + 1), text);
    }
    if (error.empty() && text.size() > longest_text) {
      error = std::to_string(text.size()) + " characters: a slot holds at most " +
              std::to_string(longest_text);
    }
    if (error.empty() && line_of_slot.count(slot) != 0) {
      error = "slot " + std::to_string(slot) + " was given on line " +
              std::to_string(line_of_slot[slot]) + " already";
    }
    if (!error.empty()) {
      fail(output, status_usage_error, where + error);
      fine = false;
      continue;
    }
    line_of_slot[slot] = i + 1;
    if (const std::string warning = warning_for(slot, text); !warning.empty()) {
      (void)fail(output, status_ok, where + "warning: " + warning);
    }
    texts.push_back({slot, text});
  }
  return fine;
}

// Reads the whole of `path` ("-": standard input) into `content`; false, with the reason
// reported, when it cannot be read or is longer than any text file of slots needs to be.
int read_whole_file(const std::string& path, std::string& content, Output& output) {
  const int fd = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return fail(output, status_file_error, printable(path) + ": " + std::strerror(errno));
  }
  char buffer[4096];
  int status = status_ok;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      status = fail(output, status_file_error, printable(path) + ": " + std::strerror(errno));
      break;
    }
    if (n == 0) {
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > longest_text_file) {
      status = fail(output, status_usage_error,
                    printable(path) + ": more than " + std::to_string(longest_text_file) +
                        " bytes, too long for a text file of slots");
      break;
    }
  }
  if (fd != 0) {
    ::close(fd);
  }
  return status;
}

} // namespace

std::string normal_form(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += glyph_text(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string read_text_part(std::string_view text, std::string& out) {
  out.clear();
  while (!text.empty()) {
    std::string error;
    std::size_t taken = 0;
    if (text.front() == '\\') {
      taken = read_escape(text, out, error);
    } else {
      taken = utf8_length(text);
      std::string byte;
      if (cp437_text(text.substr(0, taken), byte)) {
        out += byte;
      } else {
        error = conversion_problem(text.substr(0, taken));
        if (text.front() == '\t') {
          error += " (\\t stands for a tab)";
        }
      }
    }
    if (!error.empty()) {
      return error;
    }
    text.remove_prefix(taken);
  }
  return {};
}

std::string text_library_bytes(const std::vector<SlotText>& texts) {
  LibraryHeader header = empty_library_header();
  header.count = static_cast<std::uint16_t>(texts.size());
  const LibraryHeaderBytes head = encode_library_header(header);
  std::string bytes(head.begin(), head.end());
  for (const SlotText& t : texts) {
    EntryHeader entry;
    std::memcpy(entry.type.data(), "TEXT", entry.type.size());
    entry.id = static_cast<std::uint32_t>(t.slot);
    entry.length = static_cast<std::uint16_t>(t.text.size() + 1);
    const EntryHeaderBytes entry_bytes = encode_entry_header(entry);
    bytes.append(entry_bytes.begin(), entry_bytes.end());
    bytes += t.text;
    bytes += '\0';
  }
  return bytes;
}

int run_texts(const Invocation& invocation, Output& output) {
  const std::string& path = invocation.args[0];
  LibraryHandle library = 0;
  std::string why;
  const LibraryOpening opening = open_inspected_library(path, library, why, &output);
  if (opening != LibraryOpening::opened) {
    return fail(output, status_file_error,
                printable(path) + ": " + why +
                    (opening == LibraryOpening::not_library
                         ? std::string(": the installer keeps its built-in texts")
                         : std::string()));
  }
  TextsWalk walk;
  restore_default_messages(); // the companions show the overrides over the built-in texts
  walk.table = message_table();
  const bool completed = for_each_entry(library, note_text, &walk);
  LibraryWalk broken;
  if (!completed) {
    walk_library(library, broken);
  }
  close_library(library);
  for (int slot = 0; slot < message_slot_count; ++slot) {
    if (walk.replaced[static_cast<std::size_t>(slot)]) {
      output.out += std::to_string(slot) + "\t" + normal_form(slot_text(walk.table, slot)) + "\n";
    }
  }
  if (!completed) {
    warn(output, printable(path) + ": the walk breaks off at " + broken.broken +
                     "; the installer applies the entries before it, as shown");
  }
  return status_ok;
}

int run_build_texts(const Invocation& invocation, Output& output) {
  const std::string& text_path = invocation.args[0];
  std::string content;
  if (const int status = read_whole_file(text_path, content, output); status != status_ok) {
    return status;
  }
  std::vector<SlotText> texts;
  if (!read_text_file(content, printable(text_path), texts, output)) {
    return status_usage_error;
  }
  std::sort(texts.begin(), texts.end(),
            [](const SlotText& a, const SlotText& b) { return a.slot < b.slot; });
  return write_new_file(invocation.args[1], text_library_bytes(texts), output) ? status_ok
                                                                               : status_file_error;
}

} // namespace ptm
