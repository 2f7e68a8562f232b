// The usage and version texts of the installer and the one rule by which it prints them.
#include "main/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "main/main_flow.h"

namespace ptm {

// Turns the command line into a request and answers help or version with a single text on standard
// output. The two steps share no state: the request returned by argument_request is what the
// caller hands to answer_request, whose result is the exit status.
ArgumentRequest argument_request(int argc, const char* const* argv) {
  // The program's name counts too, so 2 means one argument: "--help --version" makes 3 and runs
  // the installer. It also guards the read of argv[1].
  if (argc != 2) {
    return ArgumentRequest::run;
  }
  const std::string_view arg = argv[1];
  if (arg == "--help") {
    return ArgumentRequest::help;
  }
  return arg == "--version" ? ArgumentRequest::version : ArgumentRequest::run;
}

const char* usage_text() {
  return "usage: ptminstl [--help | --version]\n"
         "\n"
         "Sets the run-time defaults of the Pictorium image viewer, kept in PTM.EXE, and\n"
         "installs one Super VGA and one printer driver into PTM.RES, on a full-screen\n"
         "text screen driven by the keyboard. Start it in the directory that holds\n"
         "PTM.EXE: it works on the files of the current directory and takes no other\n"
         "arguments.\n"
         "\n"
         "The companions do the same from scripts: ptmcfg shows and changes the settings\n"
         "and installs drivers, ptmres inspects the resource libraries and builds\n"
         "translations.\n"
         "\n"
         "Exit status: 0 saved, 1 aborted with F9, 2 did not start or failed, 128 + N\n"
         "ended by signal N. Every key, file and message: man ptminstl\n";
}

int answer_request(ArgumentRequest request) {
  // Anything but version gets the usage text, even run, so the caller must sort run out first.
  const std::string text = request == ArgumentRequest::version
                               ? std::string("ptminstl ") + installer_version + "\n"
                               : std::string(usage_text());
  // fwrite may only fill the buffer; the flush brings out an error such as a full disk while it
  // can still change the exit status.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written) {
    std::fprintf(stderr, "ptminstl: standard output: %s\n", std::strerror(errno));
    return exit_other;
  }
  return 0;
}

} // namespace ptm
