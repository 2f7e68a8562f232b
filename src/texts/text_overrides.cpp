// The text overrides: the walk over PTMINSTL.RES and the rules an entry must keep to replace
// the first bytes of a message slot.
#include "texts/text_overrides.h"

#include <cstring>
#include <string>

#include "platform/file_lookup.h"
#include "texts/message_table.h"

namespace ptm {

TextEntryVerdict text_entry_verdict(const EntryHeader& header) {
  if (header.type != text_entry_type) {
    return TextEntryVerdict::not_text;
  }
  if (header.id >= static_cast<std::uint32_t>(message_slot_count)) {
    return TextEntryVerdict::no_slot;
  }
  return header.length <= message_slot_size ? TextEntryVerdict::applied
                                            : TextEntryVerdict::too_long;
}

bool usable_text_entry(const EntryHeader& header) {
  return text_entry_verdict(header) == TextEntryVerdict::applied;
}

int apply_text_entry(const EntryHeader& header, LibraryHandle library, std::uint16_t index,
                     void* context) {
  (void)index;
  if (context == nullptr || !usable_text_entry(header)) {
    return 1;
  }
  MessageSlot& slot = static_cast<MessageTable*>(context)->slots[header.id];
  // A cut-short entry leaves the bytes that did arrive over the old ones.
  (void)read_exact(slot.data(), library, header.length);
  return 1;
}

void load_text_overrides() {
  const std::string path = resolve_file_name(text_library_name);
  const LibraryHandle library = open_library(path.c_str());
  if (library == 0) {
    return;
  }
  (void)for_each_entry(library, apply_text_entry, &message_table());
  (void)close_library(library);
}

} // namespace ptm
