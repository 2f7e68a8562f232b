// The file primitives: their results at the edges, only regular files opened, the loops over
// partial and interrupted transfers and calls and the end of the run they give way to, the
// journal's primitives and what the watcher hears of them, the lock, and the test seam.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <iterator>

#include "platform/signals.h"
#include "platform/system_calls.h"
#include "support/child_run.h"
#include "support/library_files.h"
#include "support/special_files.h"

namespace ptm::test {
namespace {

class FileIo : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(sample::write_file(path, pattern(100)));
    handle = file_open(path.c_str());
    ASSERT_GT(handle, 0);
  }
  void TearDown() override {
    fail_file_call_at(0, FileFault::error);
    watch_file_writes({});
    if (handle > 0) {
      file_close(handle);
    }
  }

  TempDir dir;
  std::string path = dir.file("DATA.BIN");
  FileHandle handle = 0;
};

TEST_F(FileIo, OpenNeedsAnExistingFileAndKeepsIt) {
  EXPECT_EQ(file_open(dir.file("NONE").c_str()), 0);
  EXPECT_NE(::access(dir.file("NONE").c_str(), F_OK), 0);
  EXPECT_EQ(file_open(nullptr), 0);
  EXPECT_EQ(file_tell(handle), 0u);
  EXPECT_EQ(sample::read_file(path), pattern(100));
}

TEST_F(FileIo, ReadsAdvanceAndStopAtTheEnd) {
  Bytes buffer(200, 0);
  EXPECT_EQ(file_read(buffer.data(), 30, handle), 30);
  EXPECT_EQ(file_tell(handle), 30u);
  EXPECT_EQ(file_read(buffer.data(), 200, handle), 70);
  EXPECT_EQ(buffer[69], 100);
  EXPECT_EQ(file_read(buffer.data(), 10, handle), 0); // the end
  EXPECT_EQ(file_read(buffer.data(), 0, handle), 0);
}

TEST_F(FileIo, WritesOverwriteAndExtend) {
  const Bytes data = pattern(20, 200);
  ASSERT_EQ(file_seek(handle, 90, seek_from_start), 90u);
  EXPECT_EQ(file_write(data.data(), 20, handle), 20);
  EXPECT_EQ(file_tell(handle), 110u);
  Bytes expected = pattern(100);
  expected.resize(90);
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(sample::read_file(path), expected);
}

struct SeekCase {
  std::int32_t offset;
  int origin;
  std::uint32_t result;
};

// From a position of 40: the result of each seek, and a failed one leaves the position.
TEST_F(FileIo, SeekResults) {
  const SeekCase cases[] = {
      {0, seek_from_start, 0},
      {500, seek_from_start, 500},
      {-1, seek_from_start, 0xFFFFFFFF},
      {10, seek_from_current, 50},
      {-40, seek_from_current, 0},
      {-41, seek_from_current, 0xFFFFFFFF},
      {0, seek_from_end, 100},
      {-30, seek_from_end, 70},
      {5, 3, 0xFFFFFFFF},
      {5, -1, 0xFFFFFFFF},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    ASSERT_EQ(file_seek(handle, 40, seek_from_start), 40u);
    EXPECT_EQ(file_seek(handle, c.offset, c.origin), c.result);
    EXPECT_EQ(file_tell(handle), c.result == 0xFFFFFFFF ? 40u : c.result);
  }
  Bytes buffer(4);
  ASSERT_EQ(file_seek(handle, 500, seek_from_start), 500u);
  EXPECT_EQ(file_read(buffer.data(), 4, handle), 0); // beyond the end
}

TEST_F(FileIo, NoHandleAndClosedHandleFail) {
  Bytes buffer(4);
  for (FileHandle none : {0, -3}) {
    EXPECT_EQ(file_read(buffer.data(), 4, none), 0);
    EXPECT_EQ(file_write(buffer.data(), 4, none), 0);
    EXPECT_EQ(file_seek(none, 0, seek_from_start), file_position_error);
    EXPECT_EQ(file_tell(none), file_position_error);
    EXPECT_NE(file_sync(none), 0);
    EXPECT_NE(file_close(none), 0);
  }
  EXPECT_EQ(file_sync(handle), 0);
  EXPECT_EQ(file_close(handle), 0);
  EXPECT_NE(file_close(handle), 0);
  EXPECT_EQ(file_tell(handle), file_position_error);
  EXPECT_NE(file_sync(handle), 0);
  handle = 0;
}

