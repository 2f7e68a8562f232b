// Helpers of the journal tests.
#include "support/journal_files.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ptm::test {
namespace {

// Lays the writes of the TestEdit `context` over the `count` bytes at `offset`.
bool fill_edit(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count, void* context) {
  const auto& edit = *static_cast<const TestEdit*>(context);
  for (const auto& [at, written] : edit.writes) {
    // The part of this write inside the asked window is copied, in 64 bits so that an end near 4
    // GiB does not wrap. With offset 100, count 50 and 40 bytes written at 120, from is 120 and to
    // is 150: 30 bytes go to bytes + 20. A write outside the window gives from >= to and is
    // skipped.
    const std::uint64_t from = std::max<std::uint64_t>(offset, at);
    const std::uint64_t to =
        std::min<std::uint64_t>(std::uint64_t{offset} + count, std::uint64_t{at} + written.size());
    if (from < to) {
      std::memcpy(bytes + (from - offset), written.data() + (from - at), to - from);
    }
  }
  return true;
}

// Appends `value` as `size` little-endian bytes.
void put_le(Bytes& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// Notes the entry at `path` in `shot`, the files in it when it is a directory and `deep`.
void note(const std::string& path, Snapshot& shot, bool deep) {
  struct stat info {};
  // lstat notes a link itself, not what it points to. A path that is missing gets no entry, which
  // changed_entries reports when the other snapshot has one.
  if (::lstat(path.c_str(), &info) != 0) {
    return;
  }
  EntryState state;
  state.mode = info.st_mode;
  state.links = info.st_nlink;
  state.size = static_cast<std::uint64_t>(info.st_size);
  state.mtime_ns = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  state.ctime_ns = std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  // A file too large to be one of ours (a journal of holes) is told by its size and times.
  if (S_ISREG(info.st_mode) && info.st_size <= (16 << 20)) {
    state.bytes = sample::read_file(path);
  } else if (S_ISLNK(info.st_mode)) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    state.link.assign(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  shot[path] = state;
  if (S_ISDIR(info.st_mode) && deep) {
    DIR* dir = ::opendir(path.c_str());
    while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        // Not deep: a directory inside this one gets an entry, but its files do not.
        note(path + "/" + name, shot, false);
      }
    }
    if (dir != nullptr) {
      ::closedir(dir);
    }
  }
}

} // namespace

EditResult result_of(const TestEdit& edit) {
  // The result holds a pointer to `edit`, which must outlive it. fill_edit reads it back as const,
  // so the cast lets nothing change it.
  return EditResult{fill_edit, const_cast<TestEdit*>(&edit)};
}

void make_writes(FileHandle target, const TestEdit& edit) {
  for (const auto& [at, bytes] : edit.writes) {
    // A failed ASSERT leaves only this function; the caller runs on unless it checks for the
    // failure.
    ASSERT_EQ(file_seek(target, static_cast<std::int32_t>(at), seek_from_start), at);
    ASSERT_EQ(file_write(bytes.data(), static_cast<std::uint16_t>(bytes.size()), target),
              bytes.size());
  }
}

Bytes edited(Bytes file, const TestEdit& edit) {
  for (const auto& [at, bytes] : edit.writes) {
    // A write past the end fills the gap with zeros: 10 bytes at 120 of a 100-byte file make it
    // 130 long, with 100 to 119 zero.
    if (file.size() < at + bytes.size()) {
      file.resize(at + bytes.size(), 0);
    }
    std::copy(bytes.begin(), bytes.end(), file.begin() + at);
  }
  return file;
}

Bytes v1_journal(const std::string& name, std::uint32_t length,
                 const std::vector<SavedBytes>& ranges) {
  Bytes bytes = {'P', 'T', 'M', 'J', 'O', 'U', 'R', '1'};
  // The name takes 12 bytes whatever its length: zeros pad a shorter one, and a longer one is cut.
  Bytes field(12, 0);
  std::copy(name.begin(),
            name.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(name.size(), 12)),
            field.begin());
  bytes.insert(bytes.end(), field.begin(), field.end());
  put_le(bytes, length, 4);
  put_le(bytes, ranges.size(), 4);
  // The ranges start at byte 28, after 8 + 12 + 4 + 4. One range of 5 bytes makes a journal of 28
  // + 8 + 5 + 8 = 49 bytes.
  for (const SavedBytes& range : ranges) {
    put_le(bytes, range.offset, 4);
    put_le(bytes, range.bytes.size(), 4);
    bytes.insert(bytes.end(), range.bytes.begin(), range.bytes.end());
  }
  // Comes last, since the checksum covers all the bytes before it.
  put_le(bytes, journal_checksum(bytes.data(), bytes.size()), 8);
  return bytes;
}

Snapshot snapshot(const std::vector<std::string>& paths) {
  Snapshot shot;
  for (const std::string& path : paths) {
    note(path, shot, true);
  }
  return shot;
}

std::vector<std::string> changed_entries(const Snapshot& a, const Snapshot& b) {
  std::vector<std::string> changed;
  for (const auto& [path, state] : a) {
    const auto other = b.find(path);
    if (other == b.end() || !(other->second == state)) {
      changed.push_back(path);
    }
  }
  for (const auto& [path, state] : b) {
    // Paths in both were compared above, so only new ones are added and none is listed twice.
    if (a.find(path) == a.end()) {
      changed.push_back(path);
    }
  }
  return changed;
}

} // namespace ptm::test
