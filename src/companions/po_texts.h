// Translations as gettext PO files, read and written through gettext's own library: one entry
// per slot something shows, its msgctxt the slot's key, its msgid the built-in text as UTF-8
// glyphs, its extracted comments where the text is shown and what form it must keep.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companions/command_line.h"
#include "companions/text_checks.h"
#include "texts/message_table.h"

namespace ptm {

// The translations of a PO file to write, by slot: code page 437 bytes, or none for a slot the
// file leaves untranslated.
using PoTranslations = std::array<std::optional<std::string>, text_count>;

// What goes into the header entry of a PO file besides what every file of ours has.
struct PoHeader {
  bool is_template = true;   // the template: fields left for msginit, the header fuzzy
  std::string revision_date; // for a translation: its PO-Revision-Date
};

// Returns the code page 437 bytes `text` as a PO string: CR, LF and TAB as themselves (the PO
// file escapes them), every other byte as its glyph in UTF-8.
std::string po_string(std::string_view text);
// Reads the PO string `text` (UTF-8) into code page 437 bytes in `out`; with `translit`, a
// character code page 437 lacks becomes its near form, and `notes` gets one line for each such
// character. Returns what keeps a character from converting, or an empty text.
std::string po_string_bytes(std::string_view text, std::string& out, bool translit = false,
                            std::vector<std::string>* notes = nullptr);

// Makes the text of a PO file of every slot something shows, in slot order, with `header`
// and `translations`, in `out`; false, with the reason in `why` and nothing in `out`, when
// gettext's library fails or could write the file only in part.
bool write_po_file(const PoHeader& header, const PoTranslations& translations, std::string& out,
                   std::string& why);
// Tells whether `content` is a PO file rather than a text file of lines SLOT<TAB>TEXT: whether
// its first line that is neither blank nor a comment begins with msgid, msgctxt or domain.
bool looks_like_po(std::string_view content);
// Reads the PO file `content` (named `name` in messages) into `texts`, each with the line of
// its msgstr: the translated entries whose msgctxt is a slot's key, with `translit` the near
// forms put in for characters code page 437 lacks (each warned of). Untranslated and fuzzy
// entries are left out and obsolete ones ignored, each warned of by its key and line and each
// kind counted. Returns false, with every error reported, when the file cannot be read (a byte
// order mark in front of it among the reasons) or an entry is wrong.
bool read_po_file(std::string_view content, const std::string& name, std::vector<SlotText>& texts,
                  Output& output, bool translit = false);

} // namespace ptm
