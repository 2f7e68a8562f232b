// PTM.EXE as every start-up takes it: looked up by the installer's file rules, opened for
// update under its lock, a journal an edit left behind dealt with, its configuration block read
// and checked; and why it could not be.
#pragma once

#include "config/config_block.h"
#include "model/target_file.h"
#include "platform/file_causes.h"
#include "texts/journal_sight.h"

namespace ptm {

constexpr const char* exe_file_name = "PTM.EXE";

// Opens PTM.EXE in the current directory into `file` as `how` asks (the installer: for update,
// not waiting for the lock); under the exclusive lock, rolls back (or deletes, when torn) a
// journal that an edit of PTM.EXE or PTM.RES left beside it, telling what it did in `recovery`
// when given; for inspection (and for TargetAccess::predict, under the exclusive lock), touches
// no journal but examines it, telling what it is in `sight` when given; then reads the block
// into `block`, whose bytes the file does not supply stay zero (beside a hot journal of PTM.EXE,
// examined under the shared lock, the block is read as its rollback would leave it). Returns 0 with
// the file open and the block valid, else the message slot of the start-up error with the file
// closed: 6 (it cannot be opened), 5 (a read error, or no magic) or 4 (a wrong version); `problem`
// then holds the cause where there is one to tell: why it cannot be opened, the read's error, or a
// file too short to hold the block's magic and version.
int load_exe_block(TargetFile& file, ConfigBlock& block, FileProblem& problem,
                   const TargetOpening& how = TargetOpening{}, JournalRecovery* recovery = nullptr,
                   JournalSight* sight = nullptr);
// As above, for the installer, which needs no cause and recovers silently.
int load_exe_block(TargetFile& file, ConfigBlock& block);

} // namespace ptm
