// Fuzz target of journal recovery: a journal beside a fixed PTM.RES and PTM.EXE, either made by
// an edit of one of them and then changed by the input (bytes flipped, cut, sealed again with
// right checksums), or taken from the input as it stands; then examined, shown through a
// rollback view, and recovered with one file call made to fail. Besides crashes and sanitizer
// reports it checks what the journal promises: examining and viewing write nothing; recovery
// writes no file but the one the journal names (and deletes only the journal), writes it only
// inside the journal's ranges, never makes it longer than the larger of its length and the
// journal's original length, and changes it only when examination found the journal hot, and
// then, with no failure, into exactly what the journal holds.
//
// The input: byte 0 the flags below; byte 1 which file call of the recovery fails (0: none);
// byte 2 how it fails, and the seed of the edit's bytes; bytes 3 and 4 where the edit's tail
// starts, or where the journal is cut; then, for a journal made here, patches of three bytes
// each (an offset of two bytes and a byte to flip it with), or the journal itself.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "platform/memory.h"
#include "reslib/journal.h"
#include "reslib/journal_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t names_exe = 1 << 0; // the journal is made for PTM.EXE, not PTM.RES
constexpr std::uint8_t raw = 1 << 1;       // the rest of the input is the journal
constexpr std::uint8_t seal = 1 << 2;      // the journal's checksums are made right again
constexpr std::uint8_t identify = 1 << 3;  // a raw journal gets the named file's device, inode
constexpr std::uint8_t written = 1 << 4;   // the edit's writes reach the file before recovery
constexpr std::uint8_t recover = 1 << 5;   // recovery runs (else only examination and view)
constexpr std::uint8_t cut = 1 << 6;       // the journal is cut to the length bytes 3-4 give
constexpr std::size_t control_size = 5;

constexpr std::uint32_t block_offset = 171250;
constexpr std::uint32_t block_size = 308;

// Reports a broken promise and stops.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "journal recovery: %s\n", what);
  std::abort();
}

// Returns `path` in the working directory.
std::string work(const char* name) {
  return ptm::fuzz::work_directory() + "/" + name;
}

// Returns the whole of the file `name` in the working directory (empty when there is none).
Bytes read_work_file(const char* name) {
  Bytes bytes;
  const int fd = ::open(work(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > (64 << 20)) {
    if (fd >= 0) {
      ::close(fd);
    }
    return bytes;
  }
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  ::close(fd);
  return bytes;
}

// Tells whether the working directory holds a file of the journal's name.
bool journal_there() {
  struct stat info {};
  return ::lstat(work(ptm::journal_file_name).c_str(), &info) == 0;
}

// The library the journals of PTM.RES are made for: a header and a few entries, some 9 KiB.
Bytes fixed_library() {
  Bytes bytes = {'Q', 'U', 'O', 'R', 'R', 'S', 'R', 'C'};
  for (int i = 8; i < 73; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i * 3));
  }
  const struct {
    const char* type;
    std::uint32_t id;
    std::uint16_t length;
  } entries[] = {{"TEXT", 1, 13}, {"GRAF", 255, 3000}, {"PICT", 2, 6000}, {"PDRV", 0, 90}};
  bytes.push_back(static_cast<std::uint8_t>(std::size(entries)));
  bytes.push_back(0);
  for (const auto& entry : entries) {
    bytes.insert(bytes.end(), entry.type, entry.type + 4);
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(entry.id >> (8 * i)));
    }
    bytes.push_back(static_cast<std::uint8_t>(entry.length));
    bytes.push_back(static_cast<std::uint8_t>(entry.length >> 8));
    for (std::uint16_t i = 0; i < entry.length; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(entry.id + i));
    }
  }
  return bytes;
}

