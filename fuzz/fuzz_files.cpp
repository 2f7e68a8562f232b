// The fuzz targets' working directory under /tmp and the files written into it.
#include "fuzz_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>

namespace ptm::fuzz {
namespace {

char directory_template[] = "/tmp/ptm-fuzz-XXXXXX";

// Removes one file or directory met by nftw; returns 0 so the walk goes on.
int remove_one(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Removes the working directory and everything in it.
void remove_work_directory() {
  ::nftw(directory_template, remove_one, 8, FTW_DEPTH | FTW_PHYS);
}

} // namespace

const std::string& work_directory() {
  static const std::string path = [] {
    if (::mkdtemp(directory_template) == nullptr) {
      std::abort();
    }
    std::atexit(remove_work_directory);
    return std::string(directory_template);
  }();
  return path;
}

bool write_work_file(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::string path = work_directory() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < size;) {
    const ssize_t put = ::write(fd, data + done, size - done);
    ok = put > 0;
    done += ok ? static_cast<std::size_t>(put) : 0;
  }
  return ::close(fd) == 0 && ok;
}

int lowest_free_descriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
  }
  return fd;
}

} // namespace ptm::fuzz
