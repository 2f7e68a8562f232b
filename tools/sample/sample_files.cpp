// PTM.EXE and resource libraries for the demo and the tests.
#include "sample/sample_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/cp437.h"
#include "sample/sample_drivers.h"
#include "sample/sample_texts.h"

namespace ptm::sample {
namespace {

// Builds a sample installation as bytes in memory and writes it to disk, and looks single entries
// up in library bytes. The configuration block is filled first, then set into a noise-filled
// program image, and make_sample_directory writes that image next to the libraries. Builder and
// reader share one library layout: a header, then entries back to back, with numbers stored low
// byte first. The number helpers do not check bounds, so their callers size or measure the bytes
// beforehand.
void put_word(Bytes& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Returns the `width` bytes at `at` of `bytes` as a little-endian number.
std::uint32_t get_word(const Bytes& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  // Starts at the highest byte, so the bytes 34 12 give 0x12 and then 0x1234.
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | bytes[at + i];
  }
  return value;
}

// The signature takes bytes 0 to 7, uninterpreted bytes 8 to 72, and the entry count 73 and 74.
constexpr std::size_t header_size = 75;
// Four bytes of type, four of id and two of data length.
constexpr std::size_t entry_header_size = 10;

} // namespace

ConfigBlock sample_block() {
  ConfigBlock block;
  // The pattern must come before the fields, which overwrite their own parts of it; byte 0 starts
  // as 0xA5, byte 1 as 0xA2.
  for (std::size_t i = 0; i < config_block_size; ++i) {
    block.bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7)); // carried ranges stay marked
  }
  block.bytes[0] = 'P';
  block.bytes[1] = 'C';
  block.bytes[2] = 'T';
  block.bytes[3] = '_';
  write_word(block, field::version_major, 1);
  write_word(block, field::version_minor, 1);
  write_word(block, field::version_tag, 98);
  write_word(block, field::printer_port, 0);
  write_word(block, field::page_delay, 5);
  write_word(block, field::default_printer, 1);
  write_word(block, field::image_memory, 4);
  write_word(block, field::startup_function, 2);
  write_word(block, field::right_mouse_function, 1);
  write_word(block, field::menu_type, 1);
  write_word(block, field::macbinary_flags, 0xFF00);
  write_word(block, field::iff_flags, 0x1230);
  write_word(block, field::tiff_flags, 0x0480);
  write_word(block, field::show_export_results, 0xFFFF);
  write_byte(block, field::prompt_before_kill, 0xFF);
  write_byte(block, field::beep_when_done, 0);
  write_text(block, field::gallery_extension, "GAL");
  write_text(block, field::save_screen_type, "PCX");
  write_text(block, field::export_type, "TIF");
  write_text(block, field::export_path, "C:\\PICTURES\\EXPORT\\");
  write_text(block, field::drive_map, "ABCD");
  write_text(block, field::pub_path, "C:\\PTM\\");
  return block;
}

Bytes sample_exe(const ConfigBlock& block, std::size_t size) {
  // A size too small for the block is raised, so the copy below stays inside the bytes.
  if (size < config_block_offset + config_block_size) {
    size = config_block_offset + config_block_size;
  }
  Bytes bytes(size);
  // The fixed start value makes the filler the same on every run.
  std::uint32_t state = 0x12345678;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  bytes[0] = 'M';
  bytes[1] = 'Z';
  for (std::size_t i = 0; i < config_block_size; ++i) {
    bytes[config_block_offset + i] = block.bytes[i];
  }
  return bytes;
}

Bytes build_library(const std::vector<SampleEntry>& entries, int count) {
  Bytes bytes(header_size, 0);
  const char signature[] = "QUORRSRC";
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(signature[i]);
  }
  for (int i = 8; i < 73; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 3); // the uninterpreted header bytes
  }
  // With the default of -1 the real number of entries is stored; a count of 5 given with three
  // entries is stored as 5.
  put_word(bytes, 73, count >= 0 ? static_cast<std::uint32_t>(count) : entries.size(), 2);
  for (const SampleEntry& entry : entries) {
    const std::size_t at = bytes.size();
    bytes.resize(at + entry_header_size + entry.data.size());
    for (std::size_t i = 0; i < 4; ++i) {
      // A type shorter than four characters is padded with spaces, and a longer one is cut.
      bytes[at + i] = i < entry.type.size() ? static_cast<std::uint8_t>(entry.type[i]) : ' ';
    }
    put_word(bytes, at + 4, entry.id, 4);
    // The length has two bytes, so data must not exceed 65535 bytes if the next entry is to be
    // found.
    put_word(bytes, at + 8, static_cast<std::uint32_t>(entry.data.size()), 2);
    std::copy(entry.data.begin(), entry.data.end(), bytes.begin() + at + entry_header_size);
  }
  return bytes;
}

// `type` must point to at least four characters, padding spaces included. An entry without data
// gives the same empty result as a missing one.
Bytes library_entry_data(const Bytes& library, const char* type, std::uint32_t id) {
  if (library.size() < header_size) {
    return {};
  }
  const std::uint32_t count = get_word(library, 73, 2);
  std::size_t at = header_size;
  // `at` never passes the end, so the subtraction cannot wrap; a count that is too high stops the
  // walk once fewer than ten bytes are left.
  for (std::uint32_t k = 0; k < count && library.size() - at >= entry_header_size; ++k) {
    const std::size_t length = get_word(library, at + 8, 2);
    const std::size_t data = at + entry_header_size;
    if (library.size() - data < length) {
      return {};
    }
    if (std::equal(type, type + 4, library.begin() + at) && get_word(library, at + 4, 4) == id) {
      return Bytes(library.begin() + data, library.begin() + data + length);
    }
    // An entry at 75 with 13 bytes of data has them at 85, and the next entry starts at 98.
    at = data + length;
  }
  return {};
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failing close counts as failure because
  // buffered bytes may be written only then.
  return std::fclose(f) == 0 && ok;
}

Bytes read_file(const std::string& path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    return bytes;
  }
  std::uint8_t chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(f);
  return bytes;
}

// Removes from `dir` every file the installer could take for its texts: PTMINSTL.RES in any
// case of its letters, since a lower-case one is used where no upper-case one is.
void remove_texts(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(d)) {
    if (equal_ignoring_ascii_case(entry->d_name, "PTMINSTL.RES")) {
      found.push_back(dir + "/" + entry->d_name);
    }
  }
  ::closedir(d);
  // Files are removed only after the listing is closed, so the removals cannot affect what it
  // returns.
  for (const std::string& path : found) {
    std::remove(path.c_str());
  }
}

bool make_sample_directory(const std::string& dir, const SampleOptions& options) {
  ::mkdir(dir.c_str(), 0755);
  const std::string texts = dir + "/PTMINSTL.RES";
  if (!options.texts) {
    remove_texts(dir); // a fresh directory keeps no texts of an earlier run
  }
  // The result of mkdir is not needed: an existing directory is fine, and in a missing one this
  // first write fails and ends the chain.
  return write_file(dir + "/PTM.EXE", sample_exe(sample_block())) &&
         write_sample_driver_libraries(dir) &&
         (!options.texts || write_file(texts, sample_text_library()));
}

} // namespace ptm::sample
