// ptminstl_pictures: makes the SVG pictures of every screen into a folder, or checks that the
// pictures committed there are still what the screens look like.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "pictures/screen_pictures.h"
#include "sample/sample_files.h"

namespace {

constexpr const char* usage = "usage: ptminstl_pictures [--check] DIR\n";
constexpr const char* regenerate = "scripts/pictures";

// Writes every picture into `dir` (made when missing); returns the exit status.
int write_pictures(const std::string& dir, const std::vector<ptm::pictures::Picture>& pictures) {
  ::mkdir(dir.c_str(), 0755);
  for (const ptm::pictures::Picture& picture : pictures) {
    const std::string path = dir + "/" + picture.file_name;
    if (!ptm::sample::write_file(path,
                                 ptm::sample::Bytes(picture.svg.begin(), picture.svg.end()))) {
      std::fprintf(stderr, "ptminstl_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// Compares every picture with its file in `dir`, and names the SVG files there that no picture
// makes; returns the exit status (1 when anything differs).
int check_pictures(const std::string& dir, const std::vector<ptm::pictures::Picture>& pictures) {
  std::set<std::string> unmade = ptm::pictures::svg_files(dir);
  int differing = 0;
  for (const ptm::pictures::Picture& picture : pictures) {
    unmade.erase(picture.file_name);
    const std::string path = dir + "/" + picture.file_name;
    const ptm::sample::Bytes committed = ptm::sample::read_file(path);
    if (std::string(committed.begin(), committed.end()) != picture.svg) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(),
                   committed.empty() ? "missing" : "differs from the screen it shows now");
      ++differing;
    }
  }
  for (const std::string& name : unmade) {
    std::fprintf(stderr, "%s/%s: no screen is pictured there any more\n", dir.c_str(),
                 name.c_str());
    ++differing;
  }
  if (differing != 0) {
    std::fprintf(stderr, "ptminstl_pictures: make the pictures again with %s\n", regenerate);
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!(argc == 2 && argv[1][0] != '-') && !check) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::vector<ptm::pictures::Picture> pictures;
  std::string error;
  if (!ptm::pictures::make_pictures(pictures, error)) {
    std::fprintf(stderr, "ptminstl_pictures: %s\n", error.c_str());
    return 1;
  }
  const std::string dir = argv[argc - 1];
  return check ? check_pictures(dir, pictures) : write_pictures(dir, pictures);
}
