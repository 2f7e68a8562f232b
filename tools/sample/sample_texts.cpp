// The German text set of the demo. Code page 437 letters: 0x84 a-umlaut, 0x81 u-umlaut,
// 0x94 o-umlaut, 0x99 O-umlaut, 0xE1 sharp s.
#include "sample/sample_texts.h"

#include <string>

namespace ptm::sample {
namespace {

constexpr std::size_t label_width = 27;

enum class Form : std::uint8_t { as_is, label };

struct TextRow {
  int slot;
  Form form;
  const char* text;
};

// Labels are given bare and padded on the left to the width of the built-in ones, so their
// values stay where the built-in layout puts them.
constexpr TextRow text_rows[] = {
    {0, Form::as_is, "%s aktualisiert.\r\n"},
    {1, Form::as_is,
     "Schreibfehler - %s ist besch\x84"
     "digt.\r\n"},
    {3, Form::as_is, "Abgebrochen"},
    {4, Form::as_is, "Falsche Installationsversion.\r\n"},
    {5, Form::as_is, "Konfigurationsblock nicht gefunden.\r\n"},
    {6, Form::as_is, "%s nicht gefunden.\r\n"},
    {7, Form::as_is, "   \x17 w\x84hlt, \x11\xC4\xD9 schaltet oder "},
    {8, Form::as_is, "\x84ndert, F9 bricht ab, F10 sichert"},
    {10, Form::label, "Standarddrucker:"},
    {11, Form::label, "Druckeranschlu\xE1:"},
    {12, Form::label, "Seitenpause (Sekunden):"},
    {13, Form::label, "Exportergebnis zeigen:"},
    {14, Form::label, "Rechte Maustaste:"},
    {15, Form::label,
     "R\x81"
     "ckfrage vor L\x94schen:"},
    {16, Form::label, "Signalton am Ende:"},
    {17, Form::label, "Startfunktion:"},
    {18, Form::label, "Galerie-Endung:"},
    {19, Form::label, "Dateityp f\x81r Bildschirm:"},
    {20, Form::label, "Bildspeicher:"},
    {21, Form::label, "Laufwerksliste:"},
    {22, Form::label, "Pfad zu PUB.RES:"},
    {25, Form::as_is, " NEIN"},
    {26, Form::as_is, " JA  "},
    {27, Form::as_is, " KEINE "},
    {28, Form::as_is, " NEU   "},
    {29, Form::as_is,
     " \x99"
     "FFNEN"},
    {30, Form::as_is, " INFO  "},
    {31, Form::label,
     "Men\x81"
     "art:"},
    {32, Form::as_is, " AUFKLAPPEN"},
    {33, Form::as_is, " ABROLLEN  "},
    {34, Form::as_is, " ANSICHT   "},
    {35, Form::as_is, " DETAILS   "},
    {36, Form::label, "Macbinary-Kopf:"},
    {37, Form::label, "IFF/LBM-Kompression:"},
    {38, Form::label, "TIFF komprimieren:"},
    {39, Form::label, "Graue TIFF entpacken:"},
    {40, Form::label, "Graue TIFF erzeugen:"},
    {41, Form::label, "Standard-Exporttyp:"},
    {42, Form::label, "Standard-Exportpfad:"},
    {43, Form::as_is, "Schreibfehler in %s"},
    {44, Form::as_is, "Lesefehler in %s"},
    {45, Form::as_is, "Speicherfehler"},
    {46, Form::as_is, "Ressourcenfehler in %s"},
    {47, Form::as_is, "Bitte warten..."},
};

// Returns the text of `row` as the slot shows it.
std::string shown_text(const TextRow& row) {
  std::string text = row.text;
  if (row.form == Form::label && text.size() < label_width) {
    text.insert(0, label_width - text.size(), ' ');
  }
  return text;
}

} // namespace

std::vector<SampleText> sample_texts() {
  std::vector<SampleText> texts;
  for (const TextRow& row : text_rows) {
    texts.push_back(SampleText{row.slot, shown_text(row)});
  }
  return texts;
}

std::vector<SampleEntry> sample_text_entries() {
  std::vector<SampleEntry> entries;
  for (const SampleText& t : sample_texts()) {
    Bytes data(t.text.begin(), t.text.end());
    data.push_back(0);
    entries.push_back(SampleEntry{"TEXT", static_cast<std::uint32_t>(t.slot), std::move(data)});
  }
  return entries;
}

Bytes sample_text_library() {
  return build_library(sample_text_entries());
}

} // namespace ptm::sample
