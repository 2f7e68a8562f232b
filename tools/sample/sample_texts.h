// The German text set of the installer, po/de.po, as the "TEXT" and "FTXT" entries of a
// PTMINSTL.RES made by our own code: closing messages, labels right-aligned to 27 characters,
// value words of the built-in widths, the status line, the banner, titles, fixed words, size
// notice and causes, all in code page 437.
#pragma once

#include <string>
#include <vector>

#include "sample/sample_files.h"

namespace ptm::sample {

// One replaced text: the slot it goes to and its characters (without the terminating zero).
struct SampleText {
  int slot;
  std::string text;
};

// The German texts, one per slot they replace, in slot order.
std::vector<SampleText> sample_texts();
// The texts as "TEXT" entries (slots) and "FTXT" entries (the second half), each followed by its
// zero.
std::vector<SampleEntry> sample_text_entries();
// The bytes of a PTMINSTL.RES holding the German texts, as ptmres build-texts makes it of
// po/de.po.
Bytes sample_text_library();

} // namespace ptm::sample
