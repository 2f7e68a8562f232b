// The German text set of the demo: po/de.po, which the programs carry, read by the code that
// reads it for ptmres build-texts.
#include "sample/sample_texts.h"

#include <algorithm>
#include <array>
#include <string>

#include "companions/command_line.h"
#include "companions/po_texts.h"
#include "companions/text_commands.h"
#include "texts/text_overrides.h"

namespace ptm::sample {

extern const std::string_view german_po; // po/de.po, embedded by the build

std::vector<SampleText> sample_texts() {
  std::vector<SlotText> read;
  Output output;
  std::vector<SampleText> texts;
  if (!read_po_file(german_po, "po/de.po", read, output)) {
    return texts; // the sample tests show what went wrong
  }
  for (const SlotText& t : read) {
    texts.push_back(SampleText{t.slot, t.text});
  }
  std::stable_sort(texts.begin(), texts.end(),
                   [](const SampleText& a, const SampleText& b) { return a.slot < b.slot; });
  return texts;
}

std::vector<SampleEntry> sample_text_entries() {
  std::vector<SampleEntry> entries;
  for (const SampleText& t : sample_texts()) {
    Bytes data(t.text.begin(), t.text.end());
    data.push_back(0);
    const std::array<char, 4>& type = entry_type_of(t.slot);
    entries.push_back(SampleEntry{std::string(type.begin(), type.end()),
                                  static_cast<std::uint32_t>(t.slot), std::move(data)});
  }
  return entries;
}

Bytes sample_text_library() {
  std::vector<SlotText> texts;
  for (const SampleText& t : sample_texts()) {
    texts.push_back({t.slot, t.text});
  }
  const std::string bytes = text_library_bytes(texts);
  return Bytes(bytes.begin(), bytes.end());
}

} // namespace ptm::sample
