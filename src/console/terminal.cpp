// Placeholder until the ncursesw backend lands.
#include "console/terminal.h"

#include <clocale>

namespace ptm {

void prepare_locale() {
  std::setlocale(LC_ALL, "");
}

bool open_terminal(std::string& reason) {
  reason = "no terminal backend";
  return false;
}

} // namespace ptm
