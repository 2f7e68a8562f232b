// What the fuzz targets share: a working directory of their own for the files they make from
// their input, and a check that no descriptor was left open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ptm::fuzz {

// Returns the path of the target's own directory, made on first use and removed with
// everything in it when the process ends; aborts when it cannot be made.
const std::string& work_directory();
// Writes the `size` bytes at `data` to the file `name` in the working directory, replacing it;
// returns false when it cannot be written whole.
bool write_work_file(const char* name, const std::uint8_t* data, std::size_t size);
// Returns the lowest descriptor number not in use: the same before and after a step that
// opened and closed its files again.
int lowest_free_descriptor();

} // namespace ptm::fuzz
