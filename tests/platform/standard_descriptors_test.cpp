// The standard descriptors a caller left closed are put on /dev/null before anything is opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/standard_descriptors.h"
#include "support/child_run.h"

namespace ptm {
namespace {

// Tells whether `fd` is open on /dev/null.
bool on_dev_null(int fd) {
  struct stat null_info {};
  struct stat fd_info {};
  return ::stat("/dev/null", &null_info) == 0 && ::fstat(fd, &fd_info) == 0 &&
         fd_info.st_rdev == null_info.st_rdev && S_ISCHR(fd_info.st_mode);
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNullAndOpenOnesKept) {
  const std::vector<std::vector<int>> closed_sets = {{1}, {2}, {0, 1, 2}, {0, 2}, {}};
  for (const std::vector<int>& closed : closed_sets) {
    SCOPED_TRACE(testing::Message()
                 << closed.size() << " closed, first " << (closed.empty() ? -1 : closed[0]));
    const int status = test::run_in_child([&] {
      struct stat kept[3]{};
      for (int fd = 0; fd <= 2; ++fd) {
        ::fstat(fd, &kept[fd]);
      }
      for (int fd : closed) {
        ::close(fd);
      }
      if (!open_missing_standard_descriptors()) {
        return 1;
      }
      for (int fd = 0; fd <= 2; ++fd) {
        const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        struct stat now {};
        if (::fstat(fd, &now) != 0) {
          return 2;
        }
        if (was_closed ? !on_dev_null(fd) : now.st_ino != kept[fd].st_ino) {
          return 3;
        }
      }
      // A file opened now gets a number of its own.
      const int file = ::open("/dev/null", O_RDONLY);
      return file > 2 ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
  }
}

} // namespace
} // namespace ptm
