// The layout of PTMINSTL.JNL, all numbers little-endian. Version 2, which every edit writes:
//
//   head      0   8  "PTMJOUR2"
//             8  12  the target's name, zero-padded (an 8.3 name)
//            20   8  the target's device at the edit's start
//            28   8  its inode
//            36   4  its length before the edit
//            40   4  the number n of ranges, 1 to journal_range_limit
//            44  8n  each range: its offset (4) and length (4), cut at the length
//        44+8n    8  the checksum of the head before it
//   sums         16p for each of the p pieces of the ranges, in order: the checksum of its bytes
//                    before the edit (8) and of what the edit leaves there (8)
//                 8  the checksum of the head and the sums before it
//   body          -  each range's bytes before the edit, one range after another
//                 8  the checksum of the head's checksum and the body
//
// A piece is 4096 bytes aligned at absolute offsets of the target; the first piece of a range
// runs from its offset to the next boundary, the last to its end (so PTM.RES's header and
// PTM.EXE's block are one piece each). The head is written by itself and synced before anything
// else, so a journal that is not empty begins with its magic and a whole head (one whose head
// fails its checksum and that holds more than a head was damaged after it was written); its
// three parts have a checksum each, so that a journal whose body is torn is still known by its
// head and its sums: whether its target holds every piece as before (nothing was written, it may
// go) or not.
//
// Version 1, which earlier releases wrote, is still read: "PTMJOUR1", the name (12), the length
// (4), the number of ranges (4), each range's offset (4), length (4) and bytes, and the checksum
// of every byte before it (8). It has no identity and no piece checksums.
#include "reslib/journal_format.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "config/config_block.h"
#include "platform/byte_order.h"
#include "platform/cp437.h"
#include "platform/memory.h"
#include "reslib/library_format.h"