// The PTM.EXE the journals of PTM.EXE are made for.
Bytes fixed_exe() {
  Bytes bytes(180000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  return bytes;
}

const Bytes library = fixed_library();
const Bytes exe = fixed_exe();
const Bytes other = Bytes(3900, 0x5A); // a file beside them that no journal names

// An edit: its bytes, each at its offset.
struct Edit {
  std::vector<std::pair<std::uint32_t, Bytes>> writes;
};

// Lays the writes of the Edit `context` over `count` bytes at `offset`.
bool fill_edit(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count, void* context) {
  const auto& edit = *static_cast<const Edit*>(context);
  for (const auto& [at, data] : edit.writes) {
    const std::uint64_t from = std::max<std::uint64_t>(offset, at);
    const std::uint64_t to =
        std::min<std::uint64_t>(std::uint64_t{offset} + count, std::uint64_t{at} + data.size());
    if (from < to) {
      std::memcpy(bytes + (from - offset), data.data() + (from - at), to - from);
    }
  }
  return true;
}

// The journal's fields as this target reads them itself, to judge recovery by.
struct Parsed {
  bool ok = false;
  std::string name;
  std::uint32_t length = 0;
  std::vector<ptm::ByteRange> ranges;
  std::vector<Bytes> saved;
};

// Returns the little-endian word of `size` bytes at `at`, or 0 past the end of `bytes`.
std::uint64_t word(const Bytes& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    const std::size_t k = at + static_cast<std::size_t>(i);
    value = value << 8 | (k < bytes.size() ? bytes[k] : 0);
  }
  return value;
}

// Reads the ranges and saved bytes of the journal `bytes` by its layout, trusting nothing.
Parsed parse(const Bytes& bytes) {
  Parsed parsed;
  if (bytes.size() < 28) {
    return parsed;
  }
  const bool v2 = std::memcmp(bytes.data(), "PTMJOUR2", 8) == 0;
  if (!v2 && std::memcmp(bytes.data(), "PTMJOUR1", 8) != 0) {
    return parsed;
  }
  parsed.name.assign(reinterpret_cast<const char*>(bytes.data() + 8),
                     ::strnlen(reinterpret_cast<const char*>(bytes.data() + 8), 12));
  parsed.length = static_cast<std::uint32_t>(word(bytes, v2 ? 36 : 20, 4));
  const std::uint64_t count = word(bytes, v2 ? 40 : 24, 4);
  if (count == 0 || count > ptm::journal_range_limit) {
    return parsed;
  }
  std::uint64_t at = 28;
  std::uint64_t pieces = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t head = v2 ? 44 + 8 * k : at;
    const ptm::ByteRange range{static_cast<std::uint32_t>(word(bytes, head, 4)),
                               static_cast<std::uint32_t>(word(bytes, head + 4, 4))};
    parsed.ranges.push_back(range);
    pieces += ptm::pieces_of(range);
    at = v2 ? at : head + 8 + range.length;
  }
  at = v2 ? 52 + 8 * count + 16 * pieces + 8 : 28;
  for (const ptm::ByteRange& range : parsed.ranges) {
    at += v2 ? 0 : 8;
    if (at + range.length > bytes.size()) {
      return parsed;
    }
    parsed.saved.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + range.length));
    at += range.length;
  }
  parsed.ok = true;
  return parsed;
}

// Returns `file` as a rollback by `parsed` leaves it: the saved bytes written back, the length
// the journal gives.
Bytes rolled_back(Bytes file, const Parsed& parsed) {
  for (std::size_t k = 0; k < parsed.ranges.size(); ++k) {
    const ptm::ByteRange& range = parsed.ranges[k];
    if (file.size() < std::uint64_t{range.offset} + range.length) {
      file.resize(std::uint64_t{range.offset} + range.length, 0);
    }
    std::copy(parsed.saved[k].begin(), parsed.saved[k].end(), file.begin() + range.offset);
  }
  file.resize(parsed.length, 0);
  return file;
}

// Tells whether `now` differs from `before` only inside the ranges of `parsed` or past the
// shorter one's end.
bool changed_only_inside(const Bytes& before, const Bytes& now, const Parsed& parsed) {
  const std::size_t common = std::min(before.size(), now.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (before[i] == now[i]) {
      continue;
    }
    const bool inside = std::any_of(parsed.ranges.begin(), parsed.ranges.end(), [&](auto& r) {
      return i >= r.offset && i < std::uint64_t{r.offset} + r.length;
    });
    if (!inside) {
      return false;
    }
  }
  return true;
}

