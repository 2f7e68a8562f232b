// Little-endian numbers in bytes, the one set of helpers for every file format: the
// configuration block, the resource library and the journal.
#pragma once

#include <cstdint>

namespace ptm {

// Returns the `size` little-endian bytes at `at` (at most 8) as a number.
constexpr std::uint64_t load_le(const std::uint8_t* at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | at[i];
  }
  return value;
}

// Stores the low `size` bytes of `value` (at most 8) little-endian at `at`.
constexpr void store_le(std::uint8_t* at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Returns the little-endian 16-bit word at `at`.
constexpr std::uint16_t load_le16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(load_le(at, 2));
}

// Returns the little-endian 32-bit word at `at`.
constexpr std::uint32_t load_le32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(load_le(at, 4));
}

// Returns the little-endian 64-bit word at `at`.
constexpr std::uint64_t load_le64(const std::uint8_t* at) {
  return load_le(at, 8);
}

} // namespace ptm
