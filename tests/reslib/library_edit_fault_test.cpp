// Failure injection: every file call and allocation of a removal or an append fails in turn,
// in every way; the result is false and the file is in a state the operation may leave behind
// (the complete change only when the last sync failed), and true comes only with the complete
// change. Also a genuine short write from the kernel.
#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/memory.h"
#include "platform/signals.h"
#include "support/child_run.h"
#include "support/library_files.h"
#include "support/library_states.h"

namespace ptm::test {
namespace {

// One editing operation on a library, with the states it may leave when it fails.
struct EditCase {
  const char* what;
  Bytes library;
  std::function<bool(LibraryHandle)> edit;
  std::function<bool(const Bytes& before, const Bytes& file)> allowed;
};

// A library with leftovers behind its entry area, so every move has something behind it.
Bytes library_with_leftovers(const std::vector<SampleEntry>& entries) {
  std::vector<SampleEntry> with_tail = entries;
  with_tail.push_back({"LEFT", 9, pattern(27, 180)});
  return sample::build_library(with_tail, static_cast<int>(entries.size()));
}

std::vector<EditCase> edit_cases() {
  const std::vector<SampleEntry> small = {{"TEXT", 1, pattern(20, 1)},
                                          {"GRAF", 255, pattern(5, 60)},
                                          {"TEXT", 3, pattern(100, 90)},
                                          {"PDRV", 0, {}}};
  const std::vector<SampleEntry> large = {{"GRAF", 255, pattern(65530, 5)},
                                          {"TEXT", 1, pattern(70000, 9)}};
  // More than two buffers' worth behind the entry: the move takes several steps.
  const std::vector<SampleEntry> small_first = {{"GRAF", 255, pattern(100, 5)},
                                                {"TEXT", 1, pattern(60000, 9)},
                                                {"TEXT", 2, pattern(60000, 11)},
                                                {"TEXT", 3, pattern(20000, 13)}};
  const Bytes data = pattern(40, 33);
  const Bytes appended = sample::build_library({{"PDRV", 4, data}});
  const Bytes new_entry(appended.begin() + 75, appended.end());
  const std::size_t small_end = sample::build_library(small).size();
  return {
      {"remove from the middle", library_with_leftovers(small),
       [](LibraryHandle l) { return remove_entry(l, entry_named("GRAF", 255)); },
       [](const Bytes& b, const Bytes& f) { return is_partly_moved(b, f, 105, 15); }},
      {"remove the last", library_with_leftovers(small),
       [](LibraryHandle l) { return remove_entry(l, entry_named("PDRV", 0)); },
       [small_end](const Bytes& b, const Bytes& f) {
         return is_partly_moved(b, f, small_end - 10, 10);
       }},
      {"remove one of more than 16 bits", library_with_leftovers(large),
       [](LibraryHandle l) { return remove_entry(l, entry_named("GRAF", 255)); },
       [](const Bytes& b, const Bytes& f) { return is_partly_moved(b, f, 75, 65540); }},
      {"remove a small one before large ones", library_with_leftovers(small_first),
       [](LibraryHandle l) { return remove_entry(l, entry_named("GRAF", 255)); },
       [](const Bytes& b, const Bytes& f) { return is_partly_moved(b, f, 75, 110); }},
      {"append over leftovers", library_with_leftovers(small),
       [data](LibraryHandle l) { return append_entry(l, "PDRV", 4, 40, data.data()); },
       [small_end, new_entry](const Bytes& b, const Bytes& f) {
         return is_partly_written(b, f, small_end, new_entry);
       }},
      {"append past the end", sample::build_library(small),
       [data](LibraryHandle l) { return append_entry(l, "PDRV", 4, 40, data.data()); },
       [small_end, new_entry](const Bytes& b, const Bytes& f) {
         return is_partly_written(b, f, small_end, new_entry);
       }},
  };
}

using FaultInjection = LibraryFile;

TEST_F(FaultInjection, EveryFileCallOfAnEditFailingInTurn) {
  for (const EditCase& c : edit_cases()) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(open_bytes(c.library), 0);
    fail_file_call_at(0, FileFault::error);
    ASSERT_TRUE(c.edit(library));
    const unsigned calls = file_calls();
    const Bytes done = on_file();
    close_library(library);
    for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
      for (unsigned nth = 1; nth <= calls + 1; ++nth) {
        SCOPED_TRACE(testing::Message() << "call " << nth << " fault " << int(fault));
        ASSERT_NE(open_bytes(c.library), 0);
        fail_file_call_at(nth, fault);
        const bool result = c.edit(library);
        fail_file_call_at(0, fault);
        const Bytes file = on_file();
        if (result) {
          EXPECT_EQ(file, done);
        } else if (nth == calls) {
          // The last call syncs the header: all is written, but not known to be on the disk.
          EXPECT_EQ(file, done);
        } else {
          EXPECT_TRUE(c.allowed(c.library, file));
        }
        if (nth == calls + 1) {
          EXPECT_TRUE(result); // the fault came too late to matter
        }
        close_library(library);
        library = 0;
      }
    }
  }
}

