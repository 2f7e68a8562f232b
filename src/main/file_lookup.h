// The lookup of the installer's file names lives with the file primitives now (the journal looks
// up its own name too); this header stays for the files that include it from here.
#pragma once

#include "reslib/file_lookup.h"
