// The driver catalogs for ptmcfg: opened in the installer's order (PTM.RES, then the kind's
// library and its catalog), listed in catalog order with the installed driver's mark, and a
// driver installed by the installer's own installation.
#include "companions/driver_commands.h"

#include <iterator>
#include <string>
#include <vector>

#include "companions/glyph_text.h"
#include "companions/installation.h"
#include "companions/json_text.h"
#include "main/file_lookup.h"
#include "screens/driver_install.h"

namespace ptm {
namespace {

// What the companions say of each kind.
struct KindWords {
  const char* argument;     // its name on the command line
  const char* library_name; // its driver library
  const char* described;    // its drivers, for messages
};

constexpr KindWords kind_words[] = {
    {"svga", "PTMDRV.RES", "Super VGA drivers"},
    {"printer", "PTMPDR.RES", "printer drivers"},
};

constexpr const char* main_library_name = "PTM.RES";

// Returns what the companions say of `kind`.
const KindWords& words_of(DriverKind kind) {
  return kind_words[static_cast<int>(kind)];
}

// Reports that the installer offers no drivers of `kind`, and why; returns false.
bool not_offered(Output& output, DriverKind kind, const std::string& why) {
  fail(output, status_file_error,
       std::string("the installer offers no ") + words_of(kind).described + ": " + why);
  return false;
}

// Opens the installation and what its driver screen of the kind named `kind_name` works on, as
// the installer's start-up does; returns status_ok, else the status of the error reported, with
// everything closed again: the kind is unknown, or the installer would end or not offer the
// screen.
int open_kind(std::string_view kind_name, Installation& installation, DriverOffer& offer,
              Output& output) {
  DriverKind kind = DriverKind::svga;
  if (!parse_driver_kind(kind_name, kind)) {
    return fail(output, status_usage_error,
                "unknown kind of driver '" + printable(kind_name) + "' (svga or printer)");
  }
  if (!open_installation(installation, output)) {
    return status_file_error;
  }
  if (!open_driver_offer(kind, offer, output)) {
    close_installation(installation);
    return status_file_error;
  }
  return status_ok;
}

// Returns the name of catalog entry `index` as drivers lists it, in UTF-8.
std::string listed_name(const DriverOffer& offer, std::uint16_t index) {
  return glyph_text(entry_name(offer.catalog, index));
}

// Installs catalog entry `chosen` with the installer's installation, or with -n says
// what it would install; returns the exit status.
int install_entry(const Invocation& invocation, const DriverOffer& offer, std::uint16_t chosen,
                  Output& output) {
  if (has_option(invocation, "-n")) {
    const std::uint16_t installed =
        find_installed_driver(offer.kind, offer.main_library, offer.catalog);
    output.out += std::string(words_of(offer.kind).argument) + ": " +
                  listed_name(offer, installed) + " -> " + listed_name(offer, chosen) + "\n";
    return status_ok;
  }
  const int failure =
      replace_driver(offer.kind, offer.main_library, offer.driver_library, offer.catalog, chosen);
  return failure == 0
             ? status_ok
             : fail(output, status_file_error, glyph_text(installation_error_text(failure)));
}

} // namespace

bool parse_driver_kind(std::string_view name, DriverKind& kind) {
  for (DriverKind k : {DriverKind::svga, DriverKind::printer}) {
    if (name == words_of(k).argument) {
      kind = k;
      return true;
    }
  }
  return false;
}

const char* driver_kind_name(std::size_t index) {
  return index < std::size(kind_words) ? kind_words[index].argument : nullptr;
}

bool open_driver_offer(DriverKind kind, DriverOffer& offer, Output& output) {
  offer.kind = kind;
  offer.main_library = open_library(resolve_file_name(main_library_name).c_str());
  if (offer.main_library == 0) {
    return not_offered(output, kind,
                       std::string(main_library_name) +
                           " is missing, cannot be opened for writing or is not a library");
  }
  const char* library_name = words_of(kind).library_name;
  offer.driver_library = open_library(resolve_file_name(library_name).c_str());
  if (offer.driver_library == 0) {
    close_driver_offer(offer);
    return not_offered(output, kind,
                       std::string(library_name) +
                           " is missing, cannot be opened for writing or is not a library");
  }
  if (!build_catalog(kind, offer.driver_library, offer.catalog)) {
    // With no memory for the catalog, build_catalog has closed the library already.
    const bool no_memory = offer.driver_library == 0;
    close_driver_offer(offer);
    return not_offered(output, kind,
                       no_memory ? std::string("no memory for the catalog")
                                 : std::string(library_name) + " holds no entries");
  }
  return true;
}

void close_driver_offer(DriverOffer& offer) {
  release_catalog(offer.catalog);
  for (LibraryHandle* library : {&offer.main_library, &offer.driver_library}) {
    if (*library != 0) {
      close_library(*library);
      *library = 0;
    }
  }
}

int run_drivers(const Invocation& invocation, Output& output) {
  Installation installation;
  DriverOffer offer;
  if (const int status = open_kind(invocation.args[0], installation, offer, output);
      status != status_ok) {
    return status;
  }
  const std::uint16_t installed =
      find_installed_driver(offer.kind, offer.main_library, offer.catalog);
  std::vector<std::string> names;
  for (std::uint16_t i = 0; i < offer.catalog.entry_count; ++i) {
    const std::string name = listed_name(offer, i);
    names.push_back(json_string(name));
    if (!has_option(invocation, "--json")) {
      output.out += (i == installed ? "* " : "  ") + name + "\n";
    }
  }
  if (has_option(invocation, "--json")) {
    output.out +=
        json_object({{"drivers", json_array(names)}, {"installed", json_number(installed)}});
  }
  close_driver_offer(offer);
  close_installation(installation);
  return status_ok;
}

int run_install(const Invocation& invocation, Output& output) {
  Installation installation;
  DriverOffer offer;
  if (const int status = open_kind(invocation.args[0], installation, offer, output);
      status != status_ok) {
    return status;
  }
  // PTM.EXE stays locked meanwhile, so no installer runs on the same libraries.
  const std::string& name = invocation.args[1];
  std::string wanted;
  const int chosen = cp437_text(name, wanted) ? find_catalog_name(offer.catalog, wanted) : -1;
  const int status =
      chosen < 0 ? fail(output, status_usage_error,
                        std::string("no ") + words_of(offer.kind).argument + " driver named '" +
                            printable(name) + "'")
                 : install_entry(invocation, offer, static_cast<std::uint16_t>(chosen), output);
  close_driver_offer(offer);
  close_installation(installation);
  return status;
}

} // namespace ptm