TEST_F(FaultInjection, RemovalWithoutMemoryChangesNothing) {
  const Bytes before = library_with_leftovers({{"TEXT", 1, pattern(20)}, {"GRAF", 2, {}}});
  ASSERT_NE(open_bytes(before), 0);
  fail_allocation_at(1);
  EXPECT_FALSE(remove_entry(library, entry_named("TEXT", 1)));
  EXPECT_EQ(allocation_calls(), 1u);
  EXPECT_EQ(on_file(), before);
  fail_allocation_at(0);
  EXPECT_TRUE(append_entry(library, "TEXT", 5, 0, nullptr));
  EXPECT_EQ(allocation_calls(), 0u); // an append needs no memory
}

// The reading operations under the same faults: a true result is always the right one.
TEST_F(FaultInjection, ReadsNeverGiveAWrongTrue) {
  const Bytes before = library_with_leftovers(
      {{"TEXT", 1, pattern(20)}, {"PDRV", 7, pattern(4)}, {"GRAF", 255, pattern(9)}});
  ASSERT_NE(open_bytes(before), 0);
  for (FileFault fault : {FileFault::error, FileFault::short_read, FileFault::short_write}) {
    for (unsigned nth = 1; nth <= 20; ++nth) {
      SCOPED_TRACE(testing::Message() << "call " << nth << " fault " << int(fault));
      EntryHeader found;
      fail_file_call_at(nth, fault);
      const bool by_id = find_entry(library, "GRAF", 255, found);
      fail_file_call_at(0, fault);
      if (by_id) {
        EXPECT_EQ(found.length, 9u);
        EXPECT_EQ(file_tell(library), 75u + 30 + 14 + 10);
      }
      fail_file_call_at(nth, fault);
      const bool nth_one = find_nth_entry(library, "PDRV", 0, found);
      fail_file_call_at(0, fault);
      if (nth_one) {
        EXPECT_EQ(found.id, 7u);
        EXPECT_EQ(file_tell(library), 75u + 30 + 10);
      }
      std::vector<std::uint32_t> ids;
      fail_file_call_at(nth, fault);
      const bool all = for_each_entry(
          library,
          [](const EntryHeader& e, LibraryHandle, std::uint16_t, void* context) {
            static_cast<std::vector<std::uint32_t>*>(context)->push_back(e.id);
            return 1;
          },
          &ids);
      fail_file_call_at(0, fault);
      if (all) {
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 7, 255}));
      }
    }
  }
  EXPECT_EQ(on_file(), before);
}

// A file size limit makes the kernel itself cut the data write short.
TEST_F(FaultInjection, AppendUnderAFileSizeLimitFails) {
  const Bytes before = sample::build_library({{"TEXT", 1, pattern(20)}});
  ASSERT_TRUE(sample::write_file(path, before));
  const int status = run_in_child([&] {
    install_signal_handlers(); // as the program does: the limit makes the write fail
    const rlimit limit{before.size() + 30, before.size() + 30};
    const LibraryHandle opened = open_library(path.c_str());
    if (opened == 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return 3;
    }
    const Bytes data = pattern(100);
    return append_entry(opened, "GRAF", 255, 100, data.data()) ? 1 : 0;
  });
  ASSERT_NE(status, -1);
  EXPECT_EQ(status, 0);
  const Bytes file = on_file();
  EXPECT_EQ(file.size(), before.size() + 30);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), file.begin()));
  ASSERT_NE(open_bytes(file), 0);
  EntryHeader found;
  EXPECT_FALSE(find_entry(library, "GRAF", 255, found));
  EXPECT_TRUE(find_entry(library, "TEXT", 1, found));
}

} // namespace
} // namespace ptm::test
