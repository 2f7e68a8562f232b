// Making the demo directory through the sample program.
#include "demo_directory.h"

#include <cstdlib>

#include "tmux_session.h"

namespace ptm::e2e {

bool make_demo_directory(const std::string& dir, bool with_texts) {
  const std::string command =
      shell_quote(PTM_SAMPLE_BINARY) + " " + shell_quote(dir) + (with_texts ? " --texts" : "");
  return std::system(command.c_str()) == 0;
}

} // namespace ptm::e2e
