// STAND-IN (branch i23-front only): the simplest bodies of the journal engine's new interface,
// so the installer's and the companions' side can be built and tested before the engine lands.
// The lead drops this file (and the stand-in commit that brought it) at the merge, for the
// engine's own. Verdicts come from today's reading of the journal: complete -> hot, torn ->
// torn, a journal that cannot be read -> refused (unreadable); nothing checks owner, identity,
// shape or state here.
#include <algorithm>
#include <cstring>

#include "console/memory.h"
#include "reslib/file_lookup.h"
#include "reslib/journal.h"
#include "reslib/journal_format.h"
#include "reslib/library_format.h"

namespace ptm {

// Turns the journal found in a directory into a verdict, and a hot verdict into an in-memory view
// of the bytes the edit replaced. The path of a hot verdict leads load_rollback_view back to the
// journal, whose saved ranges it packs end to end in one block. apply_rollback_view then lays that
// block over bytes read from the edited file, so a reader sees the content from before the edit.
// The view owns its block until release_rollback_view.
extern bool commit_left_directory_unsynced; // journal.cpp

// Gives string literals, so the result is never null and must not be freed. `none` leaves the
// switch for the final return, as does a value outside the enum.
const char* journal_refusal_text(JournalRefusal refusal) {
  switch (refusal) {
    case JournalRefusal::none:
      break;
    case JournalRefusal::not_journal:
      return "not a journal";
    case JournalRefusal::not_regular:
      return "not a regular file of one link";
    case JournalRefusal::owner:
      return "owned by another user";
    case JournalRefusal::target_owner:
      return "the file it names belongs to another user";
    case JournalRefusal::other_file:
      return "made for another file";
    case JournalRefusal::shape:
      return "not the shape of an edit of the file it names";
    case JournalRefusal::stale:
      return "its file has changed since";
    case JournalRefusal::unreadable:
      return "it cannot be read";
  }
  return "";
}

JournalVerdict examine_journal(const std::string& directory) {
  JournalVerdict verdict;
  if (!find_file_in(directory, journal_file_name, verdict.path)) {
    return verdict;
  }
  // Set before anything can fail: no memory, a failed open and any reading other than complete or
  // torn all keep this refusal.
  verdict.status = JournalStatus::refused;
  verdict.refusal = JournalRefusal::unreadable;
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  const FileHandle file = buffer == nullptr ? 0 : file_open_reading(verdict.path.c_str());
  if (file != 0) {
    JournalContents contents;
    const JournalReading reading = read_journal(file, contents, buffer);
    if (reading == JournalReading::complete) {
      verdict.status = JournalStatus::hot;
      verdict.refusal = JournalRefusal::none;
      verdict.target = contents.target;
    } else if (reading == JournalReading::torn) {
      verdict.status = JournalStatus::torn;
      verdict.refusal = JournalRefusal::none;
    }
    file_close(file);
  }
  release_memory(buffer);
  return verdict;
}

JournalVerdict journal_in_the_way(const std::string& directory) {
  return examine_journal(directory);
}

bool last_commit_left_directory_unsynced() {
  return commit_left_directory_unsynced;
}

bool load_rollback_view(const JournalVerdict& verdict, RollbackView& view) {
  // Drops whatever pointer the view held without freeing it, so a view already loaded must be
  // released first.
  view = RollbackView{};
  if (verdict.status != JournalStatus::hot) {
    return false;
  }
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(journal_copy_room));
  const FileHandle file = buffer == nullptr ? 0 : file_open_reading(verdict.path.c_str());
  JournalContents contents;
  // The journal is read again here, so one that no longer reads as complete since the verdict
  // fails the load.
  bool loaded = file != 0 && read_journal(file, contents, buffer) == JournalReading::complete;
  std::size_t total = 0;
  for (std::size_t k = 0; loaded && k < contents.range_count; ++k) {
    total += contents.ranges[k].range.length;
  }
  // An edit with no saved bytes still asks for 1 byte, because a null pointer counts as failure
  // below.
  view.bytes = loaded ? static_cast<std::uint8_t*>(obtain_memory(total == 0 ? 1 : total)) : nullptr;
  loaded = loaded && view.bytes != nullptr;
  std::size_t at = 0;
  for (std::size_t k = 0; loaded && k < contents.range_count; ++k) {
    const SavedRange& saved = contents.ranges[k];
    for (std::uint32_t done = 0; loaded && done < saved.range.length;) {
      // A piece is at most 4096 bytes, so the count fits 16 bits: a range of 5000 is read as 4096,
      // then 904.
      const auto n = static_cast<std::uint16_t>(
          std::min<std::uint32_t>(saved.range.length - done, journal_piece));
      loaded = seek_to(file, std::uint64_t{saved.at} + done) &&
               file_read(view.bytes + at + done, n, file) == n;
      done += n;
    }
    view.ranges[k] = saved.range;
    at += saved.range.length;
  }
  view.length = contents.length;
  view.range_count = contents.range_count;
  if (file != 0) {
    file_close(file);
  }
  release_memory(buffer);
  // A load that fails midway frees its block here, so false leaves the caller nothing to release.
  if (!loaded) {
    release_rollback_view(view);
  }
  return loaded;
}

void release_rollback_view(RollbackView& view) {
  release_memory(view.bytes);
  view = RollbackView{};
}

// `got` is how many bytes the caller read into `buffer` at `offset`, out of `count` wanted;
// `buffer` needs room for `count` even when `got` is less, as saved bytes may land beyond it.
// Returns how many bytes from the start of `buffer` hold old content.
std::size_t apply_rollback_view(const RollbackView& view, std::uint32_t offset,
                                std::uint8_t* buffer, std::size_t got, std::size_t count) {
  if (offset >= view.length) {
    return 0;
  }
  // Cuts the read at the old length: with length 1000, offset 900 and count 300, n is 100, and
  // bytes the edit added past 1000 are not counted.
  const std::size_t n = std::min<std::size_t>(count, view.length - offset);
  std::size_t held = std::min(got, n);
  const std::uint64_t end = std::uint64_t{offset} + n;
  std::size_t at = 0;
  for (std::size_t k = 0; k < view.range_count; ++k) {
    const ByteRange& range = view.ranges[k];
    const std::uint64_t from = std::max<std::uint64_t>(offset, range.offset);
    const std::uint64_t to =
        std::min<std::uint64_t>(end, std::uint64_t{range.offset} + range.length);
    if (from < to) {
      std::memcpy(buffer + (from - offset), view.bytes + at + (from - range.offset), to - from);
      // Only bytes joined to the held run count. With offset 100 and 20 held, a range 110 to 150
      // raises held to 50; a next one from 160 starts at 60, past a gap nobody filled, and leaves
      // it at 50.
      if (from - offset <= held) {
        held = std::max<std::size_t>(held, to - offset);
      }
    }
    // Advances even when the range missed the read, since `at` must follow the packing order
    // load_rollback_view used.
    at += range.length;
  }
  return held;
}

} // namespace ptm
