// The two companion programs as command tables: ptmcfg for the settings and drivers of an
// installation, ptmres for resource libraries and translations.
#pragma once

#include "companions/command_line.h"

namespace ptm {

extern const ProgramSpec ptmcfg_program;
extern const ProgramSpec ptmres_program;

} // namespace ptm
