// The driver catalogs for ptmcfg: opened in the installer's order (PTM.RES, then the kind's
// library and its catalog), listed in catalog order with the installed driver's mark, and a
// driver installed by the installer's own installation once it is known to change something.
#include "companions/driver_commands.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "companions/closest_name.h"
#include "companions/completion.h"
#include "companions/glyph_text.h"
#include "companions/installation.h"
#include "companions/journal_notice.h"
#include "companions/json_text.h"
#include "companions/library_commands.h"
#include "model/driver_replace.h"
#include "platform/file_io.h"
#include "platform/file_lookup.h"
#include "platform/visible_text.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// Returns what the companions call the drivers of `kind` in messages: "Super VGA drivers".
std::string drivers_described(DriverKind kind) {
  return std::string(kind_info(kind).adjective) + " drivers";
}

// Returns the kinds' names on the command line as a choice: "svga or printer".
std::string kind_choices() {
  std::string choices;
  for (std::size_t k = 0; k < driver_kind_count; ++k) {
    choices += k == 0 ? "" : k + 1 < driver_kind_count ? ", " : " or ";
    choices += driver_kinds[k].argument;
  }
  return choices;
}

// Returns why the installer would not offer the drivers of `kind`.
std::string not_offered_text(DriverKind kind, const std::string& why) {
  return "the installer offers no " + drivers_described(kind) + ": " + why;
}

// Reports that the installer offers no drivers of `kind`, and why; returns false.
bool not_offered(Output& output, DriverKind kind, const std::string& why) {
  fail(output, status_file_error, not_offered_text(kind, why));
  return false;
}

// Returns where the file `name` of the current directory is, as the user would locate it.
std::string located_file(const char* name) {
  const FileLookup lookup = look_up_file(name);
  return located_path(lookup.path.empty() ? name : lookup.path);
}

// Reports that an edit holds the library `name` still, worth a retry; returns false.
bool held_by_an_edit(Output& output, const char* name) {
  fail_on_file(output, status_in_use, std::string(name) + " is in use", located_file(name),
               cause_words(file_problem(FileCause::in_use)));
  return false;
}

// Returns "NAME: why" for the library `name` that did not open as `opened` tells.
std::string opening_failure(const char* name, const OpenedLibrary& opened) {
  return opened.result == LibraryOpening::not_library
             ? std::string(name) + ": " + opened.not_library
             : file_problem_text(name, opened.problem);
}

// Returns why the installer would not offer the screen of `offer`, though its libraries could
// be read (one of them read-only); empty when it would.
std::string unoffered_because(const DriverOffer& offer) {
  const FileProblem read_only = file_problem(FileCause::read_only);
  if (offer.main_read_only) {
    return file_problem_text(main_library_name, read_only);
  }
  return offer.driver_read_only ? file_problem_text(kind_info(offer.kind).library_name, read_only)
                                : std::string();
}

// Warns where the installer would not offer the screen of `offer`.
void warn_if_unoffered(const DriverOffer& offer, Output& output) {
  if (const std::string why = unoffered_because(offer); !why.empty()) {
    warn(output, not_offered_text(offer.kind, why));
  }
}

// Reports the trouble that kept the catalog of `kind` from listing every driver, with the
// installer's text for it; returns false.
bool catalog_failed(Output& output, DriverKind kind, CatalogTrouble trouble) {
  const bool memory = trouble == CatalogTrouble::no_memory;
  fail(output, status_file_error,
       glyph_text(installation_error_text(memory ? slot::memory_error : slot::read_error)) + ": " +
           kind_info(kind).library_name +
           (memory ? ": no memory to read every driver" : ": not every driver could be read"));
  return false;
}

// Reports that the installed driver could not be read (or compared with the chosen one);
// returns status_file_error.
int installed_unreadable(Output& output, bool compared) {
  return fail(output, status_file_error,
              glyph_text(installation_error_text(slot::read_error)) + ": " + main_library_name +
                  (compared ? ": the installed driver cannot be compared with the chosen one"
                            : ": the installed driver cannot be read"));
}

// Returns the catalog index of the driver installed in PTM.RES into `installed`; false, with the
// error reported, when a read failed on the way.
bool installed_driver(const DriverOffer& offer, std::uint16_t& installed, Output& output) {
  CatalogTrouble trouble = CatalogTrouble::none;
  installed =
      find_installed_driver_reporting(offer.kind, offer.main_library, offer.catalog, trouble);
  if (trouble != CatalogTrouble::none) {
    installed_unreadable(output, false);
    return false;
  }
  return true;
}

