// The 308-byte run-time defaults block inside PTM.EXE: held as its raw bytes, every field
// read and written in place at its offset, nothing outside a field ever touched.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ptm {

constexpr std::uint32_t config_block_offset = 171250;
constexpr std::size_t config_block_size = 308;

struct ConfigBlock {
  std::array<std::uint8_t, config_block_size> bytes{};
};

// A little-endian word at a fixed offset of the block.
struct WordField {
  std::uint16_t offset;
};
// One byte at a fixed offset of the block.
struct ByteField {
  std::uint16_t offset;
};
// A zero-terminated text inside `width` bytes at a fixed offset of the block.
struct TextField {
  std::uint16_t offset;
  std::uint16_t width;
};

namespace field {
constexpr WordField version_major{4};
constexpr WordField version_minor{6};
constexpr WordField version_tag{8};
constexpr WordField printer_port{10};
constexpr WordField page_delay{12};
constexpr WordField default_printer{14};
constexpr WordField image_memory{20};
constexpr WordField startup_function{22};
constexpr WordField right_mouse_function{24};
constexpr WordField menu_type{26};
constexpr WordField macbinary_flags{28};
constexpr WordField iff_flags{30};
constexpr WordField tiff_flags{32};
constexpr WordField show_export_results{36};
constexpr ByteField prompt_before_kill{38};
constexpr ByteField beep_when_done{39};
constexpr TextField gallery_extension{40, 4};
constexpr TextField save_screen_type{44, 4};
constexpr TextField export_type{48, 4};
constexpr TextField export_path{52, 81};
constexpr TextField drive_map{133, 27};
constexpr TextField pub_path{160, 81};
} // namespace field

constexpr std::uint16_t macbinary_header_bit = 0x0001;
constexpr std::uint16_t iff_compression_off_bit = 0x0001;
constexpr std::uint16_t tiff_create_grey_bit = 0x0008;
constexpr std::uint16_t tiff_compression_off_bit = 0x0010;
constexpr std::uint16_t tiff_expand_grey_bit = 0x0040;

// Returns the little-endian word of `f`.
std::uint16_t read_word(const ConfigBlock& block, WordField f);
// Stores `value` as the little-endian word of `f`.
void write_word(ConfigBlock& block, WordField f, std::uint16_t value);
// Returns the byte of `f`.
std::uint8_t read_byte(const ConfigBlock& block, ByteField f);
// Stores `value` in the byte of `f`.
void write_byte(ConfigBlock& block, ByteField f, std::uint8_t value);
// Returns the text of `f`: up to its zero, or its whole width when it has none.
std::string read_text(const ConfigBlock& block, TextField f);
// Stores `text` and one zero in `f`, leaving the bytes behind the zero as they were; false
// (and nothing stored) when the text and its zero do not fit in the width.
bool write_text(ConfigBlock& block, TextField f, std::string_view text);

enum class BlockCheck : std::uint8_t { valid, not_found, wrong_version };

// The version words of the block this installer is for.
constexpr std::uint16_t block_version_major = 1;
constexpr std::uint16_t block_version_minor = 1;
constexpr std::uint16_t block_version_tag = 98;

// Checks the magic "PCT_" and then the version words 1, 1 and 98.
BlockCheck check_block(const ConfigBlock& block);

} // namespace ptm
