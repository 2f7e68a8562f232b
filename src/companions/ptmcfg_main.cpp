// ptmcfg: the settings and drivers of a Pictorium installation, from the command line.
#include "companions/programs.h"

int main(int argc, char** argv) {
  return ptm::companion_main(ptm::ptmcfg_program, argc, argv);
}
