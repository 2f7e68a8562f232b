// Start-up, the main menu loop, and the two ways out: save (F10) and abort (F9 or a signal).
#include "main/main_flow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/backend.h"
#include "model/exe_block.h"
#include "model/slot_forms.h"
#include "platform/file_lookup.h"
#include "platform/signals.h"
#include "platform/visible_text.h"
#include "screens/defaults_editor.h"
#include "screens/driver_screen.h"
#include "texts/journal_sight.h"
#include "texts/message_table.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

// The run the signal path has to close; set while the menu loop runs.
RunState* active_run = nullptr;

// The main menu: F1 on its first row, one row per kind of driver below it in the order of
// their table (F2, F3, ...), then F9 and F10.
constexpr int first_menu_row = menu_first_row;
constexpr int first_kind_row = first_menu_row + 1;
constexpr int abort_row = first_kind_row + static_cast<int>(driver_kind_count);
static_assert(driver_kind_count <= 7, "the kinds' keys end before F9");

// Returns the key F`number`.
KeyCode f_key(unsigned number) {
  return key::f1 + static_cast<KeyCode>((number - 1) * (key::f2 - key::f1));
}

// Returns the number of the F key of the row of `kind`.
unsigned kind_f_number(DriverKind kind) {
  return 2 + static_cast<unsigned>(kind);
}

// Draws the row `row` of the main menu: the label of F`number` bright, then the title of
// text `title`.
void draw_menu_row(int row, unsigned number, int title) {
  go_to(4, row);
  set_attribute(attr_bright);
  console_print(number < 10 ? " F%u: " : "F%u: ", number);
  set_attribute(attr_normal);
  console_write(message_text(title));
}

// Builds the catalog of `kind` from its open `library` under the library's shared lock; an
// edit that holds the lock longer than the screens wait counts as a library that cannot be
// read. Returns whether the catalog exists.
bool build_catalog_locked(DriverKind kind, LibraryHandle& library, DriverCatalog& catalog) {
  if (file_lock(library, held_library_wait_ms, FileLock::shared) != 0) {
    return false;
  }
  const bool exists = build_catalog(kind, library, catalog);
  if (library != 0) { // with no memory, build_catalog closed it
    file_unlock(library);
  }
  return exists;
}

// Opens PTM.RES and, only when it opened, each driver library and builds its catalog; a
// library that does not open is not reported. A terminating signal stops it after the step it
// arrived in.
void open_libraries(RunState& run) {
  run.main_library = open_library(resolve_file_name(main_library_name).c_str());
  if (run.main_library == 0 || signal_pending()) {
    return;
  }
  for (const DriverKindInfo& info : driver_kinds) {
    KindLibrary& drivers = run.drivers[static_cast<std::size_t>(info.kind)];
    drivers.library = open_library(resolve_file_name(info.library_name).c_str());
    if (drivers.library != 0 && !signal_pending()) {
      drivers.catalog_exists = build_catalog_locked(info.kind, drivers.library, drivers.catalog);
    }
    if (signal_pending()) {
      return;
    }
  }
}

// Tells whether a journal may have kept the run's edits out: the start-up left one (refused, or
// one it could not roll back or delete), or the save failed.
bool journal_may_block(const RunState& run) {
  switch (run.start_journal.outcome) {
    case RecoveryOutcome::refused:
    case RecoveryOutcome::restored_kept:
    case RecoveryOutcome::failed:
      return true;
    default:
      return run.save_failed;
  }
}

// Says on standard error, in one line, why no edit can be saved here when a journal is left in
// the way at the end of a run it may have kept edits out of: one the start-up refused or could
// not deal with, or one a rollback that failed left for the next start.
void tell_journal_in_the_way(const RunState& run) {
  const JournalVerdict verdict =
      journal_may_block(run) ? journal_in_the_way(".") : JournalVerdict{};
  std::string cause;
  if (verdict.status == JournalStatus::none) {
    return;
  }
  // A signal that ends the run (a closed terminal sends more than one) lets no file be read any
  // more: the journal then looks unreadable here, and what the start-up found of it stands.
  const bool unread = signal_pending() && verdict.status == JournalStatus::refused &&
                      verdict.refusal == JournalRefusal::unreadable;
  const JournalRecovery& start = run.start_journal;
  if (verdict.status == JournalStatus::refused &&
      (!unread || start.outcome == RecoveryOutcome::refused)) {
    cause = refused_journal_line(verdict.path, unread ? start.refusal : verdict.refusal);
  } else if (start.outcome == RecoveryOutcome::restored_kept) {
    cause = kept_journal_line(start.target, verdict.path);
  } else {
    cause = stuck_journal_line(verdict.path);
  }
  std::fprintf(stderr, "ptminstl: %s\n", cause.c_str());
}

