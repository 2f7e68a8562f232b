// The states an edit of a resource library may leave behind when it fails, worked out from the
// library's bytes, for the tests that make its calls fail: a write over some first part of its
// bytes, a removal's move over some first part, and what an installation into PTM.RES may
// leave (the failure tables of the editing and the installation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "sample/sample_files.h"

namespace ptm::test {

using sample::Bytes;

// `before` with the first `m` bytes of `written` put at `at`, grown as far as they reach.
Bytes with_written(const Bytes& before, std::size_t at, const Bytes& written, std::size_t m);
// True if `file` is `before` with the first m bytes of `written` put at `at`, for some m.
bool is_partly_written(const Bytes& before, const Bytes& file, std::size_t at,
                       const Bytes& written);
// True if `file` is `before` with a removal's move (everything behind the entry of `chunk` bytes
// at `at` going down by `chunk`) done over some first part of its bytes, the header as it was.
bool is_partly_moved(const Bytes& before, const Bytes& file, std::size_t at, std::size_t chunk);

// An installation into the library bytes `before`, and what it leaves on success.
struct InstallPlan {
  Bytes before;
  bool removes = false;       // an installed driver is there to be removed
  std::size_t removed_at = 0; // where its entry starts
  std::size_t removed_size = 0;
  Bytes removed;             // `before` with it removed: moved down, the count one lower
  Bytes new_entry;           // the new copy's entry header and data; empty for "None"
  std::size_t append_at = 0; // where the new copy goes: the end of the entry area of `removed`
  Bytes done;                // the complete installation
};

// Plans installing `data` (empty: "None") as `type`/`id` into `before`, in place of the entry
// `type`/`id` when `by_id`, else of the first entry of `type`.
InstallPlan plan_install(const Bytes& before, const std::string& type, bool by_id, std::uint32_t id,
                         const Bytes& data);

enum class InstallState : std::uint8_t {
  unchanged,      // as before
  done,           // the whole installation
  moving,         // the removal's move over some first part, the count as it was
  removed,        // the old driver removed, a first part of the new one behind the entry area
  something_else, // a state no failure may leave
};
// Returns where `file` stands against `plan`.
InstallState install_state(const InstallPlan& plan, const Bytes& file);
// Returns the state's name, for messages.
const char* state_name(InstallState state);
// Shows the state by its name in a failure message.
void PrintTo(InstallState state, std::ostream* out);

} // namespace ptm::test
