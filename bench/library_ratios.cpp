// library_ratios: what the resource libraries cost the installer, side by side with `cat` of the
// same files in the same loop. It makes sample installations of its own, then runs interleaved
// rounds of: a start-up with 2 x 65,535 drivers and one with five (each a fresh process, timed
// to the first frame of the main menu), `cat` of the two driver libraries, one installation over
// a 16 MiB PTM.RES whose installed driver is its first entry (2 KiB and 100 bytes), `cat` of that
// PTM.RES, dd rewriting it in place with a sync and dd copying it into a new file with a sync
// that is then removed (what a journal of the file costs at least), and in this process a walk
// of 65,535 entries and a plain read of the same file. It prints the medians, their ratios, how
// far the rounds spread and the installer's peak memory.
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ratio_files.h"
#include "ratio_processes.h"
#include "reslib/resource_library.h"

namespace {

using namespace ptm::bench;
using ptm::sample::SampleEntry;

constexpr const char* usage =
    "usage: library_ratios [--rounds N] [--dir DIR] [--disk DIR] [--make DIR]\n"
    "  --rounds N  interleaved rounds (default 21)\n"
    "  --dir DIR   where the sample files go (default /dev/shm when it can be written, where a\n"
    "              sync costs nothing, else /tmp)\n"
    "  --disk DIR  also time the installations there, syncs and all\n"
    "  --make DIR  only make the sample installations under DIR (to run the installer there by\n"
    "              hand) and keep them\n"
    "Each DIR must exist; the files go into a fresh directory made inside it.\n";

// Counts the entries a walk visits.
int count_entry(const ptm::EntryHeader&, ptm::LibraryHandle, std::uint16_t, void* context) {
  ++*static_cast<std::uint32_t*>(context);
  return 1;
}

// Times `repeats` runs of `run`; returns the time of one.
double time_in_process(int repeats, const std::function<bool()>& run) {
  const double started = now();
  for (int i = 0; i < repeats; ++i) {
    if (!run()) {
      std::fprintf(stderr, "library_ratios: an in-process run failed\n");
      std::exit(1);
    }
  }
  return (now() - started) / repeats;
}

// Opens the library at `path`, walks its 65,535 entries and closes it.
bool walk_library(const std::string& path) {
  const ptm::LibraryHandle library = ptm::open_library(path.c_str());
  std::uint32_t visited = 0;
  const bool walked = ptm::for_each_entry(library, count_entry, &visited);
  ptm::close_library(library);
  return walked && visited == 65535;
}

// Opens the file at `path`, reads it to its end 64 KiB at a time and closes it.
bool read_plainly(const std::string& path) {
  static std::vector<char> buffer(65536);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ssize_t n = 0;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
  }
  return fd >= 0 && ::close(fd) == 0 && n == 0;
}

// The samples of one figure over the rounds.
struct Samples {
  std::vector<double> values;

  // Returns the median.
  double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  // Returns the half-width of the middle half of the samples, relative to the median.
  double spread() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const double m = median();
    return v.size() < 4 || m == 0 ? 0 : (v[v.size() * 3 / 4] - v[v.size() / 4]) / 2 / m;
  }
};

// Returns the first number of /proc/loadavg.
std::string load_average() {
  std::ifstream load("/proc/loadavg");
  std::string first;
  load >> first;
  return first;
}

// Returns "tmpfs" when `dir` lies on a file system in memory, else "on disk".
const char* file_system_of(const std::string& dir) {
  struct statfs info {};
  constexpr long tmpfs_magic = 0x01021994;
  return ::statfs(dir.c_str(), &info) == 0 && info.f_type == tmpfs_magic ? "tmpfs" : "on disk";
}

// The two installations timed in one place, with the bytes their PTM.RES starts from.
struct InstallPlace {
  std::string root;
  Bytes main_2k;
  Bytes main_100;
  Samples install_2k;
  Samples install_100;
  Samples cat_2k;
  Samples cat_100;
  Samples rewrite; // dd of the 2 KiB one's PTM.RES onto itself, with a sync
  Samples journal; // dd of it into a new file, with a sync, and rm of that file
};