// Opens the installation for `use` and what its driver screen of the kind named in the
// invocation works on, as the installer's start-up does; returns status_ok, else the status of
// the error reported, with everything closed again.
int open_kind(const Invocation& invocation, ExeUse use, Installation& installation,
              DriverOffer& offer, Output& output) {
  const FileAccess main_access = use == ExeUse::inspect ? FileAccess::read : FileAccess::update;
  DriverKind kind = DriverKind::svga;
  parse_driver_kind(invocation.args[0], kind);
  if (!open_installation(installation, use, invocation.wait_ms, output)) {
    return reported_status(output);
  }
  if (use != ExeUse::inspect) {
    warn_if_installer_would_stop(installation, output); // PTM.RES is what is written
  }
  // A prediction rolls nothing back: it reads PTM.RES as the rollback would leave it.
  const bool opened = open_driver_offer(kind, offer, output, main_access, invocation.wait_ms,
                                        use == ExeUse::predict);
  if (use != ExeUse::change) {
    // PTM.RES read through its journal's rollback is the sight to tell; else the examination
    // the opening of PTM.EXE made.
    if (opened && offer.main_journal.shown_as_rollback) {
      installation.journal = offer.main_journal;
    }
    tell_installation_journal(installation, opened, output);
  }
  if (!opened) {
    close_installation(installation);
    return reported_status(output);
  }
  return status_ok;
}

// Adds the member naming the journal of `installation` to `members`, when there is one.
void add_journal_member(const Installation& installation, std::vector<JsonMember>& members) {
  if (installation.journal.verdict.status != JournalStatus::none) {
    members.push_back(journal_member(installation.journal));
  }
}

// Returns the name of catalog entry `index` as drivers lists it, in UTF-8.
std::string listed_name(const DriverOffer& offer, std::uint16_t index) {
  return glyph_text(entry_name(offer.catalog, index));
}

// Returns the names of the catalog as drivers lists them, for "did you mean".
std::vector<std::string> listed_names(const DriverOffer& offer) {
  std::vector<std::string> names;
  for (std::uint16_t i = 0; i < offer.catalog.entry_count; ++i) {
    names.push_back(listed_name(offer, i));
  }
  return names;
}

// Reports that the catalog has no driver named `name`, with the closest one; returns
// status_usage_error.
int unknown_driver(const DriverOffer& offer, const std::string& name, Output& output) {
  const std::vector<std::string> names = listed_names(offer);
  const std::vector<std::string_view> views(names.begin(), names.end());
  return fail(output, status_usage_error,
              std::string("no ") + kind_info(offer.kind).argument + " driver named '" +
                  printable(name) + "'" + did_you_mean(name, views));
}

// Returns how the installed copy stands, in a word, for the catalog entry `installed` the
// screen marks and what compare_installed found of it.
const char* copy_word(std::uint16_t installed, InstalledCopy copy) {
  if (installed == 0) {
    return copy == InstalledCopy::same ? "none" : "not_in_catalog";
  }
  return copy == InstalledCopy::same ? "catalog" : "differs";
}

// Returns the state of a kind whose screen the installer does not offer, for `why`.
std::string unoffered_state(const std::string& why) {
  return json_nested_object({{"offered", json_bool(false)},
                             {"reason", json_string(why)},
                             {"drivers", json_array({})},
                             {"installed", "null"},
                             {"installed_name", "null"},
                             {"copy", "null"}},
                            2);
}

