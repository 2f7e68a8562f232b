// The rollback journal. Its life on the disk, in four states:
//
//   none         No journal. The target is whole: as before its last edit, or as after it.
//   writing      The journal is being created and written; the target has not been touched. A
//                crash leaves a journal that is torn (cut short, or failing its checksum) or a
//                complete one whose rollback writes nothing the target does not hold already.
//   hot          The journal is complete and synced, and its name synced into the directory.
//                Only now may the target be written; a crash leaves a journal that rolls the
//                target back.
//   ending       The target's writes are done and synced (commit), or the saved bytes are
//                written back, the target cut to its original length and synced (rollback);
//                then the journal is removed and the directory synced, and the state is none.
//
// What holds throughout:
//   1. No byte of the target is written unless a journal holding its original value is durable.
//   2. The journal is removed only once the target is durable as it is to stay: after the edit
//      (the removal is the commit) or before it (a rollback).
//   3. A complete journal holds the target's bytes and length as they were before its edit, so a
//      rollback, done once or again after a crash in the middle of it, leaves the target as
//      before.
//   4. A torn journal was never followed by a write to its target, so deleting it loses nothing.
//   5. A journal is rolled back or deleted only by a process that holds the locks of PTM.EXE and
//      of the file it names; one that only reads never touches it.
//
// Which transition is which: begin_journal (none, writing, hot), commit_journal and
// roll_back_journal (hot, ending, none), recover_journal (a hot or torn journal left by a crash,
// ending, none). The layout of the file is in journal_format.cpp.
#include "reslib/journal.h"

#include <cstring>

#include "console/cp437.h"
#include "console/memory.h"
#include "console/signals.h"
#include "reslib/file_lookup.h"
#include "reslib/journal_format.h"
#include "reslib/library_format.h"
#include "reslib/resource_library.h"

