// The block loading every start-up shares: the slot of each start-up error, PTM.EXE left open
// (and locked) only with a valid block, and the bytes a short file does not supply left zero.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "main/exe_block.h"
#include "main/message_table.h"
#include "sample/sample_files.h"
#include "support/temp_dir.h"

namespace ptm {
namespace {

using sample::Bytes;

// Checks the loading of the configuration block against sample PTM.EXE files written to a
// temporary directory. One test damages the file or its access in a different way per case and
// compares the returned slot and the state of the stream; the other cuts the file inside the block
// and checks what fills the rest. Both load into the fixture's file, which must be closed before
// it is used again.
class ExeBlockTest : public ::testing::Test {
protected:
  void TearDown() override {
    // The fault setting is not part of the fixture, so it is reset here before another test opens
    // a stream.
    fail_stream_call_at(0, StreamFault::fail);
    close_target(file);
  }

  test::TempDir dir;
  TargetFile file;
};

TEST_F(ExeBlockTest, EachStartUpErrorHasItsSlotAndLeavesTheFileClosed) {
  const Bytes good = sample::sample_exe(sample::sample_block());
  Bytes wrong_magic = good;
  wrong_magic[config_block_offset + 3] = 'x';
  // The first eight bytes of the block stay good, so the load gets past the magic and fails on the
  // version.
  Bytes wrong_version = good;
  wrong_version[config_block_offset + 8] = 97;
  // Keeps bytes 0 to 2 of the block, so the file ends before the byte that wrong_magic alters.
  const Bytes cut_in_magic(good.begin(), good.begin() + config_block_offset + 3);
  enum class Arrange { none, missing, read_only, read_error };
  const struct {
    const char* what;
    Bytes exe;
    Arrange arrange;
    // 0 stands for a successful load.
    int slot;
  } cases[] = {
      {"valid", good, Arrange::none, 0},
      {"missing", good, Arrange::missing, slot::exe_not_found},
      {"read-only", good, Arrange::read_only, slot::exe_not_found},
      {"read error", good, Arrange::read_error, slot::block_not_found},
      {"no magic", wrong_magic, Arrange::none, slot::block_not_found},
      {"ends inside the magic", cut_in_magic, Arrange::none, slot::block_not_found},
      {"wrong version", wrong_version, Arrange::none, slot::wrong_version},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), c.exe));
    if (c.arrange == Arrange::missing) {
      ASSERT_EQ(::unlink(dir.file("PTM.EXE").c_str()), 0);
    } else if (c.arrange == Arrange::read_only) {
      ASSERT_EQ(::chmod(dir.file("PTM.EXE").c_str(), 0444), 0);
    } else if (c.arrange == Arrange::read_error) {
      fail_stream_call_at(2, StreamFault::short_io); // 1 opens, 2 reads the block
    }
    ConfigBlock block;
    // A nonzero fill keeps stale contents from passing for loaded ones.
    block.bytes.fill(0xEE);
    EXPECT_EQ(load_exe_block(file, block), c.slot);
    fail_stream_call_at(0, StreamFault::fail);
    EXPECT_EQ(file.stream != nullptr, c.slot == 0);
    if (c.slot == 0) {
      EXPECT_EQ(block.bytes, sample::sample_block().bytes);
      // Held under its lock: a second start-up cannot have it meanwhile.
      TargetFile second;
      // The block was compared above, so this load may reuse it.
      EXPECT_EQ(load_exe_block(second, block), slot::exe_not_found);
      close_target(second);
    }
    close_target(file);
    ::chmod(dir.file("PTM.EXE").c_str(), 0644);
  }
}

TEST_F(ExeBlockTest, BytesAShortFileDoesNotSupplyAreZero) {
  const Bytes whole = sample::sample_exe(sample::sample_block());
  const Bytes cut(whole.begin(), whole.begin() + config_block_offset + 100);
  ASSERT_TRUE(sample::write_file(dir.file("ptm.exe"), cut)); // found as the installer finds it
  ConfigBlock block;
  block.bytes.fill(0xEE);
  // A block cut to 100 bytes still loads, since its magic and version are among them.
  ASSERT_EQ(load_exe_block(file, block), 0);
  EXPECT_TRUE(std::equal(block.bytes.begin(), block.bytes.begin() + 100,
                         sample::sample_block().bytes.begin()));
  // Byte 100 onwards held 0xEE before the call, so the zeros come from the load.
  EXPECT_TRUE(std::all_of(block.bytes.begin() + 100, block.bytes.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

} // namespace
} // namespace ptm
