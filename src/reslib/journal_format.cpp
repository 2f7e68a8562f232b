// The layout of PTMINSTL.JNL, all numbers little-endian:
//   0   8  "PTMJOUR1"
//   8  12  the target's name, zero-padded (an 8.3 name)
//  20   4  the target's length before the edit
//  24   4  the number of ranges, 1 to journal_range_limit
//  28      each range: its offset (4) and length (4) in the target, then its bytes
//  end  8  the checksum of every byte before it
// Written through the file primitives with a running checksum, and read back through them with
// every field and the checksum checked before anything is trusted.
#include "reslib/journal_format.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/cp437.h"
#include "reslib/library_format.h"

namespace ptm {
namespace {

constexpr std::array<std::uint8_t, 8> journal_magic = {'P', 'T', 'M', 'J', 'O', 'U', 'R', '1'};
constexpr std::size_t header_size = 28;
constexpr std::size_t range_header_size = 8;
constexpr std::size_t checksum_size = 8;
// The files a journal may name.
constexpr const char* journal_targets[] = {"PTM.EXE", "PTM.RES"};
constexpr std::uint32_t piece = journal_piece;
constexpr std::size_t name_room = journal_name_room;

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
  contents.target = journal_target_named(contents.name);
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

} // namespace

const char* journal_target_named(std::string_view name) {
  for (const char* target : journal_targets) {
    if (equal_ignoring_ascii_case(name, target)) {
      return target;
    }
  }
  return nullptr;
}

bool write_journal_file(FileHandle file, const char* name, FileHandle target, std::uint32_t length,
                        const ByteRange* ranges, std::size_t range_count, std::uint8_t* buffer) {
  JournalWriter writer;
  writer.file = file;
  return put_header(writer, name, length, range_count) &&
         put_ranges(writer, target, length, ranges, range_count, buffer);
}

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

std::uint64_t journal_checksum(const std::uint8_t* bytes, std::size_t count) {
  Checksum sum;
  checksum_add(sum, bytes, count);
  return checksum_value(sum);
}

} // namespace ptm