// Each fault on each primitive: what the call returns and what it did to the file.
TEST_F(FileIo, SeamFailsTheChosenCall) {
  Bytes buffer(40, 0);
  const Bytes data = pattern(40, 150);
  fail_file_call_at(2, FileFault::short_read);
  EXPECT_EQ(file_read(buffer.data(), 10, handle), 10);
  EXPECT_EQ(file_read(buffer.data(), 10, handle), 5);
  EXPECT_EQ(file_tell(handle), 15u);
  EXPECT_EQ(file_calls(), 3u);
  fail_file_call_at(1, FileFault::error);
  EXPECT_EQ(file_read(buffer.data(), 10, handle), 0);
  EXPECT_EQ(file_tell(handle), 15u);
  fail_file_call_at(1, FileFault::short_write);
  EXPECT_EQ(file_write(data.data(), 40, handle), 20);
  EXPECT_EQ(file_tell(handle), 35u);
  for (FileFault fault : {FileFault::error, FileFault::short_read}) {
    fail_file_call_at(1, fault);
    EXPECT_EQ(file_write(data.data(), 40, handle), 0);
  }
  for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
    fail_file_call_at(1, fault);
    EXPECT_EQ(file_seek(handle, 3, seek_from_start), file_position_error);
    fail_file_call_at(1, fault);
    EXPECT_EQ(file_tell(handle), file_position_error);
    EXPECT_EQ(file_tell(handle), 35u);
    fail_file_call_at(1, fault);
    EXPECT_NE(file_sync(handle), 0);
    EXPECT_EQ(file_sync(handle), 0);
  }
  fail_file_call_at(1, FileFault::short_write);
  EXPECT_EQ(file_read(buffer.data(), 10, handle), 0);
  fail_file_call_at(1, FileFault::error);
  EXPECT_EQ(file_open(path.c_str()), 0);
  fail_file_call_at(0, FileFault::error);
  Bytes expected = pattern(100);
  std::copy(data.begin(), data.begin() + 20, expected.begin() + 15);
  EXPECT_EQ(sample::read_file(path), expected);
}

// The watcher hears of each write where it began and what reached the file, and of each sync
// that succeeded; a write that put nothing and a failed sync are not heard of.
TEST_F(FileIo, WatcherHearsOfWritesAndSyncsAsTheyReachTheFile) {
  struct Heard {
    bool sync;
    std::uint32_t offset;
    Bytes bytes;
    bool operator==(const Heard&) const = default;
  };
  std::vector<Heard> heard;
  watch_file_writes([&](const FileEvent& e) {
    EXPECT_EQ(e.handle, handle);
    heard.push_back({e.kind == FileEventKind::sync, e.offset, Bytes(e.bytes, e.bytes + e.count)});
  });
  const Bytes data = pattern(8, 200);
  ASSERT_EQ(file_seek(handle, 10, seek_from_start), 10u);
  EXPECT_EQ(file_write(data.data(), 8, handle), 8);
  EXPECT_EQ(file_sync(handle), 0);
  ASSERT_EQ(file_seek(handle, 120, seek_from_start), 120u);
  fail_file_call_at(1, FileFault::short_write);
  EXPECT_EQ(file_write(data.data(), 8, handle), 4);
  fail_file_call_at(1, FileFault::error);
  EXPECT_EQ(file_write(data.data(), 8, handle), 0);
  fail_file_call_at(1, FileFault::error);
  EXPECT_NE(file_sync(handle), 0);
  watch_file_writes({});
  EXPECT_EQ(file_write(data.data(), 8, handle), 8);
  EXPECT_EQ(heard, (std::vector<Heard>{{false, 10, data},
                                       {true, 0, {}},
                                       {false, 120, Bytes(data.begin(), data.begin() + 4)}}));
}

TEST_F(FileIo, FailedCloseStillGivesTheDescriptorBack) {
  const int before = open_descriptors();
  const FileHandle other = file_open(path.c_str());
  ASSERT_GT(other, 0);
  fail_file_call_at(1, FileFault::error);
  EXPECT_NE(file_close(other), 0);
  EXPECT_EQ(open_descriptors(), before);
}

void ignore_signal(int) {}

