// The state a rollback would restore, as readers that must not write see a file beside a hot
// journal: the journal's saved ranges and the file's original length held in memory, laid over
// what the file holds now. Nothing here knows of the journal's file, so the file layer can use
// it too.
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

// Lays `view` over `count` bytes read at `offset` into `buffer`, of which the file supplied
// `got`: the saved bytes replace the file's, the view's length cuts the count; returns how many
// bytes the view holds there (for a short file past its end, the count of bytes from the view).
std::size_t apply_rollback_view(const RollbackView& view, std::uint32_t offset,
                                std::uint8_t* buffer, std::size_t got, std::size_t count);

} // namespace ptm