namespace ptm {
namespace {

constexpr std::array<std::uint8_t, 8> magic_v1 = {'P', 'T', 'M', 'J', 'O', 'U', 'R', '1'};
constexpr std::array<std::uint8_t, 8> magic_v2 = {'P', 'T', 'M', 'J', 'O', 'U', 'R', '2'};
constexpr std::size_t magic_size = 8;
constexpr std::size_t checksum_size = 8;
constexpr std::size_t name_room = journal_name_room;
// Version 2: the head's fixed part, a range's entry in it, a piece's two checksums.
constexpr std::size_t head_fixed = 44;
constexpr std::size_t range_entry = 8;
constexpr std::size_t piece_sums = 16;
// Version 1: the header and a range's header.
constexpr std::size_t v1_header = 28;
constexpr std::size_t v1_range_header = 8;
// The files a journal may name.
constexpr const char* journal_targets[] = {"PTM.EXE", "PTM.RES"};
constexpr const char* exe_target = "PTM.EXE";

constexpr std::uint64_t mix_a = 0x9E3779B185EBCA87;
constexpr std::uint64_t mix_b = 0xC2B2AE3D27D4EB4F;

// Takes one whole 32-byte block into the lanes.
inline void take_block(JournalChecksum& sum, const std::uint8_t* block) {
  for (std::size_t lane = 0; lane < 4; ++lane) {
    std::uint64_t value = sum.lanes[lane] + load_le64(block + 8 * lane) * mix_b;
    value = value << 31 | value >> 33;
    sum.lanes[lane] = value * mix_a;
  }
}

// Returns the checksum of `count` bytes.
std::uint64_t checksum_of(const std::uint8_t* bytes, std::size_t count) {
  JournalChecksum sum;
  checksum_add(sum, bytes, count);
  return checksum_value(sum);
}

// Adds the eight bytes of `value` to `sum`.
void checksum_add_word(JournalChecksum& sum, std::uint64_t value) {
  std::array<std::uint8_t, checksum_size> bytes{};
  store_le(bytes.data(), value, checksum_size);
  checksum_add(sum, bytes.data(), bytes.size());
}

// Returns the size of a version 2 head with `range_count` ranges.
constexpr std::size_t head_size(std::size_t range_count) {
  return head_fixed + range_entry * range_count + checksum_size;
}
static_assert(head_size(journal_range_limit) == journal_head_room);

// Returns `range` cut at `length`.
ByteRange cut_at(ByteRange range, std::uint32_t length) {
  range.offset = range.offset < length ? range.offset : length;
  range.length = range.length < length - range.offset ? range.length : length - range.offset;
  return range;
}

// Fills in where the ranges of `head` lie in a version 2 journal, its pieces and its size.
void lay_out_v2(JournalHead& head) {
  head.sums_at = head_size(head.range_count);
  head.piece_count = 0;
  head.consistent = true;
  for (std::size_t k = 0; k < head.range_count; ++k) {
    SavedRange& saved = head.ranges[k];
    saved.first_piece = head.piece_count;
    head.piece_count += pieces_of(saved.range);
    head.consistent =
        head.consistent && std::uint64_t{saved.range.offset} + saved.range.length <= head.length;
  }
  std::uint64_t at = head.sums_at + piece_sums * head.piece_count + checksum_size;
  for (std::size_t k = 0; k < head.range_count; ++k) {
    head.ranges[k].at = at;
    at += head.ranges[k].range.length;
  }
  head.size = at + checksum_size;
}

// Fills the head bytes of version 2 into `bytes` (of head_size bytes), its checksum last.
void encode_head(const JournalHead& head, std::uint8_t* bytes) {
  std::memset(bytes, 0, head_size(head.range_count));
  std::memcpy(bytes, magic_v2.data(), magic_size);
  std::memcpy(bytes + 8, head.name.data(), std::min(head.name.size(), name_room));
  store_le(bytes + 20, head.device, 8);
  store_le(bytes + 28, head.inode, 8);
  store_le(bytes + 36, head.length, 4);
  store_le(bytes + 40, head.range_count, 4);
  for (std::size_t k = 0; k < head.range_count; ++k) {
    store_le(bytes + head_fixed + range_entry * k, head.ranges[k].range.offset, 4);
    store_le(bytes + head_fixed + range_entry * k + 4, head.ranges[k].range.length, 4);
  }
  const std::size_t sum_at = head_size(head.range_count) - checksum_size;
  store_le(bytes + sum_at, checksum_of(bytes, sum_at), checksum_size);
}

// Reads the name field at `field` into `head`; false when it is not zero-padded.
bool take_name(const std::uint8_t* field, JournalHead& head) {
  const auto* name = reinterpret_cast<const char*>(field);
  head.name.assign(name, ::strnlen(name, name_room));
  head.target = journal_target_named(head.name);
  return std::all_of(field + head.name.size(), field + name_room,
                     [](std::uint8_t b) { return b == 0; });
}

// Reads exactly `count` bytes at `at` of `file` into `bytes`, in pieces the primitives take;
// false when they cannot all be read.
bool read_at(FileHandle file, std::uint64_t at, std::uint8_t* bytes, std::size_t count) {
  if (!seek_to(file, at)) {
    return false;
  }
  for (std::size_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(count - done, journal_span));
    if (file_read(bytes + done, n, file) != n) {
      return false;
    }
    done += n;
  }
  return true;
}

// Writes `count` bytes at the position of `file`, in pieces the primitives take; false when they
// did not all reach it.
bool write_out(FileHandle file, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(count - done, journal_span));
    if (file_write(bytes + done, n, file) != n) {
      return false;
    }
    done += n;
  }
  return true;
}

