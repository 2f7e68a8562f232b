// Helpers of the resource library tests.
#include "support/library_files.h"

#include <cstdio>
#include <dirent.h>

#include "platform/memory.h"

namespace ptm::test {

// The cast keeps the low eight bits, so the values wrap: from 1, byte 254 is 255, byte 255 is 0,
// and the run repeats every 256 bytes.
Bytes pattern(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(first + i);
  }
  return bytes;
}

// Exactly four characters are copied, so `type` must hold at least that many; further ones are
// ignored.
EntryHeader entry_named(const std::string& type, std::uint32_t id) {
  EntryHeader entry;
  for (std::size_t i = 0; i < 4; ++i) {
    entry.type[i] = type[i];
  }
  entry.id = id;
  return entry;
}

int open_descriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    return -1;
  }
  // Takes in ".", ".." and the descriptor of this walk too, a constant surplus that cancels when
  // two results are compared.
  int count = 0;
  while (::readdir(dir) != nullptr) {
    ++count;
  }
  ::closedir(dir);
  return count;
}

void LibraryFile::TearDown() {
  // Disarmed before the close, so that a fault still armed cannot hit it.
  fail_file_call_at(0, FileFault::error);
  watch_file_writes({});
  fail_allocation_at(0);
  if (library != 0) {
    close_library(library);
  }
}

LibraryHandle LibraryFile::open_bytes(const Bytes& bytes) {
  // An empty file is made here: write_file hands fwrite a null buffer then.
  if (bytes.empty()) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(file != nullptr && std::fclose(file) == 0);
  } else {
    EXPECT_TRUE(sample::write_file(path, bytes));
  }
  library = open_library(path.c_str());
  return library;
}

Bytes LibraryFile::on_file() const {
  return sample::read_file(path);
}

} // namespace ptm::test
