// The rollback journal. Its life on the disk, in four states:
//
//   none         No journal. The target is whole: as before its last edit, or as after it.
//   writing      The journal is being created and written; the target has not been touched. A
//                crash leaves a journal that is torn (cut short, or failing its checksum) or a
//                complete one whose rollback writes nothing the target does not hold already.
//   hot          The journal is complete and synced, and its name synced into the directory.
//                Only now may the target be written; a crash leaves a journal that rolls the
//                target back.
//   ending       The target's writes are done and synced (commit), or the saved bytes are
//                written back, the target cut to its original length and synced (rollback);
//                then the journal is removed and the directory synced, and the state is none.
//
// What holds throughout:
//   1. No byte of the target is written unless a journal holding its original value is durable.
//   2. The journal is removed only once the target is durable as it is to stay: after the edit
//      (the removal is the commit) or before it (a rollback).
//   3. A complete journal holds the target's bytes and length as they were before its edit, so a
//      rollback, done once or again after a crash in the middle of it, leaves the target as
//      before.
//   4. A torn journal was never followed by a write to its target, so deleting it loses nothing.
//   5. A journal is rolled back or deleted only by a process that holds the locks of PTM.EXE and
//      of the file it names; one that only reads never touches it.
//
// The layout, all numbers little-endian:
//   0   8  "PTMJOUR1"
//   8  12  the target's name, zero-padded (an 8.3 name)
//  20   4  the target's length before the edit
//  24   4  the number of ranges, 1 to journal_range_limit
//  28      each range: its offset (4) and length (4) in the target, then its bytes
//  end  8  the checksum of every byte before it
#include "reslib/journal.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/cp437.h"
#include "console/memory.h"
#include "console/signals.h"
#include "reslib/file_lookup.h"
#include "reslib/library_format.h"
#include "reslib/resource_library.h"