// Reads the head of version 2 (the magic already read and found) into `head`.
JournalReading read_head_v2(FileHandle file, std::uint64_t size, JournalHead& head) {
  std::array<std::uint8_t, head_size(journal_range_limit)> bytes{};
  head.version = 2; // known by its magic, whatever the rest holds
  if (size < head_size(1)) {
    return JournalReading::torn;
  }
  if (!read_at(file, 0, bytes.data(), head_fixed)) {
    return JournalReading::unreadable;
  }
  const std::uint64_t count = load_le(bytes.data() + 40, 4);
  if (count == 0 || count > journal_range_limit) {
    return JournalReading::torn; // no writer makes it: nothing of it can be trusted
  }
  const std::size_t whole = head_size(count);
  if (size < whole) {
    return JournalReading::torn;
  }
  if (!read_at(file, head_fixed, bytes.data() + head_fixed, whole - head_fixed)) {
    return JournalReading::unreadable;
  }
  head.head_sum = load_le(bytes.data() + whole - checksum_size, checksum_size);
  if (checksum_of(bytes.data(), whole - checksum_size) != head.head_sum) {
    return JournalReading::torn;
  }
  const bool padded = take_name(bytes.data() + 8, head);
  head.target = padded ? head.target : nullptr;
  head.device = load_le(bytes.data() + 20, 8);
  head.inode = load_le(bytes.data() + 28, 8);
  head.length = static_cast<std::uint32_t>(load_le(bytes.data() + 36, 4));
  head.range_count = static_cast<std::size_t>(count);
  for (std::size_t k = 0; k < head.range_count; ++k) {
    head.ranges[k].range.offset =
        static_cast<std::uint32_t>(load_le(bytes.data() + head_fixed + range_entry * k, 4));
    head.ranges[k].range.length =
        static_cast<std::uint32_t>(load_le(bytes.data() + head_fixed + range_entry * k + 4, 4));
  }
  lay_out_v2(head);
  return JournalReading::complete;
}

// Reads the header of version 1 and finds its range headers by seeking past the saved bytes.
JournalReading read_head_v1(FileHandle file, std::uint64_t size, JournalHead& head) {
  std::array<std::uint8_t, v1_header> bytes{};
  head.version = 1;
  if (size < v1_header + checksum_size) {
    return JournalReading::torn;
  }
  if (!read_at(file, 0, bytes.data(), v1_header)) {
    return JournalReading::unreadable;
  }
  const bool padded = take_name(bytes.data() + 8, head);
  head.target = padded ? head.target : nullptr;
  head.length = static_cast<std::uint32_t>(load_le(bytes.data() + 20, 4));
  const std::uint64_t count = load_le(bytes.data() + 24, 4);
  if (count == 0 || count > journal_range_limit) {
    return JournalReading::torn;
  }
  head.range_count = static_cast<std::size_t>(count);
  head.consistent = true;
  std::uint64_t at = v1_header;
  for (std::size_t k = 0; k < head.range_count; ++k) {
    std::array<std::uint8_t, v1_range_header> range{};
    if (at + v1_range_header + checksum_size > size) {
      return JournalReading::torn;
    }
    if (!read_at(file, at, range.data(), v1_range_header)) {
      return JournalReading::unreadable;
    }
    SavedRange& saved = head.ranges[k];
    saved.range.offset = static_cast<std::uint32_t>(load_le(range.data(), 4));
    saved.range.length = static_cast<std::uint32_t>(load_le(range.data() + 4, 4));
    saved.at = at + v1_range_header;
    saved.first_piece = head.piece_count;
    head.piece_count += pieces_of(saved.range);
    head.consistent =
        head.consistent && std::uint64_t{saved.range.offset} + saved.range.length <= head.length;
    at = saved.at + saved.range.length;
    if (at + checksum_size > size) {
      return JournalReading::torn;
    }
  }
  head.size = at + checksum_size;
  return JournalReading::complete;
}

// Reads `count` bytes at the position of `file` into `bytes` and the checksum; false when they
// cannot all be read.
bool take(FileHandle file, JournalChecksum& sum, std::uint8_t* bytes, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(count - done, journal_span));
    if (file_read(bytes + done, n, file) != n) {
      return false;
    }
    done += n;
  }
  checksum_add(sum, bytes, count);
  return true;
}

