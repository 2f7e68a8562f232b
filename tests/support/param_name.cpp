// Parameter names from words.
#include "support/param_name.h"

#include <cctype>

namespace ptm::test {

std::string param_name(const char* words) {
  std::string name;
  for (const char* c = words; *c != '\0'; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

} // namespace ptm::test
