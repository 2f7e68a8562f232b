// texts, po, pot and build-texts: the overrides applied to the built-in table by the
// installer's own visitor, shown as lines or as a PO file; the template; and a text file of
// slots or a PO file turned into "TEXT" and "FTXT" entries after the checks of every text.
#include "companions/text_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "companions/character_names.h"
#include "companions/glyph_text.h"
#include "companions/library_walk.h"
#include "companions/new_file.h"
#include "companions/po_texts.h"
#include "model/slot_forms.h"
#include "platform/file_lookup.h"
#include "platform/signals.h"
#include "reslib/library_format.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

constexpr std::size_t longest_text_file = 1 << 20;

// Applies one entry with the installer's own visitor and notes the slot it replaced.
int note_text(const EntryHeader& header, LibraryHandle library, std::uint16_t index,
              void* context) {
  AppliedTexts& applied = *static_cast<AppliedTexts*>(context);
  if (usable_text_entry(header) && header.length > 0) {
    applied.replaced[header.id] = true;
  }
  return apply_text_entry(header, library, index, &applied.table);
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
  if (slot < 0 || slot >= text_count) {
    return "'" + printable(number) + "' is no slot number (0 to " + std::to_string(text_count - 1) +
           ")";
  }
  return {};
}

// Reads the text file `content` (named `name` in messages) into `texts`, each with its line,
// with `translit` the near forms put in for characters code page 437 lacks (each warned of);
// false, with every error reported, when a line is wrong.
bool read_text_file(std::string_view content, const std::string& name, std::vector<SlotText>& texts,
                    Output& output, bool translit) {
  std::map<int, std::size_t> line_of_slot;
  bool fine = true;
  const std::vector<std::string_view> lines = text_lines(content);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string_view trimmed = trim_blanks(line);
    if (trimmed.empty() || trimmed.front() == '#') {
      continue;
    }
    int slot = -1;
    std::string text;
    std::vector<std::string> notes;
    std::string error = read_slot(line, slot);
    if (error.empty()) {
      error = read_text_part(line.substr(line.find('\t') + 1), text, translit, &notes);
      error = error.empty() ? error : slot_name(slot) + ": " + error;
    }
    for (const std::string& note : notes) {
      fail(output, status_ok,
           name + ":" + std::to_string(i + 1) + ": warning: " + slot_name(slot) + ": " + note);
    }
    if (error.empty() && line_of_slot.count(slot) != 0) {
      error = "slot " + std::to_string(slot) + " was given on line " +
              std::to_string(line_of_slot[slot]) + " already";
    }
    if (!error.empty()) {
      fail(output, status_usage_error, name + ":" + std::to_string(i + 1) + ": " + error);
      fine = false;
      continue;
    }
    line_of_slot[slot] = i + 1;
    texts.push_back({slot, text, i + 1});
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
    const ssize_t n = retry_interrupted([&] { return ::read(fd, buffer, sizeof buffer); });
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

// Applies the overrides of the library `path` to the built-in texts into `walk`, as the
// installer applies them; a walk that breaks off is warned of. Returns the exit status.
int walk_texts(const std::string& path, AppliedTexts& walk, Output& output) {
  LibraryHandle library = 0;
  std::string why;
  int status = status_file_error;
  const LibraryOpening opening = open_inspected_library(path, library, why, &output, &status);
  if (opening != LibraryOpening::opened) {
    return fail(output, status,
                printable(path) + ": " + why +
                    (opening == LibraryOpening::not_library
                         ? std::string(": the installer keeps its built-in texts")
                         : std::string()));
  }
  const bool completed = apply_texts(library, walk);
  LibraryWalk broken;
  if (!completed) {
    walk_library(library, broken);
  }
  close_found_library(library);
  if (!completed) {
    warn(output, printable(path) + ": the walk breaks off at " + broken.broken +
                     "; the installer applies the entries before it, as shown");
  }
  return status_ok;
}

// Returns the modification time of `path` as a PO-Revision-Date, in UTC; the template's
// placeholder when it cannot be told.
std::string revision_date(const std::string& path) {
  struct stat info {};
  std::tm utc{};
  char text[32];
  if (::stat(path.c_str(), &info) != 0 || ::gmtime_r(&info.st_mtime, &utc) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M+0000", &utc) == 0) {
    return "YEAR-MO-DA HO:MI+ZONE";
  }
  return text;
}

} // namespace

bool apply_texts(LibraryHandle library, AppliedTexts& applied) {
  applied.table = default_message_table(); // the overrides go over the built-in texts
  applied.replaced.fill(false);
  return for_each_entry(library, note_text, &applied);
}

