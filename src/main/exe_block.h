// PTM.EXE as every start-up takes it: looked up by the installer's file rules, opened for
// update under its lock, a journal an edit left behind dealt with, its configuration block read
// and checked.
#pragma once

#include "config/config_block.h"
#include "main/target_file.h"

namespace ptm {

constexpr const char* exe_file_name = "PTM.EXE";

// Opens PTM.EXE in the current directory into `file`, rolls back (or deletes, when torn) a
// journal that an edit of PTM.EXE or PTM.RES left beside it, telling what it did in `recovery`
// when given, and reads the block into `block`, whose bytes the file does not supply stay zero.
// Returns 0 with the file open and the block valid, else the message slot of the start-up error
// with the file closed: 6 (it cannot be opened for update), 5 (a read error, or no magic) or 4
// (a wrong version).
int load_exe_block(TargetFile& file, ConfigBlock& block, JournalRecovery* recovery = nullptr);

} // namespace ptm