// Reads the saved bytes of range `saved` into the checksum (and into `saved_bytes` when given),
// through `buffer`; false when a read failed.
bool take_range(FileHandle file, JournalChecksum& sum, const SavedRange& saved,
                std::uint8_t* buffer, std::uint8_t* saved_bytes) {
  for (std::uint32_t done = 0; done < saved.range.length;) {
    const std::uint32_t n = std::min(saved.range.length - done, journal_span);
    std::uint8_t* into = saved_bytes != nullptr ? saved_bytes + done : buffer;
    if (!take(file, sum, into, n)) {
      return false;
    }
    done += n;
  }
  return true;
}

// The checksum stored at `at` of `file` compared with `value`.
JournalReading compare_stored(FileHandle file, std::uint64_t at, std::uint64_t value) {
  std::array<std::uint8_t, checksum_size> stored{};
  if (!read_at(file, at, stored.data(), checksum_size)) {
    return JournalReading::unreadable;
  }
  return load_le(stored.data(), checksum_size) == value ? JournalReading::complete
                                                        : JournalReading::torn;
}

// The journal image being sealed: its bytes and size.
struct Image {
  std::uint8_t* bytes;
  std::size_t size;
};

// Writes the checksum of the image's bytes [from, at) (seeded with `seed` when given) at `at`,
// if it fits; returns it.
std::uint64_t seal_at(Image image, std::size_t from, std::size_t at, const std::uint64_t* seed) {
  JournalChecksum sum;
  if (seed != nullptr) {
    checksum_add_word(sum, *seed);
  }
  if (from <= at && at <= image.size) {
    checksum_add(sum, image.bytes + from, at - from);
  }
  const std::uint64_t value = checksum_value(sum);
  if (at + checksum_size <= image.size) {
    store_le(image.bytes + at, value, checksum_size);
  }
  return value;
}

} // namespace

