// The read window under the file primitives: what a walk costs in system calls, that a seek or a
// tell costs none, that every walk sees the file as it is and every write is read back, that the
// positions are those of plain calls on a descriptor, and that the test seam and a refused
// window leave the results as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "platform/memory.h"
#include "support/library_files.h"

namespace ptm::test {
namespace {

constexpr std::size_t window = 65536;

// The system calls the primitives make while `run` runs.
template <typename Run> unsigned long system_calls_of(Run run) {
  const unsigned long before = file_system_calls();
  run();
  return file_system_calls() - before;
}

// The bytes this process has read from files so far, from /proc/self/io; -1 when unknown.
long long bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") {
      return value;
    }
  }
  return -1;
}

// A library of `count` entries of `length` data bytes each, ids counting from 0.
Bytes library_of(std::uint32_t count, std::size_t length) {
  std::vector<SampleEntry> entries;
  for (std::uint32_t id = 0; id < count; ++id) {
    entries.push_back({"TEXT", id, pattern(length, static_cast<std::uint8_t>(id))});
  }
  return sample::build_library(entries);
}

// Reads every entry's data whole and counts the entries.
int read_whole(const EntryHeader& entry, LibraryHandle library, std::uint16_t, void* context) {
  Bytes data(entry.length);
  if (!read_exact(data.data(), library, entry.length)) {
    return 0;
  }
  ++*static_cast<std::uint32_t*>(context);
  return 1;
}

// Counts the entries without reading them.
int count_only(const EntryHeader&, LibraryHandle, std::uint16_t, void* context) {
  ++*static_cast<std::uint32_t*>(context);
  return 1;
}

using ReadWindow = LibraryFile;

TEST_F(ReadWindow, SeeksTellsAndReadsInsideTheWindowCostNoSystemCall) {
  ASSERT_NE(open_bytes(library_of(3000, 40)), 0);
  Bytes buffer(100);
  ASSERT_EQ(file_read(buffer.data(), 10, library), 10); // the window now holds the start
  const unsigned long calls = system_calls_of([&] {
    EXPECT_EQ(file_seek(library, 1000, seek_from_start), 1000u);
    EXPECT_EQ(file_seek(library, -900, seek_from_current), 100u);
    EXPECT_EQ(file_tell(library), 100u);
    EXPECT_EQ(file_read(buffer.data(), 100, library), 100);
    EXPECT_EQ(file_seek(library, 5000000, seek_from_start), 5000000u); // beyond the end
    EXPECT_EQ(file_seek(library, 60000, seek_from_start), 60000u);
    EXPECT_EQ(file_read(buffer.data(), 50, library), 50);
    EXPECT_EQ(file_tell(library), 60050u);
  });
  EXPECT_EQ(calls, 0u);
}

// Dense walks: about one system call per 64 KiB of the file, whatever the visitor reads.
TEST_F(ReadWindow, AWalkCostsAboutOneSystemCallPer64KiB) {
  const Bytes bytes = library_of(40000, 20); // 1.2 MB
  ASSERT_NE(open_bytes(bytes), 0);
  const unsigned long most = bytes.size() / window + 3;
  std::uint32_t seen = 0;
  EXPECT_LE(system_calls_of([&] { EXPECT_TRUE(for_each_entry(library, read_whole, &seen)); }),
            most);
  EXPECT_EQ(seen, 40000u);
  seen = 0;
  EXPECT_LE(system_calls_of([&] { EXPECT_TRUE(for_each_entry(library, count_only, &seen)); }),
            most);
  EXPECT_EQ(seen, 40000u);
  EntryHeader found;
  EXPECT_LE(system_calls_of([&] { EXPECT_FALSE(find_entry(library, "GRAF", 1, found)); }), most);
  EXPECT_LE(system_calls_of([&] { EXPECT_TRUE(walk_all_entries(library)); }), most);
}

// A search over entries larger than the window reads about one small piece per entry, not the
// whole file.
TEST_F(ReadWindow, ASearchOverLargeEntriesReadsLittleMoreThanTheirHeaders) {
  const Bytes bytes = library_of(100, 60000); // 6 MB
  ASSERT_NE(open_bytes(bytes), 0);
  const long long before = bytes_read_so_far();
  if (before < 0) {
    GTEST_SKIP() << "no /proc/self/io";
  }
  EntryHeader found;
  const unsigned long calls =
      system_calls_of([&] { EXPECT_FALSE(find_entry(library, "GRAF", 1, found)); });
  EXPECT_LE(calls, 102u);
  EXPECT_LT(bytes_read_so_far() - before, static_cast<long long>(bytes.size() / 10));
}