// Closes `library` when it is open, and leaves it 0.
void close_if_open(LibraryHandle& library) {
  if (library != 0) {
    close_library(library);
    library = 0;
  }
}

// Releases the catalogs and closes the libraries at the end of the run.
void close_libraries(RunState& run) {
  for (KindLibrary& drivers : run.drivers) {
    release_catalog(drivers.catalog);
  }
  close_if_open(run.main_library);
  for (KindLibrary& drivers : run.drivers) {
    close_if_open(drivers.library);
  }
}

// Prints a closing message that names PTM.EXE on the process's standard output.
void print_closing(int slot_number) {
  write_stdout(expanded_text(slot_number, message_text(slot_number)));
}

// Clears the screen, puts the cursor on `row` and gives the terminal back to the user.
void leave_screen(int row) {
  set_attribute(attr_normal);
  clear_screen();
  go_to(1, row);
  present_screen();
  release_terminal();
}

// Writes the block back at its offset and prints the closing message; returns the exit status.
int save(RunState& run) {
  leave_screen(21);
  const bool written = write_target(run.target_file, config_block_offset, run.config.bytes.data(),
                                    config_block_size);
  print_closing(written ? slot::updated : slot::update_error);
  close_target(run.target_file);
  run.save_failed = !written;
  return written ? exit_saved : exit_other;
}

// Prints the abort line (slot 3 unformatted, then a line end).
void print_aborted() {
  write_stdout(expanded_text(slot::aborted, message_text(slot::aborted)));
}

// Ends the run without writing PTM.EXE; returns the exit status.
int abort_run(RunState& run) {
  leave_screen(23);
  print_aborted();
  close_target(run.target_file);
  return exit_aborted;
}

// Ends the run on SIGINT, SIGTERM or SIGHUP as an abort does, with status 128 + the signal.
void on_interrupt(int signal_number) {
  if (active_run != nullptr) {
    leave_screen(23);
    print_aborted();
    close_target(active_run->target_file);
    tell_journal_in_the_way(*active_run);
  }
  std::exit(exit_signal_base + signal_number);
}

// Ends start-up on the pending SIGINT, SIGTERM or SIGHUP as an abort does, the terminal given
// back first when it was taken; returns 128 + the signal's number.
int end_start_up(RunState& run) {
  const int signal_number = take_pending_signal();
  if (terminal_held()) {
    leave_screen(23);
  }
  print_aborted();
  close_target(run.target_file);
  return exit_signal_base + signal_number;
}

// Returns what a block that did not check holds, for the line that says why start-up stopped:
// no magic, or the version words of another viewer.
std::string block_problem_text(int failure, const ConfigBlock& block) {
  const std::string name = std::string(exe_file_name) + ": ";
  if (failure == slot::block_not_found) {
    return name + cause_text(slot::cause_no_block, {std::to_string(config_block_offset)});
  }
  const auto version = [&block](WordField major, WordField minor, WordField tag) {
    return std::to_string(read_word(block, major)) + "." + std::to_string(read_word(block, minor)) +
           "." + std::to_string(read_word(block, tag));
  };
  const std::string wanted = std::to_string(block_version_major) + "." +
                             std::to_string(block_version_minor) + "." +
                             std::to_string(block_version_tag);
  return name + cause_text(slot::cause_other_version,
                           {version(field::version_major, field::version_minor, field::version_tag),
                            wanted});
}

// Returns the text of the table that words `cause`, or -1 for none (a system cause).
int cause_of(FileCause cause) {
  switch (cause) {
    case FileCause::missing:
      return slot::cause_missing;
    case FileCause::several:
      return slot::cause_several;
    case FileCause::not_regular:
      return slot::cause_not_regular;
    case FileCause::read_only:
      return slot::cause_read_only;
    case FileCause::in_use:
      return slot::cause_in_use;
    case FileCause::too_short:
      return slot::cause_too_short;
    default:
      return -1;
  }
}

// Says on standard error, in one line, why start-up stopped at PTM.EXE: the cause its opening
// or its read saw, else what the block holds. The closing message on standard output stays the
// one of its slot, for the scripts that read it.
void tell_start_up_cause(int failure, const FileProblem& problem, const ConfigBlock& block) {
  std::string cause = exe_problem_text(problem);
  if (cause.empty() && failure != slot::exe_not_found) {
    cause = block_problem_text(failure, block);
  }
  if (!cause.empty()) {
    std::fprintf(stderr, "ptminstl: %s\n", cause.c_str());
  }
}

// What a start-up step returns when the run goes on.
constexpr int go_on = -1;