// A read that gets its bytes in pieces and is interrupted on the way by a signal that does not
// end the run still returns all of them.
TEST_F(FileIo, ReadLoopsOverPiecesAndInterruptions) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const FileHandle reader = adopt_descriptor(pipe_fds[0]);
  ASSERT_GT(reader, 0);
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = ignore_signal; // without SA_RESTART: the read sees EINTR
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Bytes data = pattern(6, 1);
    (void)!::write(pipe_fds[1], data.data(), 3);
    wait_until_sleeping_in(parent, SYS_read, pipe_fds[0]);
    ::kill(parent, SIGUSR1);
    wait_until_sleeping_in(parent, SYS_read, pipe_fds[0]);
    (void)!::write(pipe_fds[1], data.data() + 3, 3);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  Bytes buffer(6, 0);
  EXPECT_EQ(file_read(buffer.data(), 6, reader), 6);
  EXPECT_EQ(buffer, pattern(6, 1));
  ::waitpid(child, nullptr, 0);
  ::sigaction(SIGUSR1, &previous, nullptr);
  file_close(reader);
}

// Once a signal that ends the run is pending, no loop goes on: a read that it interrupts
// returns what it had, and a read or write asked for afterwards moves nothing; only while the
// signals are held for a write does every call complete.
TEST_F(FileIo, PendingEndOfTheRunStopsTransfersUnlessHeld) {
  const int read_status = run_in_child([] {
    install_signal_handlers();
    ::alarm(30); // a read that waits on would otherwise never end
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
      return 10;
    }
    const pid_t reader = ::getpid();
    const Bytes data = pattern(3, 1);
    (void)!::write(pipe_fds[1], data.data(), 3);
    if (::fork() == 0) {
      wait_until_sleeping_in(reader, SYS_read, pipe_fds[0]);
      ::kill(reader, SIGTERM);
      ::_exit(0);
    }
    Bytes buffer(6, 0);
    const std::uint16_t got = file_read(buffer.data(), 6, adopt_descriptor(pipe_fds[0]));
    ::wait(nullptr);
    return got == 3 && take_pending_signal() == SIGTERM ? 0 : 1;
  });
  EXPECT_EQ(read_status, 0) << "a read cut short by SIGTERM waited on or lost its bytes";

  Bytes buffer(10, 0);
  const Bytes data = pattern(10, 200);
  note_signal(SIGTERM);
  EXPECT_EQ(file_read(buffer.data(), 10, handle), 0);
  EXPECT_EQ(file_write(data.data(), 10, handle), 0);
  EXPECT_EQ(file_tell(handle), 0u);
  const SignalHold hold = hold_signals();
  EXPECT_EQ(file_read(buffer.data(), 10, handle), 10);
  EXPECT_EQ(file_write(data.data(), 10, handle), 10);
  release_signals(hold);
  EXPECT_EQ(take_pending_signal(), SIGTERM);
  EXPECT_EQ(file_read(buffer.data(), 10, handle), 10); // nothing pending: all goes on again
  Bytes expected = pattern(100);
  std::copy(data.begin(), data.end(), expected.begin() + 10);
  EXPECT_EQ(sample::read_file(path), expected);
}

// Tells whether the descriptor open on `path` in this process is set to wait (no O_NONBLOCK);
// false when none is open on it.
bool opened_blocking(const std::string& path) {
  char target[4096];
  for (int fd = 0; fd < 1024; ++fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) {
      const int flags = ::fcntl(fd, F_GETFL);
      return flags >= 0 && (flags & O_NONBLOCK) == 0;
    }
  }
  return false;
}

// A FIFO (with a writer or none), a directory, a device or a socket is no file to open, and
// opening it neither waits nor keeps a descriptor; a link to a regular file is opened, and its
// descriptor waits as any other.
TEST_F(FileIo, OpenTakesOnlyRegularFiles) {
  const int before = open_descriptors();
  for (SpecialKind kind : special_kinds) {
    SCOPED_TRACE(special_kind_name(kind));
    const std::string special = dir.file("SPECIAL");
    SpecialFile made;
    ASSERT_TRUE(make_special_file(kind, special, pattern(100), made));
    const int with_it = open_descriptors();
    const FileHandle opened = file_open(special.c_str());
    EXPECT_EQ(opened, 0);
    if (opened > 0) {
      file_close(opened);
    }
    EXPECT_EQ(open_descriptors(), with_it);
    close_special_file(made);
    ASSERT_EQ(::remove(special.c_str()), 0);
  }
  EXPECT_EQ(open_descriptors(), before);
  const std::string link = dir.file("LINK");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  const FileHandle linked = file_open(link.c_str());
  EXPECT_GT(linked, 0);
  EXPECT_TRUE(opened_blocking(path)) << "the descriptor was left without waiting reads";
  file_close(linked);
  file_close(handle);
  handle = 0;
  EXPECT_FALSE(opened_blocking(path));
}

