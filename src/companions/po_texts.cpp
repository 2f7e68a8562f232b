// PO files through libgettextpo. The library opens files by name, so ours are made in memory
// (memfd) and named by their /proc path. What the library reports goes through one handler
// into our messages with their line numbers; a fatal report, after which the library must not
// go on, leaves the call by a jump back to where it was made.
#include "companions/po_texts.h"

#include <gettext-po.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>

#include "companions/character_names.h"
#include "companions/glyph_text.h"
#include "companions/slot_notes.h"
#include "model/slot_forms.h"
#include "platform/cp437.h"
#include "platform/file_causes.h"
#include "platform/signals.h"

namespace ptm {
namespace {

// Says that the slot or the text `slot` left out keeps its built-in text.
std::string keeps_built_in(int slot) {
  return slot < first_fixed_text ? "the slot keeps its built-in text"
                                 : "it keeps its built-in text";
}

constexpr std::size_t comment_width = 76;

// One report of the library.
struct PoProblem {
  int severity;
  std::size_t line; // 0 when it names none
  std::string text;
  po_message_t message;
};

// What the library reported during one call, and where a fatal report jumps to.
struct PoProblems {
  std::vector<PoProblem> list;
  std::jmp_buf fatal;
};

// The collector of the library call running now; the handler has no other way to find it.
PoProblems* problems_now = nullptr;

// Notes one report; a fatal one leaves the library call, which must not go on.
void note_problem(int severity, po_message_t message, std::size_t line, const char* text) {
  {
    std::string t = text != nullptr ? text : "";
    while (!t.empty() && t.back() == '\n') {
      t.pop_back();
    }
    for (char& c : t) {
      c = c == '\n' ? ' ' : c;
    }
    problems_now->list.push_back(
        {severity, line == static_cast<std::size_t>(-1) ? 0 : line, std::move(t), message});
  }
  if (severity == PO_SEVERITY_FATAL_ERROR) {
    std::longjmp(problems_now->fatal, 1);
  }
}

// The handler's report of one problem.
void on_problem(int severity, po_message_t message, const char* filename, size_t line,
                size_t column, int multiline, const char* text) {
  (void)filename;
  (void)column;
  (void)multiline;
  note_problem(severity, message, line, text);
}

// The handler's report of a problem with two messages: the first one names the line.
void on_problem_pair(int severity, po_message_t message1, const char* filename1, size_t line1,
                     size_t column1, int multiline1, const char* text1, po_message_t message2,
                     const char* filename2, size_t line2, size_t column2, int multiline2,
                     const char* text2) {
  (void)filename1, (void)column1, (void)multiline1, (void)message2, (void)filename2;
  (void)line2, (void)column2, (void)multiline2, (void)text2;
  note_problem(severity, message1, line1, text1);
}

const po_xerror_handler problem_handler = {on_problem, on_problem_pair};

// Runs `call` with `problems` collecting the library's reports; false when one was fatal.
template <typename Call> bool guarded(PoProblems& problems, Call call) {
  problems_now = &problems;
  if (setjmp(problems.fatal) != 0) {
    problems_now = nullptr;
    return false;
  }
  call();
  problems_now = nullptr;
  return true;
}

// A file in memory that the library can open by name.
struct MemoryFile {
  int fd = -1;
  std::string path;
};

// Makes `file`; false, with the reason in `why`, when the system will not.
bool open_memory_file(MemoryFile& file, std::string& why) {
  file.fd = ::memfd_create("ptmres-po", MFD_CLOEXEC);
  if (file.fd < 0) {
    why = std::string("cannot make a file in memory: ") + std::strerror(errno);
    return false;
  }
  file.path = "/proc/self/fd/" + std::to_string(file.fd);
  return true;
}

// Reads the whole of `file` into `out`; false when it cannot be read.
bool read_memory_file(const MemoryFile& file, std::string& out) {
  char buffer[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t n =
        retry_interrupted([&] { return ::pread(file.fd, buffer, sizeof buffer, at); });
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      return true;
    }
    out.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

// Closes `file`, which takes it away.
void close_memory_file(MemoryFile& file) {
  if (file.fd >= 0) {
    ::close(file.fd);
    file.fd = -1;
  }
}

// Returns how many entries, the header entry among them, gettext's library reads back from
// `file` without an error; 0 when it reads none. The library does not report a write that the
// system took only in part (past a file size limit), so what it wrote is counted.
std::size_t entries_read_back(const MemoryFile& file) {
  PoProblems problems;
  po_file_t back = nullptr;
  const bool completed =
      guarded(problems, [&] { back = po_file_read(file.path.c_str(), &problem_handler); });
  if (!completed || back == nullptr) {
    return 0;
  }
  std::size_t count = 0;
  po_message_iterator_t it = po_message_iterator(back, nullptr);
  while (po_next_message(it) != nullptr) {
    ++count;
  }
  po_message_iterator_free(it);
  po_file_free(back);
  for (const PoProblem& p : problems.list) {
    if (p.severity != PO_SEVERITY_WARNING) {
      return 0;
    }
  }
  return count;
}

// Returns "NAME:LINE: " or "NAME: " for messages about a line of the file `name`.
std::string where(const std::string& name, std::size_t line) {
  return name + ":" + (line > 0 ? std::to_string(line) + ":" : "") + " ";
}

// Returns the header entry's text.
std::string header_text(const PoHeader& header) {
  const std::string version = std::string("ptminstl ") + companion_version;
  if (header.is_template) {
    return "Project-Id-Version: " + version +
           "\n"
           "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
           "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
           "Language-Team: LANGUAGE <LL@li.org>\n"
           "Language: \n"
           "MIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=UTF-8\n"
           "Content-Transfer-Encoding: 8bit\n";
  }
  return "Project-Id-Version: " + version + "\nPO-Revision-Date: " + header.revision_date +
         "\n"
         "Last-Translator: \n"
         "Language-Team: \n"
         "Language: \n"
         "MIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=UTF-8\n"
         "Content-Transfer-Encoding: 8bit\n";
}

// The translator's comment at the head of every file.
constexpr const char* header_comment =
    "Texts of the installer ptminstl, one entry for each slot of PTMINSTL.RES.\n"
    "Start a translation with msginit, check it with msgfmt -c, make it a\n"
    "PTMINSTL.RES with ptmres build-texts; ptminstl.res(5) tells what each must keep.\n";

// Returns the extracted comments of `slot`, one line each.
std::string slot_comment(int slot) {
  std::string out;
  for (const std::string& line : slot_note_lines(slot, comment_width)) {
    out += line + "\n";
  }
  return out;
}

// Puts the header entry and one entry per slot something shows into `file`.
void fill_po_file(po_file_t file, const PoHeader& header, const PoTranslations& translations) {
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  po_message_t head = po_message_create();
  po_message_set_msgid(head, "");
  po_message_set_msgstr(head, header_text(header).c_str());
  po_message_set_comments(head, header_comment);
  po_message_set_fuzzy(head, header.is_template ? 1 : 0);
  po_message_insert(it, head);
  for (int slot : shown_slots()) {
    const std::string_view text = built_in_text(slot);
    po_message_t m = po_message_create();
    po_message_set_msgctxt(m, slot_key(slot).c_str());
    po_message_set_msgid(m, po_string(text).c_str());
    const std::optional<std::string>& translation = translations[static_cast<std::size_t>(slot)];
    po_message_set_msgstr(m, translation ? po_string(*translation).c_str() : "");
    po_message_set_extracted_comments(m, slot_comment(slot).c_str());
    if (!format_argument(slot).empty() || text.find('%') != std::string_view::npos ||
        (translation && translation->find('%') != std::string::npos)) {
      po_message_set_format(m, "c-format", 0); // our forms are checked by our own rules
    }
    po_message_insert(it, m);
  }
  po_message_iterator_free(it);
}

// Returns the line the library holds for message `m`. Its interface shows a message's line
// only in the reports of its checks, so the message is checked once with a msgstr that breaks
// the rule of the leading line ends, and then given back its own.
std::size_t message_line(po_message_t m, po_message_iterator_t it) {
  const std::string saved = po_message_msgstr(m);
  const int fuzzy = po_message_is_fuzzy(m);
  const char* id = po_message_msgid(m);
  po_message_set_fuzzy(m, 0);
  po_message_set_msgstr(m, id[0] == '\n' ? "x" : "\nx");
  PoProblems probe;
  (void)guarded(probe, [&] { po_message_check_all(m, it, &problem_handler); });
  po_message_set_msgstr(m, saved.c_str());
  po_message_set_fuzzy(m, fuzzy);
  for (const PoProblem& p : probe.list) {
    if (p.message == m && p.line > 0) {
      return p.line;
    }
  }
  return 0;
}

// Tells whether the header entry's charset is one ptmres reads, UTF-8 or its ASCII part;
// `charset` gets what the header names.
bool readable_charset(const char* header, std::string& charset) {
  char* type = po_header_field(header, "Content-Type");
  const std::string content_type = type != nullptr ? type : "";
  std::free(type);
  const std::size_t at = content_type.find("charset=");
  if (at == std::string::npos) {
    return true; // no charset said: taken as UTF-8, which every character is checked against
  }
  charset =
      std::string(trim_blanks(content_type.substr(at + 8, content_type.find(';', at) - at - 8)));
  for (const char* name : {"UTF-8", "UTF8", "ASCII", "US-ASCII"}) {
    if (equal_ignoring_ascii_case(charset, name)) {
      return true;
    }
  }
  return false;
}

// Returns the lines of the msgstr of each obsolete entry of `content`, in order. The library
// tells no line of an obsolete entry, and reads them in the order of the file: the first
// "#~ msgstr" line of each is its line.
std::vector<std::size_t> obsolete_msgstr_lines(std::string_view content) {
  std::vector<std::size_t> lines;
  bool in_msgstr = false;
  for (std::size_t number = 1; !content.empty(); ++number) {
    const std::size_t end = content.find('\n');
    const std::string_view line = trim_blanks(content.substr(0, end));
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    if (line.substr(0, 2) != "#~" || line.substr(0, 3) == "#~|") {
      in_msgstr = false;
      continue;
    }
    const std::string_view rest = trim_blanks(line.substr(2));
    if (rest.substr(0, 6) == "msgstr") {
      if (!in_msgstr) {
        lines.push_back(number);
      }
      in_msgstr = true;
    } else if (rest.empty() || rest.front() != '"') {
      in_msgstr = false; // a continuation string keeps to the keyword before it
    }
  }
  return lines;
}

// Returns "1 fuzzy entry" or "2 fuzzy entries".
std::string entries(int n, const char* kind) {
  return std::to_string(n) + " " + kind + (n == 1 ? " entry" : " entries");
}

// What the walk over the entries of a file has seen so far.
struct PoWalk {
  const std::string& name;
  std::vector<SlotText>& texts;
  Output& output;
  bool translit;
  std::vector<std::size_t> obsolete_lines; // the lines of the obsolete entries' msgstr
  std::map<int, std::size_t> line_of_slot;
  int untranslated = 0;
  int fuzzy = 0;
  int obsolete = 0;
  bool fine = true;
};

// Warns of the entry on `line` that is left out or ignored.
void entry_warning(PoWalk& walk, std::size_t line, const std::string& what) {
  fail(walk.output, status_ok, where(walk.name, line) + "warning: " + what);
}

// Returns the entry of msgctxt `context` as a message names it: by its slot, or by its key
// when that is no slot's.
std::string entry_name(const char* context) {
  if (context == nullptr) {
    return "an entry without msgctxt";
  }
  const int slot = slot_of_key(context);
  return slot >= 0 ? slot_name(slot) : "'" + printable(context) + "'";
}

// Reports an error of the entry on `line`.
void entry_error(PoWalk& walk, std::size_t line, const std::string& what) {
  fail(walk.output, status_usage_error, where(walk.name, line) + what);
  walk.fine = false;
}

// Takes the entry `m` into the walk: a text of its slot, or a count, or an error.
void take_entry(PoWalk& walk, po_message_t m, po_message_iterator_t it) {
  const char* context = po_message_msgctxt(m);
  const std::string_view id = po_message_msgid(m);
  if (po_message_is_obsolete(m)) {
    const auto k = static_cast<std::size_t>(walk.obsolete++);
    entry_warning(walk, k < walk.obsolete_lines.size() ? walk.obsolete_lines[k] : 0,
                  entry_name(context) + ": obsolete (#~), ignored");
    return;
  }
  if (context == nullptr && id.empty()) {
    return; // the header entry
  }
  const std::size_t line = message_line(m, it);
  const int slot = context != nullptr ? slot_of_key(context) : -1;
  if (context == nullptr) {
    return entry_error(walk, line,
                       "an entry without msgctxt: each text is known by the key of "
                       "its slot as its msgctxt (ptmres pot lists them)");
  }
  if (slot < 0) {
    return entry_error(walk, line,
                       "'" + printable(context) + "' is no slot's key (ptmres pot lists them)");
  }
  if (po_message_msgid_plural(m) != nullptr) {
    return entry_error(walk, line, slot_name(slot) + ": plural forms: a slot holds one text");
  }
  const std::string_view translation = po_message_msgstr(m);
  if (translation.empty()) {
    ++walk.untranslated;
    entry_warning(walk, line,
                  slot_name(slot) + ": untranslated, left out: " + keeps_built_in(slot));
    return;
  }
  if (po_message_is_fuzzy(m)) {
    ++walk.fuzzy;
    entry_warning(walk, line,
                  slot_name(slot) +
                      ": fuzzy, left out as msgfmt leaves it out: " + keeps_built_in(slot));
    return;
  }
  if (const auto earlier = walk.line_of_slot.find(slot); earlier != walk.line_of_slot.end()) {
    return entry_error(walk, line,
                       slot_name(slot) + ": given on line " + std::to_string(earlier->second) +
                           " already");
  }
  walk.line_of_slot[slot] = line;
  std::string bytes;
  std::vector<std::string> notes;
  if (const std::string problem = po_string_bytes(translation, bytes, walk.translit, &notes);
      !problem.empty()) {
    return entry_error(walk, line, slot_name(slot) + ": " + problem);
  }
  for (const std::string& note : notes) {
    entry_warning(walk, line, slot_name(slot) + ": " + note);
  }
  if (id != po_string(built_in_text(slot))) {
    fail(walk.output, status_ok,
         where(walk.name, line) + "warning: " + slot_name(slot) +
             ": its msgid is not the built-in text, so the template has changed since (msgmerge "
             "with the new one marks such entries fuzzy)");
  }
  walk.texts.push_back({slot, bytes, line});
}

// Reads the entries of `file` into the walk, after its header has passed.
void walk_entries(PoWalk& walk, po_file_t file) {
  const char* const* domains = po_file_domains(file);
  for (std::size_t k = 1; domains[0] != nullptr && domains[k] != nullptr; ++k) {
    entry_error(walk, 0,
                std::string("domain '") + printable(domains[k]) +
                    "': ptmres reads the entries of the default domain only");
  }
  po_message_iterator_t it = po_message_iterator(file, nullptr);
  while (po_message_t m = po_next_message(it)) {
    const char* context = po_message_msgctxt(m);
    std::string charset;
    if (context == nullptr && *po_message_msgid(m) == '\0' && !po_message_is_obsolete(m) &&
        !readable_charset(po_message_msgstr(m), charset)) {
      entry_error(walk, message_line(m, it),
                  "charset " + printable(charset) +
                      ": ptmres reads PO files in UTF-8 (msgconv -t UTF-8 converts them)");
      break;
    }
    take_entry(walk, m, it);
  }
  po_message_iterator_free(it);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak checker of the sanitizer build passes over what gettext's library loses of its own,
// by the function that made it: a message's msgctxt (message_free leaves it), the name of the
// file read, the strings and extracted comments its parser drops, and a table of every check
// of a message. Named by function, not by the library as a whole, so that a file, message or
// iterator of ours left without its free is still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:po_message_set_msgctxt\n"
         "leak:libgettextpo_lex_start\n"
         "leak:libgettextpo_po_gram_lex\n"
         "leak:libgettextpo_string_list_append\n"
         "leak:libgettextpo_check_message_list\n";
}
// Without the count of what was passed over, which would reach the programs' standard error.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
// The library is built without frame pointers: only the slow unwinder sees through it to the
// function that allocated, which the suppressions name.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
#endif

std::string po_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\t') {
      out += c;
    } else {
      out += glyph_text(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string po_string_bytes(std::string_view text, std::string& out, bool translit,
                            std::vector<std::string>* notes) {
  out.clear();
  while (!text.empty()) {
    const std::size_t n = utf8_length(text);
    const std::string_view ch = text.substr(0, n);
    std::string note;
    if (ch == "\r" || ch == "\n" || ch == "\t") {
      out += ch; // the checks of the text tell where they may stand
    } else if (std::string problem = character_bytes(ch, translit, out, note); !problem.empty()) {
      return problem;
    }
    if (!note.empty() && notes != nullptr &&
        std::find(notes->begin(), notes->end(), note) == notes->end()) {
      notes->push_back(note);
    }
    text.remove_prefix(n);
  }
  return {};
}

bool write_po_file(const PoHeader& header, const PoTranslations& translations, std::string& out,
                   std::string& why) {
  MemoryFile memory;
  if (!open_memory_file(memory, why)) {
    return false;
  }
  po_file_t file = po_file_create();
  fill_po_file(file, header, translations);
  PoProblems problems;
  const bool completed =
      guarded(problems, [&] { po_file_write(file, memory.path.c_str(), &problem_handler); });
  po_file_free(file);
  for (const PoProblem& p : problems.list) {
    if (p.severity != PO_SEVERITY_WARNING && why.empty()) {
      why = p.text;
    }
  }
  std::string text;
  const bool read = completed && why.empty() && read_memory_file(memory, text);
  const bool whole = read && entries_read_back(memory) == 1 + shown_slots().size();
  close_memory_file(memory);
  if (read && !whole) {
    why = "only " + std::to_string(text.size()) + " bytes of it could be written in memory";
  } else if (!read && why.empty()) {
    why = "the PO text cannot be read back from memory";
  }
  if (whole) {
    out += text;
  }
  return whole;
}

bool looks_like_po(std::string_view content) {
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (content.substr(0, byte_order_mark.size()) == byte_order_mark) {
    content.remove_prefix(byte_order_mark.size());
  }
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view line = trim_blanks(content.substr(0, end));
    if (!line.empty() && line.front() != '#' && line != "\r") {
      for (std::string_view keyword : {"msgid", "msgctxt", "domain"}) {
        if (line.substr(0, keyword.size()) == keyword) {
          return true;
        }
      }
      return false;
    }
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
  }
  return false;
}

bool read_po_file(std::string_view content, const std::string& name, std::vector<SlotText>& texts,
                  Output& output, bool translit) {
  // gettext's tools take no byte order mark, and its library would call it a syntax error: it
  // is named, and the rest read for what else is wrong.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  const bool marked = content.substr(0, byte_order_mark.size()) == byte_order_mark;
  if (marked) {
    fail(output, status_usage_error,
         where(name, 1) + "a byte order mark (U+FEFF) in front of the file: gettext's tools take "
                          "none; save it as UTF-8 without one");
    content.remove_prefix(byte_order_mark.size());
  }
  MemoryFile memory;
  std::string why;
  if (!open_memory_file(memory, why) || !write_all(memory.fd, content)) {
    const int error = errno;
    close_memory_file(memory);
    // Its copy in memory is a file: a file size limit stops it, not the input.
    if (why.empty() && error == EFBIG) {
      why = "not read: its copy for the PO reader would pass the file size limit: " +
            write_failure_text(error);
    }
    return fail(output, status_file_error, name + ": " + (why.empty() ? "cannot be read" : why)),
           false;
  }
  PoProblems problems;
  po_file_t file = nullptr;
  const bool completed =
      guarded(problems, [&] { file = po_file_read(memory.path.c_str(), &problem_handler); });
  close_memory_file(memory);
  bool fine = true;
  for (const PoProblem& p : problems.list) {
    if (p.severity != PO_SEVERITY_WARNING) {
      fail(output, status_usage_error, where(name, p.line) + p.text);
      fine = false;
    }
  }
  if (!completed || file == nullptr || !fine) {
    if (fine) {
      fail(output, status_usage_error, name + ": cannot be read as a PO file");
    }
    if (completed && file != nullptr) {
      po_file_free(file);
    }
    return false;
  }
  PoWalk walk{.name = name,
              .texts = texts,
              .output = output,
              .translit = translit,
              .obsolete_lines = obsolete_msgstr_lines(content),
              .line_of_slot = {}};
  walk_entries(walk, file);
  po_file_free(file);
  if (walk.untranslated > 0) {
    warn(output, name + ": " + entries(walk.untranslated, "untranslated") +
                     " left out: their slots keep the built-in texts");
  }
  if (walk.fuzzy > 0) {
    warn(output, name + ": " + entries(walk.fuzzy, "fuzzy") +
                     " left out, as msgfmt leaves them out: their slots keep the built-in texts");
  }
  if (walk.obsolete > 0) {
    warn(output, name + ": " + entries(walk.obsolete, "obsolete") + " ignored");
  }
  return walk.fine && !marked;
}

} // namespace ptm