// Another handle changes the file between two walks: each walk, search and header read sees
// the change.
TEST_F(ReadWindow, EveryWalkStartsFromTheFileAsItIs) {
  ASSERT_NE(open_bytes(library_of(3, 30)), 0);
  const LibraryHandle other = open_library(path.c_str());
  ASSERT_NE(other, 0);
  std::uint32_t seen = 0;
  ASSERT_TRUE(for_each_entry(library, count_only, &seen));
  EntryHeader found;
  ASSERT_TRUE(find_entry(library, "TEXT", 2, found));

  const Bytes data = pattern(12, 200);
  ASSERT_TRUE(append_entry(other, "GRAF", 255, 12, data.data()));
  seen = 0;
  EXPECT_TRUE(for_each_entry(library, count_only, &seen));
  EXPECT_EQ(seen, 4u);
  ASSERT_TRUE(find_entry(library, "GRAF", 255, found));
  Bytes read(12);
  ASSERT_TRUE(read_exact(read.data(), library, 12));
  EXPECT_EQ(read, data);

  ASSERT_TRUE(remove_entry(other, entry_named("TEXT", 0)));
  LibraryHeader header;
  ASSERT_TRUE(read_library_header(header, library));
  EXPECT_EQ(header.count, 3u);
  EXPECT_FALSE(find_entry(library, "TEXT", 0, found));
  EXPECT_TRUE(find_nth_entry(library, "TEXT", 1, found));
  EXPECT_EQ(found.id, 2u);
  EXPECT_TRUE(walk_all_entries(library));
  EXPECT_EQ(file_tell(library), 75u + 2 * 40 + 22);
  close_library(other);
}

// A seek to offset 0 drops the window, from whichever origin it comes.
TEST_F(ReadWindow, ASeekToTheStartReadsTheFileAgain) {
  ASSERT_NE(open_bytes(library_of(3, 30)), 0);
  const int raw = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(raw, 0);
  Bytes buffer(20);
  std::uint8_t mark = 0xA0;
  for (int origin : {seek_from_start, seek_from_current, seek_from_end}) {
    SCOPED_TRACE(origin);
    ASSERT_EQ(file_seek(library, 0, seek_from_start), 0u);
    ASSERT_EQ(file_read(buffer.data(), 20, library), 20);
    ++mark;
    ASSERT_EQ(::pwrite(raw, &mark, 1, 5), 1);
    const std::int32_t back = origin == seek_from_start ? 0
                              : origin == seek_from_current
                                  ? -20
                                  : -static_cast<std::int32_t>(on_file().size());
    ASSERT_EQ(file_seek(library, back, origin), 0u);
    ASSERT_EQ(file_read(buffer.data(), 20, library), 20);
    EXPECT_EQ(buffer[5], mark);
  }
  ::close(raw);
}

// What is written through the handle is what it then reads, without a seek to the start; also
// the half that a short write put there.
TEST_F(ReadWindow, WritesThroughTheHandleAreReadBack) {
  const Bytes before = library_of(200, 100); // 22 KB: the window holds all of it
  ASSERT_NE(open_bytes(before), 0);
  Bytes buffer(40);
  ASSERT_EQ(file_read(buffer.data(), 40, library), 40);
  const Bytes data = pattern(40, 7);
  ASSERT_EQ(file_seek(library, 1000, seek_from_start), 1000u);
  ASSERT_EQ(file_write(data.data(), 40, library), 40);
  ASSERT_EQ(file_seek(library, -40, seek_from_current), 1000u);
  ASSERT_EQ(file_read(buffer.data(), 40, library), 40);
  EXPECT_EQ(buffer, data);

  const Bytes other = pattern(40, 100);
  ASSERT_EQ(file_seek(library, 2000, seek_from_start), 2000u);
  ASSERT_EQ(file_read(buffer.data(), 10, library), 10);
  fail_file_call_at(1, FileFault::short_write);
  ASSERT_EQ(file_write(other.data(), 40, library), 20); // at 2010: 20 of the 40
  ASSERT_EQ(file_seek(library, 2000, seek_from_start), 2000u);
  ASSERT_EQ(file_read(buffer.data(), 40, library), 40);
  Bytes expected(before.begin() + 2000, before.begin() + 2040);
  std::copy(other.begin(), other.begin() + 20, expected.begin() + 10);
  EXPECT_EQ(buffer, expected);

  // Past the end: the file grows, and the bytes are read back from there.
  const auto end = static_cast<std::int32_t>(before.size());
  ASSERT_EQ(file_seek(library, end - 5, seek_from_start), std::uint32_t(end - 5));
  ASSERT_EQ(file_read(buffer.data(), 40, library), 5);
  ASSERT_EQ(file_write(data.data(), 40, library), 40);
  ASSERT_EQ(file_seek(library, end - 5, seek_from_start), std::uint32_t(end - 5));
  ASSERT_EQ(file_read(buffer.data(), 40, library), 45 - 5);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 35, buffer.begin() + 5));
}