// The journal's primitives: a create that never takes an existing name (not even a dangling
// link), a read-only open, the size, a truncation both ways that leaves the position, a removal
// by name and a directory sync; each is counted by the seam and heard by the watcher.
TEST_F(FileIo, JournalPrimitivesDoWhatTheySayAndAreHeard) {
  std::vector<std::string> heard;
  watch_file_writes([&](const FileEvent& e) {
    const char* kinds[] = {"write", "sync", "truncate", "create", "remove", "directory_sync"};
    heard.push_back(std::string(kinds[static_cast<int>(e.kind)]) + " " +
                    (e.path != nullptr ? e.path : std::to_string(e.offset)));
  });
  const std::string made = dir.file("NEW.JNL");
  const FileHandle created = file_create(made.c_str());
  ASSERT_GT(created, 0);
  EXPECT_EQ(file_create(made.c_str()), 0);
  EXPECT_EQ(file_create(path.c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("NOWHERE").c_str(), dir.file("DANGLING").c_str()), 0);
  EXPECT_EQ(file_create(dir.file("DANGLING").c_str()), 0);
  EXPECT_NE(::access(dir.file("NOWHERE").c_str(), F_OK), 0);
  EXPECT_EQ(file_close(created), 0);

  EXPECT_EQ(file_length(handle), 100u);
  ASSERT_EQ(file_seek(handle, 40, seek_from_start), 40u);
  EXPECT_EQ(file_truncate(handle, 60), 0);
  EXPECT_EQ(file_tell(handle), 40u);
  EXPECT_EQ(file_length(handle), 60u);
  EXPECT_EQ(file_truncate(handle, 80), 0);
  Bytes expected = pattern(60);
  expected.resize(80, 0);
  EXPECT_EQ(sample::read_file(path), expected);

  const FileHandle reading = file_open_reading(path.c_str());
  ASSERT_GT(reading, 0);
  Bytes buffer(10, 0);
  EXPECT_EQ(file_read(buffer.data(), 10, reading), 10);
  EXPECT_EQ(file_write(buffer.data(), 10, reading), 0);
  file_close(reading);
  EXPECT_EQ(file_open_reading(dir.path.c_str()), 0);

  EXPECT_EQ(file_remove(made.c_str()), 0);
  EXPECT_EQ(file_remove(made.c_str()), ENOENT);
  EXPECT_EQ(directory_sync(dir.path.c_str()), 0);
  EXPECT_NE(directory_sync(dir.file("NONE").c_str()), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"create " + made, "truncate 60", "truncate 80",
                                             "remove " + made, "directory_sync " + dir.path}));

  // The seam counts and fails each of them.
  const std::function<bool()> calls[] = {
      [&] { return file_create(made.c_str()) == 0; },
      [&] { return file_open_reading(path.c_str()) == 0; },
      [&] { return file_length(handle) == file_position_error; },
      [&] { return file_truncate(handle, 10) != 0; },
      [&] { return file_remove(path.c_str()) != 0; },
      [&] { return directory_sync(dir.path.c_str()) != 0; },
      [&] { return file_lock(handle) != 0; },
  };
  for (const auto& fails : calls) {
    fail_file_call_at(1, FileFault::error);
    EXPECT_TRUE(fails());
    EXPECT_EQ(file_calls(), 1u);
  }
  fail_file_call_at(0, FileFault::error);
  EXPECT_EQ(sample::read_file(path), expected);
  EXPECT_NE(::access(made.c_str(), F_OK), 0);
}

// The lock is exclusive between two opens of one file, also in one process, and a shared handle
// shares it; once given up, another open takes it.
TEST_F(FileIo, TheLockKeepsOtherOpensOut) {
  const FileHandle other = file_open(path.c_str());
  ASSERT_GT(other, 0);
  EXPECT_EQ(file_lock(handle), 0);
  EXPECT_EQ(file_lock(other), EWOULDBLOCK);
  const FileHandle shared = file_share(handle - 1);
  ASSERT_GT(shared, 0);
  EXPECT_EQ(file_lock(shared), 0);
  file_close(shared); // the lock stays with the open file
  EXPECT_EQ(file_lock(other), EWOULDBLOCK);
  file_unlock(handle);
  EXPECT_EQ(file_lock(other), 0);
  file_close(other);
}

