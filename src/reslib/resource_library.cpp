// Opening a resource library, reading its header and data, and the searches and the visitor
// walk, all over the one shared walk. Nothing is cached: every call starts again from offset 0.
#include "reslib/resource_library.h"

#include "reslib/library_format.h"

namespace ptm {
namespace {

// What find_nth_entry looks for, and how many matches it has passed so far.
struct NthSearch {
  const char* type;
  std::uint16_t n;
  std::uint32_t seen;
};

// What for_each_entry hands on to the caller's visitor.
struct VisitorWalk {
  EntryVisitor visitor;
  void* context;
};

// Takes the match of the type numbered n; other matches and other types are passed over.
WalkStep decide_nth(const EntryHeader& entry, LibraryHandle, std::uint16_t, void* context) {
  NthSearch& search = *static_cast<NthSearch*>(context);
  if (!type_matches(entry, search.type)) {
    return WalkStep::pass;
  }
  return search.seen++ == search.n ? WalkStep::found : WalkStep::pass;
}

// Visits the entry, then moves on from its noted data start, whatever the visitor read.
WalkStep decide_visit(const EntryHeader& entry, LibraryHandle library, std::uint16_t index,
                      void* context) {
  const VisitorWalk& walk = *static_cast<const VisitorWalk*>(context);
  const std::uint32_t data_start = file_tell(library);
  if (data_start == file_position_error) {
    return WalkStep::stop;
  }
  // Where the walk goes on is taken before the visitor runs: the length read from the file,
  // whatever the visitor does. The visitor sees the walk's own header, for reading only.
  const std::uint64_t next = std::uint64_t{data_start} + entry.length;
  if (walk.visitor(entry, library, index, walk.context) == 0) {
    return WalkStep::stop;
  }
  return seek_to(library, next) ? WalkStep::moved : WalkStep::stop;
}

// Returns how a search ended, from how its walk ended.
SearchEnd search_end(WalkEnd end) {
  switch (end) {
    case WalkEnd::found:
      return SearchEnd::found;
    case WalkEnd::completed:
      return SearchEnd::absent;
    case WalkEnd::failed:
      break;
  }
  return SearchEnd::broken_off;
}

} // namespace

LibraryHandle open_library(const char* path) {
  const FileHandle file = file_open(path);
  if (file == 0) {
    return 0;
  }
  if (check_library_start(file) != LibraryStart::library) {
    file_close(file);
    return 0;
  }
  return file;
}

LibraryStart check_library_start(FileHandle file) {
  LibraryHeaderBytes bytes{};
  if (file_read(bytes.data(), library_header_size, file) != library_header_size) {
    return LibraryStart::short_read;
  }
  return signature_matches(decode_library_header(bytes).signature) ? LibraryStart::library
                                                                   : LibraryStart::wrong_signature;
}

int close_library(LibraryHandle library) {
  return file_close(library);
}

bool read_library_header(LibraryHeader& header, LibraryHandle library) {
  // A failed seek would leave the position elsewhere and make any 75 bytes the header.
  if (file_seek(library, 0, seek_from_start) != 0) {
    return false;
  }
  LibraryHeaderBytes bytes{};
  if (file_read(bytes.data(), library_header_size, library) != library_header_size) {
    return false;
  }
  header = decode_library_header(bytes);
  return true;
}

bool read_exact(void* buffer, LibraryHandle library, std::uint16_t n) {
  return n == 0 || file_read(buffer, n, library) == n;
}

bool find_entry(LibraryHandle library, const char* type, std::uint32_t id, EntryHeader& found) {
  return search_entry(library, type, id, found) == SearchEnd::found;
}

bool find_nth_entry(LibraryHandle library, const char* type, std::uint16_t n, EntryHeader& found) {
  return search_nth_entry(library, type, n, found) == SearchEnd::found;
}

SearchEnd search_entry(LibraryHandle library, const char* type, std::uint32_t id,
                       EntryHeader& found) {
  LibraryHeader header;
  IdSearch search{type, id};
  return search_end(walk_entries(library, header, found, decide_type_and_id, &search));
}

SearchEnd search_nth_entry(LibraryHandle library, const char* type, std::uint16_t n,
                           EntryHeader& found) {
  LibraryHeader header;
  NthSearch search{type, n, 0};
  return search_end(walk_entries(library, header, found, decide_nth, &search));
}

bool walk_all_entries(LibraryHandle library) {
  LibraryHeader header;
  EntryHeader entry;
  return walk_entries(library, header, entry, decide_pass, nullptr) == WalkEnd::completed;
}

bool for_each_entry(LibraryHandle library, EntryVisitor visitor, void* context) {
  if (visitor == nullptr) {
    return false;
  }
  LibraryHeader header;
  EntryHeader entry;
  VisitorWalk walk{visitor, context};
  return walk_entries(library, header, entry, decide_visit, &walk) == WalkEnd::completed;
}

} // namespace ptm
