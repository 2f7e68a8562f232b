// The scripts of the pictures, and the run that takes one: a fresh sample installation in a
// temporary directory, the installer on the headless backend with the script's keys, the
// screen kept at every key read, and the one the picture shows checked before it is used.
#include "pictures/screen_pictures.h"

#include <dirent.h>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/backend.h"
#include "console/headless.h"
#include "main/main_flow.h"
#include "pictures/screen_svg.h"
#include "sample/sample_files.h"

namespace ptm::pictures {
namespace {

// What a picture shows and how its run gets there.
struct Script {
  const char* name;
  const char* title;
  std::vector<KeyCode> keys;    // pressed before the picture is taken
  std::vector<KeyCode> closing; // pressed after it, so the run ends with an abort
  int row;                      // a row (from 1) of the picture ...
  const char* shows;            // ... that must hold this text (code page 437)
  void (*at_last_key)();        // when set, run as the last of `keys` is read
  void (*after_picture)();      // when set, run once the picture is taken
};

// Makes the next write to PTM.RES past its entries fail, as on a full disk: the file may not
// grow beyond where the append of a printer driver would start.
void limit_file_size() {
  const sample::Bytes library = sample::read_file("PTM.RES");
  const std::size_t installed = 10 + sample::library_entry_data(library, "PDRV", 0).size();
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = library.size() - installed;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Lifts the file size limit again.
void lift_file_size_limit() {
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_FSIZE, &limit);
}

const Script scripts[] = {
    {"main-menu",
     "ptminstl: the main menu",
     {},
     {key::f9},
     14,
     "F10: SAVE CONFIGURATION",
     nullptr,
     nullptr},
    {"run-time-defaults",
     "ptminstl: RUN TIME DEFAULTS, the cursor on Beep when done",
     {key::f1, key::down, key::down, key::down, key::down, key::down, key::down},
     {key::f9, key::f9},
     8,
     "Beep when done: NO",
     nullptr,
     nullptr},
    {"field-editor",
     "ptminstl: RUN TIME DEFAULTS, the default export path open in the field editor",
     {key::f1, key::end, key::up, key::up, key::enter},
     {key::enter, key::f9, key::f9},
     20,
     "C:\\PICTURES\\EXPORT\\_",
     nullptr,
     nullptr},
    {"super-vga-drivers",
     "ptminstl: SUPER VGA DRIVERS, the installed driver marked",
     {key::f2},
     {key::f9, key::f9},
     14,
     "\xF0 Kestrel Prism 640",
     nullptr,
     nullptr},
    {"printer-drivers",
     "ptminstl: PRINTER DRIVERS, the installed driver marked",
     {key::f3},
     {key::f9, key::f9},
     5,
     "\xF0 Bramble Inkline 24",
     nullptr,
     nullptr},
    {"write-error",
     "ptminstl: PRINTER DRIVERS, an installation that failed on a full disk",
     {key::f3, key::down, key::enter, key::f10},
     {key::enter, key::f9},
     25,
     "Write error",
     limit_file_size,
     lift_file_size_limit},
};

// The run in progress: its script and keys, for the terminal opener and the key reads.
const Script* running = nullptr;
std::vector<KeyCode> running_keys;
std::size_t key_reads = 0;

// At every key read: runs the script's actions at the reads they belong to.
void at_key_read() {
  const std::size_t read = key_reads++;
  if (running->at_last_key != nullptr && read + 1 == running->keys.size()) {
    running->at_last_key();
  }
  if (running->after_picture != nullptr && read == running->keys.size()) {
    running->after_picture();
  }
}

// The terminal opener of the runs: the headless backend with the running script's keys.
bool open_headless(std::string&) {
  start_headless(std::move(running_keys), recording(at_key_read));
  return true;
}

// Swallows the closing message of a run.
void discard(const char*, std::size_t) {}

// Removes one file or directory met by nftw; returns 0 so the walk goes on.
int remove_one(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Runs the installer on the headless backend in `dir`, a fresh sample installation, with the
// keys of `script`; returns the exit status, or -1 when the directory could not be entered.
int run_in(const std::string& dir, const Script& script) {
  char previous[PATH_MAX];
  if (::getcwd(previous, sizeof previous) == nullptr || ::chdir(dir.c_str()) != 0) {
    return -1;
  }
  running = &script;
  running_keys = script.keys;
  running_keys.insert(running_keys.end(), script.closing.begin(), script.closing.end());
  key_reads = 0;
  set_stdout_sink(discard);
  const int status = run_installer(open_headless);
  set_stdout_sink(nullptr);
  running = nullptr;
  return ::chdir(previous) == 0 ? status : -1;
}

// Tells whether row `row` (from 1) of `model` holds the code page 437 text `text`.
bool row_shows(const ScreenModel& model, int row, const char* text) {
  std::string cells;
  for (const Cell& cell : model.cells[row - 1]) {
    cells += static_cast<char>(cell.ch);
  }
  return cells.find(text) != std::string::npos;
}

// Returns the directory for a fresh sample installation, made empty; empty when none could be.
std::string fresh_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ptm-pictures-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Makes the picture of `script`; false with the reason in `error`.
bool take_picture(const Script& script, Picture& picture, std::string& error) {
  const std::string dir = fresh_directory();
  if (dir.empty() || !sample::make_sample_directory(dir, {})) {
    error = std::string("cannot make a sample installation for ") + script.name;
    return false;
  }
  const int status = run_in(dir, script);
  ::nftw(dir.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
  const HeadlessStats& stats = headless_stats();
  const std::size_t at = script.keys.size();
  const bool ran = status == exit_aborted && !stats.ran_dry && stats.frames.size() > at;
  if (!ran || !row_shows(stats.frames[at], script.row, script.shows)) {
    error = std::string("the run of ") + script.name + " did not show what its picture shows" +
            (ran ? "" : " (it did not end as scripted)");
    stop_headless();
    return false;
  }
  picture.file_name = std::string(script.name) + ".svg";
  picture.svg = screen_svg(stats.frames[at], script.title);
  stop_headless();
  return true;
}

} // namespace

bool make_pictures(std::vector<Picture>& pictures, std::string& error) {
  // A write past the file size limit must come back short, not end this process.
  std::signal(SIGXFSZ, SIG_IGN);
  pictures.clear();
  for (const Script& script : scripts) {
    Picture picture;
    if (!take_picture(script, picture, error)) {
      return false;
    }
    pictures.push_back(std::move(picture));
  }
  return true;
}

std::set<std::string> svg_files(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0) {
        names.insert(name);
      }
    }
    ::closedir(d);
  }
  return names;
}

} // namespace ptm::pictures
