// Driver installation: the chosen driver is read whole from its library first; then, under the
// lock of PTM.RES, the file is walked to its end and its installed driver looked up, and only
// then are the installed copies replaced, as one edit that the journal makes all or nothing: no
// failure, kill or power cut leaves the user with anything but the library before or after.
#include "screens/driver_install.h"

#include <cstring>
#include <iterator>

#include "console/console.h"
#include "console/memory.h"
#include "console/signals.h"
#include "main/message_table.h"
#include "main/slot_forms.h"
#include "reslib/journal.h"
#include "reslib/library_format.h"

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
  EntryHeader first;           // the first installed copy, when there is one
  std::uint32_t first_at = 0;  // where its entry header lies
  std::uint32_t copies = 0;    // how many there are
  std::uint64_t copy_size = 0; // their full sizes together
};

// Notes `entry` in the survey when it is an installed copy of the kind; stops the walk when its
// place cannot be told.
int note_installed(const EntryHeader& entry, LibraryHandle library, std::uint16_t, void* context) {
  Survey& survey = *static_cast<Survey*>(context);
  if (!counts_as_installed(survey.kind, entry)) {
    return 1;
  }
  if (survey.copies++ == 0) {
    const std::uint32_t data_start = file_tell(library);
    if (data_start == file_position_error) {
      return 0;
    }
    survey.first = entry;
    survey.first_at = data_start - entry_header_size;
  }
  survey.copy_size += std::uint64_t{entry_header_size} + entry.length;
  return 1;
}

// Walks every entry of `library` (of `file_end` bytes) into `survey`; false when the walk breaks
// off or the last entry runs past the end of the file.
bool survey_library(LibraryHandle library, std::uint32_t file_end, Survey& survey) {
  if (!for_each_entry(library, note_installed, &survey)) {
    return false;
  }
  survey.area_end = file_tell(library);
  return survey.area_end != file_position_error && survey.area_end <= file_end;
}

// Takes the `survey.copies` installed entries out of `main_library` (of `file_end` bytes when
// the edit began), first to last, and appends `copy` (when it holds a driver), then looks the
// installed driver up: true when every step succeeded and the lookup finds the new copy (none
// for "None").
bool replace_entries(LibraryHandle main_library, std::uint32_t file_end, const Survey& survey,
                     const DriverCopy& copy) {
  EntryHeader installed = survey.first;
  for (std::uint32_t removed = 0; removed < survey.copies; ++removed) {
    if ((removed > 0 &&
         find_installed_entry(survey.kind, main_library, installed) != SearchEnd::found) ||
        !remove_entry_within(main_library, installed, file_end)) {
      return false;
    }
  }
  const DriverKindInfo& info = kind_info(survey.kind);
  if (copy.bytes != nullptr &&
      !append_entry(main_library, info.type, info.installed_id, copy.length, copy.bytes)) {
    return false;
  }
  const SearchEnd lookup = find_installed_entry(survey.kind, main_library, installed);
  if (copy.bytes == nullptr) {
    return lookup == SearchEnd::absent;
  }
  // The new copy stands where the entry area ended once the old copies had gone.
  const std::uint64_t appended_at = survey.area_end - survey.copy_size;
  return lookup == SearchEnd::found && file_tell(main_library) == appended_at + entry_header_size &&
         installed.id == info.installed_id && installed.length == copy.length;
}

// Replaces the installed driver of `kind` in the locked `main_library` by `copy` (only removes
// it when `copy` holds none), once the file has been walked to its end under the lock: the
// bytes it may overwrite are saved in the journal first, and a failed step rolls it all back;
// the signals are held from the first write of the journal to the commit. Returns 0 or slot 43.
int write_locked(DriverKind kind, LibraryHandle main_library, const DriverCopy& copy) {
  // What is read from here on is the file as it is under the lock.
  file_drop_window(main_library);
  const std::uint32_t file_end = file_length(main_library);
  Survey survey;
  survey.kind = kind;
  if (file_end == file_position_error || !survey_library(main_library, file_end, survey)) {
    return slot::write_error;
  }
  if (survey.copies == 0 && copy.bytes == nullptr) {
    return 0; // nothing installed, nothing to install: nothing is written
  }
  // The first byte written: the first installed entry's header, else the end of the entry area.
  const std::uint32_t first_write = survey.copies > 0 ? survey.first_at : survey.area_end;
  const ByteRange saved[] = {{0, library_header_size}, {first_write, file_end - first_write}};
  const SignalHold hold = hold_signals();
  Journal journal;
  bool written = begin_journal(journal, main_library_directory, main_library_name, main_library,
                               saved, std::size(saved));
  if (written) {
    written = replace_entries(main_library, file_end, survey, copy) && commit_journal(journal);
    if (!written) {
      roll_back_journal(journal);
    }
  }
  release_signals(hold);
  return written ? 0 : slot::write_error;
}

// Replaces the installed driver of `kind` in `main_library` by `copy` under the lock of PTM.RES,
// waited for up to `lock_wait_ms`; returns 0 or slot 43, with `in_use` set when another process
// held the lock.
int write_installation(DriverKind kind, LibraryHandle main_library, const DriverCopy& copy,
                       std::int64_t lock_wait_ms, bool& in_use) {
  switch (lock_library(main_library, lock_wait_ms)) {
    case LibraryLock::held:
      break;
    case LibraryLock::in_use:
      in_use = true;
      return slot::write_error;
    case LibraryLock::failed:
      return slot::write_error;
  }
  const int failure = write_locked(kind, main_library, copy);
  unlock_library(main_library);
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
  if (file_end == file_position_error || !survey_library(main_library, file_end, survey)) {
    return InstalledCopy::unknown;
  }
  return survey.copies == 1 ? InstalledCopy::same : InstalledCopy::differs;
}

// Puts the status line in inverse and blank with the cursor at its start.
void clear_status_line() {
  go_to(1, screen_rows);
  set_attribute(attr_inverse);
  clear_to_eol();
}

} // namespace

int replace_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                   const DriverCatalog& catalog, std::uint16_t chosen, bool* library_in_use,
                   std::int64_t lock_wait_ms) {
  bool in_use = false;
  if (library_in_use != nullptr) {
    *library_in_use = false;
  }
  if (chosen >= catalog.entry_count) {
    return slot::resource_error;
  }
  DriverCopy copy;
  int failure = 0;
  if (chosen != 0) {
    failure = read_chosen(kind_info(kind), driver_library, catalog, chosen, copy);
  }
  if (failure == 0) {
    failure = write_installation(kind, main_library, copy, lock_wait_ms, in_use);
  }
  release_memory(copy.bytes);
  if (library_in_use != nullptr) {
    *library_in_use = in_use;
  }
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

void install_driver(DriverKind kind, LibraryHandle main_library, LibraryHandle driver_library,
                    const DriverCatalog& catalog, std::uint16_t chosen) {
  show_wait();
  const int failure = replace_driver(kind, main_library, driver_library, catalog, chosen);
  if (failure != 0) {
    show_error(failure);
  }
}

void show_wait() {
  clear_status_line();
  console_write(message_text(slot::wait));
  present_screen();
}

std::string installation_error_text(int slot_number) {
  // A replaced text is data: it is shown unformatted, with only the name put in.
  return expanded_text(slot_number, message_text(slot_number));
}

void show_error(int slot_number) {
  clear_status_line();
  console_write(installation_error_text(slot_number));
  beep();
  read_key();
}

} // namespace ptm