// The plain calls on a descriptor that the primitives must agree with: read until the count or
// the end, seek within 0 to 0xFFFFFFFE, write until the count.
struct PlainFile {
  int fd = -1;

  std::uint16_t read(std::uint8_t* buffer, std::uint16_t count) const {
    std::uint16_t done = 0;
    while (done < count) {
      const ssize_t got = ::read(fd, buffer + done, count - done);
      if (got <= 0) {
        break;
      }
      done = static_cast<std::uint16_t>(done + got);
    }
    return done;
  }
  std::uint32_t seek(std::int32_t offset, int origin) const {
    const off_t base = origin == seek_from_start     ? 0
                       : origin == seek_from_current ? ::lseek(fd, 0, SEEK_CUR)
                                                     : ::lseek(fd, 0, SEEK_END);
    const std::int64_t target = std::int64_t{base} + offset;
    if (target < 0 || target > 0xFFFFFFFE) {
      return file_position_error;
    }
    ::lseek(fd, target, SEEK_SET);
    return static_cast<std::uint32_t>(target);
  }
  std::uint32_t tell() const { return static_cast<std::uint32_t>(::lseek(fd, 0, SEEK_CUR)); }
  std::uint16_t write(const std::uint8_t* buffer, std::uint16_t count) const {
    return static_cast<std::uint16_t>(::write(fd, buffer, count));
  }
};

