// Helpers of the companion tests: runs of ptmcfg and ptmres in the test process, a sample
// installation to run them on, and the block of a PTM.EXE on file.
#pragma once

#include <string>
#include <vector>

#include "config/config_block.h"
#include "sample/sample_files.h"

namespace ptm::test {

// What one run of a companion did.
struct CompanionRun {
  int status = -1;
  std::string out; // its results, as standard output would get them
  std::string err; // its messages, as standard error would get them
};

// Runs ptmcfg with `args` in the current directory (back there afterwards, whatever -C did).
CompanionRun run_ptmcfg(const std::vector<std::string>& args);
// Runs ptmres likewise.
CompanionRun run_ptmres(const std::vector<std::string>& args);

// Writes a PTM.EXE holding `block`, and the sample libraries, into `dir`; false on failure.
bool write_installation(const std::string& dir, const ConfigBlock& block);
// The time the tests date a file back to, to tell later whether a run wrote it: 1 January 2000.
constexpr long long dated_back_to = 946684800;
// Sets the modification and access times of `path` to dated_back_to; false on failure.
bool date_back(const std::string& path);
// Returns the modification time of `path` in seconds, or -1 when it cannot be read.
long long modified_seconds(const std::string& path);
// Reads the block of the PTM.EXE at `path`; all zeros when the file is too short.
ConfigBlock block_on_file(const std::string& path);
// Writes `text` to `path`, replacing the file; false on failure.
bool write_text_file(const std::string& path, const std::string& text);
// Returns whether a file `path` exists.
bool file_exists(const std::string& path);
// The paths of the files of the fuzz corpora (every folder of fuzz/corpus), sorted.
std::vector<std::string> corpus_files();
// Returns the block of the fuzz input `bytes`: its bytes over and over through the 308, with
// the magic and the version of a valid block in front.
ConfigBlock corpus_block(const sample::Bytes& bytes);
// Returns `text` read by a real JSON parser (Python's json module) and written again with sorted
// keys and no blanks, so two texts of the same value compare equal; "invalid" when it is not one
// JSON value.
std::string parsed_json(const std::string& text);
// Returns the value at `path` (member names and array indexes joined by dots: "drivers.svga.copy")
// of the JSON `text`, read by Python's json module and written as parsed_json writes it;
// "missing" when there is no such value, "invalid" when `text` is not one JSON value.
std::string json_at(const std::string& text, const std::string& path);

} // namespace ptm::test
