// In-process runs of the companions, and the files they are run on.
#include "companion_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

ConfigBlock block_on_file(const std::string& path) {
  const sample::Bytes bytes = sample::read_file(path);
  ConfigBlock block;
  if (bytes.size() >= config_block_offset + config_block_size) {
    std::copy_n(bytes.begin() + config_block_offset, config_block_size, block.bytes.begin());
  }
  return block;
}

bool write_text_file(const std::string& path, const std::string& text) {
  return sample::write_file(path, sample::Bytes(text.begin(), text.end()));
}

std::string parsed_json(const std::string& text) {
  char name[] = "/tmp/ptm-json-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return "no file for the parser";
  }
  ::close(fd);
  const std::string command =
      std::string("PYTHONIOENCODING=utf-8 /usr/bin/python3 -c 'import json, sys\n"
                  "try:\n"
                  "  print(json.dumps(json.load(sys.stdin), sort_keys=True, "
                  "separators=(\",\", \":\"), ensure_ascii=False))\n"
                  "except ValueError:\n"
                  "  print(\"invalid\")' < ") +
      name;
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

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

} // namespace ptm::test