std::vector<SlotText> replaced_texts(const AppliedTexts& applied) {
  std::vector<SlotText> texts;
  for (int slot = 0; slot < text_count; ++slot) {
    if (applied.replaced[static_cast<std::size_t>(slot)]) {
      texts.push_back({slot, std::string(slot_text(applied.table, slot))});
    }
  }
  return texts;
}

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

std::string read_text_part(std::string_view text, std::string& out, bool translit,
                           std::vector<std::string>* notes) {
  out.clear();
  while (!text.empty()) {
    std::string error;
    std::size_t taken = 0;
    if (text.front() == '\\') {
      taken = read_escape(text, out, error);
    } else {
      taken = utf8_length(text);
      std::string note;
      error = character_bytes(text.substr(0, taken), translit, out, note);
      if (!error.empty() && text.front() == '\t') {
        error += " (\\t stands for a tab)";
      }
      if (!note.empty() && notes != nullptr &&
          std::find(notes->begin(), notes->end(), note) == notes->end()) {
        notes->push_back(note);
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
    entry.type = entry_type_of(t.slot);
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
  AppliedTexts walk;
  if (const int status = walk_texts(invocation.args[0], walk, output); status != status_ok) {
    return status;
  }
  for (const SlotText& t : replaced_texts(walk)) {
    output.out += std::to_string(t.slot) + "\t" + normal_form(t.text) + "\n";
  }
  return status_ok;
}

int run_po(const Invocation& invocation, Output& output) {
  const std::string& path = invocation.args[0];
  AppliedTexts walk;
  if (const int status = walk_texts(path, walk, output); status != status_ok) {
    return status;
  }
  PoTranslations translations;
  for (const SlotText& t : replaced_texts(walk)) {
    if (slot_form(t.slot) == SlotForm::unused) {
      warn(output, printable(path) + ": slot " + std::to_string(t.slot) +
                       " is replaced, but nothing shows it: the PO file has no entry for it");
    } else if (t.text.empty()) {
      // An empty msgstr is an untranslated entry, which leaves the built-in text.
      warn(output, printable(path) + ": " + slot_name(t.slot) +
                       " is replaced by an empty text, which a PO file cannot hold: its entry "
                       "is left untranslated");
    } else {
      translations[static_cast<std::size_t>(t.slot)] = t.text;
    }
  }
  PoHeader header;
  header.is_template = false;
  header.revision_date = revision_date(resolve_given_name(path));
  std::string why;
  if (!write_po_file(header, translations, output.out, why)) {
    return fail(output, status_file_error, "cannot write the PO file: " + why);
  }
  return status_ok;
}

int run_pot(const Invocation& invocation, Output& output) {
  (void)invocation;
  std::string why;
  if (!write_po_file(PoHeader{}, PoTranslations{}, output.out, why)) {
    return fail(output, status_file_error, "cannot write the PO template: " + why);
  }
  return status_ok;
}

int run_build_texts(const Invocation& invocation, Output& output) {
  const std::string& text_path = invocation.args[0];
  const bool translit = has_option(invocation, "--translit");
  const bool force = has_option(invocation, "-f") || has_option(invocation, "--force");
  std::string content;
  if (const int status = read_whole_file(text_path, content, output); status != status_ok) {
    return status;
  }
  std::vector<SlotText> texts;
  const std::string name = printable(text_path);
  const bool po = looks_like_po(content);
  const bool read = po ? read_po_file(content, name, texts, output, translit)
                       : read_text_file(content, name, texts, output, translit);
  // Every error at once: the texts read are checked even where other lines were wrong.
  const bool checked = report_findings(texts, check_texts(texts), name, output);
  if (read && texts.empty()) {
    // A library of nothing leaves every built-in text, which is never what was meant.
    return fail(output, status_usage_error,
                name +
                    (po ? ": no translated entry"
                        : ": no text to put in (neither a translated PO entry nor a line "
                          "SLOT<TAB>TEXT)") +
                    ": the library would replace nothing, so none is made");
  }
  if (!read || !checked) {
    // A file that could not be read or written is no error in the text.
    return output.error.status == status_file_error ? status_file_error : status_usage_error;
  }
  std::stable_sort(texts.begin(), texts.end(),
                   [](const SlotText& a, const SlotText& b) { return a.slot < b.slot; });
  const std::string bytes = text_library_bytes(texts);
  const bool written = force ? replace_file(invocation.args[1], bytes, output)
                             : write_new_file(invocation.args[1], bytes, output);
  return written ? status_ok : status_file_error;
}

} // namespace ptm
