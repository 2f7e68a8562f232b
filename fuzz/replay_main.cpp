// Feeds every file of the directories or files named on the command line to the fuzz target
// once, so the seed corpus is replayed in ordinary test runs without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Returns the whole content of `path`; false when it cannot be read.
bool read_whole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  bytes.clear();
  std::uint8_t buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// Runs the target on one file; returns 1 when it could not be read.
int replay_file(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!read_whole(path, bytes)) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

// Runs the target on `path`, or on every file in it when it is a directory; returns the number
// of failures, and counts the inputs run in `inputs`.
int replay(const std::string& path, int& inputs) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    std::fprintf(stderr, "no such input: %s\n", path.c_str());
    return 1;
  }
  if (!S_ISDIR(info.st_mode)) {
    ++inputs;
    return replay_file(path);
  }
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    return 1;
  }
  int failures = 0;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") {
      failures += replay(path + "/" + name, inputs);
    }
  }
  ::closedir(dir);
  return failures;
}

} // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    failures += replay(argv[i], inputs);
  }
  std::printf("replayed %d inputs\n", inputs);
  return failures == 0 && inputs > 0 ? 0 : 1;
}
