// Sample files made by our own code, for the demo and for the tests: a PTM.EXE with a valid
// configuration block, and resource libraries built from a list of entries and read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_block.h"

namespace ptm::sample {

using Bytes = std::vector<std::uint8_t>;

struct SampleEntry {
  std::string type; // four characters
  std::uint32_t id = 0;
  Bytes data;
};

// A valid block with typical settings and recognisable bytes in every range the installer
// only carries.
ConfigBlock sample_block();
// The bytes of a PTM.EXE of `size` bytes (at least the block's end) holding `block` at 171250.
Bytes sample_exe(const ConfigBlock& block, std::size_t size = 180000);
// The bytes of a resource library holding `entries` in order; `count` overrides the header's
// entry count when it is not negative.
Bytes build_library(const std::vector<SampleEntry>& entries, int count = -1);
// Returns the data of the first entry `type`/`id` in the library bytes `library`; nothing when
// there is none, or when the header or an entry before it runs past the end of the bytes.
Bytes library_entry_data(const Bytes& library, const char* type, std::uint32_t id);
// Writes `bytes` to `path`, replacing the file; false on failure.
bool write_file(const std::string& path, const Bytes& bytes);
// Reads the whole of `path`; empty when it cannot be read.
Bytes read_file(const std::string& path);

struct SampleOptions {
  bool texts = false; // also write a PTMINSTL.RES with replaced texts
};
// Makes `dir` (created when missing) a fresh installation directory; false on failure.
bool make_sample_directory(const std::string& dir, const SampleOptions& options);

} // namespace ptm::sample
