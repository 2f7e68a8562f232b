// The rollback journal PTMINSTL.JNL, which makes one edit of PTM.RES or PTM.EXE all or nothing:
// before the first in-place write, the bytes the edit may overwrite and the file's length are
// saved beside the file with a checksum and made durable; deleting the journal after the last
// synced write is the commit. A failure rolls the file back from the journal at once, and a
// journal found at the next start is rolled back then (a torn one, which no write followed, is
// deleted). The states and what holds in each are written at the top of journal.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "reslib/file_io.h"

namespace ptm {

constexpr const char* journal_file_name = "PTMINSTL.JNL";

// A span of the target's bytes an edit may overwrite.
struct ByteRange {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The most ranges one journal holds.
constexpr std::size_t journal_range_limit = 8;

// Where one edit stands with its journal.
enum class JournalState : std::uint8_t {
  none, // no journal of this edit: the target must not be written
  hot,  // the journal is complete and durable: the target may be written
};

// One edit's journal, from begin_journal to commit_journal or roll_back_journal.
struct Journal {
  JournalState state = JournalState::none;
  std::string directory;          // where the journal lies, beside its target
  std::string path;               // the journal's own path
  FileHandle target = 0;          // the file edited, open for writing
  std::uint8_t* buffer = nullptr; // the room a rollback copies through, held from the start
};

// Begins an edit of `target`, the file `target_name` (PTM.EXE or PTM.RES, in any case) in
// `directory`: creates the journal there (none may be there under any case of its name), saves
// `ranges` of the target as they are on the disk now (each cut at the end of the file) and the
// file's length, and makes it durable, the directory too. True in state hot: the target may now
// be written. False with nothing written to the target and no journal of this edit left.
bool begin_journal(Journal& journal, const std::string& directory, const char* target_name,
                   FileHandle target, const ByteRange* ranges, std::size_t range_count);
// Commits the edit, whose writes must all have been made: syncs the target, then deletes the
// journal and syncs the directory. True once the journal is deleted (the edit then stands, also
// where the directory could not be synced); false with the journal still there, not committed.
bool commit_journal(Journal& journal);
// Undoes the edit at once: writes the saved ranges back where the target differs from them,
// cuts it to its original length and syncs it, then deletes the journal and syncs the
// directory. True when the target is as it was before the edit and synced; false with the
// journal left for the next run.
bool roll_back_journal(Journal& journal);

// What recover_journal found and did.
enum class RecoveryOutcome : std::uint8_t {
  none,        // no journal
  rolled_back, // a complete journal: its target is as before its edit, the journal deleted
  torn,        // a journal cut short or failing its checksum, which no write followed: deleted
  failed,      // a journal that stays: it or its target cannot be read, locked or written, or
               // it cannot be deleted
};
struct JournalRecovery {
  RecoveryOutcome outcome = RecoveryOutcome::none;
  std::string target; // the file a complete journal names (PTM.EXE or PTM.RES)
};
// Deals with a journal left in `directory` (any case of its name) by an edit that did not end:
// a complete one is rolled back and deleted, a torn one deleted. `held_descriptor` is the file
// the caller holds open under its lock as `held_name` (PTM.EXE); the target of any other name is
// opened and locked here for the rollback, and closed again. With no journal, no file is
// touched. Returns what it found and did.
JournalRecovery recover_journal(const std::string& directory, const char* held_name,
                                int held_descriptor);

// A journal beside a file, as inspect_journal finds it.
struct JournalFound {
  bool present = false;
  bool readable = false; // it could be read through (else nothing more is known)
  bool complete = false; // an edit of `target` may not have ended: the file may be mid-edit
  std::string path;      // the journal's path
  std::string target;    // the file a complete journal names
};
// Reads the journal in `directory`, if there is one, without changing anything and without a
// lock; returns what it holds.
JournalFound inspect_journal(const std::string& directory);

// Test seam: the checksum a journal whose first bytes are `bytes` ends with, for tests that make
// journals of their own.
std::uint64_t journal_checksum(const std::uint8_t* bytes, std::size_t count);

} // namespace ptm
