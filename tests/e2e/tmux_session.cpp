// The tmux sessions of the end-to-end tests: one private server per session, driven by
// running the tmux client with an argument list (no shell between us and tmux).
#include "tmux_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace ptm::e2e {
namespace {

constexpr const char* session_name = "e2e";
constexpr int poll_ms = 20;
constexpr int settle_ms = 75;

using Clock = std::chrono::steady_clock;

// Returns the whole of the file at `path`, or an empty string.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs tmux with `args` on the session's server; returns its exit status, its standard
// output in `out` when given. The output goes through a file, not a pipe: a server started
// by this client keeps the client's descriptors, so a pipe would never reach its end.
int run_tmux(const TmuxSession& session, const std::vector<std::string>& args,
             std::string* out = nullptr) {
  const std::string out_path = session.control_dir + "/tmux.out";
  const pid_t pid = ::fork();
  if (pid < 0) {
    return -1;
  }
  if (pid == 0) {
    ::unsetenv("TMUX"); // a test run from inside tmux must not count as nesting
    const int null_fd = ::open("/dev/null", O_RDWR);
    const int out_fd =
        out != nullptr ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
    ::dup2(null_fd, 0);
    ::dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    ::dup2(null_fd, 2);
    std::vector<std::string> full = {"tmux", "-L", session.server, "-f", "/dev/null"};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : full) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    ::execvp("tmux", argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (out != nullptr) {
    *out = file_text(out_path);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Removes one file or directory met by nftw; returns 0 so the walk goes on.
int remove_one(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Makes a fresh directory for the session's files; returns its path, or empty on failure.
std::string make_control_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp");
  pattern += "/ptm-e2e-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Returns the last path component of `path`.
std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the shell command that runs `command` in `directory` with its output and status
// going to the session's files (the status through a rename, so it is never read half done).
// The shell catches Ctrl+C and the terminating signals only to outlive the command and
// report how it ended.
std::string wrapped_command(const TmuxSession& session, const std::string& directory,
                            const std::string& command) {
  const std::string dir = session.control_dir;
  return "trap : INT QUIT TERM HUP; cd " + shell_quote(directory) + " && ( " + command + " ) >" +
         shell_quote(dir + "/stdout") + " 2>" + shell_quote(dir + "/stderr") + "; echo $? >" +
         shell_quote(dir + "/status.part") + "; mv " + shell_quote(dir + "/status.part") + " " +
         shell_quote(dir + "/status");
}

// Returns the target naming the one pane of the session.
std::string target() {
  return std::string("=") + session_name + ":";
}

// Returns the pid of the pane's shell, which leads the process group the command runs in;
// 0 when tmux does not tell.
int pane_shell(const TmuxSession& session) {
  std::string out;
  if (run_tmux(session, {"display-message", "-p", "-t", target(), "#{pane_pid}"}, &out) != 0) {
    return 0;
  }
  return std::atoi(out.c_str());
}

// Tells whether a live (not zombie) process is in the process group `group`. Zombies count
// as gone: where nothing reaps orphans they would stay forever.
bool group_alive(int group) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    return ::kill(-group, 0) == 0;
  }
  bool alive = false;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
      continue;
    }
    const std::string stat = file_text(std::string("/proc/") + entry->d_name + "/stat");
    const std::size_t close = stat.rfind(')');
    char state = 0;
    int ppid = 0;
    int pgrp = 0;
    if (close != std::string::npos &&
        std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 &&
        pgrp == group && state != 'Z' && state != 'X') {
      alive = true;
      break;
    }
  }
  ::closedir(proc);
  return alive;
}

// Waits until no process of the group led by `leader` is left (the command may still be
// closing its files after the hangup), killing them at the deadline.
void wait_group_gone(int leader) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(default_deadline_ms);
  while (leader > 1 && group_alive(leader)) {
    if (Clock::now() >= deadline) {
      ::kill(-leader, SIGKILL);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

} // namespace

TmuxSession::~TmuxSession() {
  kill_session(*this);
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool start_session(TmuxSession& session, const std::string& directory, const std::string& command,
                   const SessionOptions& options) {
  kill_session(session);
  session.control_dir = make_control_dir();
  if (session.control_dir.empty()) {
    return false;
  }
  session.server = "ptm-" + std::to_string(::getpid()) + "-" + base_name(session.control_dir);
  // The pane stays after the command ends, so its last screen can still be captured.
  std::vector<std::string> args = {"start-server",
                                   ";",
                                   "set-option",
                                   "-g",
                                   "remain-on-exit",
                                   "on",
                                   ";",
                                   "set-option",
                                   "-g",
                                   "default-shell",
                                   "/bin/sh",
                                   ";",
                                   "new-session",
                                   "-d",
                                   "-s",
                                   session_name,
                                   "-x",
                                   std::to_string(options.columns),
                                   "-y",
                                   std::to_string(options.rows),
                                   "-e",
                                   "LC_ALL=C.UTF-8"};
  for (const std::string& pair : options.environment) {
    args.push_back("-e");
    args.push_back(pair);
  }
  args.push_back(wrapped_command(session, directory, command));
  session.running = true;
  if (run_tmux(session, args) != 0) {
    kill_session(session);
    return false;
  }
  return true;
}

bool send_keys(const TmuxSession& session, std::initializer_list<std::string> key_names) {
  std::vector<std::string> args = {"send-keys", "-t", target()};
  args.insert(args.end(), key_names.begin(), key_names.end());
  return run_tmux(session, args) == 0;
}

bool send_text(const TmuxSession& session, const std::string& text) {
  return run_tmux(session, {"send-keys", "-t", target(), "-l", text}) == 0;
}

bool send_bytes(const TmuxSession& session, const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", target(), "-H"};
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    args.push_back(hex);
  }
  return run_tmux(session, args) == 0;
}

bool send_signal(const TmuxSession& session, int signal_number) {
  const int shell = pane_shell(session);
  return shell > 1 && ::kill(-shell, signal_number) == 0;
}

bool resize(const TmuxSession& session, int columns, int rows) {
  return run_tmux(session, {"resize-window", "-t", target(), "-x", std::to_string(columns), "-y",
                            std::to_string(rows)}) == 0;
}

std::string capture(const TmuxSession& session) {
  std::string out;
  run_tmux(session, {"capture-pane", "-p", "-N", "-t", target()}, &out);
  return out;
}

std::string capture_with_escapes(const TmuxSession& session) {
  std::string out;
  run_tmux(session, {"capture-pane", "-p", "-N", "-e", "-t", target()}, &out);
  return out;
}

bool read_cursor(const TmuxSession& session, PaneCursor& cursor) {
  std::string out;
  if (run_tmux(session,
               {"display-message", "-p", "-t", target(), "#{cursor_flag} #{cursor_x} #{cursor_y}"},
               &out) != 0) {
    return false;
  }
  int flag = 0;
  int x = 0;
  int y = 0;
  if (std::sscanf(out.c_str(), "%d %d %d", &flag, &x, &y) != 3) {
    return false;
  }
  cursor.visible = flag != 0;
  cursor.column = x + 1;
  cursor.row = y + 1;
  return true;
}

bool read_alternate_screen(const TmuxSession& session, bool& on) {
  std::string out;
  if (run_tmux(session, {"display-message", "-p", "-t", target(), "#{alternate_on}"}, &out) != 0 ||
      out.empty() || (out[0] != '0' && out[0] != '1')) {
    return false;
  }
  on = out[0] == '1';
  return true;
}

bool wait_until(const TmuxSession& session,
                const std::function<bool(const std::string&)>& condition, int deadline_ms,
                std::string* last) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    const std::string screen = capture(session);
    if (last != nullptr) {
      *last = screen;
    }
    if (condition(screen)) {
      return true;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

bool wait_for_text(const TmuxSession& session, const std::string& text, int deadline_ms,
                   std::string* last) {
  return wait_until(
      session, [&](const std::string& screen) { return screen.find(text) != std::string::npos; },
      deadline_ms, last);
}

bool wait_settled(const TmuxSession& session, std::string& screen, int deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  screen = capture(session);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    const std::string next = capture(session);
    const bool same = next == screen;
    screen = next;
    if (same) {
      return true;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
  }
}

bool wait_exit(const TmuxSession& session, int& status, int deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  const std::string path = session.control_dir + "/status";
  for (;;) {
    if (::access(path.c_str(), R_OK) == 0) {
      status = std::atoi(file_text(path).c_str());
      return true;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

std::string read_stdout(const TmuxSession& session) {
  return file_text(session.control_dir + "/stdout");
}

std::string read_stderr(const TmuxSession& session) {
  return file_text(session.control_dir + "/stderr");
}

void kill_session(TmuxSession& session) {
  if (session.running) {
    const int shell = pane_shell(session);
    run_tmux(session, {"kill-server"});
    if (shell > 1) {
      ::kill(-shell, SIGHUP); // the command's other processes, as a closed window would
    }
    wait_group_gone(shell);
    // The server leaves its socket behind when killed.
    const char* base = std::getenv("TMUX_TMPDIR");
    const std::string socket_dir = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                                   "/tmux-" + std::to_string(::getuid());
    ::unlink((socket_dir + "/" + session.server).c_str());
    session.running = false;
  }
  if (!session.control_dir.empty()) {
    ::nftw(session.control_dir.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    session.control_dir.clear();
  }
}

} // namespace ptm::e2e
