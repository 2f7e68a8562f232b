// Driver installation: the chosen driver is read whole from its library first; then, under the
// lock of PTM.RES, the file is walked to its end and its installed copies found, what replacing
// them leaves is planned, and only then is the file written, front to back in one pass, as one
// edit that the journal makes all or nothing: no failure, kill or power cut leaves the user with
// anything but the library before or after.
#include "model/driver_replace.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include "model/slot_forms.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/signals.h"
#include "reslib/journal.h"
#include "reslib/library_format.h"
#include "reslib/library_replace.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// Where PTM.RES lies, and so its journal: the current directory, as the file is looked up there.
constexpr const char* main_library_directory = ".";

// A driver resource held in memory.
struct DriverCopy {
  void* bytes = nullptr;
  std::uint16_t length = 0;
};

// Reads the resource of catalog entry `chosen` from `driver_library` into `copy`; returns 0 on
// success, else the message slot that tells why it failed.
int read_chosen(const DriverKindInfo& info, LibraryHandle driver_library,
                const DriverCatalog& catalog, std::uint16_t chosen, DriverCopy& copy) {
  EntryHeader found;
  if (!find_entry(driver_library, info.type, catalog.entries[chosen].id, found)) {
    return slot::resource_error;
  }
  copy.bytes = obtain_memory(found.length);
  if (copy.bytes == nullptr) {
    return slot::memory_error;
  }
  copy.length = found.length;
  if (!read_exact(copy.bytes, driver_library, found.length)) {
    return slot::read_error;
  }
  return 0;
}

// What one walk over PTM.RES found before an installation writes: where the entry area ends,
// and the entries the lookup of the installed driver could find.
struct Survey {
  DriverKind kind = DriverKind::svga;
  std::uint32_t area_end = 0;
  ByteRange* copies = nullptr; // where each installed copy starts and its full size, in order
  std::uint32_t room = 0;      // how many `copies` holds room for
  std::uint32_t copy_count = 0;
};

// Notes `entry` in the survey when it is an installed copy of the kind; stops the walk when its
// place cannot be told.
int note_installed(const EntryHeader& entry, LibraryHandle library, std::uint16_t, void* context) {
  Survey& survey = *static_cast<Survey*>(context);
  if (!counts_as_installed(survey.kind, entry)) {
    return 1;
  }
  const std::uint32_t data_start = file_tell(library);
  if (data_start == file_position_error || survey.copy_count == survey.room) {
    return 0;
  }
  survey.copies[survey.copy_count++] = {data_start - entry_header_size,
                                        std::uint32_t{entry_header_size} + entry.length};
  return 1;
}

// Walks every entry of `library` (of `file_end` bytes) into `survey`, with room for as many
// copies as the header counts entries; false when there is no memory for them, the walk breaks
// off or the last entry runs past the end of the file. The survey's room is the caller's to
// release.
bool survey_library(LibraryHandle library, std::uint32_t file_end, Survey& survey) {
  LibraryHeader header;
  if (!read_library_header(header, library)) {
    return false;
  }
  survey.room = header.count;
  survey.copies = static_cast<ByteRange*>(obtain_memory(sizeof(ByteRange) * header.count));
  if (survey.copies == nullptr || !for_each_entry(library, note_installed, &survey)) {
    return false;
  }
  survey.area_end = file_tell(library);
  return survey.area_end != file_position_error && survey.area_end <= file_end;
}

// Tells whether `main_library`, once written as `plan` says, holds the new copy where the old
// copies had been taken out (none for "None"), as the installed driver's lookup finds it.
bool installed_as_planned(DriverKind kind, LibraryHandle main_library,
                          const LibraryReplacement& plan, const DriverCopy& copy) {
  EntryHeader installed;
  const SearchEnd lookup = find_installed_entry(kind, main_library, installed);
  if (copy.bytes == nullptr) {
    return lookup == SearchEnd::absent;
  }
  const DriverKindInfo& info = kind_info(kind);
  return lookup == SearchEnd::found &&
         file_tell(main_library) == plan.appended_at + std::uint32_t{entry_header_size} &&
         installed.id == info.installed_id && installed.length == copy.length;
}

