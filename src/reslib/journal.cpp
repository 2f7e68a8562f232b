// The rollback journal. Its life on the disk, in four states:
//
//   none         No journal. The target is whole: as before its last edit, or as after it.
//   writing      The journal is being created and written; the target has not been touched. A
//                crash leaves an empty journal, or one that begins with its whole head and is
//                torn behind it (cut short, or failing a checksum), or a complete one whose
//                rollback writes nothing the target does not hold already.
//   hot          The journal is complete and synced, and its name synced into the directory.
//                Only now may the target be written, each piece of it in one write, so that a
//                crash leaves every piece as before or as after; a crash leaves a journal that
//                rolls the target back.
//   ending       The target's writes are done and synced (commit), or the saved pieces are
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
//   4. A torn journal was never followed by a write to its target, which still holds every piece
//      as before: deleting it loses nothing. One whose target was written since is kept.
//   5. A journal is applied only to the file it was made for (its device and inode), for the user
//      who owns both, when that file is the directory's own entry of its name (not reached through
//      a symbolic link), its shape is one its edit makes and the file holds, piece by piece, a
//      state its edit can leave; it is checked before a byte is written, and any other journal is
//      left as it is. A rollback never writes outside the saved ranges nor makes the file longer
//      than its original length or its length now.
//   6. A journal is rolled back or deleted only by a process that holds the locks of PTM.EXE and
//      of the file it names; one that only reads never touches it.
//
// Which transition is which: begin_journal (none, writing, hot), commit_journal and
// roll_back_journal (hot, ending, none), recover_journal (a hot or torn journal left by a crash,
// ending, none). A Journal's `state` is this state for the edit of this process, and each call
// checks it on entry (require_state). The layout of the file is in journal_format.cpp.
#include "reslib/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/assertion.h"
#include "platform/cp437.h"
#include "platform/file_lookup.h"
#include "platform/memory.h"
#include "platform/signals.h"
#include "platform/system_calls.h"
#include "reslib/journal_format.h"
#include "reslib/library_format.h"
#include "reslib/resource_library.h"

