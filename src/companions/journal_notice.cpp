// One line for each thing a reader can find of a journal, and its JSON member, so that ptmcfg
// and ptmres say the same of the same journal.
#include "companions/journal_notice.h"

#include "companions/glyph_text.h"

namespace ptm {
namespace {

// Returns the journal's path as a message shows it.
std::string shown_path(const JournalVerdict& verdict) {
  return printable(verdict.path.empty() ? std::string(journal_file_name) : verdict.path);
}

// Returns the name of the file the journal names, or "a file" when it names none.
std::string target_words(const JournalVerdict& verdict) {
  return verdict.target != nullptr ? std::string(verdict.target) : std::string("a file");
}

// Returns what JSON calls the state of the journal of `sight`.
const char* status_word(const JournalSight& sight) {
  if (sight.busy) {
    return "in_use";
  }
  switch (sight.verdict.status) {
    case JournalStatus::hot:
      return "hot";
    case JournalStatus::torn:
      return "torn";
    case JournalStatus::refused:
      return "refused";
    case JournalStatus::none:
      break;
  }
  return "none";
}

} // namespace

std::string refused_journal_text(const std::string& path, JournalRefusal refusal) {
  return refused_journal_words(printable(path), refusal, "changed");
}

void tell_journal_sight(const JournalSight& sight, bool reads_target, Output& output) {
  const JournalVerdict& verdict = sight.verdict;
  const std::string program = std::string(output.program) + ": ";
  const std::string path = shown_path(verdict);
  if (verdict.status == JournalStatus::none) {
    return;
  }
  if (sight.busy ||
      (verdict.status == JournalStatus::hot && reads_target && !sight.shown_as_rollback)) {
    // Another run may be writing the file and its journal just now, or the rollback's state
    // could not be had: what was read of the file may be mid-edit.
    warn(output, std::string(journal_file_name) + " is there: " + target_words(verdict) +
                     " may be in the middle of an edit");
    return;
  }
  switch (verdict.status) {
    case JournalStatus::hot:
      output.err +=
          program + path + ": " +
          (sight.shown_as_rollback
               ? target_words(verdict) + " is shown as it will be once the edit a crash " +
                     "cut off is rolled back"
               : target_words(verdict) + " holds an edit a crash cut off; the next " +
                     "ptminstl, ptmcfg set or ptmcfg install here rolls it back") +
          "\n";
      break;
    case JournalStatus::torn:
      output.err += program + path + ": cut short before its edit began: no file was changed, " +
                    "and the next edit here deletes it\n";
      break;
    case JournalStatus::refused:
      warn(output, refused_journal_text(verdict.path, verdict.refusal));
      break;
    case JournalStatus::none:
      break;
  }
}

JsonMember journal_member(const JournalSight& sight) {
  const JournalVerdict& verdict = sight.verdict;
  std::vector<JsonMember> members = {
      {"path", json_string(shown_path(verdict))},
      {"target", verdict.target != nullptr ? json_string(verdict.target) : std::string("null")},
      {"status", json_string(status_word(sight))}};
  if (verdict.status == JournalStatus::refused && !sight.busy) {
    members.push_back({"reason", json_string(journal_refusal_text(verdict.refusal))});
  }
  members.push_back({"shown_as_rollback", json_bool(sight.shown_as_rollback)});
  return {"journal", json_inline_object(members)};
}

} // namespace ptm
