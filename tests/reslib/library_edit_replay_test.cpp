// What a machine that stops in the middle of an edit leaves on the disk: the writes and syncs of
// an append and of a removal are heard through the watcher seam, and replayed onto a copy of the
// file as it was, every prefix of the writes and every state the disk may hold (everything
// before the last sync, and any of the writes since it, as the disk may write them in any
// order). Each state is then read through the library's own walk.
#include <gtest/gtest.h>

#include <optional>

#include "support/library_files.h"

namespace ptm::test {
namespace {

// One write as heard: where it began and what it put there.
struct Write {
  std::uint32_t offset = 0;
  Bytes bytes;
};

// An edit as heard: its writes in order, split by the syncs between them; epochs[k] holds the
// writes made after the k-th sync.
struct Heard {
  std::vector<std::vector<Write>> epochs{{}};

  // Every write in order.
  std::vector<Write> writes() const {
    std::vector<Write> all;
    for (const auto& epoch : epochs) {
      all.insert(all.end(), epoch.begin(), epoch.end());
    }
    return all;
  }
};

// `file` with `write` applied, grown as far as it reaches.
void apply(Bytes& file, const Write& write) {
  if (file.size() < write.offset + write.bytes.size()) {
    file.resize(write.offset + write.bytes.size(), 0);
  }
  std::copy(write.bytes.begin(), write.bytes.end(), file.begin() + write.offset);
}

// An entry as a walk sees it.
struct Seen {
  std::string type;
  std::uint32_t id;
  Bytes data;
  bool operator==(const Seen&) const = default;
};
using Reading = std::optional<std::vector<Seen>>; // nothing when the walk breaks off

// Shows an entry in a failure message as TYPE/id/size.
void PrintTo(const Seen& entry, std::ostream* out) {
  *out << entry.type << "/" << entry.id << "/" << entry.data.size();
}

class ReplayEdits : public LibraryFile {
protected:
  // Runs `edit` on `before` and returns what the watcher heard; `after` gets the file it left.
  Heard hear(const Bytes& before, const std::function<bool(LibraryHandle)>& edit, Bytes& after) {
    Heard heard;
    EXPECT_NE(open_bytes(before), 0);
    watch_file_writes([&](const FileEvent& e) {
      if (e.kind == FileEventKind::sync) {
        heard.epochs.emplace_back();
      } else {
        heard.epochs.back().push_back({e.offset, Bytes(e.bytes, e.bytes + e.count)});
      }
    });
    EXPECT_TRUE(edit(library));
    watch_file_writes({});
    close_library(library);
    library = 0;
    after = on_file();
    return heard;
  }

