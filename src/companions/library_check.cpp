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
#include "companions/journal_notice.h"
#include "companions/json_text.h"
#include "companions/library_walk.h"
#include "companions/text_checks.h"
#include "companions/text_commands.h"
#include "platform/cp437.h"
#include "reslib/journal.h"
#include "reslib/library_format.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

// What the installer uses a library file for, by its name.
enum class Use : std::uint8_t { main_library, drivers, texts, other };

// The use of a library file, and for a driver library the kind it offers.
struct Role {
  Use use = Use::other;
  const DriverKindInfo* kind = nullptr; // for Use::drivers
};

// One thing check found: about the file, or about one entry of it.
struct Finding {
  bool note = false; // information only
  bool about_entry = false;
  WalkedEntry entry;
  std::string what;
  std::string journal; // about the journal beside the file: its JSON member's value
};

// What check has found so far.
struct Findings {
  std::string file; // as the user named it, fit for a message
  std::vector<Finding> found;
  bool problem = false;
};

// Returns the role of the file at `path`, by its name without the directory, as the installer
// names its files: PTM.RES, the driver library of each kind, PTMINSTL.RES.
Role role_of(const std::string& path) {
  const auto named = [&path](const char* name) {
    return equal_ignoring_ascii_case(name_of(path), name);
  };
  if (named(main_library_name)) {
    return {Use::main_library};
  }
  for (const DriverKindInfo& info : driver_kinds) {
    if (named(info.library_name)) {
      return {Use::drivers, &info};
    }
  }
  return {named(text_library_name) ? Use::texts : Use::other};
}

// Notes a problem: something the installer passes over or trips on.
void problem(Findings& findings, const std::string& what) {
  findings.found.push_back({false, false, {}, what, {}});
  findings.problem = true;
}

// Notes a problem with `entry`.
void problem(Findings& findings, const WalkedEntry& entry, const std::string& what) {
  findings.found.push_back({false, true, entry, what, {}});
  findings.problem = true;
}

// Notes information that is no problem.
void note(Findings& findings, const std::string& what) {
  findings.found.push_back({true, false, {}, what, {}});
}

// Notes information about `entry` that is no problem.
void note(Findings& findings, const WalkedEntry& entry, const std::string& what) {
  findings.found.push_back({true, true, entry, what, {}});
}

// Returns "entry K (TYPE/ID at OFFSET): " for `entry`.
std::string about(const WalkedEntry& entry) {
  return "entry " + std::to_string(entry.index) + " (" + entry_label(entry) + "): ";
}

// Returns `findings` one a line, as FILE: [note: ][entry K (TYPE/ID at OFFSET): ]WHAT.
std::string findings_lines(const Findings& findings) {
  std::string lines;
  for (const Finding& f : findings.found) {
    lines += findings.file + ": " + (f.note ? "note: " : "") +
             (f.about_entry ? about(f.entry) : std::string()) + f.what + "\n";
  }
  return lines;
}

// Returns `findings` as a JSON array of one object a finding.
std::string findings_json(const Findings& findings) {
  std::vector<std::string> objects;
  for (const Finding& f : findings.found) {
    std::vector<JsonMember> members = {{"file", json_string(findings.file)},
                                       {"note", json_bool(f.note)}};
    if (f.about_entry) {
      members.push_back({"entry", json_number(f.entry.index)});
      members.push_back({"type", json_string(type_text(f.entry.header.type))});
      members.push_back({"id", json_number(f.entry.header.id)});
      members.push_back({"offset", json_number(f.entry.offset)});
    }
    members.push_back({"finding", json_string(f.what)});
    if (!f.journal.empty()) {
      members.push_back({"journal", f.journal});
    }
    objects.push_back(json_inline_object(members));
  }
  return json_lines(objects);
}

