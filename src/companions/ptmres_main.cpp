// ptmres: resource libraries and translations of the Pictorium installer, from the command line.
#include "companions/programs.h"

int main(int argc, char** argv) {
  return ptm::companion_main(ptm::ptmres_program, argc, argv);
}
