// Laying a rollback's saved ranges over bytes read from the file as it is now.
#include "platform/rollback_view.h"

#include <algorithm>
#include <cstring>

namespace ptm {

std::size_t apply_rollback_view(const RollbackView& view, std::uint32_t offset,
                                std::uint8_t* buffer, std::size_t got, std::size_t count) {
  const std::uint64_t start = offset;
  const std::uint64_t end = std::min<std::uint64_t>(start + count, view.length);
  if (start >= end || buffer == nullptr) {
    return 0;
  }
  // What the file supplied counts as far as the view's length; past it only the saved bytes
  // that follow on without a gap.
  std::uint64_t held = std::min<std::uint64_t>(start + got, end);
  std::uint64_t at = 0; // where the current range's bytes start in view.bytes
  for (std::size_t k = 0; k < view.range_count; ++k) {
    const ByteRange& range = view.ranges[k];
    const std::uint64_t from = std::max<std::uint64_t>(range.offset, start);
    const std::uint64_t to =
        std::min<std::uint64_t>(std::uint64_t{range.offset} + range.length, end);
    if (from < to && view.bytes != nullptr) {
      std::memcpy(buffer + (from - start), view.bytes + at + (from - range.offset), to - from);
    }
    at += range.length;
  }
  // A file shorter than the view: the saved ranges may carry on past its end.
  for (bool grown = true; grown && held < end;) {
    grown = false;
    for (std::size_t k = 0; k < view.range_count; ++k) {
      const ByteRange& range = view.ranges[k];
      const std::uint64_t range_end = std::uint64_t{range.offset} + range.length;
      if (range.offset <= held && range_end > held) {
        held = std::min(range_end, end);
        grown = true;
      }
    }
  }
  return static_cast<std::size_t>(held - start);
}

} // namespace ptm
