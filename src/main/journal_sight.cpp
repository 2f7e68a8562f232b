// The reader's side of the journal: which file a verdict is about.
#include "main/journal_sight.h"

#include <sys/stat.h>

#include "console/cp437.h"
#include "reslib/file_lookup.h"

namespace ptm {

// Compares device and inode rather than names, so a link to the same file matches too; the lookup
// must come first, since it fills `named` for stat.
bool journal_names_open_file(const JournalVerdict& verdict, int fd) {
  std::string named;
  struct stat open_one {};
  struct stat found {};
  return verdict.target != nullptr &&
         find_file_in(directory_of(verdict.path), verdict.target, named) &&
         ::fstat(fd, &open_one) == 0 && ::stat(named.c_str(), &found) == 0 &&
         open_one.st_dev == found.st_dev && open_one.st_ino == found.st_ino;
}

// Needs no open file: the name decides, so "ptm.exe" matches "PTM.EXE", but only for a hot
// verdict.
bool hot_journal_of(const JournalVerdict& verdict, const char* name) {
  return verdict.status == JournalStatus::hot && verdict.target != nullptr &&
         equal_ignoring_ascii_case(verdict.target, name);
}

} // namespace ptm
