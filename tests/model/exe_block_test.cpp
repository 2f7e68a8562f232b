// The block loading every start-up shares: the slot of each start-up error, PTM.EXE left open
// (and locked) only with a valid block, and the bytes a short file does not supply left zero.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "model/exe_block.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "sample/sample_files.h"
#include "support/child_run.h"
#include "support/fixtures.h"
#include "support/special_files.h"
#include "support/temp_dir.h"
#include "texts/message_table.h"

namespace ptm {
namespace {

using sample::Bytes;

// Runs load_exe_block on files prepared in a temporary directory and checks its three results: the
// slot number, the state of the stream in the TargetFile, and the bytes in the ConfigBlock. The
// cases spoil a sample PTM.EXE in content, name, file type, permissions, lock or read result, then
// expect slot 0 with an open stream or an error slot with a null one. Two tests also read the
// FileProblem that the three-argument form fills in. Stream faults and locks outlive the call
// under test, so a test has to disarm or release them before the next load.
class ExeBlockTest : public test::TargetFileFixture {};

TEST_F(ExeBlockTest, EachStartUpErrorHasItsSlotAndLeavesTheFileClosed) {
  const Bytes good = sample::sample_exe(sample::sample_block());
  Bytes wrong_magic = good;
  // Only the fourth byte of the block changes, so a check that stopped after three matching bytes
  // would accept this file.
  wrong_magic[config_block_offset + 3] = 'x';
  Bytes wrong_version = good;
  // Bytes 0 to 7 of the block stay intact, so the magic still matches and the load gets as far as
  // the version check.
  wrong_version[config_block_offset + 8] = 97;
  // The end iterator is exclusive: the file keeps bytes 0 to 2 of the block and supplies nothing
  // from byte 3 on.
  const Bytes cut_in_magic(good.begin(), good.begin() + config_block_offset + 3);
  enum class Arrange { none, missing, read_only, read_error };
  const struct {
    const char* what;
    Bytes exe;
    Arrange arrange;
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
    // The cases share one directory, so each pass starts by writing PTM.EXE afresh. That is why
    // the mode goes back to 0644 at the end of a pass: the file left at 0444 could refuse the next
    // write.
    ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), c.exe));
    if (c.arrange == Arrange::missing) {
      ASSERT_EQ(::unlink(dir.file("PTM.EXE").c_str()), 0);
    } else if (c.arrange == Arrange::read_only) {
      ASSERT_EQ(::chmod(dir.file("PTM.EXE").c_str(), 0444), 0);
    } else if (c.arrange == Arrange::read_error) {
      fail_stream_call_at(2, StreamFault::short_io); // 1 opens, 2 reads the block
    }
    ConfigBlock block;
    // The filler differs from zero, so bytes the load never stored cannot pass for zeroed ones.
    block.bytes.fill(0xEE);
    EXPECT_EQ(load_exe_block(file, block), c.slot);
    // Disarms the fault before anything else uses a stream. It runs on every pass, including those
    // that armed nothing.
    fail_stream_call_at(0, StreamFault::fail);
    EXPECT_EQ(file.stream != nullptr, c.slot == 0);
    if (c.slot == 0) {
      EXPECT_EQ(block.bytes, sample::sample_block().bytes);
      // Held under its lock: a second start-up cannot have it meanwhile.
      TargetFile second;
      // The first TargetFile is still open here, so this load meets its lock and gets the same
      // slot as a missing file. Reusing the block is fine because its bytes were compared just
      // above.
      EXPECT_EQ(load_exe_block(second, block), slot::exe_not_found);
      close_target(second);
    }
    // Runs after failed loads too, where the stream is already null. After the valid case it gives
    // up the lock that would make the next load fail.
    close_target(file);
    ::chmod(dir.file("PTM.EXE").c_str(), 0644);
  }
}