// Puts the fixed files back as they were, and nothing of the journal's name.
void reset_files() {
  for (const auto& [name, bytes] : {std::pair{"PTM.RES", &library}, std::pair{"PTM.EXE", &exe},
                                    std::pair{"OTHER.DAT", &other}}) {
    if (read_work_file(name) != *bytes &&
        !ptm::fuzz::write_work_file(name, bytes->data(), bytes->size())) {
      fail("the fixed files cannot be written");
    }
  }
  const std::string path = work(ptm::journal_file_name);
  if (::unlink(path.c_str()) != 0 && ::rmdir(path.c_str()) != 0 && errno != ENOENT) {
    fail("the journal cannot be removed");
  }
}

// Makes the journal of an edit of `name` (of `before`), as a crash in its middle leaves it,
// its writes made to the file when `written`; returns its bytes.
Bytes made_journal(const char* name, const Bytes& before, bool writes, std::uint8_t seed,
                   std::uint32_t tail) {
  const ptm::FileHandle target = ptm::file_open(work(name).c_str());
  if (target == 0) {
    fail("the fixed file cannot be opened");
  }
  Edit edit;
  std::vector<ptm::ByteRange> ranges;
  if (name == std::string("PTM.EXE")) {
    ranges = {{block_offset, block_size}};
    edit.writes = {{block_offset, Bytes(block_size, seed)}};
  } else {
    const auto length = static_cast<std::uint32_t>(before.size());
    tail = 75 + tail % (length - 75);
    ranges = {{0, 75}, {tail, length - tail}};
    Bytes header(before.begin(), before.begin() + 75);
    header[73] ^= seed;
    edit.writes = {{tail, Bytes(std::min<std::uint32_t>(length - tail + 40, 6000), seed)},
                   {0, header}};
  }
  ptm::Journal journal;
  if (ptm::begin_journal(journal, ptm::fuzz::work_directory(), name, target, ranges.data(),
                         ranges.size(), ptm::EditResult{fill_edit, &edit})) {
    for (const auto& [at, data] : edit.writes) {
      if (writes &&
          (ptm::file_seek(target, static_cast<std::int32_t>(at), ptm::seek_from_start) != at ||
           ptm::file_write(data.data(), static_cast<std::uint16_t>(data.size()), target) !=
               data.size())) {
        fail("the edit's writes failed");
      }
    }
    ptm::release_memory(journal.buffer); // a crash: the journal stays
  }
  ptm::file_close(target);
  return read_work_file(ptm::journal_file_name);
}

// The three files and the journal as they stand.
struct Files {
  Bytes library;
  Bytes exe;
  Bytes other;
  bool journal = false;
  Bytes journal_bytes;
  bool operator==(const Files&) const = default;
};

Files files_now() {
  return {read_work_file("PTM.RES"), read_work_file("PTM.EXE"), read_work_file("OTHER.DAT"),
          journal_there(), read_work_file(ptm::journal_file_name)};
}

