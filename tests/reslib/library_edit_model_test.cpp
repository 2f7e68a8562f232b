// Random sequences of removals and appends (fixed seeds) checked after every step against a
// plain list of entries and the rule that the file only grows where an append reaches past it;
// each removal also byte for byte against the entry-by-entry move done on the file's bytes, with
// entries both small and large enough for moves of many buffers.
#include <gtest/gtest.h>

#include <random>

#include "support/library_files.h"

namespace ptm::test {
namespace {

// The library as the model sees it: its entries in order and the file's size.
struct Model {
  std::vector<SampleEntry> entries;
  std::size_t file_size = 0;

  // The end of the entry area.
  std::size_t area_end() const {
    std::size_t end = 75;
    for (const SampleEntry& entry : entries) {
      end += 10 + entry.data.size();
    }
    return end;
  }
  // Removes the first entry of `type` and `id`; false when there is none.
  bool remove(const std::string& type, std::uint32_t id) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->type == type && it->id == id) {
        entries.erase(it);
        return true;
      }
    }
    return false;
  }
  // The data of the first entry of `type` and `id`.
  const Bytes& first_data(const std::string& type, std::uint32_t id) const {
    for (const SampleEntry& entry : entries) {
      if (entry.type == type && entry.id == id) {
        return entry.data;
      }
    }
    static const Bytes none;
    return none;
  }
  // Appends an entry unless its id is the reserved one; false then.
  bool append(const SampleEntry& entry) {
    if (entry.id == reserved_entry_id) {
      return false;
    }
    const std::size_t end = area_end() + 10 + entry.data.size();
    entries.push_back(entry);
    file_size = std::max(file_size, end);
    return true;
  }
};

// Collects every entry with its data.
int collect(const EntryHeader& entry, LibraryHandle library, std::uint16_t, void* context) {
  SampleEntry seen{std::string(entry.type.data(), 4), entry.id, Bytes(entry.length)};
  if (!read_exact(seen.data.data(), library, entry.length)) {
    return 0;
  }
  static_cast<std::vector<SampleEntry>*>(context)->push_back(seen);
  return 1;
}

// Checks the file against the model: the walk, the searches and the size.
void expect_matches(LibraryHandle library, const Model& model, const std::string& path) {
  std::vector<SampleEntry> seen;
  ASSERT_TRUE(for_each_entry(library, collect, &seen));
  ASSERT_EQ(seen.size(), model.entries.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].type, model.entries[i].type) << i;
    EXPECT_EQ(seen[i].id, model.entries[i].id) << i;
    EXPECT_EQ(seen[i].data, model.entries[i].data) << i;
  }
  for (const SampleEntry& entry : model.entries) {
    EntryHeader found;
    ASSERT_TRUE(find_entry(library, entry.type.c_str(), entry.id, found));
    Bytes data(found.length);
    ASSERT_TRUE(read_exact(data.data(), library, found.length));
    EXPECT_EQ(data, model.first_data(entry.type, entry.id));
  }
  EXPECT_EQ(sample::read_file(path).size(), model.file_size);
}

// The file `file` after removing the first entry `type`/`id` as the move entry by entry does it:
// from just behind the entry, read as many bytes as the entry's full size, write them that much
// lower, and go on until a read comes up short; then the count one lower. Unchanged when there
// is no such entry.
Bytes removed_entry_by_entry(const Bytes& file, const std::string& type, std::uint32_t id) {
  std::size_t at = 75;
  const std::size_t count = file[73] | file[74] << 8;
  for (std::size_t k = 0; k < count && at + 10 <= file.size(); ++k) {
    const std::size_t chunk = 10 + (file[at + 8] | file[at + 9] << 8);
    const std::uint32_t entry_id =
        file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | std::uint32_t{file[at + 7]} << 24;
    if (std::string(file.begin() + at, file.begin() + at + 4) == type && entry_id == id) {
      Bytes moved = file;
      for (std::size_t source = at + chunk, target = at;; source += chunk, target += chunk) {
        const std::size_t n = source < moved.size() ? std::min(chunk, moved.size() - source) : 0;
        std::copy(moved.begin() + source, moved.begin() + source + n, moved.begin() + target);
        if (n < chunk) {
          break;
        }
      }
      moved[73] = static_cast<std::uint8_t>((count - 1) & 0xFF);
      moved[74] = static_cast<std::uint8_t>((count - 1) >> 8);
      return moved;
    }
    at += chunk;
  }
  return file;
}

