// Cutting an edit off, or holding it, in a child process by watching the file changes it makes.
#include "support/interrupted_edit.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <memory>

#include "model/target_file.h"
#include "platform/cp437.h"
#include "platform/file_lookup.h"
#include "reslib/journal.h"
#include "reslib/resource_library.h"
#include "screens/driver_install.h"

namespace ptm::test {
namespace {

// In the child: watches the edit's changes and calls `reached` at the step `stop` picks.
void watch_steps(const EditStop& stop, const std::function<void()>& reached) {
  struct Progress {
    FileHandle journal = 0;
    bool durable = false;
    unsigned index = 0;
  };
  auto progress = std::make_shared<Progress>();
  watch_file_writes([progress, stop, reached](const FileEvent& event) {
    Progress& at = *progress;
    if (event.kind == FileEventKind::create && event.path != nullptr &&
        equal_ignoring_ascii_case(name_of(event.path), journal_file_name)) {
      at = Progress{event.handle, false, 0};
      return;
    }
    if (at.journal == 0) {
      return;
    }
    bool step = false;
    if (!at.durable && event.kind == FileEventKind::directory_sync) {
      at.durable = true;
      step = true;
    } else if (at.durable && event.handle != at.journal &&
               (event.kind == FileEventKind::write || event.kind == FileEventKind::sync ||
                event.kind == FileEventKind::truncate)) {
      ++at.index;
      step = true;
    }
    if (step && stop(EditStep{at.index, event.kind})) {
      reached();
    }
  });
}

// Starts a child in `directory` that runs `edit` while `watch_steps` watches it, first closing
// the parent's descriptors `parent_only` (-1: none); returns its pid, or -1. The child exits with
// 0 when `edit` succeeded, 1 when it failed.
pid_t start_child(const std::string& directory, const std::function<bool()>& edit,
                  const EditStop& stop, const std::function<void()>& reached,
                  std::initializer_list<int> parent_only = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int fd : parent_only) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
    if (::chdir(directory.c_str()) != 0) {
      ::_exit(120);
    }
    watch_steps(stop, reached);
    ::_exit(edit() ? 0 : 1);
  }
  return pid;
}

} // namespace

EditStop at_step(unsigned index) {
  return [index](const EditStep& step) { return step.index == index; };
}

bool install_driver_named(DriverKind kind, const std::string& name) {
  const LibraryHandle main = open_library(resolve_file_name(main_library_name).c_str());
  LibraryHandle drivers = open_library(resolve_file_name(kind_info(kind).library_name).c_str());
  DriverCatalog catalog;
  bool installed = false;
  if (main != 0 && drivers != 0 && build_catalog(kind, drivers, catalog)) {
    const int index = find_catalog_name(catalog, name);
    installed = index >= 0 && replace_driver(kind, main, drivers, catalog,
                                             static_cast<std::uint16_t>(index)) == 0;
  }
  release_catalog(catalog);
  for (const LibraryHandle library : {main, drivers}) {
    if (library != 0) {
      close_library(library);
    }
  }
  return installed;
}

bool save_block(const ConfigBlock& block) {
  TargetFile file;
  if (!open_target(file, resolve_file_name("PTM.EXE").c_str())) {
    return false;
  }
  const bool saved = write_target(file, config_block_offset, block.bytes.data(), config_block_size);
  close_target(file);
  return saved;
}

bool cut_off_edit(const std::string& directory, const std::function<bool()>& edit,
                  const EditStop& stop) {
  // The child ends at the step with a status no edit ends with.
  const pid_t pid = start_child(directory, edit, stop, [] { ::_exit(42); });
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 42;
}

bool hold_edit(const std::string& directory, const std::function<bool()>& edit,
               const EditStop& stop, HeldEdit& held) {
  // Close-on-exec: no program the test starts meanwhile keeps the child from seeing the end.
  int ready[2];
  int resume[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    return false;
  }
  if (::pipe2(resume, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return false;
  }
  const int ready_fd = ready[1];
  const int resume_fd = resume[0];
  held.pid = start_child(directory, edit, stop,
                         [ready_fd, resume_fd] {
                           char byte = 1;
                           (void)!::write(ready_fd, &byte, 1);
                           (void)!::read(resume_fd, &byte, 1);
                         },
                         {ready[0], resume[1]});
  ::close(ready[1]);
  ::close(resume[0]);
  held.resume = resume[1];
  char byte = 0;
  const bool waiting = held.pid > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!waiting) {
    resume_edit(held);
  }
  return waiting;
}

bool resume_edit(HeldEdit& held) {
  if (held.resume >= 0) {
    ::close(held.resume); // the child's read ends
    held.resume = -1;
  }
  int status = 0;
  const bool ended = held.pid > 0 && ::waitpid(held.pid, &status, 0) == held.pid;
  held.pid = -1;
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ptm::test
