// Field access and validation of the configuration block.
#include <gtest/gtest.h>

#include <cstring>

#include "config/config_block.h"

namespace ptm {
namespace {

// Sets only the four magic bytes and the three version words, the fields the validation cases
// vary. The magic goes in by memcpy with a length of 4, so no terminating zero lands in the byte
// behind it.
ConfigBlock valid_block() {
  ConfigBlock block;
  std::memcpy(block.bytes.data(), "PCT_", 4);
  write_word(block, field::version_major, 1);
  write_word(block, field::version_minor, 1);
  write_word(block, field::version_tag, 98);
  return block;
}

TEST(ConfigBlock, ValidationTellsNotFoundFromWrongVersion) {
  struct Case {
    const char* magic;
    std::uint16_t major, minor, tag;
    BlockCheck expected;
  };
  // The magic decides first: "PCTx" with version 9, 9, 9 is not_found, not wrong_version. Once the
  // magic matches, a difference in major, minor or tag alone is enough for wrong_version, and the
  // magic's case counts.
  const Case cases[] = {
      {"PCT_", 1, 1, 98, BlockCheck::valid},         {"PCT_", 1, 1, 97, BlockCheck::wrong_version},
      {"PCT_", 2, 1, 98, BlockCheck::wrong_version}, {"PCT_", 1, 0, 98, BlockCheck::wrong_version},
      {"pct_", 1, 1, 98, BlockCheck::not_found},     {"PCTx", 9, 9, 9, BlockCheck::not_found},
      {"\0\0\0\0", 0, 0, 0, BlockCheck::not_found},
  };
  for (const Case& c : cases) {
    ConfigBlock block = valid_block();
    std::memcpy(block.bytes.data(), c.magic, 4);
    write_word(block, field::version_major, c.major);
    write_word(block, field::version_minor, c.minor);
    write_word(block, field::version_tag, c.tag);
    EXPECT_EQ(check_block(block), c.expected) << c.magic << " " << c.major << c.minor << c.tag;
  }
}

TEST(ConfigBlock, WordsAreLittleEndianAndTouchOnlyTheirTwoBytes) {
  ConfigBlock block;
  // A filler that differs from every byte written below, so a write that strays into a neighbour
  // shows.
  block.bytes.fill(0xEE);
  write_word(block, field::tiff_flags, 0x1234);
  EXPECT_EQ(block.bytes[32], 0x34);
  EXPECT_EQ(block.bytes[33], 0x12);
  EXPECT_EQ(block.bytes[31], 0xEE);
  EXPECT_EQ(block.bytes[34], 0xEE);
  EXPECT_EQ(read_word(block, field::tiff_flags), 0x1234);
  write_byte(block, field::beep_when_done, 0xFF);
  EXPECT_EQ(block.bytes[38], 0xEE);
  EXPECT_EQ(block.bytes[39], 0xFF);
  EXPECT_EQ(block.bytes[40], 0xEE);
}

TEST(ConfigBlock, TextKeepsTheBytesBehindItsTerminator) {
  ConfigBlock block;
  block.bytes.fill('x');
  ASSERT_TRUE(write_text(block, field::gallery_extension, "AB"));
  // The explicit length of 4 keeps the zero inside the compared string. The last 'x' shows that
  // the rest of the field is not padded.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block.bytes[40]), 4),
            std::string("AB\0x", 4));
  EXPECT_EQ(read_text(block, field::gallery_extension), "AB");
  EXPECT_EQ(block.bytes[44], 'x');
}

TEST(ConfigBlock, TextThatDoesNotFitIsRefusedWhole) {
  ConfigBlock block;
  block.bytes.fill('x');
  // The terminator needs room too, and a refused text leaves even the first byte as it was.
  EXPECT_FALSE(write_text(block, field::gallery_extension, "ABCD"));
  EXPECT_EQ(block.bytes[40], 'x');
  // 80 characters and their zero fill the 81 bytes up to 240; one more character would push the
  // zero to 241.
  EXPECT_TRUE(write_text(block, field::pub_path, std::string(80, 'P')));
  EXPECT_FALSE(write_text(block, field::pub_path, std::string(81, 'P')));
  EXPECT_EQ(block.bytes[241], 'x'); // the carried range behind pub_path
}

TEST(ConfigBlock, TextWithoutTerminatorIsReadOnlyToItsWidth) {
  ConfigBlock block;
  // With no zero anywhere in the block, only the field's width can end the read.
  block.bytes.fill('x');
  EXPECT_EQ(read_text(block, field::drive_map), std::string(27, 'x'));
  EXPECT_EQ(read_text(block, field::pub_path), std::string(81, 'x'));
}

} // namespace
} // namespace ptm