const char* const types[] = {"GRAF", "PDRV", "TEXT", "graf"};

// How large the random entries get.
enum class Sizes : std::uint8_t { small, large };

// Returns a random entry; ids come from a small range so that duplicates are common. Large
// entries reach the largest there are, so that removals move many buffers' worth.
SampleEntry random_entry(std::mt19937& random, Sizes sizes) {
  SampleEntry entry;
  entry.type = types[random() % 4];
  entry.id = random() % 16 == 0 ? reserved_entry_id - random() % 2 : random() % 6;
  std::size_t size = random() % 5 == 0 ? 0 : random() % 300;
  if (sizes == Sizes::large && size != 0) {
    size = random() % 3 == 0 ? 65535 - random() % 12 : random() % 40000;
  }
  entry.data = pattern(size, static_cast<std::uint8_t>(random()));
  return entry;
}

class ModelCheck : public LibraryFile {
protected:
  // Runs `steps` random removals and appends from `seed` on a library of eight entries, checking
  // the library after every one.
  void check_random_edits(std::uint32_t seed, Sizes sizes, int steps) {
    std::mt19937 random(seed);
    Model model;
    for (int i = 0; i < 8; ++i) {
      model.entries.push_back(random_entry(random, sizes));
      model.entries.back().id %= 6;
    }
    const Bytes start = sample::build_library(model.entries);
    model.file_size = start.size();
    ASSERT_NE(open_bytes(start), 0);
    for (int step = 0; step < steps && !HasFailure(); ++step) {
      SCOPED_TRACE(step);
      const SampleEntry entry = random_entry(random, sizes);
      if (random() % 2 == 0) {
        const bool expected = model.remove(entry.type, entry.id);
        const Bytes moved = removed_entry_by_entry(on_file(), entry.type, entry.id);
        EXPECT_EQ(remove_entry(library, entry_named(entry.type, entry.id)), expected);
        EXPECT_TRUE(on_file() == moved) << "the bytes differ from the entry-by-entry move";
      } else {
        const bool expected = model.append(entry);
        EXPECT_EQ(append_entry(library, entry.type.c_str(), entry.id,
                               static_cast<std::uint16_t>(entry.data.size()), entry.data.data()),
                  expected);
      }
      expect_matches(library, model, path);
    }
    close_library(library);
    library = 0;
  }
};

// Random removals and appends keep the library as modelled: small entries over many steps, and
// files of hundreds of kilobytes with entries up to the largest, where each removal moves many
// buffers as entry by entry.
TEST_F(ModelCheck, RandomRemovalsAndAppendsKeepTheLibraryAsModelled) {
  const struct {
    Sizes sizes;
    std::vector<std::uint32_t> seeds;
    int steps;
  } cases[] = {
      {Sizes::small, {1u, 2u, 3u, 17u, 2024u}, 150},
      {Sizes::large, {5u, 11u, 23u}, 40},
  };
  for (const auto& c : cases) {
    for (std::uint32_t seed : c.seeds) {
      SCOPED_TRACE(std::string(c.sizes == Sizes::small ? "small " : "large ") +
                   std::to_string(seed));
      check_random_edits(seed, c.sizes, c.steps);
      if (HasFailure()) {
        return;
      }
    }
  }
}

} // namespace
} // namespace ptm::test