// Puts the state of the drivers of `kind` into `state` (see driver_state_member); false, with
// the error reported, where a file is in use or a read failed.
bool kind_state(Installation& installation, DriverKind kind, std::int64_t wait_ms,
                std::string& state, bool& reads_main_library, Output& output) {
  DriverOffer offer;
  Output trial;
  trial.program = output.program;
  if (!open_driver_offer(kind, offer, trial, FileAccess::read, wait_ms)) {
    const std::string prefix = std::string(output.program) + ": " + not_offered_text(kind, "");
    if (trial.err.compare(0, prefix.size(), prefix) == 0) {
      std::string why = trial.err.substr(prefix.size());
      while (!why.empty() && why.back() == '\n') {
        why.pop_back();
      }
      state = unoffered_state(why);
      return true;
    }
    // Not a state of the installation but a failure: it is told as drivers tells it, waiting no
    // longer.
    if (!open_driver_offer(kind, offer, output, FileAccess::read, 0)) {
      return false;
    }
  }
  reads_main_library = true;
  if (offer.main_journal.shown_as_rollback) {
    installation.journal = offer.main_journal;
  }
  std::uint16_t installed = 0;
  const bool looked_up = installed_driver(offer, installed, output);
  const InstalledCopy copy = looked_up
                                 ? compare_installed(kind, offer.main_library, offer.driver_library,
                                                     offer.catalog, installed)
                                 : InstalledCopy::unknown;
  if (looked_up && copy == InstalledCopy::unknown) {
    installed_unreadable(output, true);
  }
  if (copy != InstalledCopy::unknown) {
    std::vector<std::string> names;
    for (std::uint16_t i = 0; i < offer.catalog.entry_count; ++i) {
      names.push_back(json_string(listed_name(offer, i)));
    }
    const std::string why = unoffered_because(offer);
    state = json_nested_object({{"offered", json_bool(why.empty())},
                                {"reason", why.empty() ? "null" : json_string(why)},
                                {"drivers", json_array(names)},
                                {"installed", json_number(installed)},
                                {"installed_name", json_string(listed_name(offer, installed))},
                                {"copy", json_string(copy_word(installed, copy))}},
                               2);
  }
  close_driver_offer(offer);
  return copy != InstalledCopy::unknown;
}

// What an installation of one catalog entry is about.
struct InstallPlan {
  std::uint16_t installed = 0; // the entry the screen marks
  std::uint16_t chosen = 0;
  bool changes = true; // the installed copy is not the chosen one's, byte for byte
};

// Returns why `plan` changes something though the driver the screen marks is the one chosen, as
// a JSON string; null where the names tell it, or nothing changes.
std::string change_reason(const InstallPlan& plan) {
  if (!plan.changes || plan.installed != plan.chosen) {
    return "null";
  }
  return json_string(plan.chosen == 0
                         ? "a driver the catalog does not list is installed"
                         : "the installed copy is not the catalog's, byte for byte, or not the "
                           "only one");
}

// Returns what install says of `plan`: the JSON object of --json (naming the journal of
// `installation` when there is one), or with -n the line KIND: OLD -> NEW when it changes
// something.
std::string plan_text(const Invocation& invocation, const Installation& installation,
                      const DriverOffer& offer, const InstallPlan& plan) {
  const std::string kind = kind_info(offer.kind).argument;
  if (has_option(invocation, "--json")) {
    std::vector<JsonMember> members = {{"changed", json_bool(plan.changes)},
                                       {"kind", json_string(kind)},
                                       {"old", json_string(listed_name(offer, plan.installed))},
                                       {"new", json_string(listed_name(offer, plan.chosen))},
                                       {"reason", change_reason(plan)}};
    add_journal_member(installation, members);
    return json_object(members);
  }
  if (has_option(invocation, "-n") && plan.changes) {
    return kind + ": " + listed_name(offer, plan.installed) + " -> " +
           listed_name(offer, plan.chosen) + "\n";
  }
  return {};
}

// Opens PTM.RES of `offer`, read so far, for writing as the installation writes it: in place of
// the descriptor it was read through, or with `check_only` only to see that it can be, and
// closed again; false, with why in the offer's main_write_problem (a read-only file system, no
// permission).
bool open_main_library_for_writing(DriverOffer& offer, bool check_only) {
  const FileLookup main = look_up_file(main_library_name);
  const int writable = reopen_for_update(handle_descriptor(offer.main_library), main.path.c_str(),
                                         offer.main_write_problem);
  if (writable < 0) {
    return false;
  }
  if (check_only) {
    ::close(writable);
    return true;
  }
  // In the place of the one read through, whose shared lock goes with it: the same handle, so
  // the installation reads and writes as the screen's does.
  if (const int error = file_take_descriptor(offer.main_library, writable); error != 0) {
    offer.main_write_problem = system_problem(error, {});
    return false;
  }
  return true;
}

