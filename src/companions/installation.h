// PTM.EXE as the installer takes it at start-up: looked up by its rules, opened for update under
// its lock, the block read and checked, every failure reported with the installer's own text.
#pragma once

#include "companions/command_line.h"
#include "config/config_block.h"
#include "main/target_file.h"

namespace ptm {

// An installation directory's PTM.EXE, open and locked, and its block as read.
struct Installation {
  TargetFile target;
  ConfigBlock block;
};

// Opens PTM.EXE in the current directory and reads and checks its block as the installer's
// start-up does; false, with the reason among the errors of `output` and PTM.EXE closed again,
// where the installer's start-up would end.
bool open_installation(Installation& installation, Output& output);
// Writes `block` back in place of the one read (flushed and synced, under the lock); false, with
// the installer's update error among the errors of `output`, when it did not reach the file.
bool write_installation_block(Installation& installation, const ConfigBlock& block, Output& output);
// Closes PTM.EXE and so gives up the lock.
void close_installation(Installation& installation);

} // namespace ptm