void checksum_add(JournalChecksum& sum, const std::uint8_t* bytes, std::size_t count) {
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

std::uint64_t checksum_value(const JournalChecksum& sum) {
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

std::uint32_t piece_end(std::uint32_t at, std::uint32_t range_end) {
  const std::uint64_t boundary = (std::uint64_t{at} / journal_piece + 1) * journal_piece;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(boundary, range_end));
}

std::size_t pieces_of(const ByteRange& range) {
  if (range.length == 0) {
    return 0;
  }
  const std::uint64_t last = std::uint64_t{range.offset} + range.length - 1;
  return static_cast<std::size_t>(last / journal_piece - range.offset / journal_piece + 1);
}

const char* journal_target_named(std::string_view name) {
  for (const char* target : journal_targets) {
    if (equal_ignoring_ascii_case(name, target)) {
      return target;
    }
  }
  return nullptr;
}

bool journal_shape_fits(const JournalHead& head, std::uint64_t size_now) {
  if (head.target == nullptr || !head.consistent || size_now < head.length) {
    return false;
  }
  const ByteRange& first = head.ranges[0].range;
  if (head.target == exe_target) {
    // One range inside the block, of a file that reached into the block before the edit.
    const std::uint64_t block_end = std::uint64_t{config_block_offset} + config_block_size;
    return head.range_count == 1 && head.length > config_block_offset &&
           first.offset >= config_block_offset &&
           std::uint64_t{first.offset} + first.length <= block_end;
  }
  // The library's header, and one tail to the end the file had.
  const ByteRange& tail = head.ranges[1].range;
  return head.range_count == 2 && head.length >= library_header_size && first.offset == 0 &&
         first.length == library_header_size && tail.offset >= library_header_size &&
         std::uint64_t{tail.offset} + tail.length == head.length;
}

bool write_journal_file(FileHandle file, const JournalSubject& subject, FileHandle target,
                        const ByteRange* ranges, std::size_t range_count, const EditResult& result,
                        std::uint8_t* buffer) {
  JournalHead head;
  head.name = subject.name;
  head.device = subject.device;
  head.inode = subject.inode;
  head.length = subject.length;
  head.range_count = range_count;
  for (std::size_t k = 0; k < range_count; ++k) {
    head.ranges[k].range = cut_at(ranges[k], subject.length);
  }
  lay_out_v2(head);
  // The head goes first, alone, and is made durable: a journal is then either empty or begins
  // with a whole head, whatever a crash keeps of the rest.
  std::array<std::uint8_t, head_size(journal_range_limit)> head_bytes{};
  const std::size_t head_length = head_size(range_count);
  encode_head(head, head_bytes.data());
  if (file_write(head_bytes.data(), static_cast<std::uint16_t>(head_length), file) != head_length ||
      file_sync(file) != 0) {
    return false;
  }
  const std::size_t sums_length = piece_sums * head.piece_count;
  auto* sums = static_cast<std::uint8_t*>(obtain_memory(sums_length + checksum_size));
  if (sums == nullptr) {
    return false;
  }
  // The saved bytes, each copied as read: the checksums of its pieces before and after the edit
  // are taken on the way, and written in front of them once all are known.
  JournalChecksum body;
  checksum_add_word(body, load_le(head_bytes.data() + head_length - checksum_size, checksum_size));
  std::uint8_t* after = buffer + journal_span;
  bool written = seek_to(file, head.ranges[0].at);
  std::size_t piece = 0;
  for (std::size_t k = 0; written && k < range_count; ++k) {
    const ByteRange& range = head.ranges[k].range;
    const std::uint32_t end = range.offset + range.length;
    for (std::uint32_t at = range.offset; written && at < end;) {
      const std::uint32_t span_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(
          end, (std::uint64_t{at} / journal_piece + journal_span / journal_piece) * journal_piece));
      const auto n = static_cast<std::uint16_t>(span_end - at);
      written = seek_to(target, at) && file_read(buffer, n, target) == n &&
                file_write(buffer, n, file) == n;
      std::memcpy(after, buffer, n);
      written = written && (result.fill == nullptr || result.fill(at, after, n, result.context));
      for (std::uint32_t from = at; written && from < span_end; ++piece) {
        const std::uint32_t to = piece_end(from, span_end);
        store_le(sums + piece_sums * piece, checksum_of(buffer + (from - at), to - from), 8);
        store_le(sums + piece_sums * piece + 8, checksum_of(after + (from - at), to - from), 8);
        from = to;
      }
      checksum_add(body, buffer, n);
      at = span_end;
    }
  }
  if (written) {
    std::array<std::uint8_t, checksum_size> check{};
    store_le(check.data(), checksum_value(body), checksum_size);
    JournalChecksum sum;
    checksum_add(sum, head_bytes.data(), head_length);
    checksum_add(sum, sums, sums_length);
    store_le(sums + sums_length, checksum_value(sum), checksum_size);
    written = file_write(check.data(), checksum_size, file) == checksum_size &&
              seek_to(file, head.sums_at) && write_out(file, sums, sums_length + checksum_size);
  }
  release_memory(sums);
  return written;
}

JournalReading read_journal_head(FileHandle file, std::uint64_t size, JournalHead& head) {
  std::array<std::uint8_t, magic_size> magic{};
  head = JournalHead{};
  if (size < magic_size) {
    return JournalReading::not_journal;
  }
  if (!read_at(file, 0, magic.data(), magic_size)) {
    return JournalReading::unreadable;
  }
  if (magic == magic_v2) {
    return read_head_v2(file, size, head);
  }
  if (magic == magic_v1) {
    return read_head_v1(file, size, head);
  }
  return JournalReading::not_journal;
}