  // What the library bytes `file` read as: every entry its walk visits, with its data.
  Reading read_as(const Bytes& file) {
    const std::string copy = dir.file("COPY.RES");
    EXPECT_TRUE(sample::write_file(copy, file));
    const LibraryHandle opened = open_library(copy.c_str());
    if (opened == 0) {
      return std::nullopt;
    }
    std::vector<Seen> seen;
    const EntryVisitor visitor = [](const EntryHeader& e, LibraryHandle l, std::uint16_t,
                                    void* context) {
      Seen entry{std::string(e.type.begin(), e.type.end()), e.id, Bytes(e.length)};
      if (!read_exact(entry.data.data(), l, e.length)) {
        return 0;
      }
      static_cast<std::vector<Seen>*>(context)->push_back(entry);
      return 1;
    };
    const bool walked = for_each_entry(opened, visitor, &seen);
    close_library(opened);
    return walked ? Reading(seen) : std::nullopt;
  }
};

// Every prefix of the writes applied to `before`, from none to all.
std::vector<Bytes> prefixes(const Bytes& before, const Heard& heard) {
  std::vector<Bytes> states = {before};
  Bytes file = before;
  for (const Write& write : heard.writes()) {
    apply(file, write);
    states.push_back(file);
  }
  return states;
}

// Every state the disk may hold when the machine stops: all writes before a sync, and any
// subset of the writes made since, in their order (only prefixes of an epoch of more than
// twelve writes).
std::vector<Bytes> crash_states(const Bytes& before, const Heard& heard) {
  std::vector<Bytes> states;
  Bytes base = before;
  for (const std::vector<Write>& epoch : heard.epochs) {
    if (epoch.size() <= 12) {
      for (std::uint32_t subset = 0; subset < (1u << epoch.size()); ++subset) {
        Bytes file = base;
        for (std::size_t k = 0; k < epoch.size(); ++k) {
          if ((subset >> k & 1) != 0) {
            apply(file, epoch[k]);
          }
        }
        states.push_back(file);
      }
    } else {
      Bytes file = base;
      states.push_back(file);
      for (const Write& write : epoch) {
        apply(file, write);
        states.push_back(file);
      }
    }
    for (const Write& write : epoch) {
      apply(base, write);
    }
  }
  return states;
}

// The count field of library bytes.
std::uint16_t count_of(const Bytes& bytes) {
  return static_cast<std::uint16_t>(bytes[73] | (bytes[74] << 8));
}

const std::vector<SampleEntry> installed_library = {
    {"TEXT", 1, pattern(20, 1)},   {"GRAF", 255, pattern(100, 30)}, {"PICT", 7, pattern(300, 9)},
    {"PDRV", 0, pattern(150, 77)}, {"TEXT", 2, pattern(13, 200)},
};

// An append commits with its count: every prefix and every state a stop can leave reads as the
// library before or the library after, never as anything else.
TEST_F(ReplayEdits, AnAppendReadsAsBeforeOrAfterWhereverItStops) {
  const struct {
    const char* what;
    Bytes library;
  } cases[] = {
      {"past the end", sample::build_library(installed_library)},
      {"over leftovers", sample::build_library(installed_library, 3)},
      {"into an empty library", sample::build_library({})},
  };
  const Bytes data = pattern(120, 50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes after;
    const Heard heard = hear(
        c.library, [&](LibraryHandle l) { return append_entry(l, "GRAF", 255, 120, data.data()); },
        after);
    const Reading was = read_as(c.library);
    const Reading now = read_as(after);
    ASSERT_TRUE(was && now);
    ASSERT_NE(was, now);
    // Success is told only once the count is on the disk: nothing was written after the last sync.
    EXPECT_TRUE(heard.epochs.back().empty());
    const std::vector<Bytes> every_prefix = prefixes(c.library, heard);
    EXPECT_EQ(every_prefix.size(), 4u); // the entry header, the data, the library header
    for (std::size_t k = 0; k < every_prefix.size(); ++k) {
      const Reading reading = read_as(every_prefix[k]);
      EXPECT_TRUE(reading == was || reading == now) << "prefix of " << k << " writes";
    }
    std::size_t index = 0;
    for (const Bytes& state : crash_states(c.library, heard)) {
      const Reading reading = read_as(state);
      EXPECT_TRUE(reading == was || reading == now) << "state " << index;
      ++index;
    }
  }
}

// A removal moves the entries in place and has no commit point: the prefixes that stop inside
// the move read as neither before nor after, and their number is known. What the syncs make
// sure of is that the lowered count never reaches the disk before the whole move has.
TEST_F(ReplayEdits, ARemovalIsBrokenOnlyInsideItsMoveAndItsCountLandsLast) {
  const struct {
    const char* what;
    Bytes library;
    const char* type;
    std::uint32_t id;
    std::size_t prefixes;
    std::size_t neither;
  } cases[] = {
      // The 110-byte entry with 493 bytes behind it: they move in one write.
      {"an installed driver in the middle", sample::build_library(installed_library), "GRAF", 255,
       3, 1},
      // Nothing behind the last entry: the move writes nothing.
      {"the last entry", sample::build_library(installed_library), "TEXT", 2, 2, 0},
      // The 30-byte first entry of a library of forty: 1,350 bytes move in one write.
      {"the first of many small entries",
       [] {
         std::vector<SampleEntry> many;
         for (std::uint32_t id = 0; id < 40; ++id) {
           many.push_back({"TEXT", id, pattern(20 + id % 10, static_cast<std::uint8_t>(id))});
         }
         return sample::build_library(many);
       }(),
       "TEXT", 0, 3, 1},
      // A 30-byte first entry with 150,030 bytes behind it: two buffers of 64 KiB in two halves
      // each, and the rest in one write.
      {"a small entry before large ones",
       sample::build_library({{"TEXT", 0, pattern(20, 1)},
                              {"PICT", 1, pattern(50000, 2)},
                              {"PICT", 2, pattern(50000, 3)},
                              {"PICT", 3, pattern(50000, 4)}}),
       "TEXT", 0, 7, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes after;
    const Heard heard = hear(
        c.library, [&](LibraryHandle l) { return remove_entry(l, entry_named(c.type, c.id)); },
        after);
    const Reading was = read_as(c.library);
    const Reading now = read_as(after);
    ASSERT_TRUE(was && now);
    ASSERT_NE(was, now);

    EXPECT_TRUE(heard.epochs.back().empty());
    std::size_t neither = 0;
    const std::vector<Bytes> every_prefix = prefixes(c.library, heard);
    for (const Bytes& state : every_prefix) {
      const Reading reading = read_as(state);
      neither += reading != was && reading != now ? 1 : 0;
    }
    EXPECT_EQ(every_prefix.size(), c.prefixes);
    EXPECT_EQ(neither, c.neither);

    // Wherever the lowered count stands, the move is complete: the state reads as after.
    std::size_t index = 0;
    for (const Bytes& state : crash_states(c.library, heard)) {
      if (count_of(state) != count_of(c.library)) {
        EXPECT_EQ(read_as(state), now) << "state " << index;
      }
      ++index;
    }
  }
}

} // namespace
} // namespace ptm::test
