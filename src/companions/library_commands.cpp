// list and extract: the installer's walk and search over one library, reported as text.
#include "companions/library_commands.h"

#include <cstring>
#include <string>
#include <vector>

#include "companions/glyph_text.h"
#include "companions/json_text.h"
#include "companions/library_walk.h"
#include "companions/new_file.h"
#include "platform/memory.h"

namespace ptm {
namespace {

// Opens the library `path` for a command that reads one, warning of one the installer would
// pass over and saying what a journal beside it that names it is; false, with the reason
// reported.
bool open_for_command(const std::string& path, LibraryHandle& library, Output& output) {
  std::string why;
  int status = status_file_error;
  if (open_inspected_library(path, library, why, &output, &status) == LibraryOpening::opened) {
    return true;
  }
  fail_on_file(output, status, printable(path) + ": " + why,
               path == "-" ? std::string() : located_path(path), why);
  return false;
}

// Returns the driver's name of `entry` when the catalog would list it, as UTF-8, else nothing.
std::string listed_name(const WalkedEntry& entry) {
  if (!entry.driver_type || entry.verdict != DriverVerdict::accepted) {
    return {};
  }
  const auto& name = entry.driver.name;
  return glyph_text(std::string_view(name.data(), ::strnlen(name.data(), name.size())));
}

// Returns `entry` as one line of list: tab-separated numbers, type and name.
std::string list_line(const WalkedEntry& entry) {
  std::string line = std::to_string(entry.index) + "\t" + std::to_string(entry.offset) + "\t" +
                     type_text(entry.header.type) + "\t" + std::to_string(entry.header.id) + "\t" +
                     std::to_string(entry.header.length);
  if (entry.driver_type && entry.verdict == DriverVerdict::accepted) {
    line += "\t" + listed_name(entry);
  }
  return line + "\n";
}

// Returns `entry` as one JSON object of list --json.
std::string list_object(const WalkedEntry& entry) {
  std::vector<JsonMember> members = {
      {"index", json_number(entry.index)},
      {"offset", json_number(entry.offset)},
      {"type", json_string(type_text(entry.header.type))},
      {"id", json_number(entry.header.id)},
      {"length", json_number(entry.header.length)},
  };
  if (entry.driver_type && entry.verdict == DriverVerdict::accepted) {
    members.push_back({"driver", json_string(listed_name(entry))});
  }
  return json_inline_object(members);
}

// Reads a decimal id of at most 32 bits; false for anything else.
bool parse_id(std::string_view text, std::uint32_t& id) {
  if (text.empty() || text.size() > 10) {
    return false;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFF) {
    return false;
  }
  id = static_cast<std::uint32_t>(value);
  return true;
}

// Reads the data of the entry `found` (the position at its first byte) into `data`; false when
// it cannot be held or read in full.
bool read_entry_data(LibraryHandle library, const EntryHeader& found, std::string& data) {
  void* buffer = obtain_memory(found.length);
  if (buffer == nullptr) {
    return false;
  }
  const bool read = read_exact(buffer, library, found.length);
  if (read) {
    data.assign(static_cast<const char*>(buffer), found.length);
  }
  release_memory(buffer);
  return read;
}

} // namespace

int run_list(const Invocation& invocation, Output& output) {
  const std::string& path = invocation.args[0];
  LibraryHandle library = 0;
  if (!open_for_command(path, library, output)) {
    return output.error.status;
  }
  LibraryWalk walk;
  walk_library(library, walk);
  close_found_library(library);
  std::vector<std::string> objects;
  for (const WalkedEntry& entry : walk.entries) {
    if (has_option(invocation, "--json")) {
      objects.push_back(list_object(entry));
    } else {
      output.out += list_line(entry);
    }
  }
  if (has_option(invocation, "--json")) {
    output.out += json_lines(objects);
  }
  if (!walk.completed) {
    return fail(output, status_file_error,
                printable(path) + ": the walk breaks off at " + walk.broken);
  }
  return status_ok;
}

int check_extract(const Invocation& invocation, Output& output) {
  std::array<char, 4> type{};
  std::uint32_t id = 0;
  if (!parse_type(invocation.args[1], type)) {
    return fail(output, status_usage_error,
                "'" + printable(invocation.args[1]) +
                    "' is no type: 4 bytes, printable ASCII or \\xNN for each");
  }
  if (!parse_id(invocation.args[2], id)) {
    return fail(output, status_usage_error,
                "'" + printable(invocation.args[2]) + "' is no id: a decimal number of 32 bits");
  }
  return status_ok;
}

int run_extract(const Invocation& invocation, Output& output) {
  const std::string& path = invocation.args[0];
  std::array<char, 4> type{};
  std::uint32_t id = 0;
  parse_type(invocation.args[1], type);
  parse_id(invocation.args[2], id);
  LibraryHandle library = 0;
  if (!open_for_command(path, library, output)) {
    return output.error.status;
  }
  EntryHeader found;
  std::string data;
  const bool there = find_entry(library, type.data(), id, found);
  const bool read = there && read_entry_data(library, found, data);
  LibraryWalk walk;
  if (!there) {
    walk_library(library, walk);
  }
  close_found_library(library);
  const std::string name = type_text(type) + "/" + std::to_string(id);
  if (!there) {
    return fail(
        output, status_file_error,
        printable(path) + ": no entry " + name +
            (walk.completed ? std::string() : " before the walk breaks off at " + walk.broken));
  }
  if (!read) {
    return fail(output, status_file_error,
                printable(path) + ": the " + std::to_string(found.length) + " data bytes of " +
                    name + " cannot be read in full");
  }
  return write_new_file(invocation.args[3], data, output) ? status_ok : status_file_error;
}

} // namespace ptm
