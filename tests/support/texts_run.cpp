// Helpers of the replaced-text tests.
#include "support/texts_run.h"

namespace ptm::test {
namespace {

// Returns the length of the UTF-8 sequence led by `lead`, or 0 for a byte that leads none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead < 0xE0) {
    return 2;
  }
  if (lead >= 0xE0 && lead < 0xF0) {
    return 3;
  }
  return lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
}

// Decodes the sequence of `length` bytes at `at`; returns 0xFFFFFFFF when it is malformed.
char32_t decode(std::string_view out, std::size_t at, std::size_t length) {
  if (length == 1) {
    return static_cast<unsigned char>(out[at]);
  }
  char32_t u = static_cast<unsigned char>(out[at]) & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(out[at + k]);
    if ((next & 0xC0) != 0x80) {
      return 0xFFFFFFFF;
    }
    u = (u << 6) | (next & 0x3F);
  }
  return u;
}

bool is_control(char32_t u) {
  const bool kept = u == '\r' || u == '\n' || u == '\b' || u == 7;
  return (u < 0x20 && !kept) || (u >= 0x7F && u < 0xA0);
}

} // namespace

sample::SampleEntry text_entry(std::uint32_t id, std::string_view data, std::string type) {
  return sample::SampleEntry{std::move(type), id, sample::Bytes(data.begin(), data.end())};
}

std::string unsafe_bytes(std::string_view out) {
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(out[i]));
    if (length == 0 || out.size() - i < length) {
      return "no UTF-8 at byte " + std::to_string(i);
    }
    const char32_t u = decode(out, i, length);
    if (u == 0xFFFFFFFF || is_control(u)) {
      return "control or malformed character at byte " + std::to_string(i);
    }
    i += length;
  }
  return {};
}

} // namespace ptm::test
