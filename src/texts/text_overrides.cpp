// The text overrides: the walk over PTMINSTL.RES and the rules an entry must keep to replace
// the first bytes of a message slot.
#include "texts/text_overrides.h"

#include <cstring>
#include <string>

#include "platform/file_lookup.h"
#include "texts/message_table.h"

namespace ptm {

TextEntryVerdict text_entry_verdict(const EntryHeader& header) {
  if (header.type == fixed_text_entry_type) {
    // The id as unsigned 32 bits: a high half that is not 0 names no text.
    if (header.id < static_cast<std::uint32_t>(first_fixed_text) ||
        header.id >= static_cast<std::uint32_t>(text_count)) {
      return TextEntryVerdict::no_slot;
    }
    return header.length <= text_room(static_cast<int>(header.id)) + 1 ? TextEntryVerdict::applied
                                                                       : TextEntryVerdict::too_long;
  }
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
  MessageTable& table = *static_cast<MessageTable*>(context);
  if (header.type == fixed_text_entry_type) {
    if (header.length == 0) {
      return 1; // no bytes, as for a slot: nothing changes
    }
    FixedText data{};
    if (read_exact(data.data(), library, header.length)) {
      const std::string_view all(data.data(), header.length);
      (void)set_fixed_text(table, static_cast<int>(header.id), all.substr(0, all.find('\0')));
    }
    return 1;
  }
  MessageSlot& slot = table.slots[header.id];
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