// Makes the installation directories of `place`.
void make_install_place(InstallPlace& place, const Bytes& svga, const Bytes& printer) {
  make_installation(place.root + "/install-2k", place.main_2k, svga, printer);
  make_installation(place.root + "/install-100", place.main_100, svga, printer);
}

// Times one installation in `dir` over a PTM.RES written afresh from `main`; exits on failure.
double time_installation(const std::string& dir, const Bytes& main) {
  put(dir, "PTM.RES", main);
  ChildRun run;
  if (!run_installer_child(dir, true, run) || run.keys.size() < 5) {
    std::fprintf(stderr, "library_ratios: the installation in %s failed\n", dir.c_str());
    std::exit(1);
  }
  return run.keys[4] - run.keys[3]; // from the read that gave F10 to the main menu's
}

// Times one round of both installations in `place` and `cat` of their PTM.RES.
void time_install_round(InstallPlace& place) {
  place.install_2k.values.push_back(time_installation(place.root + "/install-2k", place.main_2k));
  place.cat_2k.values.push_back(time_cat({place.root + "/install-2k/PTM.RES"}));
  place.install_100.values.push_back(
      time_installation(place.root + "/install-100", place.main_100));
  place.cat_100.values.push_back(time_cat({place.root + "/install-100/PTM.RES"}));
  place.rewrite.values.push_back(time_rewrite(place.root + "/install-2k/PTM.RES"));
  place.journal.values.push_back(time_copy_and_removal(place.root + "/install-2k/PTM.RES"));
}

// Prints one line of figures: ours, the reference, their ratio and the spread of ours.
void print_row(const char* what, const Samples& ours, const Samples& reference) {
  const double a = ours.median();
  const double b = reference.median();
  std::printf("%-44s %8.2f ms %8.2f ms %7.2fx   ±%.0f%% / ±%.0f%%\n", what, a * 1e3, b * 1e3,
              b > 0 ? a / b : 0, ours.spread() * 100, reference.spread() * 100);
}

// What the command line asks for.
struct Options {
  int rounds = 21;
  std::string dir;
  std::string disk;
  std::string make; // only make the installations there
};

