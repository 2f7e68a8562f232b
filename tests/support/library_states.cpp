// The failure states of library edits and installations, from the bytes of the library.
#include "support/library_states.h"

#include <algorithm>
#include <vector>

namespace ptm::test {
namespace {

constexpr std::size_t header_size = 75;
constexpr std::size_t entry_header_size = 10;

// Where the first difference between `a` and `b` from the end lies: the smallest j with
// a[j..] == b[j..] (both of the same size).
std::size_t equal_tail_from(const Bytes& a, const Bytes& b) {
  std::size_t j = a.size();
  while (j > 0 && a[j - 1] == b[j - 1]) {
    --j;
  }
  return j;
}

std::uint32_t count_of(const Bytes& library) {
  return library[73] | library[74] << 8;
}

void set_count(Bytes& library, std::uint32_t count) {
  library[73] = static_cast<std::uint8_t>(count);
  library[74] = static_cast<std::uint8_t>(count >> 8);
}

// One entry of a library: its type, id, where it starts and its full size.
struct Placed {
  std::string type;
  std::uint32_t id = 0;
  std::size_t at = 0;
  std::size_t size = 0;
};

// The entries the count covers, as far as the bytes hold them.
std::vector<Placed> entries_in(const Bytes& library) {
  std::vector<Placed> entries;
  if (library.size() < header_size) {
    return entries;
  }
  std::size_t at = header_size;
  for (std::uint32_t k = 0; k < count_of(library); ++k) {
    if (library.size() - at < entry_header_size) {
      break;
    }
    Placed entry;
    entry.type.assign(library.begin() + at, library.begin() + at + 4);
    entry.id = library[at + 4] | library[at + 5] << 8 | library[at + 6] << 16 |
               std::uint32_t{library[at + 7]} << 24;
    entry.at = at;
    entry.size = entry_header_size + (library[at + 8] | library[at + 9] << 8);
    entries.push_back(entry);
    at += entry.size;
  }
  return entries;
}

// The end of the entry area of `library`.
std::size_t area_end(const Bytes& library) {
  const std::vector<Placed> entries = entries_in(library);
  return entries.empty() ? header_size : entries.back().at + entries.back().size;
}

} // namespace

Bytes with_written(const Bytes& before, std::size_t at, const Bytes& written, std::size_t m) {
  Bytes result = before;
  result.resize(std::max(before.size(), at + m), 0);
  std::copy(written.begin(), written.begin() + m, result.begin() + at);
  return result;
}

bool is_partly_written(const Bytes& before, const Bytes& file, std::size_t at,
                       const Bytes& written) {
  // The only m that can give this file: it reaches to the end of a grown file, or else just
  // covers every byte that differs from before.
  if (file.size() < before.size() || file.size() < at) {
    return false;
  }
  const std::size_t m = file.size() > before.size()
                            ? file.size() - at
                            : std::max(equal_tail_from(file, before), at) - at;
  return m <= written.size() && file == with_written(before, at, written, m);
}

bool is_partly_moved(const Bytes& before, const Bytes& file, std::size_t at, std::size_t chunk) {
  if (file.size() != before.size() || at + chunk > before.size()) {
    return false;
  }
  const Bytes moving(before.begin() + at + chunk, before.end());
  return is_partly_written(before, file, at, moving);
}

InstallPlan plan_install(const Bytes& before, const std::string& type, bool by_id, std::uint32_t id,
                         const Bytes& data) {
  InstallPlan plan;
  plan.before = before;
  plan.removed = before;
  for (const Placed& entry : entries_in(before)) {
    if (entry.type == type && (!by_id || entry.id == id)) {
      plan.removes = true;
      plan.removed_at = entry.at;
      plan.removed_size = entry.size;
      std::copy(before.begin() + entry.at + entry.size, before.end(),
                plan.removed.begin() + entry.at);
      set_count(plan.removed, count_of(before) - 1);
      break;
    }
  }
  plan.append_at = area_end(plan.removed);
  plan.done = plan.removed;
  if (!data.empty()) {
    const Bytes entry = sample::build_library({{type, id, data}});
    plan.new_entry.assign(entry.begin() + header_size, entry.end());
    plan.done = with_written(plan.removed, plan.append_at, plan.new_entry, plan.new_entry.size());
    set_count(plan.done, count_of(plan.removed) + 1);
  }
  return plan;
}

InstallState install_state(const InstallPlan& plan, const Bytes& file) {
  if (file == plan.before) {
    return InstallState::unchanged;
  }
  if (file == plan.done) {
    return InstallState::done;
  }
  if (plan.removes && file.size() >= header_size && count_of(file) == count_of(plan.before) &&
      is_partly_moved(plan.before, file, plan.removed_at, plan.removed_size)) {
    return InstallState::moving;
  }
  if (file == plan.removed ||
      (!plan.new_entry.empty() &&
       is_partly_written(plan.removed, file, plan.append_at, plan.new_entry))) {
    return InstallState::removed;
  }
  return InstallState::something_else;
}

const char* state_name(InstallState state) {
  switch (state) {
    case InstallState::unchanged:
      return "unchanged";
    case InstallState::done:
      return "done";
    case InstallState::moving:
      return "moving";
    case InstallState::removed:
      return "removed";
    case InstallState::something_else:
      break;
  }
  return "something else";
}

void PrintTo(InstallState state, std::ostream* out) {
  *out << state_name(state);
}

} // namespace ptm::test