namespace ptm {
namespace {

// Returns `directory`/`name`.
std::string path_in(const std::string& directory, const char* name) {
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// Writes the saved range `saved` of the journal `file` back into `target` where the target
// differs from it, a piece at a time through `buffer` (the journal's piece, then the target's);
// false when a read or a write failed.
bool write_back(FileHandle file, const SavedRange& saved, FileHandle target, std::uint8_t* buffer) {
  std::uint8_t* current = buffer + journal_piece;
  for (std::uint32_t done = 0; done < saved.range.length;) {
    const auto n = static_cast<std::uint16_t>(
        saved.range.length - done < journal_piece ? saved.range.length - done : journal_piece);
    const std::uint32_t where = saved.range.offset + done;
    if (!seek_to(file, std::uint64_t{saved.at} + done) || file_read(buffer, n, file) != n ||
        !seek_to(target, where)) {
      return false;
    }
    // A byte that already holds its saved value is not written again: after a failure that
    // wrote nothing, nothing is written (even where a size limit would refuse it).
    const std::uint16_t there = file_read(current, n, target);
    if (there != n || std::memcmp(current, buffer, n) != 0) {
      if (!seek_to(target, where) || file_write(buffer, n, target) != n) {
        return false;
      }
    }
    done += n;
  }
  return true;
}

// Puts `target` back as the complete journal `file` says it was: the ranges written back, the
// length restored, synced; true when it is.
bool restore_target(FileHandle file, const JournalContents& contents, FileHandle target,
                    std::uint8_t* buffer) {
  // The target may have been written by other means (a stream) since its window was filled.
  file_drop_window(target);
  for (std::size_t k = 0; k < contents.range_count; ++k) {
    if (!write_back(file, contents.ranges[k], target, buffer)) {
      return false;
    }
  }
  return file_truncate(target, contents.length) == 0 && file_sync(target) == 0;
}

// Removes the journal at `path` and syncs `directory`; true when the journal is gone. (Should
// the directory not sync, a crash may bring it back, and it then rolls back nothing new.)
bool remove_journal(const std::string& path, const std::string& directory) {
  if (file_remove(path.c_str()) != 0) {
    return false;
  }
  directory_sync(directory.c_str());
  return true;
}

// How rolling a journal back went.
struct RollBack {
  JournalReading reading = JournalReading::unreadable;
  bool restored = false; // a complete journal's target is as before its edit, and synced
  bool removed = false;  // the journal is gone for good (a complete one only once restored)
};

// Rolls the journal at `path` back into the target `open_target` gives for the name it holds,
// through `buffer`, and deletes it; a torn one is only deleted. `target_name` gets the canonical
// name of a complete journal's target.
template <typename OpenTarget>
RollBack roll_back_path(const std::string& path, const std::string& directory, std::uint8_t* buffer,
                        std::string& target_name, OpenTarget open_target) {
  RollBack result;
  const FileHandle file = file_open_reading(path.c_str());
  if (file == 0) {
    return result;
  }
  JournalContents contents;
  result.reading = read_journal(file, contents, buffer);
  if (result.reading == JournalReading::complete) {
    target_name = contents.target;
    bool opened_here = false;
    const FileHandle target = open_target(contents.target, opened_here);
    result.restored = target != 0 && restore_target(file, contents, target, buffer);
    if (opened_here) {
      file_close(target);
    }
  }
  file_close(file);
  if (result.restored || result.reading == JournalReading::torn) {
    result.removed = remove_journal(path, directory);
  }
  return result;
}

} // namespace

bool begin_journal(Journal& journal, const std::string& directory, const char* target_name,
                   FileHandle target, const ByteRange* ranges, std::size_t range_count) {
  std::string existing;
  if (journal.state != JournalState::none || target_name == nullptr ||
      journal_target_named(target_name) == nullptr ||
      std::strlen(target_name) > journal_name_room || range_count == 0 ||
      range_count > journal_range_limit || find_file_in(directory, journal_file_name, existing)) {
    return false;
  }
  const std::uint32_t length = file_length(target);
  if (length == file_position_error) {
    return false;
  }
  // What is saved is what the file holds now, not what an earlier read left in the window.
  file_drop_window(target);
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  if (buffer == nullptr) {
    return false;
  }
  const std::string path = path_in(directory, journal_file_name);
  const FileHandle file = file_create(path.c_str());
  if (file == 0) {
    release_memory(buffer);
    return false;
  }
  bool durable =
      write_journal_file(file, target_name, target, length, ranges, range_count, buffer) &&
      file_sync(file) == 0;
  // A failed close may have lost what was written (on a network file system).
  durable = file_close(file) == 0 && durable;
  durable = durable && directory_sync(directory.c_str()) == 0;
  if (!durable) {
    // Nothing was written to the target: whatever of the journal is left, complete or torn,
    // rolls nothing back.
    file_remove(path.c_str());
    release_memory(buffer);
    return false;
  }
  journal = Journal{JournalState::hot, directory, path, target, buffer};
  return true;
}

bool commit_journal(Journal& journal) {
  // The removal is the commit: a directory that cannot be synced then at worst brings the
  // journal back after a crash, which rolls the file back to as it was, never to anything else.
  if (journal.state != JournalState::hot || file_sync(journal.target) != 0 ||
      !remove_journal(journal.path, journal.directory)) {
    return false;
  }
  release_memory(journal.buffer);
  journal = Journal{};
  return true;
}

bool roll_back_journal(Journal& journal) {
  if (journal.state != JournalState::hot) {
    return false;
  }
  std::string target_name;
  const RollBack result = roll_back_path(journal.path, journal.directory, journal.buffer,
                                         target_name, [&](const char*, bool& opened_here) {
                                           opened_here = false;
                                           return journal.target;
                                         });
  release_memory(journal.buffer);
  journal = Journal{};
  // Where the journal could not be deleted, it stays: rolling it back again changes nothing.
  return result.restored;
}

JournalRecovery recover_journal(const std::string& directory, const char* held_name,
                                int held_descriptor) {
  JournalRecovery recovery;
  std::string path;
  if (!find_file_in(directory, journal_file_name, path)) {
    return recovery;
  }
  recovery.outcome = RecoveryOutcome::failed;
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  if (buffer == nullptr) {
    return recovery;
  }
  const auto open_target = [&](const char* name, bool& opened_here) -> FileHandle {
    opened_here = false;
    if (held_name != nullptr && equal_ignoring_ascii_case(name, held_name)) {
      // A handle of its own on the held file, which shares its lock (a second open would not).
      const FileHandle held = file_share(held_descriptor);
      opened_here = held != 0;
      return held;
    }
    std::string target_path;
    const FileHandle target =
        find_file_in(directory, name, target_path) ? file_open(target_path.c_str()) : 0;
    // Another run that edits the file now holds its lock: its journal is not ours to roll back.
    if (target != 0 && lock_library(target) != LibraryLock::held) {
      file_close(target);
      return 0;
    }
    opened_here = target != 0;
    return target;
  };
  // A rollback is a write of the file: nothing may end the run in its middle.
  const SignalHold hold = hold_signals();
  const RollBack result = roll_back_path(path, directory, buffer, recovery.target, open_target);
  release_signals(hold);
  if (result.removed) {
    recovery.outcome = result.restored ? RecoveryOutcome::rolled_back : RecoveryOutcome::torn;
  }
  release_memory(buffer);
  return recovery;
}

JournalFound inspect_journal(const std::string& directory) {
  JournalFound found;
  if (!find_file_in(directory, journal_file_name, found.path)) {
    return found;
  }
  found.present = true;
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  const FileHandle file = buffer == nullptr ? 0 : file_open_reading(found.path.c_str());
  if (file != 0) {
    JournalContents contents;
    const JournalReading reading = read_journal(file, contents, buffer);
    found.readable = reading != JournalReading::unreadable;
    found.complete = reading == JournalReading::complete;
    found.target = found.complete ? contents.target : "";
    file_close(file);
  }
  release_memory(buffer);
  return found;
}

} // namespace ptm
