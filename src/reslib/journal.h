// The rollback journal PTMINSTL.JNL, which makes one edit of PTM.RES or PTM.EXE all or nothing:
// before the first in-place write, the bytes the edit may overwrite, the file's length and
// identity and the checksums of what the edit leaves are saved beside the file and made
// durable; deleting the journal after the last synced write is the commit. A failure rolls the
// file back from the journal at once. A journal found later is applied only to the file it was
// made for, for its owner, when that file is the directory's own entry (never through a symbolic
// link), its shape fits the edit and the file holds a state the edit can leave; any other is
// refused and left where it is (a torn one, which no write followed, is deleted). What holds on
// the disk in each state is written at the top of journal.cpp.
//
// Calling sequence
//
//   Journal journal;                      // state none
//   if (begin_journal(journal, ...)) {    // none, writing, then hot when true
//     written = <write the target> && commit_journal(journal);  // hot, ending, none when true
//     if (!written) {
//       roll_back_journal(journal);       // hot, ending, none, whatever it returns
//     }
//   }
//
// The signals stay held (hold_signals) from before begin_journal to after the commit or the
// rollback. A Journal is the record of one edit at a time; begun again only once it is none.
// The fields of a Journal and when they hold:
//
//   none     nothing: directory and path empty, target 0, buffer nullptr (the default)
//   writing  directory, path, target and buffer (begin_journal is making the file; `made` not
//            yet); the target is not written
//   hot      every field; the target may be written
//   ending   every field, for the commit or rollback under way; the target is written no more
//
// Error handling
//
// A failure of the disk, of memory or of the file an edit meets is a result: begin_journal false
// (nothing written, state none), commit_journal false (journal kept, state hot: roll it back),
// roll_back_journal false (journal kept for the next start, state none). A call in a state it
// does not accept (a second begin, a commit or rollback of a journal not hot, one of them after
// the other) is a mistake of the caller, not of the disk: PTM_ASSERT stops the program there,
// in every build, before anything is written or deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_io.h"
#include "platform/rollback_view.h"

