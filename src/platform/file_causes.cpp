// The wording of every cause a file cannot be used for, one table of words and a few numbers.
#include "platform/file_causes.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <unistd.h>

#include "platform/file_lookup.h"
#include "platform/visible_text.h"

namespace ptm {
namespace {

constexpr const char* count_words[] = {"no",  "one",   "two",   "three", "four", "five",
                                       "six", "seven", "eight", "nine",  "ten"};

// Returns `count` as the word a sentence uses for it, or in digits above ten.
std::string count_text(std::size_t count) {
  return count < std::size(count_words) ? count_words[count] : std::to_string(count);
}

// Returns the current directory, or "." when it cannot be told.
std::string current_directory() {
  std::string path(4096, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE || path.size() > (1u << 20)) {
      return ".";
    }
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  return path;
}

// Returns the names of `matches` joined by commas, each made visible.
std::string names_text(const std::vector<std::string>& matches) {
  std::string out;
  for (const std::string& name : matches) {
    out += (out.empty() ? "" : ", ") + visible_text(name);
  }
  return out;
}

// Returns the words of `problem` behind the file's name.
std::string cause_words(const FileProblem& problem) {
  switch (problem.cause) {
    case FileCause::none:
      return {};
    case FileCause::missing:
      return "no such file in " + visible_text(problem.directory);
    case FileCause::several:
      return count_text(problem.matches.size()) + " files match: " + names_text(problem.matches);
    case FileCause::not_regular:
      return "not a regular file";
    case FileCause::read_only:
      return "read-only";
    case FileCause::in_use:
      return "in use by another program (a running " PTM_EDITOR_NAMES ")";
    case FileCause::too_short:
      return std::to_string(problem.size) + " bytes, too short to hold the settings";
    case FileCause::system:
      return std::strerror(problem.error);
  }
  return {};
}

} // namespace

FileProblem file_problem(FileCause cause) {
  FileProblem problem;
  problem.cause = cause;
  return problem;
}

FileProblem system_problem(int error, std::string_view directory) {
  FileProblem problem;
  switch (error) {
    case ENOENT:
      problem.cause = FileCause::missing;
      problem.directory = directory;
      break;
    case EISDIR: // a directory asked for writing
    case ENXIO:  // a socket, or a device with nothing behind it
      problem.cause = FileCause::not_regular;
      break;
    default:
      problem.cause = FileCause::system;
      problem.error = error;
  }
  return problem;
}

std::string directory_shown_for(std::string_view path) {
  return path.find('/') == std::string_view::npos ? current_directory()
                                                  : directory_of(std::string(path));
}

std::string located_path(std::string_view path) {
  if (!path.empty() && path.front() == '/') {
    return std::string(path);
  }
  while (path.substr(0, 2) == "./") {
    path.remove_prefix(2);
  }
  const std::string here = current_directory();
  return here + (here.back() == '/' ? "" : "/") + std::string(path);
}

std::string write_failure_text(int error) {
  // Past a file size limit (ulimit -f) the system says only "File too large".
  return error == EFBIG ? std::string(std::strerror(error)) + " (file size limit exceeded)"
                        : std::string(std::strerror(error));
}

std::string file_problem_text(std::string_view name, const FileProblem& problem) {
  if (problem.cause == FileCause::none) {
    return {};
  }
  return visible_text(name) + ": " + cause_words(problem);
}

} // namespace ptm