// Reads the whole of `name` through a handle that sees `view`; checks it against `expected`.
void check_view(const char* name, const ptm::RollbackView& view, const Bytes& expected) {
  const ptm::FileHandle handle = ptm::file_open_reading(work(name).c_str());
  if (handle == 0) {
    return;
  }
  ptm::file_view_through(handle, &view);
  Bytes seen;
  std::uint8_t chunk[4096];
  while (const std::uint16_t n = ptm::file_read(chunk, sizeof chunk, handle)) {
    seen.insert(seen.end(), chunk, chunk + n);
  }
  if (ptm::file_length(handle) != view.length || ptm::file_write(chunk, 1, handle) != 0) {
    fail("a view's length, or a write through it");
  }
  ptm::file_close(handle);
  if (seen != expected) {
    fail("the view shows other bytes than the rollback would leave");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < control_size) {
    return 0;
  }
  const std::uint8_t flags = data[0];
  const unsigned failing_call = data[1];
  const auto fault = static_cast<ptm::FileFault>(data[2] % 3);
  const std::uint32_t where = data[3] | std::uint32_t{data[4]} << 8;
  const int descriptors = ptm::fuzz::lowest_free_descriptor();
  reset_files();
  const char* made_for = (flags & names_exe) != 0 ? "PTM.EXE" : "PTM.RES";
  Bytes journal;
  if ((flags & raw) != 0) {
    journal.assign(data + control_size, data + size);
  } else {
    journal = made_journal(made_for, made_for[4] == 'E' ? exe : library, (flags & written) != 0,
                           static_cast<std::uint8_t>(data[2] | 1), where);
    for (std::size_t at = control_size; at + 3 <= size && !journal.empty(); at += 3) {
      journal[(data[at] | std::size_t{data[at + 1]} << 8) % journal.size()] ^= data[at + 2];
    }
  }
  if ((flags & identify) != 0 && journal.size() >= 36) {
    struct stat info {};
    const Parsed named = parse(journal);
    const std::string name = named.name == "PTM.EXE" ? "PTM.EXE" : "PTM.RES";
    if (::stat(work(name.c_str()).c_str(), &info) == 0) {
      for (int i = 0; i < 8; ++i) {
        journal[20 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(info.st_dev >> (8 * i));
        journal[28 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(info.st_ino >> (8 * i));
      }
    }
  }
  if ((flags & cut) != 0) {
    journal.resize(std::min<std::size_t>(journal.size(), where));
  }
  if ((flags & seal) != 0) {
    ptm::seal_journal(journal.data(), journal.size());
  }
  if (!ptm::fuzz::write_work_file(ptm::journal_file_name, journal.data(), journal.size())) {
    return 0;
  }
  const Parsed parsed = parse(journal);
  const Files before = files_now();

  // Examining and viewing write nothing.
  const ptm::JournalVerdict verdict = ptm::examine_journal(ptm::fuzz::work_directory());
  const char* named = verdict.target;
  const Bytes* named_before = named == nullptr  ? nullptr
                              : named[4] == 'E' ? &before.exe
                                                : &before.library;
  ptm::RollbackView view;
  if (verdict.status == ptm::JournalStatus::hot) {
    if (named == nullptr || !parsed.ok) {
      fail("a hot journal names no file, or is not laid out as a journal");
    }
    if (ptm::load_rollback_view(verdict, view)) {
      check_view(named, view, rolled_back(*named_before, parsed));
      ptm::release_rollback_view(view);
    }
  }
  if (files_now() != before) {
    fail("examining or viewing wrote");
  }

  ptm::JournalRecovery recovery;
  if ((flags & recover) != 0) {
    const int held = ::open(work("PTM.EXE").c_str(), O_RDWR | O_CLOEXEC);
    if (held < 0 || ::flock(held, LOCK_EX | LOCK_NB) != 0) {
      fail("PTM.EXE cannot be held");
    }
    ptm::fail_file_call_at(failing_call, fault);
    recovery = ptm::recover_journal(ptm::fuzz::work_directory(), "PTM.EXE", held);
    ptm::fail_file_call_at(0, fault);
    ::close(held);
  }
  const Files after = files_now();
  // Only the named file may change, and only a hot journal's; the journal only goes.
  if (after.other != before.other || (named_before != &before.exe && after.exe != before.exe) ||
      (named_before != &before.library && after.library != before.library)) {
    fail("a file the journal does not name was written");
  }
  if (after.journal && (!before.journal || after.journal_bytes != before.journal_bytes)) {
    fail("the journal was written");
  }
  if (!after.journal && recovery.outcome != ptm::RecoveryOutcome::rolled_back &&
      recovery.outcome != ptm::RecoveryOutcome::torn) {
    fail("the journal went without a rollback or a tear");
  }
  if (recovery.outcome == ptm::RecoveryOutcome::torn &&
      (verdict.status != ptm::JournalStatus::torn || after.library != before.library ||
       after.exe != before.exe)) {
    fail("a journal that was not torn was deleted as torn, or a torn one wrote");
  }
  if (named_before != nullptr) {
    const Bytes& now = named_before == &before.exe ? after.exe : after.library;
    if (now != *named_before) {
      if (verdict.status != ptm::JournalStatus::hot) {
        fail("a journal that is not hot was applied");
      }
      if (now.size() > std::max<std::size_t>(named_before->size(), parsed.length) ||
          !changed_only_inside(*named_before, now, parsed)) {
        fail("a rollback wrote outside its ranges or grew the file past the bound");
      }
    }
    const bool clean = failing_call == 0;
    if (clean && (flags & recover) != 0 && verdict.status == ptm::JournalStatus::hot &&
        (recovery.outcome != ptm::RecoveryOutcome::rolled_back ||
         now != rolled_back(*named_before, parsed))) {
      fail("a hot journal was not rolled back into what it holds");
    }
  }
  if (ptm::fuzz::lowest_free_descriptor() != descriptors) {
    fail("a descriptor was left open");
  }
  return 0;
}
