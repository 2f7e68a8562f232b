// ptminstl_sample DIR [--texts]: makes DIR a fresh installation directory to try the
// installer on (PTM.EXE and the resource libraries, all made by our own code).
#include <cstdio>
#include <cstring>

#include "sample/sample_files.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ptminstl_sample DIR [--texts]\n");
    return 2;
  }
  ptm::sample::SampleOptions options;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--texts") == 0) {
      options.texts = true;
    }
  }
  if (!ptm::sample::make_sample_directory(argv[1], options)) {
    std::fprintf(stderr, "ptminstl_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