// Installs the catalog entry of `plan` with the installer's installation, waiting up to
// `wait_ms` for the lock of PTM.RES, or with `check_only` goes as far as its first write and
// writes nothing; returns the exit status.
int install_entry(DriverOffer& offer, const InstallPlan& plan, std::int64_t wait_ms,
                  bool check_only, Output& output) {
  if (offer.main_writable && !open_main_library_for_writing(offer, check_only)) {
    offer.main_writable = false;
  }
  if (!offer.main_writable) {
    const std::string why = file_problem_text(main_library_name, offer.main_write_problem);
    fail_on_file(output, status_file_error, not_offered_text(offer.kind, why),
                 located_file(main_library_name), cause_words(offer.main_write_problem));
    return status_file_error;
  }
  ReplaceReport report;
  report.check_only = check_only;
  // The shared lock it was read under gives way to the edit's exclusive one.
  file_unlock(offer.main_library);
  forget_write_failure();
  const int failure = replace_driver_reporting(offer.kind, offer.main_library, offer.driver_library,
                                               offer.catalog, plan.chosen, report, wait_ms);
  if (failure == 0) {
    output.changed = !check_only;
    warn_if_shared(offer.main_links, main_library_name, output);
    if (!check_only) {
      warn_if_commit_unsynced(main_library_name, output);
    }
    return status_ok;
  }
  // The screen says "Write error" for all three; a script is told which it was.
  if (report.in_use) {
    held_by_an_edit(output, main_library_name);
    return status_in_use;
  }
  const std::string message = glyph_text(installation_error_text(failure));
  if (failure != slot::write_error) {
    // The chosen driver could not be had: PTM.RES was not touched.
    const char* library_name = kind_info(offer.kind).library_name;
    return fail_on_file(output, status_file_error, message, located_file(library_name), {});
  }
  const std::string located = located_file(main_library_name);
  // A walk that broke off may have met a failing read: damage is what a second walk finds.
  const std::string damage = report.damaged ? library_damage(offer.main_library) : std::string();
  if (!damage.empty()) {
    return fail_on_file(output, status_file_error,
                        visible_text(directory_of(located)) + ": " + main_library_name +
                            ": damaged: " + damage,
                        located, {});
  }
  return fail_write(output, located, main_library_name, message, first_write_failure(),
                    !check_only);
}

} // namespace

bool parse_driver_kind(std::string_view name, DriverKind& kind) {
  for (const DriverKindInfo& info : driver_kinds) {
    if (name == info.argument) {
      kind = info.kind;
      return true;
    }
  }
  return false;
}

int offer_kinds(const ProgramSpec&, std::string_view, Output& output) {
  for (const DriverKindInfo& info : driver_kinds) {
    add_candidate(output, info.argument);
  }
  return status_ok;
}

bool open_driver_offer(DriverKind kind, DriverOffer& offer, Output& output, FileAccess main_access,
                       std::int64_t wait_ms, bool through_journal) {
  offer = DriverOffer{};
  offer.kind = kind;
  const FileLookup main = look_up_file(main_library_name);
  // An edit holds the journal's locks, and rolls back what a crash left first: only a reader
  // (or a prediction of the edit) sees PTM.RES through a journal. Even for an installation it
  // is read first: one that changes nothing opens nothing for writing.
  const LibraryReading reading{FileAccess::read, wait_ms,
                               main_access == FileAccess::read || through_journal};
  const OpenedLibrary opened = open_found_library(main, reading);
  offer.main_writable = main_access == FileAccess::update && !opened.read_only;
  if (main_access == FileAccess::update && opened.read_only) {
    offer.main_write_problem = file_problem(FileCause::read_only);
  }
  if (opened.problem.cause == FileCause::in_use) {
    return held_by_an_edit(output, main_library_name);
  }
  if (opened.result != LibraryOpening::opened) {
    return not_offered(output, kind, opening_failure(main_library_name, opened));
  }
  offer.main_library = opened.handle;
  offer.main_read_only = opened.read_only;
  offer.main_links = opened.links;
  offer.main_journal = opened.journal;
  const char* library_name = kind_info(kind).library_name;
  const OpenedLibrary drivers =
      open_found_library(look_up_file(library_name), {FileAccess::read, wait_ms, false});
  if (drivers.problem.cause == FileCause::in_use) {
    close_driver_offer(offer);
    return held_by_an_edit(output, library_name);
  }
  if (drivers.result != LibraryOpening::opened) {
    close_driver_offer(offer);
    return not_offered(output, kind, opening_failure(library_name, drivers));
  }
  offer.driver_library = drivers.handle;
  offer.driver_read_only = drivers.read_only;
  CatalogTrouble trouble = CatalogTrouble::none;
  const bool built = build_catalog_reporting(kind, offer.driver_library, offer.catalog, trouble);
  // With no memory for the catalog, build_catalog has closed the library already.
  const bool no_memory = offer.driver_library == 0;
  if (trouble != CatalogTrouble::none) {
    close_driver_offer(offer);
    return catalog_failed(output, kind, trouble);
  }
  if (!built) {
    close_driver_offer(offer);
    return not_offered(output, kind,
                       no_memory ? std::string("no memory for the catalog")
                                 : std::string(library_name) + " holds no entries");
  }
  return true;
}