// A call whose system call comes back interrupted (EINTR, as after a signal that does not
// restart calls) makes it again, a sync as a read or a write, and succeeds; with a signal that
// ends the run pending, it gives way, unless the signals are held for a write.
TEST_F(FileIo, AnInterruptedCallIsMadeAgainUnlessTheRunIsToEnd) {
  Bytes buffer(10, 0);
  const Bytes data = pattern(10, 200);
  const std::function<bool()> calls[] = {
      [&] { return file_seek(handle, 0, seek_from_start) == 0; }, // no system call at all
      [&] { return file_read(buffer.data(), 10, handle) == 10; },
      [&] { return file_write(data.data(), 10, handle) == 10; },
      [&] { return file_sync(handle) == 0; },
      [&] { return file_truncate(handle, 100) == 0; },
      [&] { return file_lock(handle) == 0; },
  };
  for (std::size_t k = 0; k < std::size(calls); ++k) {
    fail_file_call_at(1, FileFault::eintr);
    EXPECT_TRUE(calls[k]()) << k;
  }
  note_signal(SIGTERM);
  fail_file_call_at(1, FileFault::eintr);
  EXPECT_EQ(file_sync(handle), EINTR);
  const SignalHold hold = hold_signals();
  fail_file_call_at(1, FileFault::eintr);
  EXPECT_EQ(file_sync(handle), 0);
  release_signals(hold);
  EXPECT_EQ(take_pending_signal(), SIGTERM);
}

// How many times the stand-in syncs below have been made, and how many of them come back
// interrupted before one is let through.
int syncs_made = 0;
int syncs_interrupted = 0;

// Stands in for fdatasync: fails with EIO.
int failing_sync(int) {
  ++syncs_made;
  errno = EIO;
  return -1;
}

// Stands in for fdatasync: comes back interrupted `syncs_interrupted` times, then syncs.
int interrupted_sync(int fd) {
  if (syncs_made++ < syncs_interrupted) {
    errno = EINTR;
    return -1;
  }
  return real_system_calls.fdatasync(fd);
}

TEST_F(FileIo, TheTableOfSystemCallsIsSwappedByName) {
  EXPECT_EQ(replace_system_call("no such call", failing_sync), nullptr);
  EXPECT_EQ(replace_system_call(
                "fsync", +[](int, int) { return 0; }),
            nullptr); // its type
  EXPECT_FALSE(restore_system_call("no such call"));

  syncs_made = 0;
  const auto replaced = replace_system_call("fdatasync", failing_sync);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(file_sync(handle), EIO);
  EXPECT_EQ(syncs_made, 1);
  EXPECT_EQ(replace_system_call("fdatasync", replaced), failing_sync);
  EXPECT_EQ(file_sync(handle), 0);

  replace_system_call("fdatasync", failing_sync);
  EXPECT_TRUE(restore_system_call("fdatasync"));
  EXPECT_EQ(system_calls.fdatasync, real_system_calls.fdatasync);
  EXPECT_EQ(file_sync(handle), 0);
  EXPECT_EQ(syncs_made, 1);
}

// Whether a sync interrupted `times` times is made again, with or without a signal pending
// that ends the run, and with one pending while the signals are held for a write.
struct InterruptedSync {
  int times;
  bool signal_pending;
  bool held;
  int result;     // what file_sync returns
  int calls_made; // how many syncs were asked of the system
};

const InterruptedSync interrupted_syncs[] = {
    {0, false, false, 0, 1},    {1, false, false, 0, 2},    {3, false, false, 0, 4},
    {1, true, false, EINTR, 1}, {3, true, false, EINTR, 1}, {3, true, true, 0, 4},
};

TEST_F(FileIo, OneLoopMakesAnInterruptedCallAgainUnlessTheRunIsToEnd) {
  for (const InterruptedSync& row : interrupted_syncs) {
    syncs_made = 0;
    syncs_interrupted = row.times;
    const auto replaced = replace_system_call("fdatasync", interrupted_sync);
    if (row.signal_pending) {
      note_signal(SIGTERM);
    }
    const SignalHold hold = row.held ? hold_signals() : SignalHold{};
    EXPECT_EQ(file_sync(handle), row.result) << row.times << " " << row.signal_pending;
    EXPECT_EQ(syncs_made, row.calls_made) << row.times << " " << row.signal_pending;
    if (row.held) {
      release_signals(hold);
    }
    take_pending_signal();
    replace_system_call("fdatasync", replaced);
  }
}

} // namespace
} // namespace ptm::test
