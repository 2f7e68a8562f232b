// The block loading of the installer's start-up, shared with the companions, so that both end
// where the other would and neither takes a read error for a short file; and the cause of each
// failure, as the opening and the read saw it.
#include "model/exe_block.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/file_lookup.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

// The bytes a file must hold for the block to be told: its magic and its three version words.
constexpr std::uint64_t identified_size = config_block_offset + 10;

// Returns the size of the file open as `file`, or -1 when it cannot be told.
std::int64_t file_size(const TargetFile& file) {
  struct stat info {};
  return ::fstat(::fileno(file.stream), &info) == 0 ? std::int64_t{info.st_size} : -1;
}

// Returns the problem of a block that did not check: its file of `size` bytes too short to hold
// the magic and the version words; no problem when it is long enough.
FileProblem short_file_problem(std::int64_t size) {
  if (size < 0 || static_cast<std::uint64_t>(size) >= identified_size) {
    return {};
  }
  FileProblem problem = file_problem(FileCause::too_short);
  problem.size = static_cast<std::uint64_t>(size);
  return problem;
}

// Examines the journal beside the PTM.EXE opened for inspection as `file`, under its shared lock
// (with none held, another run may be writing PTM.EXE and its journal: the verdict then only
// tells that there is one; a journal of PTM.RES the reader examines again under that file's
// lock); loads the rollback's state into `view` when the journal is a hot one of this very file.
JournalSight examine_beside(const TargetFile& file, RollbackView& view) {
  JournalSight sight;
  sight.verdict = examine_journal(directory_of(file.path));
  const bool of_library = sight.verdict.target != nullptr &&
                          !equal_ignoring_ascii_case(sight.verdict.target, exe_file_name);
  sight.busy = file.held_elsewhere && sight.verdict.status != JournalStatus::none && !of_library;
  sight.shown_as_rollback = !sight.busy && hot_journal_of(sight.verdict, exe_file_name) &&
                            journal_names_open_file(sight.verdict, ::fileno(file.stream)) &&
                            load_rollback_view(sight.verdict, view);
  return sight;
}

// Lays the rollback's state `view` over the block read from `file` (of `size` bytes): the saved
// bytes in place of the file's, and zeros past the length it gives back; returns that length.
std::int64_t view_block(const RollbackView& view, std::int64_t size, ConfigBlock& block) {
  const std::int64_t supplied =
      size > std::int64_t{config_block_offset} ? size - std::int64_t{config_block_offset} : 0;
  const std::size_t got = supplied < std::int64_t{config_block_size}
                              ? static_cast<std::size_t>(supplied)
                              : std::size_t{config_block_size};
  const std::size_t held =
      apply_rollback_view(view, config_block_offset, block.bytes.data(), got, config_block_size);
  std::fill(block.bytes.begin() + static_cast<std::ptrdiff_t>(held), block.bytes.end(), 0);
  return view.length;
}

} // namespace

int load_exe_block(TargetFile& file, ConfigBlock& block, FileProblem& problem,
                   const TargetOpening& how, JournalRecovery* recovery, JournalSight* sight) {
  block = ConfigBlock{};
  const FileLookup lookup = look_up_file(exe_file_name);
  problem = lookup.problem;
  if (problem.cause != FileCause::none ||
      !open_target_checked(file, lookup.path.c_str(), how, problem)) {
    return slot::exe_not_found;
  }
  // Under the lock and before any file is read: what an edit cut off left is undone first; a
  // reader only looks at it.
  RollbackView view;
  JournalSight seen;
  if (file.exclusive && how.access != TargetAccess::predict) {
    const JournalRecovery recovered = recover_target_journal(file, how.rollback_wait_ms);
    if (recovery != nullptr) {
      *recovery = recovered;
    }
  } else {
    seen = examine_beside(file, view);
  }
  if (sight != nullptr) {
    *sight = seen;
  }
  // A read error is no short file: the bytes it left zero would be saved back as the block.
  errno = 0;
  const bool read = read_target(file, config_block_offset, block.bytes.data(), config_block_size);
  const int read_error = errno != 0 ? errno : EIO;
  std::int64_t size = read ? file_size(file) : -1;
  if (read && seen.shown_as_rollback) {
    size = view_block(view, size, block);
  }
  release_rollback_view(view);
  const BlockCheck check = read ? check_block(block) : BlockCheck::not_found;
  if (check == BlockCheck::valid) {
    return 0;
  }
  problem = read ? short_file_problem(size) : system_problem(read_error, {});
  close_target(file);
  return check == BlockCheck::not_found ? slot::block_not_found : slot::wrong_version;
}

int load_exe_block(TargetFile& file, ConfigBlock& block) {
  FileProblem problem;
  return load_exe_block(file, block, problem);
}

} // namespace ptm