void close_driver_offer(DriverOffer& offer) {
  release_catalog(offer.catalog);
  for (LibraryHandle* library : {&offer.main_library, &offer.driver_library}) {
    if (*library != 0) {
      close_found_library(*library);
      *library = 0;
    }
  }
}

int check_kind(const Invocation& invocation, Output& output) {
  DriverKind kind = DriverKind::svga;
  if (parse_driver_kind(invocation.args[0], kind)) {
    return status_ok;
  }
  return fail(output, status_usage_error,
              "unknown kind of driver '" + printable(invocation.args[0]) + "' (" + kind_choices() +
                  ")");
}

bool driver_state_member(Installation& installation, std::int64_t wait_ms, JsonMember& member,
                         bool& reads_main_library, Output& output) {
  std::vector<JsonMember> kinds;
  for (const DriverKindInfo& info : driver_kinds) {
    std::string state;
    if (!kind_state(installation, info.kind, wait_ms, state, reads_main_library, output)) {
      return false;
    }
    kinds.push_back({info.argument, state});
  }
  member = {"drivers", json_nested_object(kinds, 1)};
  return true;
}

int run_drivers(const Invocation& invocation, Output& output) {
  Installation installation;
  DriverOffer offer;
  if (const int status = open_kind(invocation, ExeUse::inspect, installation, offer, output);
      status != status_ok) {
    return status;
  }
  std::uint16_t installed = 0;
  if (!installed_driver(offer, installed, output)) {
    close_driver_offer(offer);
    close_installation(installation);
    return status_file_error;
  }
  // What an installation here would stop at before it wrote a byte.
  if (const std::string damage = library_damage(offer.main_library); !damage.empty()) {
    warn(output,
         std::string(main_library_name) + ": damaged: " + damage + ": an installation here fails");
  }
  std::vector<std::string> names;
  for (std::uint16_t i = 0; i < offer.catalog.entry_count; ++i) {
    const std::string name = listed_name(offer, i);
    names.push_back(json_string(name));
    if (!has_option(invocation, "--json")) {
      output.out += (i == installed ? "* " : "  ") + name + "\n";
    }
  }
  if (has_option(invocation, "--json")) {
    std::vector<JsonMember> members = {{"drivers", json_array(names)},
                                       {"installed", json_number(installed)}};
    add_journal_member(installation, members);
    output.out += json_object(members);
  }
  warn_if_unoffered(offer, output);
  close_driver_offer(offer);
  close_installation(installation);
  return status_ok;
}

int run_install(const Invocation& invocation, Output& output) {
  const bool dry_run = has_option(invocation, "-n");
  Installation installation;
  DriverOffer offer;
  // PTM.EXE stays locked meanwhile, so no installer runs on the same libraries.
  if (const int status = open_kind(invocation, dry_run ? ExeUse::predict : ExeUse::change,
                                   installation, offer, output);
      status != status_ok) {
    return status;
  }
  const std::string& name = invocation.args[1];
  std::string wanted;
  const int chosen = cp437_text(name, wanted) ? find_catalog_name(offer.catalog, wanted) : -1;
  int status = status_ok;
  if (chosen < 0) {
    status = unknown_driver(offer, name, output);
  } else {
    InstallPlan plan;
    plan.chosen = static_cast<std::uint16_t>(chosen);
    const bool looked_up = installed_driver(offer, plan.installed, output);
    const InstalledCopy copy =
        looked_up ? compare_installed(offer.kind, offer.main_library, offer.driver_library,
                                      offer.catalog, plan.chosen)
                  : InstalledCopy::unknown;
    plan.changes = copy != InstalledCopy::same;
    if (!looked_up) {
      status = status_file_error; // said already
    } else if (copy == InstalledCopy::unknown) {
      status = installed_unreadable(output, true);
    } else if (plan.changes) {
      if (offer.main_writable) {
        warn_if_unoffered(offer, output); // the driver library is only read
      }
      // -n goes as far as the installation's first write and fails where it would.
      status = install_entry(offer, plan, invocation.wait_ms, dry_run, output);
    } else {
      warn_if_unoffered(offer, output);
    }
    if (status == status_ok) {
      output.out += plan_text(invocation, installation, offer, plan);
    }
  }
  close_driver_offer(offer);
  close_installation(installation);
  return status;
}

} // namespace ptm