// Tells whether the catalogs of `role` are built from `entry`'s kind of driver.
bool catalog_reads(Role role, const WalkedEntry& entry) {
  switch (role.use) {
    case Use::drivers:
      return entry.kind == role.kind->kind;
    case Use::other:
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
  problem(findings, entry,
          std::string("the ") + kind_info(entry.kind).adjective +
              " catalog passes it over: " + passed_over_because(entry));
}

// Checks that `entry` of a driver library is of the type its catalog reads at all.
void check_type(Findings& findings, Role role, const WalkedEntry& entry) {
  if (role.use != Use::drivers || type_matches(entry.header, role.kind->type)) {
    return;
  }
  problem(findings, entry,
          std::string("the ") + role.kind->adjective + " catalog passes it over: its type is not " +
              role.kind->type + " (types are compared exactly)");
}

// Tells whether the texts of a file of `role` are checked.
bool reads_texts(Role role) {
  return role.use == Use::texts || role.use == Use::other;
}

// Checks `entry` as a text the overrides would apply.
void check_text(Findings& findings, Role role, const WalkedEntry& entry) {
  const TextEntryVerdict verdict = text_entry_verdict(entry.header);
  if (!reads_texts(role) || verdict == TextEntryVerdict::applied ||
      verdict == TextEntryVerdict::not_text) {
    return;
  }
  const bool fixed = entry.header.type == fixed_text_entry_type;
  std::string why;
  if (verdict == TextEntryVerdict::no_slot) {
    why = fixed ? "its id is no text of its type (" + std::to_string(first_fixed_text) + " to " +
                      std::to_string(text_count - 1) + ")"
                : "its id is no slot (0 to " + std::to_string(message_slot_count - 1) + ")";
  } else if (fixed) {
    why = std::to_string(entry.header.length) + " bytes, more than the " +
          std::to_string(text_room(static_cast<int>(entry.header.id)) + 1) + " of " +
          slot_key(static_cast<int>(entry.header.id)) + " with its zero";
  } else {
    why = std::to_string(entry.header.length) + " bytes, more than the " +
          std::to_string(message_slot_size) + " of a slot";
  }
  problem(findings, entry, "the text overrides pass it over: " + why);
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

// Returns an entry index for each kind that says none is seen yet.
constexpr std::array<int, driver_kind_count> no_installed() {
  std::array<int, driver_kind_count> none{};
  none.fill(-1);
  return none;
}

// The earlier entries a later one may clash with.
struct Seen {
  std::map<std::pair<std::array<char, 4>, std::uint32_t>, std::uint16_t> first_of;
  std::array<int, driver_kind_count> first_installed = no_installed(); // in PTM.RES, by kind
};

// Checks `entry` of PTM.RES as a driver the lookup of the installed one would take; returns
// whether it is one.
bool check_installed(Findings& findings, const WalkedEntry& entry, Seen& seen) {
  for (const DriverKindInfo& info : driver_kinds) {
    if (!counts_as_installed(info.kind, entry.header)) {
      continue;
    }
    int& first = seen.first_installed[static_cast<std::size_t>(info.kind)];
    if (first >= 0) {
      problem(findings, entry,
              std::string("a second installed ") + info.adjective +
                  " driver: the installer takes entry " + std::to_string(first) +
                  ", the first, as the installed one");
    } else {
      first = entry.index;
    }
    return true;
  }
  return false;
}

// Checks `entry` against the entries before it: the same type and id, or in PTM.RES a second
// installed driver.
void check_repeats(Findings& findings, Role role, const WalkedEntry& entry, Seen& seen) {
  const auto key = std::make_pair(entry.header.type, entry.header.id);
  const auto earlier = seen.first_of.find(key);
  if (role.use == Use::main_library && check_installed(findings, entry, seen)) {
    // said, or the first
  } else if (earlier != seen.first_of.end()) {
    const std::string first = "entry " + std::to_string(earlier->second);
    if (reads_texts(role) && usable_text_entry(entry.header) &&
        entry.header.type == fixed_text_entry_type) {
      note(findings, entry,
           "applied after " + first + ", in place of the whole of text " +
               std::to_string(entry.header.id));
    } else if (reads_texts(role) && usable_text_entry(entry.header)) {
      note(findings, entry,
           "applied after " + first + ", over the first " + std::to_string(entry.header.length) +
               " bytes of slot " + std::to_string(entry.header.id));
    } else {
      problem(findings, entry,
              "the type and id of " + first + ": every search finds that one, never this one");
    }
  }
  seen.first_of.emplace(key, entry.index);
}

// Returns the finding of `entry` of `walk`, whose data run past the end of the file.
std::string cut_short_text(const LibraryWalk& walk, const WalkedEntry& entry) {
  return "cut short: its " + std::to_string(entry.header.length) +
         " data bytes run past the end of the file, at " + std::to_string(walk.file_size);
}

// Checks every entry of `walk`, then the end of the walk.
void check_walk(Findings& findings, Role role, const LibraryWalk& walk) {
  Seen seen;
  for (const WalkedEntry& entry : walk.entries) {
    const bool cut_short = walk.size_known && entry_end(entry) > walk.file_size;
    if (cut_short) {
      problem(findings, entry, cut_short_text(walk, entry));
    }
    check_repeats(findings, role, entry, seen);
    check_type(findings, role, entry);
    check_driver(findings, role, entry, cut_short);
    check_text(findings, role, entry);
  }
  if (walk.completed && walk.count == 0 && role.use == Use::drivers) {
    problem(findings, std::string("no entries: the installer offers no ") + role.kind->adjective +
                          " driver screen");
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

// Notes the journal beside the file `opened` (which check examines but never touches), named
// in the finding's JSON member too.
void check_journal(Findings& findings, const OpenedLibrary& opened) {
  const JournalSight& sight = opened.journal;
  const JournalVerdict& verdict = sight.verdict;
  // The name as found, which may be in another case: the one to remove by hand.
  const std::string beside =
      (verdict.path.empty() ? std::string(journal_file_name) : printable(name_of(verdict.path))) +
      " beside it";
  const std::string target = verdict.target != nullptr ? verdict.target : "it";
  const std::size_t before = findings.found.size();
  switch (verdict.status) {
    case JournalStatus::none:
      return;
    case JournalStatus::hot:
      if (!opened.journal_of_it) {
        note(findings, beside + " holds an edit of " + target +
                           " that did not end; ptminstl or ptmcfg rolls it back");
      } else if (!sight.shown_as_rollback) {
        problem(findings, beside + " holds an edit of " + target +
                              " that did not end: the file may be mid-edit until ptminstl or "
                              "ptmcfg rolls the edit back");
      } else if (rollback_changes_nothing(opened.handle)) {
        note(findings, beside + " holds an edit of " + target + " that left the file as it was " +
                           "before it: rolling it back changes nothing, and ptminstl or ptmcfg " +
                           "deletes it");
      } else {
        problem(findings, beside + " holds an edit of " + target + " that a crash cut off: the " +
                              "file is mid-edit until ptminstl or ptmcfg rolls the edit back, " +
                              "and is checked as the rollback will leave it");
      }
      break;
    case JournalStatus::torn:
      note(findings, beside + " was cut short before its edit began: no file was changed, and " +
                         "ptminstl or ptmcfg deletes it");
      break;
    case JournalStatus::refused:
      problem(findings, beside + ": " + journal_refusal_text(verdict.refusal) +
                            ": left where it is; ptminstl and ptmcfg change nothing here until " +
                            "it is removed by hand");
      break;
  }
  if (findings.found.size() > before) {
    findings.found.back().journal = journal_member(sight).value;
  }
}

} // namespace

int run_check(const Invocation& invocation, Output& output) {
  const std::string& path = invocation.args[0];
  Findings findings;
  findings.file = printable(path);
  OpenedLibrary opened;
  open_given_library(path, opened);
  switch (opened.result) {
    case LibraryOpening::cannot_open:
      return fail_on_file(output, status_for_cause(opened.problem.cause == FileCause::in_use),
                          findings.file + ": " + cause_words(opened.problem),
                          path == "-" ? std::string() : located_path(path),
                          cause_words(opened.problem));
    case LibraryOpening::not_library:
      problem(findings, opened.not_library);
      break;
    case LibraryOpening::opened: {
      if (opened.read_only) {
        problem(findings, cause_words(file_problem(FileCause::read_only)) +
                              ": the installer opens libraries for reading and writing, and "
                              "passes it over");
      }
      LibraryWalk walk;
      walk_library(opened.handle, walk);
      const Role role = role_of(path);
      check_walk(findings, role, walk);
      if (reads_texts(role)) {
        check_applied_texts(findings, opened.handle);
      }
      check_journal(findings, opened);
      close_found_library(opened.handle);
      break;
    }
  }
  if (opened.result == LibraryOpening::not_library) {
    check_journal(findings, opened);
  }
  output.out +=
      has_option(invocation, "--json") ? findings_json(findings) : findings_lines(findings);
  return findings.problem ? status_file_error : status_ok;
}

std::string library_damage(LibraryHandle library) {
  LibraryWalk walk;
  walk_library(library, walk);
  for (const WalkedEntry& entry : walk.entries) {
    if (walk.size_known && entry_end(entry) > walk.file_size) {
      return about(entry) + cut_short_text(walk, entry);
    }
  }
  return walk.completed ? std::string() : walk.broken;
}

} // namespace ptm