JournalReading read_journal_sums(FileHandle file, std::uint64_t size, const JournalHead& head,
                                 std::uint64_t* sums, std::uint8_t* buffer) {
  if (head.version != 2 || head.sums_at + piece_sums * head.piece_count + checksum_size > size) {
    return JournalReading::torn;
  }
  std::array<std::uint8_t, head_size(journal_range_limit)> head_bytes{};
  const std::size_t head_length = head_size(head.range_count);
  if (!read_at(file, 0, head_bytes.data(), head_length)) {
    return JournalReading::unreadable;
  }
  JournalChecksum sum;
  checksum_add(sum, head_bytes.data(), head_length);
  const std::size_t per_span = journal_span / piece_sums;
  for (std::size_t piece = 0; piece < head.piece_count; piece += per_span) {
    const std::size_t n = std::min(per_span, head.piece_count - piece);
    if (!read_at(file, head.sums_at + piece_sums * piece, buffer, piece_sums * n)) {
      return JournalReading::unreadable;
    }
    checksum_add(sum, buffer, piece_sums * n);
    for (std::size_t i = 0; i < n; ++i) {
      sums[2 * (piece + i)] = load_le(buffer + piece_sums * i, 8);
      sums[2 * (piece + i) + 1] = load_le(buffer + piece_sums * i + 8, 8);
    }
  }
  return compare_stored(file, head.sums_at + piece_sums * head.piece_count, checksum_value(sum));
}

JournalReading check_journal_body(FileHandle file, const JournalHead& head, std::uint8_t* buffer,
                                  std::uint8_t* saved) {
  JournalChecksum sum;
  std::uint8_t* into = saved;
  if (head.version == 2) {
    checksum_add_word(sum, head.head_sum);
    if (!seek_to(file, head.ranges[0].at)) {
      return JournalReading::unreadable;
    }
    for (std::size_t k = 0; k < head.range_count; ++k) {
      if (!take_range(file, sum, head.ranges[k], buffer, into)) {
        return JournalReading::unreadable;
      }
      into = into != nullptr ? into + head.ranges[k].range.length : nullptr;
    }
  } else {
    // Version 1: its checksum takes every byte in file order, the headers between the ranges too.
    if (!seek_to(file, 0) || !take(file, sum, buffer, v1_header)) {
      return JournalReading::unreadable;
    }
    for (std::size_t k = 0; k < head.range_count; ++k) {
      if (!take(file, sum, buffer, v1_range_header) ||
          !take_range(file, sum, head.ranges[k], buffer, into)) {
        return JournalReading::unreadable;
      }
      into = into != nullptr ? into + head.ranges[k].range.length : nullptr;
    }
  }
  return compare_stored(file, head.size - checksum_size, checksum_value(sum));
}

void seal_journal(std::uint8_t* bytes, std::size_t size) {
  const Image image{bytes, size};
  if (size < magic_size + head_fixed) {
    return;
  }
  const std::uint64_t count = load_le(bytes + 40, 4);
  if (std::equal(magic_v1.begin(), magic_v1.end(), bytes)) {
    seal_at(image, 0, size - checksum_size, nullptr);
    return;
  }
  if (!std::equal(magic_v2.begin(), magic_v2.end(), bytes) || count == 0 ||
      count > journal_range_limit || size < head_size(count)) {
    return;
  }
  JournalHead head;
  head.length = static_cast<std::uint32_t>(load_le(bytes + 36, 4));
  head.range_count = static_cast<std::size_t>(count);
  for (std::size_t k = 0; k < head.range_count; ++k) {
    head.ranges[k].range.offset =
        static_cast<std::uint32_t>(load_le(bytes + head_fixed + range_entry * k, 4));
    head.ranges[k].range.length =
        static_cast<std::uint32_t>(load_le(bytes + head_fixed + range_entry * k + 4, 4));
  }
  lay_out_v2(head);
  const std::uint64_t head_sum = seal_at(image, 0, head_size(count) - checksum_size, nullptr);
  const std::uint64_t sums_end = head.sums_at + piece_sums * head.piece_count;
  if (sums_end + checksum_size > size) {
    return;
  }
  seal_at(image, 0, static_cast<std::size_t>(sums_end), nullptr);
  const std::uint64_t body_end = std::min<std::uint64_t>(head.size - checksum_size, size);
  seal_at(image, static_cast<std::size_t>(sums_end + checksum_size),
          static_cast<std::size_t>(body_end), &head_sum);
}

} // namespace ptm