// What the journal asks of an installation: its plan and the file it reads.
struct PlannedEdit {
  const LibraryReplacement* plan;
  LibraryHandle library;
};

// Turns the bytes PTM.RES holds at `offset` into what the planned installation leaves there.
bool fill_planned(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count, void* context) {
  const auto& edit = *static_cast<const PlannedEdit*>(context);
  return replacement_bytes(*edit.plan, edit.library, offset, bytes, count);
}

// Replaces the installed driver of `kind` in the locked `main_library` by `copy` (only removes
// it when `copy` holds none), once the file has been walked to its end under the lock: what the
// installation leaves is planned first, the bytes it overwrites and the checksums of what it
// leaves are saved in the journal, the file is written front to back, and a failed step rolls
// it all back; the signals are held from the first write of the journal to the commit. Returns
// 0 or slot 43.
int write_locked(DriverKind kind, LibraryHandle main_library, const DriverCopy& copy,
                 ReplaceReport& report) {
  // What is read from here on is the file as it is under the lock.
  file_drop_window(main_library);
  const std::uint32_t file_end = file_length(main_library);
  Survey survey;
  survey.kind = kind;
  if (file_end == file_position_error || !survey_library(main_library, file_end, survey)) {
    // With the memory for the survey had, the walk itself broke off or ran past the end.
    report.damaged =
        file_end != file_position_error && (survey.copies != nullptr || survey.room == 0);
    release_memory(survey.copies);
    return slot::write_error;
  }
  if (survey.copy_count == 0 && copy.bytes == nullptr) {
    release_memory(survey.copies);
    return 0; // nothing installed, nothing to install: nothing is written
  }
  const DriverKindInfo& info = kind_info(kind);
  LibraryReplacement plan;
  if (!plan_replacement(main_library, file_end, survey.area_end, survey.copies, survey.copy_count,
                        copy.bytes != nullptr ? info.type : nullptr, info.installed_id, copy.length,
                        copy.bytes, plan)) {
    release_memory(survey.copies);
    return slot::write_error;
  }
  if (report.check_only) {
    release_memory(survey.copies);
    // Up to the first write: the journal it would begin with must be one it can make (one
    // left by a crash the run would have rolled back at its start).
    const int error = journal_creatable(main_library_directory);
    if (error != 0) {
      note_write_failure(error);
      return slot::write_error;
    }
    return 0;
  }
  const ByteRange saved[] = {{0, library_header_size},
                             {plan.first_write, file_end - plan.first_write}};
  PlannedEdit edit{&plan, main_library};
  const SignalHold hold = hold_signals();
  Journal journal;
  bool written = begin_journal(journal, main_library_directory, main_library_name, main_library,
                               saved, std::size(saved), EditResult{fill_planned, &edit});
  if (written) {
    written = write_replacement(plan, main_library) &&
              installed_as_planned(kind, main_library, plan, copy) && commit_journal(journal);
    if (!written) {
      roll_back_journal(journal);
    }
  }
  release_signals(hold);
  release_memory(survey.copies);
  return written ? 0 : slot::write_error;
}

// Replaces the installed driver of `kind` in `main_library` by `copy` under the lock of PTM.RES,
// waited for up to `lock_wait_ms`; returns 0 or slot 43, with `in_use` set when another process
// held the lock.
int write_installation(DriverKind kind, LibraryHandle main_library, const DriverCopy& copy,
                       std::int64_t lock_wait_ms, ReplaceReport& report) {
  const int locked = file_lock(main_library, lock_wait_ms);
  if (locked != 0) {
    report.in_use = report.in_use || locked == EWOULDBLOCK;
    return slot::write_error;
  }
  const int failure = write_locked(kind, main_library, copy, report);
  file_unlock(main_library);
  return failure;
}

// Reads the data of the entry `found` (the position at its first byte) into memory obtained for
// it; nullptr when there is no memory or it cannot be read in full.
void* read_whole_entry(LibraryHandle library, const EntryHeader& found) {
  void* bytes = obtain_memory(found.length);
  if (bytes != nullptr && !read_exact(bytes, library, found.length)) {
    release_memory(bytes);
    return nullptr;
  }
  return bytes;
}