namespace ptm {
namespace {

constexpr std::array<std::uint8_t, 8> journal_magic = {'P', 'T', 'M', 'J', 'O', 'U', 'R', '1'};
constexpr std::size_t name_room = 12;
constexpr std::size_t header_size = 28;
constexpr std::size_t range_header_size = 8;
constexpr std::size_t checksum_size = 8;
// The files a journal may name.
constexpr const char* journal_targets[] = {"PTM.EXE", "PTM.RES"};
// The bytes one piece of a copy moves, and the room of a copy: a piece of the journal and a
// piece of the target side by side.
constexpr std::uint32_t piece = 0xF000;
constexpr std::size_t copy_room = 2 * std::size_t{piece};

// A running checksum: four lanes of 64 bits, each taking every fourth 8-byte word, multiplied
// and rotated so that a word out of place or a piece missing changes the result; the bytes short
// of a whole 32-byte block wait in `pending`.
struct Checksum {
  std::array<std::uint64_t, 4> lanes = {0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0,
                                        0x082EFA98EC4E6C89};
  std::uint64_t total = 0;
  std::array<std::uint8_t, 32> pending{};
  std::size_t pending_count = 0;
};

constexpr std::uint64_t mix_a = 0x9E3779B185EBCA87;
constexpr std::uint64_t mix_b = 0xC2B2AE3D27D4EB4F;

// Returns the little-endian 64-bit word at `bytes`.
std::uint64_t load64le(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = value << 8 | bytes[i];
  }
  return value;
}

// Takes one whole 32-byte block into the lanes.
inline void take_block(Checksum& sum, const std::uint8_t* block) {
  for (std::size_t lane = 0; lane < 4; ++lane) {
    std::uint64_t value = sum.lanes[lane] + load64le(block + 8 * lane) * mix_b;
    value = value << 31 | value >> 33;
    sum.lanes[lane] = value * mix_a;
  }
}

// Adds `count` bytes to the checksum.
void checksum_add(Checksum& sum, const std::uint8_t* bytes, std::size_t count) {
  sum.total += count;
  while (count > 0 && sum.pending_count != 0) {
    sum.pending[sum.pending_count++] = *bytes++;
    --count;
    if (sum.pending_count == sum.pending.size()) {
      take_block(sum, sum.pending.data());
      sum.pending_count = 0;
    }
  }
  if (count == 0) {
    return; // all of it waits in `pending`, or went with it into a block
  }
  for (; count >= 32; count -= 32, bytes += 32) {
    take_block(sum, bytes);
  }
  std::memcpy(sum.pending.data(), bytes, count);
  sum.pending_count = count;
}

// Returns the checksum of the bytes added so far.
std::uint64_t checksum_value(const Checksum& sum) {
  std::uint64_t value = sum.total * mix_a;
  for (const std::uint64_t lane : sum.lanes) {
    value = (value ^ (lane * mix_b)) * mix_a;
    value ^= value >> 29;
  }
  for (std::size_t i = 0; i < sum.pending_count; ++i) {
    value = (value ^ sum.pending[i]) * mix_b;
  }
  value ^= value >> 32;
  value *= mix_a;
  return value ^ value >> 29;
}

// Stores `value` as `size` little-endian bytes at `at`.
void store_le(std::uint8_t* at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Returns the `size` little-endian bytes at `at`.
std::uint64_t load_le(const std::uint8_t* at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | at[i];
  }
  return value;
}

// Returns the canonical name of the journal target `name` (any case), or nullptr for a file no
// journal may name.
const char* target_named(std::string_view name) {
  for (const char* target : journal_targets) {
    if (equal_ignoring_ascii_case(name, target)) {
      return target;
    }
  }
  return nullptr;
}

// Returns `directory`/`name`.
std::string path_in(const std::string& directory, const char* name) {
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// The journal being written: its file and its checksum so far.
struct JournalWriter {
  FileHandle file = 0;
  Checksum sum;
};

// Writes `count` bytes to the journal and adds them to its checksum; false when they did not
// all reach the file.
bool put(JournalWriter& writer, const std::uint8_t* bytes, std::uint32_t count) {
  for (std::uint32_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(count - done < piece ? count - done : piece);
    if (file_write(bytes + done, n, writer.file) != n) {
      return false;
    }
    done += n;
  }
  checksum_add(writer.sum, bytes, count);
  return true;
}

// Writes the journal's header for a target named `name` of `length` bytes with `range_count`
// ranges.
bool put_header(JournalWriter& writer, const char* name, std::uint32_t length,
                std::size_t range_count) {
  std::array<std::uint8_t, header_size> header{};
  std::memcpy(header.data(), journal_magic.data(), journal_magic.size());
  std::memcpy(header.data() + 8, name, std::strlen(name));
  store_le(header.data() + 20, length, 4);
  store_le(header.data() + 24, range_count, 4);
  return put(writer, header.data(), header_size);
}

// Writes the range `range` of `target` to the journal, its bytes read from the file now through
// `buffer`; false when a read came up short or a write failed.
bool put_range(JournalWriter& writer, FileHandle target, const ByteRange& range,
               std::uint8_t* buffer) {
  std::array<std::uint8_t, range_header_size> header{};
  store_le(header.data(), range.offset, 4);
  store_le(header.data() + 4, range.length, 4);
  if (!put(writer, header.data(), range_header_size) ||
      (range.length != 0 && !seek_to(target, range.offset))) {
    return false;
  }
  for (std::uint32_t done = 0; done < range.length;) {
    const auto n =
        static_cast<std::uint16_t>(range.length - done < piece ? range.length - done : piece);
    if (file_read(buffer, n, target) != n || !put(writer, buffer, n)) {
      return false;
    }
    done += n;
  }
  return true;
}

// Writes every range, cut at `length`, and the checksum; false when something did not reach the
// journal.
bool put_ranges(JournalWriter& writer, FileHandle target, std::uint32_t length,
                const ByteRange* ranges, std::size_t range_count, std::uint8_t* buffer) {
  for (std::size_t k = 0; k < range_count; ++k) {
    ByteRange cut = ranges[k];
    cut.offset = cut.offset < length ? cut.offset : length;
    cut.length = cut.length < length - cut.offset ? cut.length : length - cut.offset;
    if (!put_range(writer, target, cut, buffer)) {
      return false;
    }
  }
  std::array<std::uint8_t, checksum_size> check{};
  store_le(check.data(), checksum_value(writer.sum), checksum_size);
  return file_write(check.data(), checksum_size, writer.file) == checksum_size;
}

// One range as a complete journal holds it.
struct SavedRange {
  ByteRange range;
  std::uint32_t at = 0; // where its bytes lie in the journal
};

// What a complete journal holds.
struct JournalContents {
  std::string name;             // the target's name as written
  const char* target = nullptr; // its canonical name
  std::uint32_t length = 0;
  std::array<SavedRange, journal_range_limit> ranges{};
  std::size_t range_count = 0;
};

enum class JournalReading : std::uint8_t { complete, torn, unreadable };

// Reads `count` bytes at the position of `file` into `bytes` and the checksum; false when they
// cannot all be read.
bool take(FileHandle file, Checksum& sum, std::uint8_t* bytes, std::uint32_t count) {
  for (std::uint32_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(count - done < piece ? count - done : piece);
    if (file_read(bytes + done, n, file) != n) {
      return false;
    }
    done += n;
  }
  checksum_add(sum, bytes, count);
  return true;
}

// Reads the header of the journal `file` (of `size` bytes) into `contents`; returns complete
// when it is one a journal may have.
JournalReading take_header(FileHandle file, std::uint32_t size, Checksum& sum,
                           JournalContents& contents) {
  std::array<std::uint8_t, header_size> header{};
  if (size < header_size + checksum_size) {
    return JournalReading::torn;
  }
  if (!take(file, sum, header.data(), header_size)) {
    return JournalReading::unreadable;
  }
  const auto* name = reinterpret_cast<const char*>(header.data() + 8);
  contents.name.assign(name, ::strnlen(name, name_room));
  contents.target = target_named(contents.name);
  contents.length = static_cast<std::uint32_t>(load_le(header.data() + 20, 4));
  const std::uint64_t count = load_le(header.data() + 24, 4);
  const bool padded =
      std::all_of(header.begin() + 8 + contents.name.size(), header.begin() + 8 + name_room,
                  [](std::uint8_t b) { return b == 0; });
  if (!std::equal(journal_magic.begin(), journal_magic.end(), header.begin()) || !padded ||
      contents.target == nullptr || count == 0 || count > journal_range_limit) {
    return JournalReading::torn;
  }
  contents.range_count = static_cast<std::size_t>(count);
  return JournalReading::complete;
}

// Reads the journal `file` through, checking its layout and its checksum, into `contents`
// (through `buffer`); returns complete, torn, or unreadable when a read failed.
JournalReading read_journal(FileHandle file, JournalContents& contents, std::uint8_t* buffer) {
  const std::uint32_t size = file_length(file);
  if (size == file_position_error || file_seek(file, 0, seek_from_start) != 0) {
    return JournalReading::unreadable;
  }
  Checksum sum;
  const JournalReading header = take_header(file, size, sum, contents);
  if (header != JournalReading::complete) {
    return header;
  }
  std::uint64_t at = header_size;
  for (std::size_t k = 0; k < contents.range_count; ++k) {
    std::array<std::uint8_t, range_header_size> bytes{};
    if (at + range_header_size + checksum_size > size) {
      return JournalReading::torn;
    }
    if (!take(file, sum, bytes.data(), range_header_size)) {
      return JournalReading::unreadable;
    }
    SavedRange& saved = contents.ranges[k];
    saved.range.offset = static_cast<std::uint32_t>(load_le(bytes.data(), 4));
    saved.range.length = static_cast<std::uint32_t>(load_le(bytes.data() + 4, 4));
    at += range_header_size;
    saved.at = static_cast<std::uint32_t>(at);
    if (std::uint64_t{saved.range.offset} + saved.range.length > contents.length ||
        at + saved.range.length + checksum_size > size) {
      return JournalReading::torn;
    }
    for (std::uint32_t done = 0; done < saved.range.length;) {
      const std::uint32_t n = saved.range.length - done < piece ? saved.range.length - done : piece;
      if (!take(file, sum, buffer, n)) {
        return JournalReading::unreadable;
      }
      done += n;
    }
    at += saved.range.length;
  }
  std::array<std::uint8_t, checksum_size> check{};
  if (at + checksum_size != size) {
    return JournalReading::torn;
  }
  if (file_read(check.data(), checksum_size, file) != checksum_size) {
    return JournalReading::unreadable;
  }
  return load_le(check.data(), checksum_size) == checksum_value(sum) ? JournalReading::complete
                                                                     : JournalReading::torn;
}

// Writes the saved range `saved` of the journal `file` back into `target` where the target
// differs from it, a piece at a time through `buffer` (the journal's piece, then the target's);
// false when a read or a write failed.
bool write_back(FileHandle file, const SavedRange& saved, FileHandle target, std::uint8_t* buffer) {
  std::uint8_t* current = buffer + piece;
  for (std::uint32_t done = 0; done < saved.range.length;) {
    const auto n = static_cast<std::uint16_t>(
        saved.range.length - done < piece ? saved.range.length - done : piece);
    const std::uint32_t where = saved.range.offset + done;
    if (!seek_to(file, std::uint64_t{saved.at} + done) || file_read(buffer, n, file) != n ||
        !seek_to(target, where)) {
      return false;
    }
    // A byte that already holds its saved value is not written again: after a failure that
    // wrote nothing, nothing is written (even where a size limit would refuse it).
    const std::uint16_t there = file_read(current, n, target);
    if (there != n || std::memcmp(current, buffer, n) != 0) {
      if (!seek_to(target, where) || file_write(buffer, n, target) != n) {
        return false;
      }
    }
    done += n;
  }
  return true;
}

// Puts `target` back as the complete journal `file` says it was: the ranges written back, the
// length restored, synced; true when it is.
bool restore_target(FileHandle file, const JournalContents& contents, FileHandle target,
                    std::uint8_t* buffer) {
  // The target may have been written by other means (a stream) since its window was filled.
  file_drop_window(target);
  for (std::size_t k = 0; k < contents.range_count; ++k) {
    if (!write_back(file, contents.ranges[k], target, buffer)) {
      return false;
    }
  }
  return file_truncate(target, contents.length) == 0 && file_sync(target) == 0;
}

// Removes the journal at `path` and syncs `directory`; true when the journal is gone. (Should
// the directory not sync, a crash may bring it back, and it then rolls back nothing new.)
bool remove_journal(const std::string& path, const std::string& directory) {
  if (file_remove(path.c_str()) != 0) {
    return false;
  }
  directory_sync(directory.c_str());
  return true;
}

// How rolling a journal back went.
struct RollBack {
  JournalReading reading = JournalReading::unreadable;
  bool restored = false; // a complete journal's target is as before its edit, and synced
  bool removed = false;  // the journal is gone for good (a complete one only once restored)
};

// Rolls the journal at `path` back into the target `open_target` gives for the name it holds,
// through `buffer`, and deletes it; a torn one is only deleted. `target_name` gets the canonical
// name of a complete journal's target.
template <typename OpenTarget>
RollBack roll_back_path(const std::string& path, const std::string& directory, std::uint8_t* buffer,
                        std::string& target_name, OpenTarget open_target) {
  RollBack result;
  const FileHandle file = file_open_reading(path.c_str());
  if (file == 0) {
    return result;
  }
  JournalContents contents;
  result.reading = read_journal(file, contents, buffer);
  if (result.reading == JournalReading::complete) {
    target_name = contents.target;
    bool opened_here = false;
    const FileHandle target = open_target(contents.target, opened_here);
    result.restored = target != 0 && restore_target(file, contents, target, buffer);
    if (opened_here) {
      file_close(target);
    }
  }
  file_close(file);
  if (result.restored || result.reading == JournalReading::torn) {
    result.removed = remove_journal(path, directory);
  }
  return result;
}

} // namespace

bool begin_journal(Journal& journal, const std::string& directory, const char* target_name,
                   FileHandle target, const ByteRange* ranges, std::size_t range_count) {
  std::string existing;
  if (journal.state != JournalState::none || target_name == nullptr ||
      target_named(target_name) == nullptr || std::strlen(target_name) > name_room ||
      range_count == 0 || range_count > journal_range_limit ||
      find_file_in(directory, journal_file_name, existing)) {
    return false;
  }
  const std::uint32_t length = file_length(target);
  if (length == file_position_error) {
    return false;
  }
  // What is saved is what the file holds now, not what an earlier read left in the window.
  file_drop_window(target);
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(copy_room));
  if (buffer == nullptr) {
    return false;
  }
  const std::string path = path_in(directory, journal_file_name);
  JournalWriter writer;
  writer.file = file_create(path.c_str());
  if (writer.file == 0) {
    release_memory(buffer);
    return false;
  }
  bool durable = put_header(writer, target_name, length, range_count) &&
                 put_ranges(writer, target, length, ranges, range_count, buffer) &&
                 file_sync(writer.file) == 0;
  // A failed close may have lost what was written (on a network file system).
  durable = file_close(writer.file) == 0 && durable;
  durable = durable && directory_sync(directory.c_str()) == 0;
  if (!durable) {
    // Nothing was written to the target: whatever of the journal is left, complete or torn,
    // rolls nothing back.
    file_remove(path.c_str());
    release_memory(buffer);
    return false;
  }
  journal = Journal{JournalState::hot, directory, path, target, buffer};
  return true;
}

