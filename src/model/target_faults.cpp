// The fault point of the PTM.EXE stream, put in front of its table before main in every program
// that links this file (one that calls fail_stream_call_at or stream_calls_made).
#include <stdio_ext.h>

#include <cerrno>
#include <csignal>

#include "model/target_file.h"
#include "platform/fault_point.h"
#include "platform/signals.h"
#include "platform/system_calls.h"

namespace ptm {
namespace {

// The stream calls the fault point stands in front of.
StreamCalls beneath{};

// What the fault point makes of the stream call it stands in front of.
enum class Verdict : std::uint8_t {
  go_on,
  fail,      // fails outright
  halve,     // a read or write of half its bytes, that then fails
  fail_after // is made, and then fails (a save whose flush or sync fails)
};

// The flush that stands in for the stream's next one: it drops the bytes the stream holds, as a
// failed flush drops them, and comes back interrupted; the table is then as it was.
int (*flush_beneath)(std::FILE*) = nullptr;
int interrupted_flush(std::FILE* stream) {
  replace_system_call("fflush", flush_beneath);
  flush_beneath = nullptr;
  ::__fpurge(stream);
  errno = EINTR;
  return EOF;
}

// Puts the stream's flush back, if the interrupted one has not come.
void end_flush_interruption() {
  if (flush_beneath != nullptr) {
    replace_system_call("fflush", flush_beneath);
    flush_beneath = nullptr;
  }
}

// Counts a stream call; returns what becomes of it. `writing`: the call is a save's write,
// which alone can be halved and have its sync fail or its first sync or flush come back
// interrupted; a read can be halved too (`halving`).
Verdict stream_verdict(bool writing, bool halving) {
  if (!fault_point_hit(stream_fault_point)) {
    return Verdict::go_on;
  }
  switch (static_cast<StreamFault>(stream_fault_point.fault)) {
    case StreamFault::interrupted:
      note_signal(SIGTERM);
      return Verdict::go_on;
    case StreamFault::sync_eintr:
      if (writing) {
        interrupt_next_system_call(true);
      }
      return Verdict::go_on;
    case StreamFault::write_eintr:
      if (writing) {
        flush_beneath = replace_system_call("fflush", interrupted_flush);
      }
      return Verdict::go_on;
    case StreamFault::short_io:
      return halving ? Verdict::halve : Verdict::fail;
    case StreamFault::sync_fails:
      return writing ? Verdict::fail_after : Verdict::fail;
    case StreamFault::fail:
      break;
  }
  return Verdict::fail;
}

bool open_point(TargetFile& file, const char* path, const TargetOpening& how,
                FileProblem& problem) {
  if (stream_verdict(false, false) != Verdict::go_on) {
    problem = system_problem(EIO, {});
    return false;
  }
  // The lock the open takes is a part of this call: the file point neither counts nor fails it.
  const FaultPoint file_point = file_fault_point;
  arm_fault_point(file_fault_point, 0);
  const bool opened = beneath.open(file, path, how, problem);
  file_fault_point = file_point;
  return opened;
}

bool read_point(TargetFile& file, std::uint32_t offset, void* buffer, std::size_t count) {
  switch (stream_verdict(false, true)) {
    case Verdict::go_on:
      return beneath.read(file, offset, buffer, count);
    case Verdict::halve:
      beneath.read(file, offset, buffer, count / 2);
      return false;
    case Verdict::fail:
    case Verdict::fail_after:
      break;
  }
  return false;
}

bool write_point(TargetFile& file, std::uint32_t offset, const void* buffer, std::size_t count) {
  bool written = false;
  switch (stream_verdict(true, true)) {
    case Verdict::go_on:
      written = beneath.write(file, offset, buffer, count);
      break;
    case Verdict::halve:
      beneath.write(file, offset, buffer, count / 2);
      break;
    case Verdict::fail_after:
      beneath.write(file, offset, buffer, count);
      break;
    case Verdict::fail:
      break;
  }
  end_interruption();
  end_flush_interruption();
  return written;
}

// Puts the fault point in place.
struct PutInPlace {
  PutInPlace() {
    beneath = stream_calls;
    stream_calls = {open_point, read_point, write_point};
  }
};

const PutInPlace put_in_place;

} // namespace

void fail_stream_call_at(unsigned nth, StreamFault fault) {
  arm_fault_point(stream_fault_point, nth, static_cast<std::uint8_t>(fault));
}

unsigned stream_calls_made() {
  return stream_fault_point.calls;
}

} // namespace ptm
