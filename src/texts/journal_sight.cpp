// The reader's side of the journal: which file a verdict is about.
#include "texts/journal_sight.h"

#include <sys/stat.h>

#include "platform/cp437.h"
#include "platform/file_lookup.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// What the installer cannot do beside such a journal, in the built-in words.
constexpr const char* saving = "saved";

// Only the distance between the two ends is compared: texts 79 to 89 span 10, so the enumerators
// must too. A reason added to one side alone stops the build, but the matching order within the
// span has to be kept by hand.
static_assert(slot::last_refusal - slot::first_refusal ==
                  static_cast<int>(JournalRefusal::linked_target) -
                      static_cast<int>(JournalRefusal::not_journal),
              "one reason of the table of texts per refusal, in their order");

// Returns the text of the table that gives `refusal` as a reason, or -1 for none.
int refusal_text_of(JournalRefusal refusal) {
  const int at = static_cast<int>(refusal) - static_cast<int>(JournalRefusal::not_journal);
  // The last refusal gives 79 + 10 = 89, still a text; a value beyond it gets -1 instead of the
  // number of some other text.
  return refusal == JournalRefusal::none || slot::first_refusal + at > slot::last_refusal
             ? -1
             : slot::first_refusal + at;
}

} // namespace

bool journal_names_open_file(const JournalVerdict& verdict, int fd) {
  std::string named;
  struct stat open_one {};
  struct stat found {};
  // The order of the tests matters: the target is checked before it is used as a name, and the
  // lookup fills the path that stat then takes. Both structures start zeroed and would compare
  // equal, so both calls must succeed before device and inode count. Since stat follows symbolic
  // links, a link to the open file counts as that file.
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

std::string refused_journal_line(const std::string& path, JournalRefusal refusal) {
  const int reason = refusal_text_of(refusal);
  // The built-in words are used only while the line and its reason are both unreplaced, so
  // replacing either one is enough to switch to the table. With no reason, the line alone decides.
  if (text_as_built_in(slot::journal_refused) && (reason < 0 || text_as_built_in(reason))) {
    return refused_journal_words(path, refusal, saving);
  }
  // The reason is expanded first, with no details, and then inserted as plain text, so a %s inside
  // it takes neither the path nor another detail.
  return cause_text(slot::journal_refused,
                    {path, reason < 0 ? std::string() : cause_text(reason, {})});
}

std::string kept_journal_line(const std::string& target, const std::string& path) {
  if (text_as_built_in(slot::journal_kept)) {
    return kept_journal_words(target, path, saving);
  }
  // The details go in by position, so a replaced text has to name the restored file first and the
  // journal second.
  return cause_text(slot::journal_kept, {target, path});
}

std::string stuck_journal_line(const std::string& path) {
  if (text_as_built_in(slot::journal_stuck)) {
    return stuck_journal_words(path, saving);
  }
  return cause_text(slot::journal_stuck, {path});
}

bool hot_journal_of(const JournalVerdict& verdict, const char* name) {
  // This compares names only and opens nothing; journal_names_open_file is the test for the
  // identity of the file.
  return verdict.status == JournalStatus::hot && verdict.target != nullptr &&
         equal_ignoring_ascii_case(verdict.target, name);
}

} // namespace ptm
