// check: the findings of one walk over a library, by what the installer does with the file it
// stands for (PTM.RES, a driver library, PTMINSTL.RES; for another name, all but what holds for
// PTM.RES alone).
#include "companions/library_commands.h"

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "companions/glyph_text.h"
#include "companions/library_walk.h"
#include "companions/text_checks.h"
#include "companions/text_commands.h"
#include "console/cp437.h"
#include "main/message_table.h"
#include "main/text_overrides.h"
#include "reslib/library_format.h"

namespace ptm {
namespace {

// What the installer uses a library file for, by its name.
enum class Role : std::uint8_t { main_library, svga_library, printer_library, texts, other };

struct RoleName {
  const char* name;
  Role role;
};

constexpr RoleName role_names[] = {
    {"PTM.RES", Role::main_library},
    {"PTMDRV.RES", Role::svga_library},
    {"PTMPDR.RES", Role::printer_library},
    {"PTMINSTL.RES", Role::texts},
};

constexpr const char* kind_adjectives[] = {"Super VGA", "printer"};

// What check has found so far.
struct Findings {
  std::string file; // as the user named it, fit for a message
  std::string lines;
  bool problem = false;
};

// Returns the role of the file at `path`, by its name without the directory.
Role role_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const RoleName& r : role_names) {
    if (equal_ignoring_ascii_case(name, r.name)) {
      return r.role;
    }
  }
  return Role::other;
}

// Notes a problem: something the installer passes over or trips on.
void problem(Findings& findings, const std::string& what) {
  findings.lines += findings.file + ": " + what + "\n";
  findings.problem = true;
}

// Notes information that is no problem.
void note(Findings& findings, const std::string& what) {
  findings.lines += findings.file + ": note: " + what + "\n";
}

// Returns "entry K (TYPE/ID at OFFSET): " for `entry`.
std::string about(const WalkedEntry& entry) {
  return "entry " + std::to_string(entry.index) + " (" + entry_label(entry) + "): ";
}

// Tells whether the catalogs of `role` are built from `entry`'s kind of driver.
bool catalog_reads(Role role, const WalkedEntry& entry) {
  switch (role) {
    case Role::svga_library:
      return entry.kind == DriverKind::svga;
    case Role::printer_library:
      return entry.kind == DriverKind::printer;
    case Role::other:
      return true;
    default:
      return false;
  }
}

// Returns why the catalog passes over the driver resource `entry`.
std::string passed_over_because(const WalkedEntry& entry) {
  const DriverKindInfo& info = kind_info(entry.kind);
  switch (entry.verdict) {
    case DriverVerdict::too_short:
      return std::to_string(entry.header.length) + " bytes, shorter than the " +
             std::to_string(driver_signature_size + info.header_length) +
             " of a signature and a driver header";
    case DriverVerdict::wrong_signature:
      return std::string("it does not begin with ") + info.signature;
    case DriverVerdict::bad_name:
      return "its name has no terminating zero inside the driver header";
    case DriverVerdict::no_memory:
      return "no memory to read it";
    default:
      return "its data cannot be read in full";
  }
}

// Checks `entry` as the driver resource of its kind.
void check_driver(Findings& findings, Role role, const WalkedEntry& entry, bool cut_short) {
  if (!entry.driver_type || entry.verdict == DriverVerdict::accepted ||
      !catalog_reads(role, entry)) {
    return;
  }
  if (cut_short && entry.verdict == DriverVerdict::unreadable) {
    return; // said already
  }
  problem(findings, about(entry) + "the " + kind_adjectives[static_cast<int>(entry.kind)] +
                        " catalog passes it over: " + passed_over_because(entry));
}

// Tells whether the texts of a file of `role` are checked.
bool reads_texts(Role role) {
  return role == Role::texts || role == Role::other;
}

// Checks `entry` as a text the overrides would apply.
void check_text(Findings& findings, Role role, const WalkedEntry& entry) {
  const TextEntryVerdict verdict = text_entry_verdict(entry.header);
  if (!reads_texts(role) || verdict == TextEntryVerdict::applied ||
      verdict == TextEntryVerdict::not_text) {
    return;
  }
  const std::string why =
      verdict == TextEntryVerdict::no_slot
          ? "its id is no slot (0 to " + std::to_string(message_slot_count - 1) + ")"
          : std::to_string(entry.header.length) + " bytes, more than the " +
                std::to_string(message_slot_size) + " of a slot";
  problem(findings, about(entry) + "the text overrides pass it over: " + why);
}