namespace ptm {

constexpr const char* journal_file_name = "PTMINSTL.JNL";

// Where one edit stands with its journal (the fields each state holds: at the top).
enum class JournalState : std::uint8_t {
  none,    // no journal of this edit: the target must not be written
  writing, // the journal is being made: the target must not be written yet
  hot,     // the journal is complete and durable: the target may be written
  ending,  // a commit or rollback is under way: the target is written no more
};

// One edit's journal, from begin_journal to commit_journal or roll_back_journal.
struct Journal {
  JournalState state = JournalState::none;
  std::string directory;          // where the journal lies, beside its target (writing on)
  std::string path;               // the journal's own path (writing on)
  FileHandle target = 0;          // the file edited, open for writing (writing on)
  std::uint8_t* buffer = nullptr; // the room a rollback copies through, held from the start
                                  // (writing on)
  FileIdentity made;              // the journal as it was made: only it restores the target
                                  // (hot on)
};

// What an edit leaves in the ranges it may overwrite, for the checksums its journal keeps:
// `fill` gets `count` bytes of the file at `offset` as they are before the edit and turns them
// into what the edit leaves there; false when it cannot tell (the edit then does not begin). With
// no fill, the edit leaves the ranges as they are.
struct EditResult {
  bool (*fill)(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count,
               void* context) = nullptr;
  void* context = nullptr;
};

// Begins an edit of `target`, the file `target_name` (PTM.EXE or PTM.RES, in any case) in
// `directory`: creates the journal there (none may be there under any case of its name), saves
// the file's device, inode and length, `ranges` of the target as they are on the disk now (each
// cut at the end of the file) and the checksums of every piece of them before and after the edit
// (`result`), and makes it durable, the directory too. The journal has the target's permission
// bits (less the execute ones and the umask; its owner may always read and write it), so it lets
// nobody read what the target does not; run as root, it is given to the target's owner and
// group. `journal` must be none. True in state hot: the target may now be written. False in
// state none, with nothing written to the target and no journal of this edit left.
bool begin_journal(Journal& journal, const std::string& directory, const char* target_name,
                   FileHandle target, const ByteRange* ranges, std::size_t range_count,
                   const EditResult& result = {});
// Commits the edit of the hot `journal`, whose writes must all have been made: syncs the
// target, then deletes the journal and syncs the directory. True in state none once the journal
// is deleted (the edit then stands, also where the directory could not be synced:
// last_commit_left_directory_unsynced tells); false in state hot with the journal still there,
// not committed.
bool commit_journal(Journal& journal);
// Undoes the edit of the hot `journal` at once, leaving it none: checks that the journal reads
// whole, writes the saved pieces back where the target differs from them, cuts it to its
// original length and syncs it, then deletes the journal and syncs the directory. A journal that
// does not read whole is deleted only where the target holds every piece as before and its length
// (nothing was written); else it is kept. A file put under the journal's name since it was made is
// no journal of this edit: nothing is written and nothing deleted. True when the target is as it
// was before the edit and synced; false with the journal left.
bool roll_back_journal(Journal& journal);
// True when the directory sync after the last commit in this process failed: the edit stands,
// but a power cut may yet bring the journal back and roll it back (the command line warns of it).
bool last_commit_left_directory_unsynced();

// Why a journal found beside a file is left where it is (and blocks edits in its directory until
// it is removed by hand).
enum class JournalRefusal : std::uint8_t {
  none,
  not_journal,   // a file of the journal's name that is neither empty nor begins with a journal's
                 // magic (a user's own file): never deleted
  not_regular,   // a symbolic link, FIFO, directory, device or socket, or a file of more than one
                 // link
  owner,         // the journal belongs to another user (run as root: to a user who does not own
                 // the target too); an empty or torn one of another user is refused as well
  target_owner,  // the file it names, as opened now, belongs to another user
  other_file,    // the file it names is not the file it was made for (device and inode differ)
  shape,         // ranges, lengths or size that no edit of the file it names makes (also: larger
                 // than its shape allows, refused without being read through)
  stale,         // the file it names is not a state its edit can leave (changed since, or copied)
  unreadable,    // it, or the file it names, cannot be read (or no memory to read it)
  damaged,       // cut short or failing a checksum where no crash leaves it so, or after its file
                 // was written: it can no longer restore its file
  several,       // one of several files of the journal's name apart from case: none is taken for
                 // the journal, and none is none
  linked_target, // the file it names is a symbolic link: a rollback writes only the file that is
                 // the directory's own entry (a journal can be made from any file's stat and
                 // content, so a planted one reads like a real one)
};

// What a journal beside a file is.
enum class JournalStatus : std::uint8_t {
  none,    // no file of the journal's name
  torn,    // empty, cut short or failing its checksum, with no write of its file since: deletable
  hot,     // complete and checked: it applies to the file it names, which a rollback restores
  refused, // left where it is; `refusal` says why
};

struct JournalVerdict {
  JournalStatus status = JournalStatus::none;
  JournalRefusal refusal = JournalRefusal::none;
  std::string path;             // the journal's path as found (any case of its name)
  const char* target = nullptr; // PTM.EXE or PTM.RES when the journal names one (also refused)
};

// Returns the words of `refusal`, for messages after the journal's name: "owned by another
// user", "made for another file", "its file has changed since", "not a journal", ...
const char* journal_refusal_text(JournalRefusal refusal);

// Examines the journal in `directory` (any case of its name), if there is one, against the file
// it names there, opened here for reading: owner, link, identity, shape, the file as the
// directory's own entry (no symbolic link), and state, as recover_journal does. Writes
// nothing, deletes nothing, takes no lock. The caller that inspects takes the shared lock of the
// file first; a verdict of hot beside a file another run holds exclusively means nothing.
JournalVerdict examine_journal(const std::string& directory);
// Why begin_journal refused, for the callers' messages (the installer's cause line, the command
// line's error): the verdict of the journal that is already there, status none when none is.
JournalVerdict journal_in_the_way(const std::string& directory);
// Tells whether begin_journal could create the journal in `directory`, asking the system
// without creating anything (for a check that predicts an edit): 0, else the system's reason
// (EROFS for a read-only file system, EACCES).
int journal_creatable(const std::string& directory);

// What recover_journal found and did.
enum class RecoveryOutcome : std::uint8_t {
  none,          // no journal
  rolled_back,   // hot: its file is as before its edit, the journal deleted
  restored_kept, // hot: its file is as before its edit, but the journal could not be deleted:
                 // edits stay refused until it is removed (rolling it back again changes nothing)
  torn,          // deleted: no write had followed it, no file was changed
  refused,       // left as it is: `refusal` says why; no file was touched
  failed,        // hot, but it cannot be rolled back now (its file in use by another run, or it
                 // cannot be written): left for a later run
};
struct JournalRecovery {
  RecoveryOutcome outcome = RecoveryOutcome::none;
  std::string target;                            // the file a journal names, when it names one
  JournalRefusal refusal = JournalRefusal::none; // for refused
  std::string path;                              // the journal's path, when there is one
  bool in_use = false; // failed: because another run holds the file it names (worth a retry)
};
// Deals with a journal left in `directory` (any case of its name) by an edit that did not end,
// under the locks: a hot one is rolled back and deleted, a torn one deleted, any other left as it
// is. `held_descriptor` is the file the caller holds open under its lock as `held_name`
// (PTM.EXE); the target of any other name is opened and locked here, and closed again. The
// journal is checked before a byte is written; the signals are held only while it is applied.
// The lock of a target opened here is waited for up to `wait_ms` milliseconds (0: not at all).
// With no journal, no file is touched. Returns what it found and did.
JournalRecovery recover_journal(const std::string& directory, const char* held_name,
                                int held_descriptor, std::int64_t wait_ms = 0);

// Reads the saved ranges of the hot journal `verdict` describes into `view` (re-checking its
// checksum as it reads); false, with nothing held, when it cannot be read or there is no memory.
// The journal is examined again as examine_journal does: one whose file is a symbolic link,
// which no rollback applies, gives no view, and readers see the file as it is.
bool load_rollback_view(const JournalVerdict& verdict, RollbackView& view);
// Releases what `view` holds.
void release_rollback_view(RollbackView& view);

// Test seam: the checksum of `count` bytes as a journal computes it, for tests that make
// journals of their own.
std::uint64_t journal_checksum(const std::uint8_t* bytes, std::size_t count);

} // namespace ptm
