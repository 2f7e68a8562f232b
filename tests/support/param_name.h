// The names GoogleTest gives the cases of a parameter table, made from the cases' own words.
#pragma once

#include <string>

namespace ptm::test {

// Returns `words` with every character that is no letter or digit turned into '_', so that it
// can name a parameterised test ("installed driver first" gives installed_driver_first).
std::string param_name(const char* words);

} // namespace ptm::test
