// In-process runs of the companions, and the files they are run on.
#include "companion_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "companions/command_line.h"
#include "companions/programs.h"
#include "sample/sample_drivers.h"

namespace ptm::test {
namespace {

// Runs `program` on `args` and goes back to the directory it was started in.
CompanionRun run(const ProgramSpec& program, const std::vector<std::string>& args) {
  // Held as a descriptor because -C in the arguments can move the whole test process to another
  // directory; fchdir later returns through it without needing a path.
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Output output;
  CompanionRun result;
  result.status = run_program(program, args, output);
  result.out = output.out;
  result.err = output.err;
  if (here >= 0) {
    (void)!::fchdir(here);
    ::close(here);
  }
  return result;
}

} // namespace

CompanionRun run_ptmcfg(const std::vector<std::string>& args) {
  return run(ptmcfg_program, args);
}

CompanionRun run_ptmres(const std::vector<std::string>& args) {
  return run(ptmres_program, args);
}

bool write_installation(const std::string& dir, const ConfigBlock& block) {
  return sample::write_file(dir + "/PTM.EXE", sample::sample_exe(block)) &&
         sample::write_sample_driver_libraries(dir);
}

bool date_back(const std::string& path) {
  // The first element is the access time and the second the modification time. With zero
  // nanoseconds, modified_seconds gives back exactly dated_back_to.
  const timespec times[2] = {{dated_back_to, 0}, {dated_back_to, 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

long long modified_seconds(const std::string& path) {
  struct stat info {};
  // Fractions of a second are dropped, so two writes within the same second look alike here.
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_mtim.tv_sec) : -1;
}

ConfigBlock block_on_file(const std::string& path) {
  const sample::Bytes bytes = sample::read_file(path);
  ConfigBlock block;
  // The file must reach the end of the block, not just its start, so the copy never reads past the
  // bytes.
  if (bytes.size() >= config_block_offset + config_block_size) {
    std::copy_n(bytes.begin() + config_block_offset, config_block_size, block.bytes.begin());
  }
  return block;
}

bool write_text_file(const std::string& path, const std::string& text) {
  return sample::write_file(path, sample::Bytes(text.begin(), text.end()));
}

namespace {

// Returns what the Python program `script` prints, given the file of `text` as standard input
// and `argument` as its one argument, without its last line end.
std::string python_on(const std::string& script, const std::string& text,
                      const std::string& argument) {
  // mkstemp replaces the X's in place, so this has to be a writable array; it then names the file
  // for the shell and for unlink.
  char name[] = "/tmp/ptm-json-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return "no file for the parser";
  }
  ::close(fd);
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: a'b becomes 'a'\''b'.
  for (char c : argument) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  // The script is quoted without escaping, so it must contain no single quote. The encoding is set
  // because json_walk prints characters beyond ASCII as they are, whatever the locale.
  const std::string command =
      "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c '" + script + "' " + quoted + "' < " + name;
  std::string parsed;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      parsed += buffer;
    }
    ::pclose(pipe);
  }
  ::unlink(name);
  if (!parsed.empty() && parsed.back() == '\n') {
    parsed.pop_back();
  }
  return parsed;
}

// Reads standard input as JSON, walks the path of its argument (empty: the whole value) and
// prints what it finds compactly with sorted keys.
constexpr const char* json_walk =
    "import json, sys\n"
    "try:\n"
    "  value = json.load(sys.stdin)\n"
    "except ValueError:\n"
    "  print(\"invalid\"); sys.exit()\n"
    "for step in [s for s in sys.argv[1].split(\".\") if s]:\n"
    "  try:\n"
    "    value = value[int(step)] if isinstance(value, list) else value[step]\n"
    "  except (KeyError, IndexError, ValueError, TypeError):\n"
    "    print(\"missing\"); sys.exit()\n"
    "print(json.dumps(value, sort_keys=True, separators=(\",\", \":\"), ensure_ascii=False))";

} // namespace

std::string parsed_json(const std::string& text) {
  // An empty path leaves no steps to walk, so the whole value is printed.
  return python_on(json_walk, text, "");
}

std::string json_at(const std::string& text, const std::string& path) {
  // A step is an index where the value reached is a list, otherwise a key: "a.1" on {"a":[5,7]}
  // gives 7. A string comes back with its JSON quotes.
  return python_on(json_walk, text, path);
}

std::vector<std::string> corpus_files() {
  const std::string corpus = std::string(PTM_SOURCE_DIR) + "/fuzz/corpus";
  std::vector<std::string> files;
  DIR* top = ::opendir(corpus.c_str());
  while (const dirent* folder = top != nullptr ? ::readdir(top) : nullptr) {
    const std::string path = corpus + "/" + folder->d_name;
    // Skipping names that begin with a dot leaves out "." and ".."; a plain file here fails to
    // open as a directory and is passed over.
    DIR* inner = folder->d_name[0] == '.' ? nullptr : ::opendir(path.c_str());
    while (const dirent* file = inner != nullptr ? ::readdir(inner) : nullptr) {
      struct stat info {};
      const std::string name = path + "/" + file->d_name;
      if (::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        files.push_back(name);
      }
    }
    if (inner != nullptr) {
      ::closedir(inner);
    }
  }
  if (top != nullptr) {
    ::closedir(top);
  }
  // readdir promises no order, so sorting keeps the list the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

ConfigBlock corpus_block(const sample::Bytes& bytes) {
  ConfigBlock block = sample::sample_block();
  // The first ten bytes stay those of the sample block. Three input bytes a, b, c put a at 10, 13,
  // 16 and so on; an empty input leaves the sample block whole and avoids a modulo by zero.
  for (std::size_t k = 10; k < config_block_size && !bytes.empty(); ++k) {
    block.bytes[k] = bytes[(k - 10) % bytes.size()];
  }
  return block;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return ::lstat(path.c_str(), &info) == 0;
}

} // namespace ptm::test
