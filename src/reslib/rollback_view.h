// The state a rollback would restore, held in memory for readers that must not write: the byte
// ranges an edit may overwrite, and a hot journal's saved ranges with the file's original
// length. Needs nothing else of ours, so the file layer can lay such a view over a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ptm {

// A span of the target's bytes an edit may overwrite.
struct ByteRange {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The most ranges one journal holds.
constexpr std::size_t journal_range_limit = 8;

// A hot journal's saved ranges and original length, held in memory.
struct RollbackView {
  std::uint32_t length = 0; // the file's length before the edit
  std::size_t range_count = 0;
  std::array<ByteRange, journal_range_limit> ranges{};
  std::uint8_t* bytes = nullptr; // every range's saved bytes, one after another (obtain_memory)
};

} // namespace ptm
