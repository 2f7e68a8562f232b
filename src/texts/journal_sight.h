// What a reader sees of the journal beside the files it reads: the verdict on it, taken under
// the shared lock of the file it names, and whether that file is shown as the rollback would
// leave it; for the commands that only read and so never roll a journal back.
#pragma once

#include <string>

#include "reslib/journal.h"

namespace ptm {

// What a reader found of the journal beside it.
struct JournalSight {
  JournalVerdict verdict;         // status none: there is no journal
  bool busy = false;              // the file it names is held by another run, which may be
                                  // writing it and the journal now: the verdict means nothing
  bool shown_as_rollback = false; // what was read of the file it names is its rollback's state
};

// Tells whether the journal of `verdict` names the file open on `fd`: the file its target's name
// finds beside the journal is that very file (the same device and inode).
bool journal_names_open_file(const JournalVerdict& verdict, int fd);
// Tells whether the journal of `verdict`, hot, names `name` (PTM.EXE or PTM.RES, any case).
bool hot_journal_of(const JournalVerdict& verdict, const char* name);

// The words, without the program's name, for a journal left in the way of every edit, shown as
// `path`; `edits` says what cannot be done meanwhile ("changed", "saved"). One refused for
// `refusal`:
std::string refused_journal_words(const std::string& path, JournalRefusal refusal,
                                  const char* edits);
// One that put `target` back but could not be deleted:
std::string kept_journal_words(const std::string& target, const std::string& path,
                               const char* edits);
// One that cannot be rolled back now:
std::string stuck_journal_words(const std::string& path, const char* edits);

// The installer's line on standard error, without the program's name, for a journal left in the
// way of saving, shown as `path`: in the words of the table of texts (journal.refused,
// journal.kept, journal.stuck and the reasons refusal.*) where an entry replaced one of those it
// uses, as UTF-8; else the words above, byte for byte. One refused for `refusal`:
std::string refused_journal_line(const std::string& path, JournalRefusal refusal);
// One that put `target` back but could not be deleted:
std::string kept_journal_line(const std::string& target, const std::string& path);
// One that cannot be rolled back now:
std::string stuck_journal_line(const std::string& path);

} // namespace ptm