// Applies the text overrides, opens PTM.EXE and reads and checks its block; returns go_on, or
// the exit status the run ends with, its message printed. A terminating signal that arrives
// during a step ends the run once that step is over: its failures are the signal's doing.
int load_installation(RunState& run) {
  if (!signal_pending()) {
    load_text_overrides();
  }
  if (signal_pending()) {
    return end_start_up(run);
  }
  FileProblem problem;
  // A journal of PTM.RES is rolled back under its lock, which a reader holds only for a moment.
  TargetOpening how;
  how.rollback_wait_ms = held_library_wait_ms;
  const int failure = load_exe_block(run.target_file, run.config, problem, how, &run.start_journal);
  if (signal_pending()) {
    return end_start_up(run);
  }
  if (failure != 0) {
    print_closing(failure);
    tell_start_up_cause(failure, problem, run.config);
    return exit_other;
  }
  return go_on;
}

// Takes the terminal with `open_screen` and opens the libraries; returns go_on, or the exit
// status the run ends with, as load_installation does.
int prepare_screens(RunState& run, TerminalOpener open_screen) {
  std::string reason;
  const bool screen = open_screen(reason);
  if (signal_pending()) {
    return end_start_up(run);
  }
  if (!screen) {
    std::fprintf(stderr, "ptminstl: %s\n", reason.c_str());
    close_target(run.target_file);
    return exit_other;
  }
  open_libraries(run);
  return signal_pending() ? end_start_up(run) : go_on;
}

// Shows the main menu and runs the screen behind each key until F9 or F10 ends the run;
// returns the exit status.
int menu_loop(RunState& run) {
  for (;;) {
    const KeyCode key = main_menu(run);
    for (const DriverKindInfo& info : driver_kinds) {
      const KindLibrary& drivers = run.drivers[static_cast<std::size_t>(info.kind)];
      if (key == f_key(kind_f_number(info.kind)) && drivers.catalog_exists) {
        driver_screen(info.kind, run.main_library, drivers.library, drivers.catalog);
      }
    }
    switch (key) {
      case key::f9:
        return abort_run(run);
      case key::f10:
        return save(run);
      case key::f1:
        defaults_editor(run.config);
        break;
      default:
        break;
    }
  }
}

} // namespace

std::string terminal_refusal_text(TerminalRefusal refusal, const std::string& detail) {
  switch (refusal) {
    case TerminalRefusal::no_tty:
      return cause_text(slot::cause_no_tty, {detail});
    case TerminalRefusal::unknown_type:
      return cause_text(slot::cause_terminal_type, {detail});
    case TerminalRefusal::no_cursor:
      break;
  }
  return cause_text(slot::cause_no_cursor, {detail});
}

std::string exe_problem_text(const FileProblem& problem) {
  const int n = cause_of(problem.cause);
  // The built-in words stay the platform's, which the companions share, number words included.
  if (n < 0 || text_as_built_in(n)) {
    return file_problem_text(exe_file_name, problem);
  }
  std::string names;
  for (const std::string& match : problem.matches) {
    names += (names.empty() ? "" : ", ") + visible_text(match);
  }
  const std::string name = visible_text(exe_file_name) + ": ";
  switch (problem.cause) {
    case FileCause::missing:
      return name + cause_text(n, {visible_text(problem.directory)});
    case FileCause::several:
      return name + cause_text(n, {std::to_string(problem.matches.size()), names});
    case FileCause::too_short:
      return name + cause_text(n, {std::to_string(problem.size)});
    default:
      return name + cause_text(n, {});
  }
}

KeyCode main_menu(const RunState& run) {
  draw_frame();
  draw_menu_row(first_menu_row, 1, slot::title_defaults);
  for (const DriverKindInfo& info : driver_kinds) {
    // A driver row is offered only when its kind's catalog exists.
    if (run.drivers[static_cast<std::size_t>(info.kind)].catalog_exists) {
      draw_menu_row(first_kind_row + static_cast<int>(info.kind), kind_f_number(info.kind),
                    slot_of_key(info.title_key));
    }
  }
  draw_menu_row(abort_row, 9, slot::title_abort);
  draw_menu_row(abort_row + 1, 10, slot::title_save);
  hide_cursor();
  return read_key();
}

int run_installer(TerminalOpener open_screen) {
  RunState run;
  int status = load_installation(run);
  if (status == go_on) {
    status = prepare_screens(run, open_screen);
  }
  if (status == go_on) {
    active_run = &run;
    set_interrupt_handler(on_interrupt);
    status = menu_loop(run);
    set_interrupt_handler(nullptr);
    active_run = nullptr;
  }
  // Also when start-up stopped after leaving a journal: it may be why PTM.EXE is not as it was.
  tell_journal_in_the_way(run);
  close_libraries(run);
  return status;
}

} // namespace ptm
