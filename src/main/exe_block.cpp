// The block loading of the installer's start-up, shared with the companions, so that both end
// where the other would and neither takes a read error for a short file; and the cause of each
// failure, as the opening and the read saw it.
#include "main/exe_block.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "main/message_table.h"
#include "reslib/file_lookup.h"

namespace ptm {
namespace {

// The bytes a file must hold for the block to be told: its magic and its three version words.
constexpr std::uint64_t identified_size = config_block_offset + 10;

// Returns the problem of a block that did not check: its file too short to hold the magic and
// the version words, with its size; no problem when it is long enough.
FileProblem short_file_problem(const TargetFile& file) {
  struct stat info {};
  if (::fstat(::fileno(file.stream), &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) >= identified_size) {
    return {};
  }
  FileProblem problem = file_problem(FileCause::too_short);
  problem.size = static_cast<std::uint64_t>(info.st_size);
  return problem;
}

} // namespace

int load_exe_block(TargetFile& file, ConfigBlock& block, FileProblem& problem,
                   const TargetOpening& how, JournalRecovery* recovery) {
  block = ConfigBlock{};
  const FileLookup lookup = look_up_file(exe_file_name);
  problem = lookup.problem;
  if (problem.cause != FileCause::none ||
      !open_target_checked(file, lookup.path.c_str(), how, problem)) {
    return slot::exe_not_found;
  }
  // Under the lock and before any file is read: what an edit cut off left is undone first.
  const JournalRecovery recovered = recover_target_journal(file);
  if (recovery != nullptr) {
    *recovery = recovered;
  }
  // A read error is no short file: the bytes it left zero would be saved back as the block.
  errno = 0;
  const bool read = read_target(file, config_block_offset, block.bytes.data(), config_block_size);
  const int read_error = errno != 0 ? errno : EIO;
  const BlockCheck check = read ? check_block(block) : BlockCheck::not_found;
  if (check == BlockCheck::valid) {
    return 0;
  }
  problem = read ? short_file_problem(file) : system_problem(read_error, {});
  close_target(file);
  return check == BlockCheck::not_found ? slot::block_not_found : slot::wrong_version;
}

int load_exe_block(TargetFile& file, ConfigBlock& block) {
  FileProblem problem;
  return load_exe_block(file, block, problem);
}

} // namespace ptm
