// Random sequences of removals and appends (fixed seeds) checked after every step against a
// plain list of entries and the rule that the file only grows where an append reaches past it.
#include <gtest/gtest.h>

#include <random>

#include "library_files.h"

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

const char* const types[] = {"GRAF", "PDRV", "TEXT", "graf"};

// Returns a random entry; ids come from a small range so that duplicates are common.
SampleEntry random_entry(std::mt19937& random) {
  SampleEntry entry;
  entry.type = types[random() % 4];
  entry.id = random() % 16 == 0 ? reserved_entry_id - random() % 2 : random() % 6;
  const std::size_t size = random() % 5 == 0 ? 0 : random() % 300;
  entry.data = pattern(size, static_cast<std::uint8_t>(random()));
  return entry;
}

using ModelCheck = LibraryFile;

TEST_F(ModelCheck, RandomRemovalsAndAppendsKeepTheLibraryAsModelled) {
  for (std::uint32_t seed : {1u, 2u, 3u, 17u, 2024u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Model model;
    for (int i = 0; i < 8; ++i) {
      model.entries.push_back(random_entry(random));
      model.entries.back().id %= 6;
    }
    const Bytes start = sample::build_library(model.entries);
    model.file_size = start.size();
    ASSERT_NE(open_bytes(start), 0);
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE(step);
      const SampleEntry entry = random_entry(random);
      if (random() % 2 == 0) {
        const bool expected = model.remove(entry.type, entry.id);
        EXPECT_EQ(remove_entry(library, entry_named(entry.type, entry.id)), expected);
      } else {
        const bool expected = model.append(entry);
        EXPECT_EQ(append_entry(library, entry.type.c_str(), entry.id,
                               static_cast<std::uint16_t>(entry.data.size()), entry.data.data()),
                  expected);
      }
      expect_matches(library, model, path);
      if (HasFailure()) {
        return;
      }
    }
    close_library(library);
    library = 0;
  }
}

} // namespace
} // namespace ptm::test
