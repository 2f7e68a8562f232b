// The three standard descriptors held open for the whole run, so that no file the program
// opens can take the number of a closed one and receive what is meant for the user.
#pragma once

namespace ptm {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed; false when one stays
// closed because /dev/null could not be opened.
bool open_missing_standard_descriptors();

} // namespace ptm
