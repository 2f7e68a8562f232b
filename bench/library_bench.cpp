// Benchmarks of the resource libraries: opening and walking a library of 65535 entries, next to
// a plain read of the same file, and removing the first entry of a 16 MiB library, which moves
// the whole rest of the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "ratio_files.h"
#include "reslib/resource_library.h"
#include "sample/sample_files.h"

namespace {

using ptm::sample::Bytes;
using ptm::sample::SampleEntry;

char bench_dir[] = "/tmp/ptm-bench-XXXXXX";

// Removes the benchmark files and their directory when the process ends.
void remove_bench_files() {
  for (const char* name : {"/FULL.RES", "/BIG.RES"}) {
    ::unlink((std::string(bench_dir) + name).c_str());
  }
  ::rmdir(bench_dir);
}

// The path of `name` in a directory of the benchmark's own.
std::string bench_file(const std::string& name) {
  static const bool made = [] {
    if (::mkdtemp(bench_dir) == nullptr) {
      std::abort();
    }
    std::atexit(remove_bench_files);
    return true;
  }();
  (void)made;
  return std::string(bench_dir) + "/" + name;
}

// Writes a library of 65535 entries with 0 to 15 data bytes each; returns its path.
const std::string& full_library() {
  static const std::string path = [] {
    std::vector<SampleEntry> entries;
    for (std::uint32_t i = 0; i < 65535; ++i) {
      entries.push_back({i % 3 == 0 ? "GRAF" : "TEXT", i, Bytes(i % 16, 0x5A)});
    }
    const std::string file = bench_file("FULL.RES");
    ptm::sample::write_file(file, ptm::sample::build_library(entries));
    return file;
  }();
  return path;
}

// Counts the entries a walk visits.
int count_entry(const ptm::EntryHeader&, ptm::LibraryHandle, std::uint16_t, void* context) {
  ++*static_cast<std::uint32_t*>(context);
  return 1;
}

void open_and_walk_65535_entries(benchmark::State& state) {
  const std::string& path = full_library();
  for (auto _ : state) {
    const ptm::LibraryHandle library = ptm::open_library(path.c_str());
    std::uint32_t visited = 0;
    const bool walked = ptm::for_each_entry(library, count_entry, &visited);
    ptm::close_library(library);
    if (!walked || visited != 65535) {
      state.SkipWithError("the walk failed");
    }
    benchmark::DoNotOptimize(visited);
  }
}
BENCHMARK(open_and_walk_65535_entries)->Unit(benchmark::kMillisecond);

// What the walk is measured against: opening the same file, reading it to its end with plain
// reads of 64 KiB, closing it.
void plain_read_of_the_same_file(benchmark::State& state) {
  const std::string& path = full_library();
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (fd < 0 || total == 0) {
      state.SkipWithError("the read failed");
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(plain_read_of_the_same_file)->Unit(benchmark::kMillisecond);

void find_absent_entry_in_65535(benchmark::State& state) {
  const ptm::LibraryHandle library = ptm::open_library(full_library().c_str());
  ptm::EntryHeader found;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ptm::find_entry(library, "PDRV", 0, found));
  }
  ptm::close_library(library);
}
BENCHMARK(find_absent_entry_in_65535)->Unit(benchmark::kMillisecond);

// Each iteration removes the first entry from a freshly written copy (the writing and opening
// are not timed).
void remove_first_entry_of_16_mib(benchmark::State& state) {
  const Bytes bytes =
      ptm::bench::sixteen_mib_main_library(static_cast<std::size_t>(state.range(0)));
  const std::string path = bench_file("BIG.RES");
  ptm::EntryHeader first;
  first.type = {'G', 'R', 'A', 'F'};
  first.id = 255;
  for (auto _ : state) {
    state.PauseTiming();
    ptm::sample::write_file(path, bytes);
    const ptm::LibraryHandle library = ptm::open_library(path.c_str());
    state.ResumeTiming();
    const bool removed = ptm::remove_entry(library, first);
    state.PauseTiming();
    ptm::close_library(library);
    state.ResumeTiming();
    if (!removed) {
      state.SkipWithError("the removal failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  ::unlink(path.c_str());
}
BENCHMARK(remove_first_entry_of_16_mib)
    ->Arg(65535)
    ->Arg(4096)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
