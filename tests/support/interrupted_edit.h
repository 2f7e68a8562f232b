// Journals as a crash leaves them, made by the edits themselves: an installation or a save run in
// a child process in an installation's directory and cut off there (the child ends, as a kill
// ends it) or held (the child waits, its locks held) at a chosen change it makes to a file once
// its journal is durable. The journal's bytes are the engine's own, whatever its format.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "config/config_block.h"
#include "model/driver_catalog.h"
#include "platform/file_io.h"

namespace ptm::test {

// One change an edit makes, as the child sees it.
struct EditStep {
  unsigned index = 0; // 0: its journal has just become durable (no file written yet); then one
                      // for each write, sync or cut of another file that follows
  FileEventKind kind = FileEventKind::directory_sync;
};

// Picks the step an edit is cut off or held at: the first one for which it returns true.
using EditStop = std::function<bool(const EditStep& step)>;
// Stops at the step of index `index`.
EditStop at_step(unsigned index);

// Installs the driver named `name` of `kind` into PTM.RES of the current directory as F10 on the
// installer's driver screen does; true when it was installed.
bool install_driver_named(DriverKind kind, const std::string& name);
// Saves `block` into PTM.EXE of the current directory as F10 at the installer's main menu does;
// true when it was saved.
bool save_block(const ConfigBlock& block);

// Runs `edit` in a child process in `directory` and ends the child at the step `stop` picks, as
// a kill would; true when it ended there, its journal left behind; false when the edit ended
// first or the child could not be run.
bool cut_off_edit(const std::string& directory, const std::function<bool()>& edit,
                  const EditStop& stop);

// An edit held in its child process.
struct HeldEdit {
  pid_t pid = -1;
  int resume = -1; // written to let it go on
};
// Runs `edit` in a child process in `directory` and holds it at the step `stop` picks; true once
// it waits there (its locks held), false when the edit ended first or could not be run.
bool hold_edit(const std::string& directory, const std::function<bool()>& edit,
               const EditStop& stop, HeldEdit& held);
// Lets the held edit go on and waits for it to end; true when the edit succeeded.
bool resume_edit(HeldEdit& held);

} // namespace ptm::test
