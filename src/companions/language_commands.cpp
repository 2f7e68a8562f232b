// ptmcfg language: an installation's PTMINSTL.RES told apart by the installed language it equals
// byte for byte, and replaced with another one (written beside it and renamed over it, so a
// failure leaves the old one whole) or taken away, with PTM.EXE held as for every edit.
#include "companions/language_commands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "companions/completion.h"
#include "companions/glyph_text.h"
#include "companions/installation.h"
#include "companions/json_text.h"
#include "companions/new_file.h"
#include "platform/file_io.h"
#include "platform/file_lookup.h"
#include "platform/file_opening.h"
#include "platform/signals.h"
#include "texts/text_overrides.h"

namespace ptm {
namespace {

// An installation's PTMINSTL.RES as it was found.
struct TextLibrary {
  std::string path;     // the name it is found under, or PTMINSTL.RES when there is none
  bool present = false; // there is one
  bool read_only = false;
  std::string bytes;
  std::string language; // the installed language it equals, built-in or own texts
};

// Returns the bytes read from `fd` to its end, or false when a read fails.
bool read_descriptor(int fd, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = retry_interrupted([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n <= 0) {
      return n == 0;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// Returns the bytes of the file `path`, or false when it cannot be read.
bool read_whole(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  const bool read = read_descriptor(fd, bytes);
  ::close(fd);
  return read;
}

// Returns the installed language whose library holds exactly `bytes`, or own texts.
std::string language_of(const Languages& languages, const std::string& bytes) {
  for (const std::string& name : languages.names) {
    std::string installed;
    if (read_whole(language_library(languages, name), installed) && installed == bytes) {
      return name;
    }
  }
  return own_texts_language;
}

// Finds and reads the PTMINSTL.RES of the current directory into `library`; false, with the
// reason among the errors of `output`, when there is one that cannot be read.
bool find_text_library(const Languages& languages, TextLibrary& library, Output& output) {
  const FileLookup found = look_up_file(text_library_name);
  library.path = found.path;
  if (found.problem.cause != FileCause::none) {
    fail(output, status_file_error, file_problem_text(text_library_name, found.problem));
    return false;
  }
  const OpenedFile file = open_file(found.path.c_str(), FileAccess::read);
  if (file.fd < 0 && file.problem.cause == FileCause::missing) {
    library.language = built_in_language;
    return true;
  }
  if (file.fd < 0) {
    fail(output, status_file_error, file_problem_text(name_of(found.path), file.problem));
    return false;
  }
  const std::string name = printable(name_of(found.path));
  const bool read = read_descriptor(file.fd, library.bytes);
  const int error = errno;
  ::close(file.fd);
  if (!read) {
    fail(output, status_file_error, name + ": cannot be read: " + std::strerror(error));
    return false;
  }
  library.present = true;
  library.read_only = file.read_only;
  library.language = language_of(languages, library.bytes);
  return true;
}

// Syncs the directory of `path`, so that a rename or removal in it reaches the disk; warns
// when it cannot.
void sync_directory_of(const std::string& path, Output& output) {
  if (directory_sync(directory_of(path).c_str()) != 0) {
    warn(output, printable(name_of(path)) + ": the change stands, but its directory could not " +
                     "be synced after it: a power cut before the system writes the directory " +
                     "may yet undo it");
  }
}

// Puts `bytes` in place of `library` (or where there is none, makes it) as every replaced output
// is put in place (replace_file), with the signals that would end the run held meanwhile, so that
// no new file is left half made beside it.
bool replace_library(const TextLibrary& library, const std::string& bytes, Output& output) {
  const SignalHold hold = hold_signals();
  const bool replaced = replace_file(library.path, bytes, output);
  release_signals(hold);
  return replaced;
}

// Takes `library` away; false, with the reason among the errors of `output`, when it cannot.
bool remove_library(const TextLibrary& library, Output& output) {
  if (::unlink(library.path.c_str()) != 0) {
    fail(output, status_file_error,
         printable(name_of(library.path)) + ": cannot be removed: " + std::strerror(errno));
    return false;
  }
  sync_directory_of(library.path, output);
  return true;
}

// Returns the languages of `languages` as words: "de, fr", or "none".
std::string language_list(const Languages& languages) {
  std::string list;
  for (const std::string& name : languages.names) {
    list += (list.empty() ? "" : ", ") + name;
  }
  return list.empty() ? std::string("none") : list;
}

// Shows the language of the installation in the current directory.
int show_language(const Languages& languages, const Invocation& invocation, Output& output) {
  Installation installation;
  if (!open_installation(installation, ExeUse::inspect, invocation.wait_ms, output)) {
    return reported_status(output);
  }
  tell_installation_journal(installation, false, output);
  TextLibrary library;
  const bool found = find_text_library(languages, library, output);
  close_installation(installation);
  if (!found) {
    return status_file_error;
  }
  if (has_option(invocation, "--json")) {
    std::vector<std::string> names;
    for (const std::string& name : languages.names) {
      names.push_back(json_string(name));
    }
    output.out += json_object(
        {{"language", json_string(library.language)}, {"installed", json_array(names)}});
  } else {
    output.out += library.language + "\n";
  }
  return status_ok;
}

// Makes the installation in the current directory speak `wanted` (a language of `languages`,
// or none); returns the exit status.
int change_language(const Languages& languages, const std::string& wanted,
                    const Invocation& invocation, Output& output) {
  std::string bytes;
  if (wanted != no_language && !read_whole(language_library(languages, wanted), bytes)) {
    return fail(output, status_file_error,
                printable(language_library(languages, wanted)) + ": cannot be read");
  }
  Installation installation;
  // PTM.EXE stays locked meanwhile, so that no other edit of the installation runs.
  if (!open_installation(installation, ExeUse::change, invocation.wait_ms, output)) {
    return reported_status(output);
  }
  TextLibrary library;
  int status = find_text_library(languages, library, output) ? status_ok : status_file_error;
  const std::string after = wanted == no_language ? built_in_language : wanted;
  const bool changes = status == status_ok && library.language != after;
  if (changes && library.read_only) {
    status = fail(output, status_file_error,
                  file_problem_text(name_of(library.path), file_problem(FileCause::read_only)));
  } else if (changes && library.language == own_texts_language &&
             !has_option(invocation, "--force")) {
    status =
        fail(output, status_file_error,
             printable(name_of(library.path)) +
                 ": holds texts of its own, no installed language (" + language_list(languages) +
                 "): --force " + (wanted == no_language ? "removes" : "replaces") + " it");
  } else if (changes && wanted == no_language) {
    status = remove_library(library, output) ? status_ok : status_file_error;
  } else if (changes) {
    status = replace_library(library, bytes, output) ? status_ok : status_file_error;
  }
  close_installation(installation);
  if (status == status_ok && has_option(invocation, "--json")) {
    output.out += json_object({{"changed", json_bool(changes)},
                               {"old", json_string(library.language)},
                               {"new", json_string(after)}});
  }
  return status;
}

} // namespace

int check_language_of(const Languages& languages, const Invocation& invocation, Output& output) {
  if (invocation.args.empty() || invocation.args[0] == no_language ||
      has_language(languages, invocation.args[0])) {
    return status_ok;
  }
  return fail(output, status_usage_error,
              "language: no language '" + printable(invocation.args[0]) +
                  "' is installed (installed: " + language_list(languages) + "; or none)");
}

int run_language_of(const Languages& languages, const Invocation& invocation, Output& output) {
  if (invocation.args.empty()) {
    return show_language(languages, invocation, output);
  }
  return change_language(languages, invocation.args[0], invocation, output);
}

int check_language(const Invocation& invocation, Output& output) {
  return check_language_of(installed_languages(), invocation, output);
}

int run_language(const Invocation& invocation, Output& output) {
  return run_language_of(installed_languages(), invocation, output);
}

int offer_languages(const ProgramSpec&, std::string_view, Output& output) {
  for (const std::string& name : installed_languages().names) {
    add_candidate(output, name);
  }
  add_candidate(output, no_language);
  return status_ok;
}

} // namespace ptm