// Compares the entry `installed` of `main_library` (the position at its first data byte) with
// the driver `chosen` of `driver_library`, byte for byte.
InstalledCopy compare_copies(const DriverKindInfo& info, LibraryHandle main_library,
                             const EntryHeader& installed, LibraryHandle driver_library,
                             const CatalogEntry& chosen) {
  void* copy = read_whole_entry(main_library, installed);
  EntryHeader found;
  if (copy == nullptr || !find_entry(driver_library, info.type, chosen.id, found)) {
    release_memory(copy);
    return InstalledCopy::unknown;
  }
  InstalledCopy result = InstalledCopy::differs;
  if (found.length == installed.length) {
    void* original = read_whole_entry(driver_library, found);
    result = original == nullptr                              ? InstalledCopy::unknown
             : std::memcmp(copy, original, found.length) == 0 ? InstalledCopy::same
                                                              : InstalledCopy::differs;
    release_memory(original);
  }
  release_memory(copy);
  return result;
}

// Tells whether the first installed copy of `kind` in `main_library`, found the same as the
// chosen driver, is the only one: a second one an installation would remove too.
InstalledCopy only_copy(DriverKind kind, LibraryHandle main_library) {
  Survey survey;
  survey.kind = kind;
  const std::uint32_t file_end = file_length(main_library);
  const bool surveyed =
      file_end != file_position_error && survey_library(main_library, file_end, survey);
  release_memory(survey.copies);
  return !surveyed                ? InstalledCopy::unknown
         : survey.copy_count == 1 ? InstalledCopy::same
                                  : InstalledCopy::differs;
}

} // namespace

int replace_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                   const DriverCatalog& catalog, std::uint16_t chosen, bool* library_in_use,
                   std::int64_t lock_wait_ms) {
  ReplaceReport report;
  const int failure = replace_driver_reporting(kind, main_library, driver_library, catalog, chosen,
                                               report, lock_wait_ms);
  if (library_in_use != nullptr) {
    *library_in_use = report.in_use;
  }
  return failure;
}

int replace_driver_reporting(DriverKind kind, LibraryHandle main_library,
                             LibraryHandle driver_library, const DriverCatalog& catalog,
                             std::uint16_t chosen, ReplaceReport& report,
                             std::int64_t lock_wait_ms) {
  report.in_use = false;
  report.damaged = false;
  if (chosen >= catalog.entry_count) {
    return slot::resource_error;
  }
  DriverCopy copy;
  int failure = 0;
  if (chosen != 0) {
    failure = read_chosen(kind_info(kind), driver_library, catalog, chosen, copy);
  }
  if (failure == 0) {
    failure = write_installation(kind, main_library, copy, lock_wait_ms, report);
  }
  release_memory(copy.bytes);
  return failure;
}

InstalledCopy compare_installed(DriverKind kind, LibraryHandle main_library,
                                LibraryHandle driver_library, const DriverCatalog& catalog,
                                std::uint16_t chosen) {
  if (chosen >= catalog.entry_count) {
    return InstalledCopy::unknown;
  }
  EntryHeader installed;
  const SearchEnd lookup = find_installed_entry(kind, main_library, installed);
  if (lookup == SearchEnd::broken_off) {
    return InstalledCopy::unknown;
  }
  if (chosen == 0 || lookup == SearchEnd::absent) {
    return chosen == 0 && lookup == SearchEnd::absent ? InstalledCopy::same
                                                      : InstalledCopy::differs;
  }
  // An installation gives the copy the kind's id: a printer driver under another id changes.
  const DriverKindInfo& info = kind_info(kind);
  if (installed.id != info.installed_id) {
    return InstalledCopy::differs;
  }
  const InstalledCopy copy =
      compare_copies(info, main_library, installed, driver_library, catalog.entries[chosen]);
  return copy == InstalledCopy::same ? only_copy(kind, main_library) : copy;
}

std::string installation_error_text(int slot_number) {
  // A replaced text is data: it is shown unformatted, with only the name put in.
  return expanded_text(slot_number, message_text(slot_number));
}

} // namespace ptm
