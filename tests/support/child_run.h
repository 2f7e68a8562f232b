// Checks that must run in a process of their own: under a resource limit that would hurt the
// test process, as an ordinary user, or where a signal is to end the process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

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
// Runs `body` in a forked child and waits for it, ending it with SIGALRM should it take more
// than `hang_seconds` (so a run that hangs fails instead of holding up the tests); true with
// the text body returned in `text` when the child ended by itself.
bool text_of_child(const std::function<std::string()>& body, std::string& text,
                   unsigned hang_seconds = 60);
// Starts a child that takes the exclusive lock (flock) of the file `path` and lets it go again,
// over and over, until it is killed; returns its process id, or -1.
pid_t toggle_lock_in_child(const std::string& path);
// Waits until the process `pid` sleeps in the system call `number` on the descriptor `fd`, as
// its system call entry in /proc tells (where that cannot be read, until it sleeps at all);
// false when it did not within five seconds.
bool wait_until_sleeping_in(pid_t pid, long number, int fd);

} // namespace ptm::test