bool commit_journal(Journal& journal) {
  // The removal is the commit: a directory that cannot be synced then at worst brings the
  // journal back after a crash, which rolls the file back to as it was, never to anything else.
  if (journal.state != JournalState::hot || file_sync(journal.target) != 0 ||
      !remove_journal(journal.path, journal.directory)) {
    return false;
  }
  release_memory(journal.buffer);
  journal = Journal{};
  return true;
}

bool roll_back_journal(Journal& journal) {
  if (journal.state != JournalState::hot) {
    return false;
  }
  std::string target_name;
  const RollBack result = roll_back_path(journal.path, journal.directory, journal.buffer,
                                         target_name, [&](const char*, bool& opened_here) {
                                           opened_here = false;
                                           return journal.target;
                                         });
  release_memory(journal.buffer);
  journal = Journal{};
  // Where the journal could not be deleted, it stays: rolling it back again changes nothing.
  return result.restored;
}

JournalRecovery recover_journal(const std::string& directory, const char* held_name,
                                int held_descriptor) {
  JournalRecovery recovery;
  std::string path;
  if (!find_file_in(directory, journal_file_name, path)) {
    return recovery;
  }
  recovery.outcome = RecoveryOutcome::failed;
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(copy_room));
  if (buffer == nullptr) {
    return recovery;
  }
  const auto open_target = [&](const char* name, bool& opened_here) -> FileHandle {
    opened_here = false;
    if (held_name != nullptr && equal_ignoring_ascii_case(name, held_name)) {
      // A handle of its own on the held file, which shares its lock (a second open would not).
      const FileHandle held = file_share(held_descriptor);
      opened_here = held != 0;
      return held;
    }
    std::string target_path;
    const FileHandle target =
        find_file_in(directory, name, target_path) ? file_open(target_path.c_str()) : 0;
    // Another run that edits the file now holds its lock: its journal is not ours to roll back.
    if (target != 0 && lock_library(target) != LibraryLock::held) {
      file_close(target);
      return 0;
    }
    opened_here = target != 0;
    return target;
  };
  // A rollback is a write of the file: nothing may end the run in its middle.
  const SignalHold hold = hold_signals();
  const RollBack result = roll_back_path(path, directory, buffer, recovery.target, open_target);
  release_signals(hold);
  if (result.removed) {
    recovery.outcome = result.restored ? RecoveryOutcome::rolled_back : RecoveryOutcome::torn;
  }
  release_memory(buffer);
  return recovery;
}

JournalFound inspect_journal(const std::string& directory) {
  JournalFound found;
  if (!find_file_in(directory, journal_file_name, found.path)) {
    return found;
  }
  found.present = true;
  auto* buffer = static_cast<std::uint8_t*>(obtain_memory(copy_room));
  const FileHandle file = buffer == nullptr ? 0 : file_open_reading(found.path.c_str());
  if (file != 0) {
    JournalContents contents;
    const JournalReading reading = read_journal(file, contents, buffer);
    found.readable = reading != JournalReading::unreadable;
    found.complete = reading == JournalReading::complete;
    found.target = found.complete ? contents.target : "";
    file_close(file);
  }
  release_memory(buffer);
  return found;
}

std::uint64_t journal_checksum(const std::uint8_t* bytes, std::size_t count) {
  Checksum sum;
  checksum_add(sum, bytes, count);
  return checksum_value(sum);
}

} // namespace ptm
