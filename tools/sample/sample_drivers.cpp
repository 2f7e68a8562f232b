// Made-up driver resources and the three driver-related libraries of the demo directory.
#include "sample/sample_drivers.h"

#include <cstdint>

namespace ptm::sample {
namespace {

// The fixed layout of a driver resource of one kind.
struct DriverLayout {
  const char* signature;
  std::size_t header_length;
  std::size_t name_offset; // in the resource
};

constexpr DriverLayout svga_layout{"QUORDRV2", 119, 102};
constexpr DriverLayout printer_layout{"QUORPRDR", 69, 53};

// Returns a seed that differs from name to name, so every driver's bytes are its own.
std::uint32_t name_seed(std::string_view name) {
  std::uint32_t seed = 2166136261u;
  for (char c : name) {
    seed = (seed ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  return seed;
}

// Returns a driver resource of `layout` named `name` with `body` bytes behind its header.
Bytes make_driver(const DriverLayout& layout, std::string_view name, std::size_t body) {
  const std::size_t header_end = 8 + layout.header_length;
  Bytes bytes(header_end + body, 0);
  std::uint32_t state = name_seed(name);
  for (std::size_t i = 8; i < bytes.size(); ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<std::uint8_t>(state >> 24);
  }
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(layout.signature[i]);
  }
  // The name and its zero fill the end of the header; a longer name is cut to fit.
  const std::size_t room = header_end - layout.name_offset - 1;
  const std::size_t length = name.size() < room ? name.size() : room;
  for (std::size_t i = 0; i < length; ++i) {
    bytes[layout.name_offset + i] = static_cast<std::uint8_t>(name[i]);
  }
  bytes[layout.name_offset + length] = 0;
  return bytes;
}

// Returns a made-up resource of `size` bytes for the entries that are not drivers.
Bytes filler(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(first + i * 13);
  }
  return bytes;
}

// Returns the text `text` as resource bytes with its zero.
Bytes text_bytes(std::string_view text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

} // namespace

Bytes svga_driver(std::string_view name, std::size_t body) {
  return make_driver(svga_layout, name, body);
}

Bytes printer_driver(std::string_view name, std::size_t body) {
  return make_driver(printer_layout, name, body);
}

std::vector<std::string> sample_svga_names() {
  return {"Acme SuperView 1024", "Bramble VistaCard 800", "Corvid PixelMax 640",
          "Dunmore HiRes 256",   "Elmwood Spectra 1280",  "Fennel ColorPro 32K",
          "Gantry Visor 600",    "Halcyon TrueTone 16M",  "Ironbark Mosaic 1024",
          "Juniper Lumen 800",   "Kestrel Prism 640",     "Larch Quartz 1024",
          "Marigold Vivid 800",  "Nimbus Facet 1280",     "Osprey Canvas 16",
          "Pewter Glint 256",    "Quillon Raster 512",    "Rookery Tint 64K",
          "Sable Vantage 1024",  "Tamarind Hue 800",      "Umber Plate 640",
          "Vetch Panorama 1280", "Wren Easel 1024",       "Yarrow Glaze 800"};
}

std::vector<std::string> sample_printer_names() {
  return {"Acme DotWriter 9", "Bramble Inkline 24", "Corvid LaserPage 4", "Dunmore Plotline",
          "Fennel ColorJet"};
}

bool write_sample_driver_libraries(const std::string& dir) {
  std::vector<SampleEntry> svga;
  std::uint32_t id = 100;
  for (const std::string& name : sample_svga_names()) {
    svga.push_back({"GRAF", id++, svga_driver(name)});
  }
  std::vector<SampleEntry> printers;
  id = 1;
  for (const std::string& name : sample_printer_names()) {
    printers.push_back({"PDRV", id++, printer_driver(name)});
  }
  const std::vector<SampleEntry> main_entries = {
      {"TEXT", 1, text_bytes("Welcome to the picture viewer.")},
      {"FONT", 3, filler(96, 0x20)},
      {"GRAF", 255, svga_driver("Kestrel Prism 640")},
      {"PICT", 7, filler(64, 0x81)},
      {"PDRV", 0, printer_driver("Bramble Inkline 24")},
      {"TEXT", 2, text_bytes("Press a key.")},
  };
  return write_file(dir + "/PTMDRV.RES", build_library(svga)) &&
         write_file(dir + "/PTMPDR.RES", build_library(printers)) &&
         write_file(dir + "/PTM.RES", build_library(main_entries));
}

} // namespace ptm::sample
