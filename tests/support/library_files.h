// Helpers of the resource library tests: a fixture that writes a library into a fresh
// directory and opens it, and small readers of the bytes on file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reslib/resource_library.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm::test {

using sample::Bytes;
using sample::SampleEntry;

// `size` bytes counting up from `first`, so moved data is recognisable.
Bytes pattern(std::size_t size, std::uint8_t first = 1);
// An EntryHeader naming `type` and `id` (length left 0).
EntryHeader entry_named(const std::string& type, std::uint32_t id);
// The number of descriptors the process holds open.
int open_descriptors();

// A library file in a fresh directory, opened by `open_bytes`; closed, and the seams disarmed
// and the watcher stopped, at the end.
class LibraryFile : public ::testing::Test {
protected:
  void TearDown() override;
  // Writes `bytes` as the library file and opens it; the handle (0 when refused).
  LibraryHandle open_bytes(const Bytes& bytes);
  // The bytes now on file.
  Bytes on_file() const;

  TempDir dir;
  std::string path = dir.file("PTM.RES");
  LibraryHandle library = 0;
};

} // namespace ptm::test
