// The block loading of the installer's start-up, shared with the companions, so that both end
// where the other would and neither takes a read error for a short file.
#include "main/exe_block.h"

#include <string>

#include "main/message_table.h"
#include "reslib/file_lookup.h"

namespace ptm {

int load_exe_block(TargetFile& file, ConfigBlock& block, JournalRecovery* recovery) {
  block = ConfigBlock{};
  const std::string path = resolve_file_name(exe_file_name);
  if (!open_target(file, path.c_str())) {
    return slot::exe_not_found;
  }
  // Under the lock and before any file is read: what an edit cut off left is undone first.
  const JournalRecovery recovered = recover_target_journal(file);
  if (recovery != nullptr) {
    *recovery = recovered;
  }
  // A read error is no short file: the bytes it left zero would be saved back as the block.
  const bool read = read_target(file, config_block_offset, block.bytes.data(), config_block_size);
  const BlockCheck check = read ? check_block(block) : BlockCheck::not_found;
  if (check == BlockCheck::valid) {
    return 0;
  }
  close_target(file);
  return check == BlockCheck::not_found ? slot::block_not_found : slot::wrong_version;
}

} // namespace ptm
