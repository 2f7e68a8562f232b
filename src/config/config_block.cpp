// Field access and validation of the configuration block.
#include "config/config_block.h"

#include <cstring>

#include "platform/byte_order.h"

namespace ptm {

std::uint16_t read_word(const ConfigBlock& block, WordField f) {
  // No range check here: the offset must leave two bytes inside the 308-byte block, as the
  // constants in `field` do.
  return load_le16(block.bytes.data() + f.offset);
}

void write_word(ConfigBlock& block, WordField f, std::uint16_t value) {
  store_le(block.bytes.data() + f.offset, value, 2);
}

std::uint8_t read_byte(const ConfigBlock& block, ByteField f) {
  return block.bytes[f.offset];
}

void write_byte(ConfigBlock& block, ByteField f, std::uint8_t value) {
  block.bytes[f.offset] = value;
}

std::string read_text(const ConfigBlock& block, TextField f) {
  const auto* start = reinterpret_cast<const char*>(block.bytes.data() + f.offset);
  // The search stops at the field's width, so a text without a zero cannot run on: export_type
  // (offset 48, width 4) ends before export_path at 52.
  const void* zero = std::memchr(start, 0, f.width);
  const std::size_t length = zero != nullptr ? static_cast<const char*>(zero) - start : f.width;
  return std::string(start, length);
}

bool write_text(ConfigBlock& block, TextField f, std::string_view text) {
  // The zero counts towards the width, so a 4-byte field takes at most 3 characters and an 81-byte
  // path 80.
  if (text.size() + 1 > f.width) {
    return false;
  }
  std::memcpy(block.bytes.data() + f.offset, text.data(), text.size());
  block.bytes[f.offset + text.size()] = 0;
  return true;
}

BlockCheck check_block(const ConfigBlock& block) {
  // The magic is compared first, so a block without it gives not_found whatever its version words
  // hold.
  if (std::memcmp(block.bytes.data(), "PCT_", 4) != 0) {
    return BlockCheck::not_found;
  }
  if (read_word(block, field::version_major) != block_version_major ||
      read_word(block, field::version_minor) != block_version_minor ||
      read_word(block, field::version_tag) != block_version_tag) {
    return BlockCheck::wrong_version;
  }
  return BlockCheck::valid;
}

} // namespace ptm
