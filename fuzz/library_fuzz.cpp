// Fuzz target of the resource libraries: the input's first two bytes choose a file call to fail
// during the edits, the rest is written to a file that is opened as a library, walked, searched,
// and edited. Besides crashes and sanitizer reports it checks that a true edit really happened.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "reslib/resource_library.h"

namespace {

// What the walk's visitor does with each entry, from the input.
struct WalkState {
  std::uint8_t mode;
  std::uint32_t visited;
};

// Reads none, some or all of an entry's data (or beyond it) and stops now and then.
int visit(const ptm::EntryHeader& entry, ptm::LibraryHandle library, std::uint16_t index,
          void* context) {
  WalkState& state = *static_cast<WalkState*>(context);
  ++state.visited;
  std::uint8_t buffer[256];
  const std::uint16_t wanted = static_cast<std::uint16_t>((entry.length + state.mode) % 256);
  ptm::read_exact(buffer, library, wanted);
  return state.mode == 255 && index == 3 ? 0 : 1;
}

// The path of the file the inputs are written to.
const std::string& input_path() {
  static const std::string path = ptm::fuzz::work_directory() + "/FUZZ.RES";
  return path;
}

// The library's entry count, or -1 when its header cannot be read.
int entry_count(ptm::LibraryHandle library) {
  ptm::LibraryHeader header;
  return ptm::read_library_header(header, library) ? header.count : -1;
}

// What picks the entry to remove: its index, and its header once met.
struct Pick {
  std::uint16_t index;
  bool met;
  ptm::EntryHeader header;
};

// Notes the header of the chosen entry and stops the walk there.
int pick(const ptm::EntryHeader& entry, ptm::LibraryHandle, std::uint16_t index, void* context) {
  Pick& chosen = *static_cast<Pick*>(context);
  if (index != chosen.index) {
    return 1;
  }
  chosen.met = true;
  chosen.header = entry;
  return 0;
}

// Removes the chosen entry and checks that a true removal lowered the count by one.
void remove_chosen(ptm::LibraryHandle library, std::uint16_t index, unsigned fail_at,
                   ptm::FileFault fault) {
  Pick chosen{index, false, {}};
  ptm::for_each_entry(library, pick, &chosen);
  if (!chosen.met) {
    return;
  }
  const int before = entry_count(library);
  ptm::fail_file_call_at(fail_at, fault);
  const bool removed = ptm::remove_entry(library, chosen.header);
  ptm::fail_file_call_at(0, fault);
  if (removed && entry_count(library) != before - 1) {
    std::abort();
  }
}

// Appends an entry made of input bytes and checks that a true append can be found.
void append_some(ptm::LibraryHandle library, const std::uint8_t* data, std::size_t size,
                 unsigned fail_at, ptm::FileFault fault) {
  const std::uint16_t length = static_cast<std::uint16_t>(size % 300);
  const std::uint32_t id = size > 4 ? data[size - 1] | (std::uint32_t{data[size - 2]} << 8) : 7;
  ptm::fail_file_call_at(fail_at, fault);
  const bool appended = ptm::append_entry(library, "PDRV", id, length, data);
  ptm::fail_file_call_at(0, fault);
  ptm::EntryHeader found;
  if (appended && !ptm::find_entry(library, "PDRV", id, found)) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || !ptm::fuzz::write_work_file("FUZZ.RES", data + 2, size - 2)) {
    return 0;
  }
  const unsigned fail_at = data[0] % 64;
  const auto fault = static_cast<ptm::FileFault>(data[1] % 3);
  const ptm::LibraryHandle library = ptm::open_library(input_path().c_str());
  if (library == 0) {
    return 0;
  }
  WalkState state{data[1], 0};
  ptm::for_each_entry(library, visit, &state);
  ptm::EntryHeader found;
  ptm::find_entry(library, "GRAF", 255, found);
  ptm::find_nth_entry(library, "PDRV", data[0] % 4, found);
  remove_chosen(library, data[0] % 3, fail_at, fault);
  append_some(library, data + 2, size - 2, fail_at, fault);
  ptm::for_each_entry(library, visit, &state);
  ptm::close_library(library);
  return 0;
}