namespace ptm {
namespace {

bool commit_left_directory_unsynced = false;

// The words of each refusal, in the order of JournalRefusal.
constexpr const char* refusal_texts[] = {
    "",
    "not a journal",
    "not a regular file of one link",
    "owned by another user",
    "its file belongs to another user",
    "made for another file",
    "not the shape of an edit of its file",
    "its file has changed since",
    "cannot be read",
    "damaged: it can no longer restore its file",
    "one of several files of its name in any case",
    "its file is a symbolic link: a rollback never follows one",
};

// Stops the program unless `journal` is in `state` with the fields that state holds (journal.h):
// a call out of order is the caller's mistake, which no result may pass for a disk's failure.
void require_state(const Journal& journal, JournalState state) {
  PTM_ASSERT(journal.state == state && "a journal call in a state it does not accept");
  if (state == JournalState::none) {
    PTM_ASSERT(journal.buffer == nullptr && journal.target == 0 && journal.path.empty() &&
               journal.directory.empty());
  } else {
    PTM_ASSERT(journal.buffer != nullptr && journal.target != 0 && !journal.path.empty());
  }
}

// Gives back the room `journal` holds and makes it none.
void end_journal(Journal& journal) {
  release_memory(journal.buffer);
  journal = Journal{};
}

// Returns `directory`/`name`.
std::string path_in(const std::string& directory, const char* name) {
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// Finds the journal in `directory` under any case of its name; true with its path in `path`. Where
// several names match apart from case (and none exactly), true with the first of them in `path`
// and `several` set: a journal among them must neither count as none nor be taken for another.
bool find_journal(const std::string& directory, std::string& path, bool& several) {
  const FileLookup lookup = look_up_in(directory, journal_file_name);
  several = lookup.problem.cause == FileCause::several && !lookup.problem.matches.empty();
  if (several) {
    // The lookup's path is the journal's name in the directory: the first match goes in its place.
    path = lookup.path.substr(0, lookup.path.size() - std::strlen(journal_file_name)) +
           lookup.problem.matches.front();
    return true;
  }
  return find_file_in(directory, journal_file_name, path);
}

// Returns why the user running may not act on a journal owned by `journal_owner` beside
// `target` (nullptr when it names none): none when it may.
JournalRefusal owner_refusal(std::uint32_t journal_owner, const FileIdentity* target) {
  const std::uint32_t me = running_user();
  if (me != 0) {
    return journal_owner != me                        ? JournalRefusal::owner
           : target != nullptr && target->owner != me ? JournalRefusal::target_owner
                                                      : JournalRefusal::none;
  }
  // Root acts only for the one user who owns both.
  if (target == nullptr) {
    return journal_owner == 0 ? JournalRefusal::none : JournalRefusal::owner;
  }
  return journal_owner == target->owner ? JournalRefusal::none
         : journal_owner == 0           ? JournalRefusal::target_owner
                                        : JournalRefusal::owner;
}

// The file a journal names, as one use of the journal opens it.
struct OpenedTarget {
  FileHandle handle = 0;
  bool writable = false; // it may be written through `handle`
  bool in_use = false;   // another run holds its lock: it was not opened
  bool held = false;     // in_use, and the lock said so (not a failing lock call)
};

// Opens the file of canonical name `name` for one use of a journal.
struct TargetOpener {
  OpenedTarget (*open)(const char* name, void* context);
  void* context;
};

// One look at a journal: what it is, and what is open for it.
struct Study {
  JournalVerdict verdict;
  JournalHead head;
  FileHandle journal = 0;
  FileIdentity journal_identity;
  OpenedTarget target;
  FileIdentity target_identity;
  std::uint64_t* sums = nullptr; // the piece checksums, when read
  bool sums_whole = false;
  bool body_whole = false;
};

// Sets the verdict of `study` to refused for `refusal`.
void refuse(Study& study, JournalRefusal refusal) {
  study.verdict.status = JournalStatus::refused;
  study.verdict.refusal = refusal;
}

// Closes what `study` holds open and gives back its memory.
void end_study(Study& study) {
  if (study.target.handle != 0) {
    file_close(study.target.handle);
  }
  if (study.journal != 0) {
    file_close(study.journal);
  }
  release_memory(study.sums);
  study.target.handle = 0;
  study.journal = 0;
  study.sums = nullptr;
}

// Opens the journal at `path` without following a link and checks what it is; false with the
// verdict set when it is nothing that may be read.
bool open_journal(const std::string& path, Study& study) {
  study.verdict.path = path;
  int error = 0;
  study.journal = file_open_unfollowed(path.c_str(), error);
  if (study.journal == 0) {
    if (error == ENOENT) {
      study.verdict.status = JournalStatus::none; // gone since it was found
    } else {
      refuse(study, error == ELOOP ? JournalRefusal::not_regular : JournalRefusal::unreadable);
    }
    return false;
  }
  if (!file_identity(study.journal, study.journal_identity)) {
    refuse(study, JournalRefusal::unreadable);
    return false;
  }
  if (!study.journal_identity.regular || study.journal_identity.links != 1) {
    refuse(study, JournalRefusal::not_regular);
    return false;
  }
  return true;
}

// Checks that the saved header of the PTM.RES journal of `study` is a library's header: refused
// for its shape when it is not, as unreadable when it cannot be read; true when it is.
bool check_saved_header(Study& study) {
  if (study.head.target != std::string_view("PTM.RES")) {
    return true;
  }
  LibraryHeaderBytes bytes{};
  if (!seek_to(study.journal, study.head.ranges[0].at) ||
      file_read(bytes.data(), library_header_size, study.journal) != library_header_size) {
    refuse(study, JournalRefusal::unreadable);
    return false;
  }
  if (!signature_matches(decode_library_header(bytes).signature)) {
    refuse(study, JournalRefusal::shape);
    return false;
  }
  return true;
}

// Checks that the file the journal of `study` names in `directory`, as opened, is the file under
// that name itself, not one a symbolic link of the name leads to: whoever can write the
// directory can make a journal from the stat and the content of any file the user can read, and
// link the name to it, so nothing in the journal tells a planted one from a real one. Refused as
// a link when the name is one, as made for another file when another file is under the name
// now, as unreadable when the name cannot be looked at; true when it is.
bool check_named_itself(Study& study, const std::string& directory) {
  std::string path;
  int error = 0;
  const FileHandle named = find_file_in(directory, study.head.target, path)
                               ? file_open_unfollowed(path.c_str(), error)
                               : 0;
  FileIdentity identity;
  const bool looked = named != 0 && file_identity(named, identity);
  if (named != 0) {
    file_close(named);
  }
  if (!looked && error != ELOOP) {
    refuse(study, JournalRefusal::unreadable);
    return false;
  }
  if (!looked) {
    refuse(study, JournalRefusal::linked_target);
    return false;
  }
  if (identity.device != study.target_identity.device ||
      identity.inode != study.target_identity.inode) {
    refuse(study, JournalRefusal::other_file);
    return false;
  }
  return true;
}

// How the target of a journal stands against it, piece by piece.
struct PieceTally {
  bool every_before = true;          // every piece holds its bytes from before the edit
  bool every_before_or_after = true; // every piece holds its bytes from before or after it
  bool unreadable = false;           // the journal could not be read
};

// Compares each piece of the target of `study` with the journal: with its saved bytes where the
// body is whole, else with the checksum of its bytes before, and with the checksum of its bytes
// after where the sums are whole; through `buffer`.
PieceTally tally_pieces(const Study& study, std::uint8_t* buffer) {
  PieceTally tally;
  std::uint8_t* saved = buffer + journal_span;
  file_drop_window(study.target.handle);
  for (std::size_t k = 0; k < study.head.range_count; ++k) {
    const SavedRange& range = study.head.ranges[k];
    const std::uint32_t end = range.range.offset + range.range.length;
    std::size_t piece = range.first_piece;
    for (std::uint32_t at = range.range.offset; at < end; ++piece) {
      const std::uint32_t to = piece_end(at, end);
      const auto n = static_cast<std::uint16_t>(to - at);
      const bool whole =
          seek_to(study.target.handle, at) && file_read(buffer, n, study.target.handle) == n;
      if (!whole && to <= study.target_identity.size) {
        tally.unreadable = true; // a piece inside the file that cannot be read tells nothing
        return tally;
      }
      const std::uint64_t sum = whole ? journal_checksum(buffer, n) : 0;
      bool before = false;
      if (study.body_whole) {
        if (!seek_to(study.journal, range.at + (at - range.range.offset)) ||
            file_read(saved, n, study.journal) != n) {
          tally.unreadable = true;
          return tally;
        }
        before = whole && std::memcmp(buffer, saved, n) == 0;
      } else {
        before = whole && study.sums_whole && sum == study.sums[2 * piece];
      }
      const bool after = whole && study.sums_whole && sum == study.sums[2 * piece + 1];
      tally.every_before = tally.every_before && before;
      tally.every_before_or_after = tally.every_before_or_after && (before || after);
      at = to;
    }
  }
  return tally;
}

// Reads the sums and the body of the version 2 journal of `study` and settles its verdict from
// them and the target's pieces: hot, stale, torn (every piece as before, the length too) or
// damaged. `own`: the journal of this process's edit, whose state is not checked.
void settle_by_pieces(Study& study, std::uint8_t* buffer, bool own) {
  study.sums = static_cast<std::uint64_t*>(
      obtain_memory(2 * sizeof(std::uint64_t) * (study.head.piece_count + 1)));
  if (study.sums == nullptr) {
    refuse(study, JournalRefusal::unreadable);
    return;
  }
  const JournalReading sums =
      read_journal_sums(study.journal, study.journal_identity.size, study.head, study.sums, buffer);
  const JournalReading body = study.journal_identity.size == study.head.size
                                  ? check_journal_body(study.journal, study.head, buffer, nullptr)
                                  : JournalReading::torn;
  if (sums == JournalReading::unreadable || body == JournalReading::unreadable) {
    refuse(study, JournalRefusal::unreadable);
    return;
  }
  study.sums_whole = sums == JournalReading::complete;
  study.body_whole = body == JournalReading::complete;
  if (!own && study.body_whole && !check_saved_header(study)) {
    return;
  }
  if (study.body_whole && study.sums_whole && own) {
    study.verdict.status = JournalStatus::hot;
    return;
  }
  if (!study.body_whole && !study.sums_whole) {
    // Only a crash while it was written leaves both torn: its file was not touched yet. The
    // journal of this process's own edit was whole once: it stays.
    if (own) {
      refuse(study, JournalRefusal::damaged);
    } else {
      study.verdict.status = JournalStatus::torn;
    }
    return;
  }
  const PieceTally tally = tally_pieces(study, buffer);
  if (tally.unreadable) {
    refuse(study, JournalRefusal::unreadable);
  } else if (study.body_whole && study.sums_whole) {
    if (tally.every_before_or_after) {
      study.verdict.status = JournalStatus::hot;
    } else {
      refuse(study, JournalRefusal::stale);
    }
  } else if (tally.every_before && study.target_identity.size == study.head.length) {
    study.verdict.status = JournalStatus::torn;
  } else {
    refuse(study, JournalRefusal::damaged);
  }
}

// Studies the journal at `path` against the file it names, opened through `opener`, through
// `buffer`: owner, link, identity, shape, the file as its name's own entry, and state
// (`own_journal`: the journal this process made for its edit, trusted but only as the very file
// it made, which must read whole; its file is the one it edited, reached as it was). Leaves the
// verdict in `study`, with the journal and the target open.
void study_journal(const std::string& path, const TargetOpener& opener, std::uint8_t* buffer,
                   Study& study, const Journal* own_journal = nullptr) {
  const bool own = own_journal != nullptr;
  if (!open_journal(path, study)) {
    return;
  }
  // Whoever can write the directory may have put another file under the name since this process
  // made its journal: that one is no journal of its edit.
  const FileIdentity& found = study.journal_identity;
  if (own && (found.device != own_journal->made.device || found.inode != own_journal->made.inode ||
              found.owner != own_journal->made.owner)) {
    refuse(study, JournalRefusal::other_file);
    return;
  }
  const std::uint32_t journal_owner = study.journal_identity.owner;
  const JournalRefusal by_journal_alone = owner_refusal(journal_owner, nullptr);
  if (study.journal_identity.size == 0) {
    // Empty: a crash right after the journal was made.
    study.verdict.status = JournalStatus::torn;
    if (!own && by_journal_alone != JournalRefusal::none) {
      refuse(study, by_journal_alone);
    }
    return;
  }
  const JournalReading head =
      read_journal_head(study.journal, study.journal_identity.size, study.head);
  if (head != JournalReading::complete) {
    if (head == JournalReading::not_journal) {
      refuse(study, JournalRefusal::not_journal);
    } else if (head == JournalReading::unreadable || own) {
      refuse(study, JournalRefusal::unreadable);
    } else if (study.head.version == 2 && study.journal_identity.size > journal_head_room) {
      // More than a head behind a head that fails: damaged since, its file perhaps written.
      refuse(study, JournalRefusal::damaged);
    } else if (by_journal_alone != JournalRefusal::none) {
      refuse(study, by_journal_alone);
    } else {
      study.verdict.status = JournalStatus::torn;
    }
    return;
  }
  study.verdict.target = study.head.target;
  if (!own && running_user() != 0 && by_journal_alone != JournalRefusal::none) {
    refuse(study, by_journal_alone);
    return;
  }
  if (study.head.target == nullptr) {
    refuse(study, JournalRefusal::shape);
    return;
  }
  study.target = own ? OpenedTarget{own_journal->target, true, false}
                     : opener.open(study.head.target, opener.context);
  if (study.target.handle == 0 || !file_identity(study.target.handle, study.target_identity)) {
    refuse(study, JournalRefusal::unreadable);
    return;
  }
  if (!own) {
    const JournalRefusal owner = owner_refusal(journal_owner, &study.target_identity);
    const bool other_file =
        study.head.version == 2 && (study.head.device != study.target_identity.device ||
                                    study.head.inode != study.target_identity.inode);
    const bool shape = journal_shape_fits(study.head, study.target_identity.size) &&
                       study.journal_identity.size <= study.head.size;
    if (owner != JournalRefusal::none || other_file || !shape) {
      refuse(study, owner != JournalRefusal::none ? owner
                    : other_file                  ? JournalRefusal::other_file
                                                  : JournalRefusal::shape);
      return;
    }
    // Before any verdict that writes or deletes: the file reached must be the entry itself.
    if (!check_named_itself(study, directory_of(path))) {
      return;
    }
  }
  if (study.head.version == 2) {
    settle_by_pieces(study, buffer, own);
    return;
  }
  // Version 1 has no identity and no piece checksums: its owner, shape and size must do.
  const JournalReading body = study.journal_identity.size == study.head.size
                                  ? check_journal_body(study.journal, study.head, buffer, nullptr)
                                  : JournalReading::torn;
  if (body == JournalReading::unreadable) {
    refuse(study, JournalRefusal::unreadable);
  } else if (body == JournalReading::torn) {
    study.verdict.status = JournalStatus::torn;
  } else if (check_saved_header(study)) {
    study.verdict.status = JournalStatus::hot;
  }
}

// Puts the target of the hot journal of `study` back as the journal says it was, through
// `buffer`: each saved piece that differs written back in one write, the length restored,
// synced; true when it is.
bool restore_target(const Study& study, std::uint8_t* buffer) {
  const FileHandle target = study.target.handle;
  std::uint8_t* current = buffer + journal_span;
  // The target may have been written by other means (a stream) since its window was filled.
  file_drop_window(target);
  for (std::size_t k = 0; k < study.head.range_count; ++k) {
    const SavedRange& range = study.head.ranges[k];
    const std::uint32_t end = range.range.offset + range.range.length;
    for (std::uint32_t at = range.range.offset; at < end;) {
      const std::uint32_t to = piece_end(at, end);
      const auto n = static_cast<std::uint16_t>(to - at);
      if (!seek_to(study.journal, range.at + (at - range.range.offset)) ||
          file_read(buffer, n, study.journal) != n || !seek_to(target, at)) {
        return false;
      }
      // A piece that already holds its saved bytes is not written again: after a failure that
      // wrote nothing, nothing is written (even where a size limit would refuse it).
      const std::uint16_t there = file_read(current, n, target);
      if (there != n || std::memcmp(current, buffer, n) != 0) {
        if (!seek_to(target, at) || file_write(buffer, n, target) != n) {
          return false;
        }
      }
      at = to;
    }
  }
  const std::uint32_t length = file_length(target);
  return length != file_position_error &&
         (length == study.head.length || file_truncate(target, study.head.length) == 0) &&
         file_sync(target) == 0;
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

// Opens the file `name` in the directory `context` (a std::string) for reading only.
OpenedTarget open_for_reading(const char* name, void* context) {
  const auto& directory = *static_cast<const std::string*>(context);
  std::string path;
  OpenedTarget opened;
  opened.handle = find_file_in(directory, name, path) ? file_open_reading(path.c_str()) : 0;
  return opened;
}

// What recover_journal opens a target with.
struct RecoveryPlace {
  const std::string* directory;
  const char* held_name;
  int held_descriptor;
  std::int64_t wait_ms; // how long the lock of a file opened here is waited for
};

// Opens the file `name` for a rollback: the held file through a handle of its own on its
// descriptor (which shares its lock); any other under its lock, taken here, for writing where
// it can be (else for reading, so a journal beside it can still be examined).
OpenedTarget open_for_rollback(const char* name, void* context) {
  const auto& place = *static_cast<const RecoveryPlace*>(context);
  OpenedTarget opened;
  if (place.held_name != nullptr && equal_ignoring_ascii_case(name, place.held_name)) {
    opened.handle = file_share(place.held_descriptor);
    opened.writable = opened.handle != 0;
    return opened;
  }
  std::string path;
  if (!find_file_in(*place.directory, name, path)) {
    return opened;
  }
  opened.handle = file_open(path.c_str());
  opened.writable = opened.handle != 0;
  if (opened.handle == 0) {
    opened.handle = file_open_reading(path.c_str());
  }
  // Another run that edits the file now holds its lock: its journal is not ours to touch.
  const int locked = opened.handle != 0 ? file_lock(opened.handle, place.wait_ms) : 0;
  if (locked != 0) {
    file_close(opened.handle);
    opened = OpenedTarget{};
    opened.in_use = true;
    opened.held = locked == EWOULDBLOCK;
  }
  return opened;
}

// Examines the journal found at `path` through `opener`; returns the verdict.
JournalVerdict examine_at(const std::string& path, const TargetOpener& opener) {
  Study study;
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  if (buffer == nullptr) {
    study.verdict.path = path;
    refuse(study, JournalRefusal::unreadable);
    return study.verdict;
  }
  study_journal(path, opener, buffer, study);
  end_study(study);
  release_memory(buffer);
  return study.verdict;
}

} // namespace

bool begin_journal(Journal& journal, const std::string& directory, const char* target_name,
                   FileHandle target, const ByteRange* ranges, std::size_t range_count,
                   const EditResult& result) {
  require_state(journal, JournalState::none);
  std::string existing;
  bool several = false;
  if (target_name == nullptr || journal_target_named(target_name) == nullptr ||
      std::strlen(target_name) > journal_name_room || range_count == 0 ||
      range_count > journal_range_limit || find_journal(directory, existing, several)) {
    return false;
  }
  FileIdentity identity;
  const std::uint32_t length = file_length(target);
  if (length == file_position_error || !file_identity(target, identity)) {
    return false;
  }
  // What is saved is what the file holds now, not what an earlier read left in the window.
  file_drop_window(target);
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  if (buffer == nullptr) {
    return false;
  }
  journal.state = JournalState::writing;
  journal.directory = directory;
  journal.path = path_in(directory, journal_file_name);
  journal.target = target;
  journal.buffer = buffer;
  // The saved bytes are the file's: those who may not read the file may not read them either.
  // Its owner, who rolls the journal back, may always read it.
  const FileHandle file = file_create(journal.path.c_str(), (identity.permissions & 0666) | 0600);
  if (file == 0) {
    end_journal(journal);
    return false;
  }
  // Root's journal belongs to the owner of the file it saves, the one user it may be applied for,
  // and to its group, whom its group's bits are meant for.
  if (running_user() == 0 && (identity.owner != 0 || identity.group != 0)) {
    file_give_to(file, identity.owner, identity.group);
  }
  const JournalSubject subject{target_name, identity.device, identity.inode, length};
  bool durable = file_identity(file, journal.made) &&
                 write_journal_file(file, subject, target, ranges, range_count, result, buffer) &&
                 file_sync(file) == 0;
  // A failed close may have lost what was written (on a network file system).
  durable = file_close(file) == 0 && durable;
  durable = durable && directory_sync(directory.c_str()) == 0;
  if (!durable) {
    // Nothing was written to the target: whatever of the journal is left, complete or torn,
    // rolls nothing back.
    file_remove(journal.path.c_str());
    end_journal(journal);
    return false;
  }
  journal.state = JournalState::hot;
  return true;
}

bool commit_journal(Journal& journal) {
  require_state(journal, JournalState::hot);
  journal.state = JournalState::ending;
  // The removal is the commit: a directory that cannot be synced then at worst brings the
  // journal back after a crash, which rolls the file back to as it was, never to anything else.
  if (file_sync(journal.target) != 0 || file_remove(journal.path.c_str()) != 0) {
    journal.state = JournalState::hot; // not committed: the caller rolls it back
    return false;
  }
  commit_left_directory_unsynced = directory_sync(journal.directory.c_str()) != 0;
  end_journal(journal);
  return true;
}

bool roll_back_journal(Journal& journal) {
  require_state(journal, JournalState::hot);
  journal.state = JournalState::ending;
  Study study;
  study_journal(journal.path, TargetOpener{nullptr, nullptr}, journal.buffer, study, &journal);
  bool restored = false;
  bool deletable = false;
  if (study.verdict.status == JournalStatus::hot) {
    restored = restore_target(study, journal.buffer);
    deletable = restored;
  } else if (study.verdict.status == JournalStatus::torn) {
    // It cannot restore anything, and nothing was written: the target is as before.
    restored = file_sync(journal.target) == 0;
    deletable = true;
  }
  study.target.handle = 0; // the caller's
  end_study(study);
  if (deletable) {
    remove_journal(journal.path, journal.directory);
  }
  end_journal(journal);
  // Where the journal could not be deleted, it stays: rolling it back again changes nothing.
  return restored;
}

bool last_commit_left_directory_unsynced() {
  return commit_left_directory_unsynced;
}

const char* journal_refusal_text(JournalRefusal refusal) {
  const auto at = static_cast<std::size_t>(refusal);
  return at < std::size(refusal_texts) ? refusal_texts[at] : "";
}

JournalVerdict examine_journal(const std::string& directory) {
  std::string path;
  bool several = false;
  if (!find_journal(directory, path, several)) {
    return {};
  }
  if (several) {
    return {JournalStatus::refused, JournalRefusal::several, path};
  }
  std::string place = directory;
  return examine_at(path, TargetOpener{open_for_reading, &place});
}

JournalVerdict journal_in_the_way(const std::string& directory) {
  return examine_journal(directory);
}

int journal_creatable(const std::string& directory) {
  // What the creation needs of the directory, asked of the system without creating anything.
  return system_calls.faccessat(AT_FDCWD, directory.empty() ? "." : directory.c_str(), W_OK | X_OK,
                                AT_EACCESS) == 0
             ? 0
             : errno;
}

JournalRecovery recover_journal(const std::string& directory, const char* held_name,
                                int held_descriptor, std::int64_t wait_ms) {
  JournalRecovery recovery;
  std::string path;
  bool several = false;
  if (!find_journal(directory, path, several)) {
    return recovery;
  }
  recovery.path = path;
  if (several) {
    recovery.outcome = RecoveryOutcome::refused;
    recovery.refusal = JournalRefusal::several;
    return recovery;
  }
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  if (buffer == nullptr) {
    recovery.outcome = RecoveryOutcome::refused;
    recovery.refusal = JournalRefusal::unreadable;
    return recovery;
  }
  RecoveryPlace place{&directory, held_name, held_descriptor, wait_ms};
  Study study;
  // The journal is checked with the signals free (a long check gives way to a signal); they are
  // held, once, only while it is applied.
  study_journal(path, TargetOpener{open_for_rollback, &place}, buffer, study);
  recovery.target = study.verdict.target != nullptr ? study.verdict.target : "";
  switch (study.verdict.status) {
    case JournalStatus::none:
      break;
    case JournalStatus::refused:
      recovery.outcome = study.target.in_use ? RecoveryOutcome::failed : RecoveryOutcome::refused;
      recovery.refusal = study.target.in_use ? JournalRefusal::none : study.verdict.refusal;
      break;
    case JournalStatus::torn: {
      const SignalHold hold = hold_signals();
      recovery.outcome =
          remove_journal(path, directory) ? RecoveryOutcome::torn : RecoveryOutcome::failed;
      release_signals(hold);
      break;
    }
    case JournalStatus::hot: {
      recovery.outcome = RecoveryOutcome::failed;
      if (study.target.writable) {
        const SignalHold hold = hold_signals();
        if (restore_target(study, buffer)) {
          recovery.outcome = remove_journal(path, directory) ? RecoveryOutcome::rolled_back
                                                             : RecoveryOutcome::restored_kept;
        }
        release_signals(hold);
      }
      break;
    }
  }
  recovery.in_use = recovery.outcome == RecoveryOutcome::failed && study.target.held;
  end_study(study);
  release_memory(buffer);
  return recovery;
}

bool load_rollback_view(const JournalVerdict& verdict, RollbackView& view) {
  view = RollbackView{};
  if (verdict.status != JournalStatus::hot || verdict.target == nullptr) {
    return false;
  }
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  if (buffer == nullptr) {
    return false;
  }
  // Whatever is under the name now is examined again, and its bytes are read from the file
  // examined: another file may have been put there since the verdict was given.
  std::string directory = directory_of(verdict.path);
  Study study;
  study_journal(verdict.path, TargetOpener{open_for_reading, &directory}, buffer, study);
  bool read = study.verdict.status == JournalStatus::hot &&
              std::strcmp(study.head.target, verdict.target) == 0;
  std::size_t total = 0;
  for (std::size_t k = 0; k < study.head.range_count; ++k) {
    total += study.head.ranges[k].range.length;
  }
  auto* bytes = read ? static_cast<std::uint8_t*>(obtain_memory(total)) : nullptr;
  read = bytes != nullptr &&
         check_journal_body(study.journal, study.head, buffer, bytes) == JournalReading::complete;
  release_memory(buffer);
  end_study(study);
  if (!read) {
    release_memory(bytes);
    return false;
  }
  view.length = study.head.length;
  view.range_count = study.head.range_count;
  for (std::size_t k = 0; k < view.range_count; ++k) {
    view.ranges[k] = study.head.ranges[k].range;
  }
  view.bytes = bytes;
  return true;
}

void release_rollback_view(RollbackView& view) {
  release_memory(view.bytes);
  view = RollbackView{};
}

std::uint64_t journal_checksum(const std::uint8_t* bytes, std::size_t count) {
  JournalChecksum sum;
  checksum_add(sum, bytes, count);
  return checksum_value(sum);
}

} // namespace ptm
