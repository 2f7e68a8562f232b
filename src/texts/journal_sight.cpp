// The reader's side of the journal: which file a verdict is about.
#include "texts/journal_sight.h"

#include <sys/stat.h>

#include "platform/cp437.h"
#include "platform/file_lookup.h"

namespace ptm {

bool journal_names_open_file(const JournalVerdict& verdict, int fd) {
  std::string named;
  struct stat open_one {};
  struct stat found {};
  return verdict.target != nullptr &&
         find_file_in(directory_of(verdict.path), verdict.target, named) &&
         ::fstat(fd, &open_one) == 0 && ::stat(named.c_str(), &found) == 0 &&
         open_one.st_dev == found.st_dev && open_one.st_ino == found.st_ino;
}

std::string refused_journal_words(const std::string& path, JournalRefusal refusal,
                                  const char* edits) {
  return path + ": " + journal_refusal_text(refusal) + ": left where it is; nothing can be " +
         edits + " here until it is removed by hand";
}

std::string kept_journal_words(const std::string& target, const std::string& path,
                               const char* edits) {
  return target + " rolled back: the edit a crash cut off is undone, but " + path +
         " cannot be deleted: nothing can be " + edits + " here until it is removed";
}

std::string stuck_journal_words(const std::string& path, const char* edits) {
  return path + ": the edit it holds cannot be rolled back now (a file in use, or one that " +
         "cannot be written): nothing can be " + edits + " here until it is";
}

bool hot_journal_of(const JournalVerdict& verdict, const char* name) {
  return verdict.status == JournalStatus::hot && verdict.target != nullptr &&
         equal_ignoring_ascii_case(verdict.target, name);
}

} // namespace ptm
