// ptminstl_sample: makes a directory a fresh installation to try the installer on (PTM.EXE and
// the resource libraries, all made by our own code). It refuses unknown options, and a
// directory that already holds files unless told --force, so no one's installation is written
// over by a slip of the command line.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sample/sample_files.h"

namespace {

constexpr const char* usage = "usage: ptminstl_sample [--texts] [--force] DIR\n"
                              "       ptminstl_sample --help\n";

constexpr const char* help =
    "Makes DIR (created when missing) a sample installation for ptminstl: a PTM.EXE with a\n"
    "valid configuration block, PTM.RES with a Super VGA and a printer driver installed, and\n"
    "the driver libraries PTMDRV.RES and PTMPDR.RES, all made up. Start ptminstl inside DIR.\n"
    "\n"
    "  --texts   also write a PTMINSTL.RES with the German texts of po/de.po, which the\n"
    "            program carries, made as ptmres build-texts makes it\n"
    "  --force   use DIR even when it already holds files; the sample files in it are\n"
    "            written anew, and a PTMINSTL.RES (in any case) is removed unless --texts\n"
    "            is given\n"
    "  --help    show this text and exit\n"
    "\n"
    "Exit status: 0 when DIR was made, 1 when it could not be, 2 on a usage error.\n";

// What the command line asks for.
struct Request {
  const char* dir = nullptr;
  bool texts = false;
  bool force = false;
  bool help = false;
};

// Reads the arguments into `request`; false, with the reason in `error`, on a usage error.
bool read_arguments(int argc, char** argv, Request& request, std::string& error) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg == "--texts") {
      request.texts = true;
    } else if (!options_end && arg == "--force") {
      request.force = true;
    } else if (!options_end && arg == "--help") {
      request.help = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else if (request.dir != nullptr) {
      error = "one directory only";
      return false;
    } else {
      request.dir = argv[i];
    }
  }
  if (request.dir == nullptr && !request.help) {
    error = "no directory given";
    return false;
  }
  return true;
}

// What is at the target path before anything is written.
enum class Target { missing, empty, holds_files, not_directory, unreadable };

// Looks at `dir`: missing, an empty directory, one with entries besides "." and "..", something
// else, or a directory that cannot be read (which is never written into blind).
Target look_at(const char* dir) {
  struct stat st;
  if (::stat(dir, &st) != 0) {
    return errno == ENOENT ? Target::missing : Target::unreadable;
  }
  if (!S_ISDIR(st.st_mode)) {
    return Target::not_directory;
  }
  DIR* d = ::opendir(dir);
  if (d == nullptr) {
    return Target::unreadable;
  }
  Target found = Target::empty;
  while (const dirent* entry = ::readdir(d)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      found = Target::holds_files;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Returns why the sample cannot go to `dir` as asked, or an empty text when it can.
std::string refusal(const Request& request) {
  const Target target = look_at(request.dir);
  const int error = errno;
  const std::string dir = request.dir;
  switch (target) {
    case Target::missing:
    case Target::empty:
      return "";
    case Target::holds_files:
      return request.force ? "" : dir + " already holds files (--force writes the sample in it)";
    case Target::not_directory:
      return dir + " is not a directory";
    case Target::unreadable:
      return "cannot read " + dir + ": " + std::strerror(error);
  }
  return "";
}

} // namespace

int main(int argc, char** argv) {
  Request request;
  std::string error;
  if (!read_arguments(argc, argv, request, error)) {
    std::fprintf(stderr, "ptminstl_sample: %s\n%s", error.c_str(), usage);
    return 2;
  }
  if (request.help) {
    std::printf("%s\n%s", usage, help);
    return 0;
  }
  const std::string refused = refusal(request);
  if (!refused.empty()) {
    std::fprintf(stderr, "ptminstl_sample: %s\n", refused.c_str());
    return 1;
  }
  ptm::sample::SampleOptions options;
  options.texts = request.texts;
  if (!ptm::sample::make_sample_directory(request.dir, options)) {
    std::fprintf(stderr, "ptminstl_sample: cannot write %s\n", request.dir);
    return 1;
  }
  return 0;
}
