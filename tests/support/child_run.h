// Checks that must run in a process of their own: under a resource limit that would hurt the
// test process, or as an ordinary user, since root may write any file whatever its mode.
#pragma once

#include <functional>

namespace ptm::test {

// Who the child is when `body` runs.
enum class ChildUser {
  same,     // the user the tests run as
  ordinary, // the ordinary user 65534 when the tests run as root, else the same user
};

// Runs `body` in a forked child as `user` and waits for it. Returns the child's exit status:
// body's result, 3 when root could not be given up, and -1 when no child could be started or
// it did not end by exiting.
int run_in_child(const std::function<int()>& body, ChildUser user = ChildUser::same);

} // namespace ptm::test
