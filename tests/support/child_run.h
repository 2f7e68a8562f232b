// Checks that must run in a process of their own: under a resource limit that would hurt the
// test process, as an ordinary user, or where a signal is to end the process.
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
// Runs `body` in a forked child, with no core file should it dump one, and waits for it to end;
// returns its wait status (WIFSIGNALED and WTERMSIG tell a signal's end), or -1 when no child
// could be started.
int wait_status_of_child(const std::function<int()>& body);

} // namespace ptm::test
