// The demo installation directory of the end-to-end tests, made by the sample program.
#pragma once

#include <string>

namespace ptm::e2e {

// Runs the sample program to make `dir` a fresh demo directory, with the German texts when
// `with_texts` is set; false when the program did not succeed.
bool make_demo_directory(const std::string& dir, bool with_texts = false);

} // namespace ptm::e2e