// Random reads, seeks, tells and writes (fixed seeds) through the primitives and through plain
// calls on a copy of the file: every result, every byte read and the files at the end agree.
TEST_F(ReadWindow, PositionsAndBytesAreThoseOfPlainCalls) {
  const std::uint16_t sizes[] = {0,  1,  2,  3,  4,    5,    7,    8,     9,     10,    15,   16,
                                 17, 31, 32, 75, 4095, 4096, 4097, 32767, 32768, 40000, 65535};
  for (std::uint32_t seed : {1u, 7u, 99u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const Bytes start = pattern(300000, static_cast<std::uint8_t>(seed));
    ASSERT_TRUE(sample::write_file(path, start));
    const std::string copy = dir.file("PLAIN.BIN");
    ASSERT_TRUE(sample::write_file(copy, start));
    const FileHandle handle = file_open(path.c_str());
    ASSERT_GT(handle, 0);
    const PlainFile plain{::open(copy.c_str(), O_RDWR)};
    ASSERT_GE(plain.fd, 0);
    Bytes ours(65535);
    Bytes theirs(65535);
    for (int step = 0; step < 2000; ++step) {
      std::ostringstream what;
      const unsigned op = random() % 10;
      if (op < 5) {
        const std::uint16_t n = sizes[random() % std::size(sizes)];
        what << "read " << n;
        ASSERT_EQ(file_read(ours.data(), n, handle), plain.read(theirs.data(), n)) << what.str();
        ASSERT_TRUE(std::equal(ours.begin(), ours.begin() + n, theirs.begin())) << what.str();
      } else if (op < 8) {
        const int origin = static_cast<int>(random() % 3);
        const auto offset = static_cast<std::int32_t>(random() % 400000) - 50000;
        what << "seek " << offset << " from " << origin;
        ASSERT_EQ(file_seek(handle, offset, origin), plain.seek(offset, origin)) << what.str();
      } else if (op < 9) {
        const auto n = static_cast<std::uint16_t>(random() % 3000);
        const Bytes data = pattern(n, static_cast<std::uint8_t>(step));
        what << "write " << n;
        ASSERT_EQ(file_write(data.data(), n, handle), plain.write(data.data(), n)) << what.str();
      }
      ASSERT_EQ(file_tell(handle), plain.tell()) << "after " << what.str();
    }
    file_close(handle);
    ::close(plain.fd);
    EXPECT_EQ(on_file(), sample::read_file(copy));
  }
}

// The seam counts and fails primitive calls, also those the window serves.
TEST_F(ReadWindow, TheSeamFailsCallsTheWindowServes) {
  ASSERT_NE(open_bytes(library_of(5, 30)), 0);
  EntryHeader found;
  fail_file_call_at(0, FileFault::error);
  ASSERT_TRUE(find_entry(library, "TEXT", 4, found));
  EXPECT_EQ(file_calls(), 2u + 2 * 5 - 1); // the seek, the header, a read and a seek per entry
  // The third entry's header, well inside the window, comes up short.
  fail_file_call_at(7, FileFault::short_read);
  EXPECT_FALSE(find_entry(library, "TEXT", 4, found));
  EXPECT_EQ(file_calls(), 7u);
  EXPECT_EQ(file_tell(library), 75u + 2 * 40 + 5);
  // A failed read moves nothing: the next one goes on where the position is.
  ASSERT_EQ(file_seek(library, 75, seek_from_start), 75u);
  fail_file_call_at(1, FileFault::error);
  Bytes header(10);
  EXPECT_EQ(file_read(header.data(), 10, library), 0);
  EXPECT_EQ(file_read(header.data(), 10, library), 10);
  const Bytes file = on_file();
  EXPECT_EQ(header, Bytes(file.begin() + 75, file.begin() + 85));
}

// Without memory for its window a handle reads straight from the file: the same results, the
// memory asked for once, and given back at the close.
TEST_F(ReadWindow, NoMemoryForTheWindowReadsStraightFromTheFile) {
  const Bytes bytes = library_of(300, 50);
  ASSERT_TRUE(sample::write_file(path, bytes));
  const long held = allocations_held();
  fail_allocation_at(1);
  library = open_library(path.c_str());
  ASSERT_NE(library, 0);
  std::uint32_t seen = 0;
  EXPECT_TRUE(for_each_entry(library, read_whole, &seen));
  EXPECT_EQ(seen, 300u);
  EntryHeader found;
  ASSERT_TRUE(find_entry(library, "TEXT", 299, found));
  Bytes data(50);
  ASSERT_TRUE(read_exact(data.data(), library, 50));
  EXPECT_EQ(data, pattern(50, static_cast<std::uint8_t>(299)));
  EXPECT_EQ(allocation_calls(), 1u);
  EXPECT_EQ(allocations_held(), held);
  fail_allocation_at(0);

  const LibraryHandle windowed = open_library(path.c_str());
  ASSERT_NE(windowed, 0);
  EXPECT_EQ(allocations_held(), held + 1);
  close_library(windowed);
  EXPECT_EQ(allocations_held(), held);
}

// A descriptor beyond the ones the primitives keep a window for, and one that cannot seek,
// work as plain calls do.
TEST_F(ReadWindow, HighAndUnseekableDescriptorsWorkWithoutAWindow) {
  ASSERT_NE(open_bytes(library_of(20, 30)), 0);
  const int high = ::fcntl(library - 1, F_DUPFD_CLOEXEC, 4000);
  ASSERT_GE(high, 4000);
  const LibraryHandle copy = high + 1;
  EntryHeader found;
  ASSERT_TRUE(find_entry(copy, "TEXT", 19, found));
  EXPECT_EQ(file_tell(copy), 75u + 19 * 40 + 10);
  std::uint32_t seen = 0;
  EXPECT_TRUE(for_each_entry(copy, read_whole, &seen));
  EXPECT_EQ(seen, 20u);
  EXPECT_EQ(file_close(copy), 0);

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const Bytes data = pattern(30, 9);
  ASSERT_EQ(file_write(data.data(), 30, pipe_ends[1] + 1), 30);
  Bytes buffer(30);
  EXPECT_EQ(file_read(buffer.data(), 12, pipe_ends[0] + 1), 12);
  EXPECT_EQ(file_read(buffer.data() + 12, 18, pipe_ends[0] + 1), 18);
  EXPECT_EQ(buffer, data);
  EXPECT_EQ(file_tell(pipe_ends[0] + 1), file_position_error);
  file_close(pipe_ends[0] + 1);
  file_close(pipe_ends[1] + 1);
}

} // namespace
} // namespace ptm::test
