// The installer's only arguments: --help or --version, given alone, print the usage or the
// version and end the run before anything is opened; any other arguments are ignored.
#pragma once

namespace ptm {

// What the command line asks of the installer.
enum class ArgumentRequest {
  run,     // the installer itself: no arguments, or any but the two below
  help,    // --help as the only argument
  version, // --version as the only argument
};

// The release the installer belongs to, the project's version from the build.
constexpr const char* installer_version = PTM_VERSION;

// Returns what the `argc` arguments in `argv` (the program's name first) ask for.
ArgumentRequest argument_request(int argc, const char* const* argv);
// Returns the text --help prints: what the installer does, where it works, its companions and
// its manual page.
const char* usage_text();
// Prints the usage or the version for `request` (help or version) on standard output and
// returns the exit status: 0, or 2 with the reason on standard error when standard output did
// not take it all.
int answer_request(ArgumentRequest request);

} // namespace ptm
