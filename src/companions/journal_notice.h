// The companions' words for the journal beside the files they read or edit: the one line a
// command says of it on standard error, and the member that names it in JSON output.
#pragma once

#include <string>

#include "companions/command_line.h"
#include "companions/json_text.h"
#include "texts/journal_sight.h"

namespace ptm {

// Returns the words of a journal at `path` that is left where it is for `refusal`:
// "PTMINSTL.JNL: owned by another user: left where it is; nothing can be changed here until it
// is removed by hand".
std::string refused_journal_text(const std::string& path, JournalRefusal refusal);
// Says in one line on standard error what a reader found of the journal of `sight`: that the
// file it names is shown as its rollback would leave it, that it holds an edit of a file the
// command does not read (`reads_target` false), that the file may be mid-edit, that it was cut
// short, or that it is left where it is and why. Nothing for no journal.
void tell_journal_sight(const JournalSight& sight, bool reads_target, Output& output);
// Returns the member "journal" of a command's JSON object for the journal of `sight`:
// {"path": PATH, "target": NAME or null, "status": "hot", "refused", "torn" or "in_use",
// "reason": WHY (refused only), "shown_as_rollback": true|false}.
JsonMember journal_member(const JournalSight& sight);

} // namespace ptm