TEST_F(ExeBlockTest, BytesAShortFileDoesNotSupplyAreZero) {
  const Bytes whole = sample::sample_exe(sample::sample_block());
  // The file stops 100 bytes into the block, far enough to include the magic and version, so the
  // load succeeds although most of the block is missing.
  const Bytes cut(whole.begin(), whole.begin() + config_block_offset + 100);
  ASSERT_TRUE(sample::write_file(dir.file("ptm.exe"), cut)); // found as the installer finds it
  ConfigBlock block;
  block.bytes.fill(0xEE);
  ASSERT_EQ(load_exe_block(file, block), 0);
  EXPECT_TRUE(std::equal(block.bytes.begin(), block.bytes.begin() + 100,
                         sample::sample_block().bytes.begin()));
  // With 0xEE filled in beforehand, zeros from byte 100 on can only have been put there by the
  // load.
  EXPECT_TRUE(std::all_of(block.bytes.begin() + 100, block.bytes.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

// Every way a start-up can fail to use PTM.EXE, with the slot the installer prints and the cause
// load_exe_block hands back for it.
TEST_F(ExeBlockTest, EachFailureHandsBackItsCause) {
  const Bytes good = sample::sample_exe(sample::sample_block());
  Bytes wrong_magic = good;
  // The file keeps its full length, so the cause expected for this case is empty: the slot's own
  // message says all there is to say.
  wrong_magic[config_block_offset] = 'p';
  // The magic is whole but the version is not, which gives wrong_version rather than
  // block_not_found, while the cause still reports the short length.
  const Bytes cut_in_version(good.begin(), good.begin() + config_block_offset + 8);
  enum class Arrange { none, two_names, fifo, directory, read_only, locked, read_error };
  const struct {
    const char* what;
    Bytes exe; // empty: no PTM.EXE
    Arrange arrange;
    int slot;
    std::string cause;
  } cases[] = {
      {"missing", {}, Arrange::none, slot::exe_not_found, "PTM.EXE: no such file in "},
      {"two names", good, Arrange::two_names, slot::exe_not_found,
       "PTM.EXE: two files match: ptm.exe, Ptm.Exe"},
      {"a FIFO", {}, Arrange::fifo, slot::exe_not_found, "PTM.EXE: not a regular file"},
      {"a directory", {}, Arrange::directory, slot::exe_not_found, "PTM.EXE: not a regular file"},
      {"read-only", good, Arrange::read_only, slot::exe_not_found, "PTM.EXE: read-only"},
      {"locked", good, Arrange::locked, slot::exe_not_found,
       "PTM.EXE: in use by another program (a running ptminstl or ptmcfg)"},
      {"too short", Bytes(1200, 'M'), Arrange::none, slot::block_not_found,
       "PTM.EXE: 1200 bytes, too short to hold the settings"},
      {"ends in the version", cut_in_version, Arrange::none, slot::wrong_version,
       "PTM.EXE: " + std::to_string(config_block_offset + 8) +
           " bytes, too short to hold the settings"},
      {"read error", good, Arrange::read_error, slot::block_not_found,
       "PTM.EXE: Input/output error"},
      {"no magic, long enough", wrong_magic, Arrange::none, slot::block_not_found, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case keeps the two spellings, the FIFO and the directory from
    // being found by later cases.
    test::TempDir own;
    int holder = -1;
    test::SpecialFile special;
    if (c.arrange == Arrange::two_names) {
      // Ptm.Exe is written first but the expected cause lists ptm.exe first, so the order in the
      // message is not the order of creation. The case needs a file system that tells the two
      // spellings apart.
      ASSERT_TRUE(sample::write_file(own.file("Ptm.Exe"), c.exe));
      ASSERT_TRUE(sample::write_file(own.file("ptm.exe"), c.exe));
    } else if (c.arrange == Arrange::fifo || c.arrange == Arrange::directory) {
      ASSERT_TRUE(test::make_special_file(c.arrange == Arrange::fifo ? test::SpecialKind::fifo
                                                                     : test::SpecialKind::directory,
                                          own.file("PTM.EXE"), {}, special));
    } else if (!c.exe.empty()) {
      ASSERT_TRUE(sample::write_file(own.file("PTM.EXE"), c.exe));
    }
    if (c.arrange == Arrange::read_only) {
      ASSERT_EQ(::chmod(own.file("PTM.EXE").c_str(), 0444), 0);
    } else if (c.arrange == Arrange::locked) {
      // A flock lock belongs to the open file description, not to the process, so this second
      // descriptor blocks the load even within one process. It must stay open until the load has
      // returned, since closing it releases the lock.
      holder = ::open(own.file("PTM.EXE").c_str(), O_RDONLY);
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    } else if (c.arrange == Arrange::read_error) {
      fail_stream_call_at(2, StreamFault::fail); // 1 opens, 2 reads the block
    }
    ConfigBlock block;
    FileProblem problem;
    EXPECT_EQ(load_exe_block(file, block, problem), c.slot);
    fail_stream_call_at(0, StreamFault::fail);
    // Only the missing case names the directory, whose path is known only at run time and so
    // cannot stand in the table.
    const std::string where = std::string(c.what) == "missing" ? own.path : "";
    EXPECT_EQ(file_problem_text(exe_file_name, problem), c.cause + where);
    EXPECT_EQ(file.stream, nullptr);
    test::close_special_file(special);
    if (holder >= 0) {
      ::close(holder);
    }
  }
}

// The cause of "in use" is what the lock itself said: however often a lock is taken and let go
// meanwhile, a start-up that fails says the file is in use, never that it is missing.
TEST_F(ExeBlockTest, ALockLetGoMeanwhileIsStillInUse) {
  ASSERT_TRUE(sample::write_file(dir.file("PTM.EXE"), sample::sample_exe(sample::sample_block())));
  const pid_t toggler = test::toggle_lock_in_child("PTM.EXE");
  ASSERT_GT(toggler, 0);
  int opened = 0;
  int in_use = 0;
  for (int run = 0; run < 400; ++run) {
    ConfigBlock block;
    FileProblem problem;
    const int slot_number = load_exe_block(file, block, problem);
    if (slot_number == 0) {
      ++opened;
      // Releases this process's own lock; otherwise the next run would collide with it instead of
      // with the child's.
      close_target(file);
    } else {
      EXPECT_EQ(slot_number, slot::exe_not_found);
      EXPECT_EQ(problem.cause, FileCause::in_use) << file_problem_text(exe_file_name, problem);
      ++in_use;
    }
  }
  ::kill(toggler, SIGKILL);
  ::waitpid(toggler, nullptr, 0);
  // How the 400 runs divide depends on timing, so neither count is checked by itself.
  EXPECT_EQ(opened + in_use, 400);
}

} // namespace
} // namespace ptm