// Reads the options; exits with the usage on a mistake.
Options read_options(int argc, char** argv) {
  Options options;
  options.dir = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 < argc && arg == "--rounds") {
      options.rounds = std::atoi(argv[++i]);
    } else if (i + 1 < argc && arg == "--dir") {
      options.dir = argv[++i];
    } else if (i + 1 < argc && arg == "--disk") {
      options.disk = argv[++i];
    } else if (i + 1 < argc && arg == "--make") {
      options.make = argv[++i];
    } else {
      std::fputs(usage, stderr);
      std::exit(2);
    }
  }
  if (options.rounds < 1) {
    std::fputs(usage, stderr);
    std::exit(2);
  }
  return options;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "--child-start-up") == 0 ||
                    std::strcmp(argv[1], "--child-install") == 0)) {
    return run_child(argv[2], std::strcmp(argv[1], "--child-install") == 0);
  }
  const Options options = read_options(argc, argv);
  const std::string load_before = load_average();
  const std::string root = fresh_directory(options.make.empty() ? options.dir : options.make);
  const Bytes svga = five_svga();
  const Bytes printer = five_printer();
  make_installation(root + "/big", small_main_library(), largest_driver_library(true),
                    largest_driver_library(false));
  make_installation(root + "/five", small_main_library(), svga, printer);
  std::vector<InstallPlace> places(options.disk.empty() ? 1 : 2);
  places[0].root = root;
  if (!options.disk.empty()) {
    places[1].root = fresh_directory(options.disk);
  }
  for (InstallPlace& place : places) {
    place.main_2k = sixteen_mib_main_library(2048);
    place.main_100 = sixteen_mib_main_library(100);
    make_install_place(place, svga, printer);
  }
  std::vector<SampleEntry> small_entries;
  for (std::uint32_t i = 0; i < 65535; ++i) {
    small_entries.push_back({i % 3 == 0 ? "GRAF" : "TEXT", i, Bytes(i % 16, 0x5A)});
  }
  const std::string walk_file = root + "/WALK.RES";
  put(root, "WALK.RES", ptm::sample::build_library(small_entries));
  if (!options.make.empty()) {
    std::printf("%s\n", root.c_str());
    return 0;
  }

  Samples start_up_cost;
  Samples start_up_big;
  Samples start_up_five;
  Samples cat_libraries;
  Samples walk;
  Samples plain_read;
  long peak_big = 0;
  long peak_five = 0;
  long peak_session = 0;
  for (int round = 0; round < options.rounds; ++round) {
    ChildRun big;
    ChildRun five;
    if (!run_installer_child(root + "/big", false, big) ||
        !run_installer_child(root + "/five", false, five) || big.keys.empty() ||
        five.keys.empty()) {
      std::fprintf(stderr, "library_ratios: a start-up failed\n");
      return 1;
    }
    start_up_big.values.push_back(big.keys[0] - big.started);
    start_up_five.values.push_back(five.keys[0] - five.started);
    start_up_cost.values.push_back(start_up_big.values.back() - start_up_five.values.back());
    peak_big = std::max(peak_big, big.peak_kib);
    peak_five = std::max(peak_five, five.peak_kib);
    // A whole session with the largest libraries: the start-up and one installation.
    ChildRun session;
    put(root + "/big", "PTM.RES", small_main_library());
    if (!run_installer_child(root + "/big", true, session)) {
      std::fprintf(stderr, "library_ratios: the installation with the largest libraries failed\n");
      return 1;
    }
    peak_session = std::max(peak_session, session.peak_kib);
    cat_libraries.values.push_back(time_cat({root + "/big/PTMDRV.RES", root + "/big/PTMPDR.RES"}));
    for (InstallPlace& place : places) {
      time_install_round(place);
    }
    walk.values.push_back(time_in_process(10, [&] { return walk_library(walk_file); }));
    plain_read.values.push_back(time_in_process(10, [&] { return read_plainly(walk_file); }));
  }

  std::printf("Library I/O against cat: medians of %d interleaved rounds, load average %s at the "
              "start\nand %s at the end; files in %s (%s)\n\n",
              options.rounds, load_before.c_str(), load_average().c_str(), root.c_str(),
              file_system_of(root));
  std::printf("%-44s %11s %11s %8s   %s\n", "", "ptminstl", "cat", "ratio", "spread");
  print_row("start-up, 2 x 65,535 drivers (2 x 14 MiB)", start_up_cost, cat_libraries);
  std::printf(
      "  (the first frame of the main menu after %.2f ms, with five drivers after %.2f ms)\n",
      start_up_big.median() * 1e3, start_up_five.median() * 1e3);
  for (const InstallPlace& place : places) {
    std::printf("installation over a 16 MiB PTM.RES in %s (%s):\n", place.root.c_str(),
                file_system_of(place.root));
    print_row("  its first entry 2 KiB", place.install_2k, place.cat_2k);
    print_row("  its first entry 100 bytes", place.install_100, place.cat_100);
    std::printf("  (dd of PTM.RES onto itself with a sync: %.2f ms; the installation %.2fx that)\n",
                place.rewrite.median() * 1e3, place.install_2k.median() / place.rewrite.median());
    // What any journal of the whole file costs at least: the file written once more, into a
    // new file, made durable and removed again.
    std::printf("  (dd of PTM.RES into a new file with a sync, and rm of it: %.2f ms; with the dd\n"
                "   onto itself %.2f ms, the least a journal of the whole file costs: the "
                "installation %.2fx that)\n",
                place.journal.median() * 1e3,
                (place.rewrite.median() + place.journal.median()) * 1e3,
                place.install_2k.median() / (place.rewrite.median() + place.journal.median()));
  }
  std::printf("\n%-44s %11s %11s %8s   %s\n", "", "walk", "plain read", "ratio", "spread");
  print_row("65,535 entries (1.1 MiB), in this process", walk, plain_read);
  std::printf("\npeak memory of the installer (headless, in a child): %.2f MiB starting with the "
              "largest libraries,\n%.2f MiB with five drivers, %.2f MiB starting with the largest "
              "and installing a driver\n",
              static_cast<double>(peak_big) / 1024, static_cast<double>(peak_five) / 1024,
              static_cast<double>(peak_session) / 1024);
  std::printf("(spread: half the range of the middle half of the rounds, against the median)\n");
  for (const InstallPlace& place : places) {
    remove_tree(place.root);
  }
  return 0;
}