// Checks the texts the overrides of `library` put in place, as texts shows them, by the rules
// of build-texts: a text it would refuse is a problem. What it would only warn of is left to
// build-texts, which a translator runs.
void check_applied_texts(Findings& findings, LibraryHandle library) {
  AppliedTexts applied;
  (void)apply_texts(library, applied); // a walk that breaks off is a finding of its own
  const std::vector<SlotText> texts = replaced_texts(applied);
  for (const TextFinding& f : check_texts(texts)) {
    if (f.error) {
      problem(findings, f.what + ": texts shows it, but build-texts would refuse it");
    }
  }
}

// The earlier entries a later one may clash with.
struct Seen {
  std::map<std::pair<std::array<char, 4>, std::uint32_t>, std::uint16_t> first_of;
  int first_printer_driver = -1;
};

// Checks `entry` against the entries before it: the same type and id, or in PTM.RES a second
// installed driver.
void check_repeats(Findings& findings, Role role, const WalkedEntry& entry, Seen& seen) {
  const auto key = std::make_pair(entry.header.type, entry.header.id);
  const auto earlier = seen.first_of.find(key);
  const bool printer = entry.driver_type && entry.kind == DriverKind::printer;
  if (role == Role::main_library && printer) {
    if (seen.first_printer_driver >= 0) {
      problem(findings, about(entry) + "a second printer driver: the installer takes entry " +
                            std::to_string(seen.first_printer_driver) +
                            ", the first, as the installed one");
    } else {
      seen.first_printer_driver = entry.index;
    }
  } else if (earlier != seen.first_of.end()) {
    const std::string first = "entry " + std::to_string(earlier->second);
    if (reads_texts(role) && usable_text_entry(entry.header)) {
      note(findings, about(entry) + "applied after " + first + ", over the first " +
                         std::to_string(entry.header.length) + " bytes of slot " +
                         std::to_string(entry.header.id));
    } else if (role == Role::main_library && entry.driver_type &&
               entry.header.id == kind_info(DriverKind::svga).installed_id) {
      problem(findings, about(entry) + "a second installed Super VGA driver: the installer " +
                            "finds " + first + " and never this one");
    } else {
      problem(findings, about(entry) + "the type and id of " + first +
                            ": every search finds that one, never this one");
    }
  }
  seen.first_of.emplace(key, entry.index);
}

// Checks every entry of `walk`, then the end of the walk.
void check_walk(Findings& findings, Role role, const LibraryWalk& walk) {
  Seen seen;
  for (const WalkedEntry& entry : walk.entries) {
    const bool cut_short = walk.size_known && entry_end(entry) > walk.file_size;
    if (cut_short) {
      problem(findings, about(entry) + "cut short: its " + std::to_string(entry.header.length) +
                            " data bytes run past the end of the file, at " +
                            std::to_string(walk.file_size));
    }
    check_repeats(findings, role, entry, seen);
    check_driver(findings, role, entry, cut_short);
    check_text(findings, role, entry);
  }
  if (!walk.completed) {
    problem(findings, walk.broken);
    return;
  }
  const std::uint64_t area_end =
      walk.entries.empty() ? library_header_size : entry_end(walk.entries.back());
  if (walk.size_known && walk.file_size > area_end) {
    note(findings, std::to_string(walk.file_size - area_end) +
                       " bytes behind the entry area (from " + std::to_string(area_end) +
                       "), which no walk reads");
  }
}

} // namespace

int run_check(const Invocation& invocation, Output& output) {
  const std::string& path = invocation.args[0];
  Findings findings;
  findings.file = printable(path);
  LibraryHandle library = 0;
  std::string why;
  switch (open_inspected_library(path, library, why)) {
    case LibraryOpening::cannot_open:
      return fail(output, status_file_error, findings.file + ": " + why);
    case LibraryOpening::not_library:
      problem(findings, why);
      break;
    case LibraryOpening::opened: {
      LibraryWalk walk;
      walk_library(library, walk);
      const Role role = role_of(path);
      check_walk(findings, role, walk);
      if (reads_texts(role)) {
        check_applied_texts(findings, library);
      }
      close_library(library);
      break;
    }
  }
  output.out += findings.lines;
  return findings.problem ? status_file_error : status_ok;
}

} // namespace ptm
