// The fault points of the file primitives and the allocation, put in front of their tables
// before main in every program that links this file (one that calls a seam of file_io.h,
// memory.h or fault_point.h); and the counting and the interruptions in the table of system
// calls that the seams offer.
#include "platform/fault_point.h"

#include <cerrno>
#include <csignal>

#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/signals.h"
#include "platform/system_calls.h"

namespace ptm {

FaultPoint file_fault_point{"file"};
FaultPoint stream_fault_point{"stream"};
FaultPoint memory_fault_point{"memory"};

void arm_fault_point(FaultPoint& point, unsigned nth, std::uint8_t fault) {
  point.calls = 0;
  point.failing = nth;
  point.fault = fault;
}

void disarm_fault_points() {
  for (FaultPoint* point : {&file_fault_point, &stream_fault_point, &memory_fault_point}) {
    arm_fault_point(*point, 0);
  }
}

namespace {

// The table as interrupt_next_system_call found it.
SystemCalls before_interruption{};
bool interruption_armed = false;

// Stands in for the system call `Call` of the table until one of them comes: it puts the table
// back and comes back interrupted.
template <auto Call> struct Interrupting;
template <typename Result, typename... Parameters, Result (*SystemCalls::*Call)(Parameters...)>
struct Interrupting<Call> {
  static Result call(Parameters...) {
    end_interruption();
    errno = EINTR;
    return static_cast<Result>(-1);
  }
};

// Stands in for the system call `Call`, counting it; the count is file_system_calls's.
unsigned long system_calls_made = 0;
template <auto Call> struct Counting;
template <typename Result, typename... Parameters, Result (*SystemCalls::*Call)(Parameters...)>
struct Counting<Call> {
  static inline Result (*beneath)(Parameters...) = nullptr;
  static Result call(Parameters... arguments) {
    ++system_calls_made;
    return beneath(arguments...);
  }
  // Puts the counting one in the place of the entry `name`.
  static void put_in(const char* name) { beneath = replace_system_call(name, &call); }
};

// What the file fault point makes of the primitive call it stands in front of.
enum class Verdict : std::uint8_t { go_on, fail, halve };

// Counts a primitive call; returns what becomes of it. A call armed to be interrupted has the
// signal noted, or its first retried system call come back interrupted, and goes on.
Verdict file_verdict(FileFault halving = FileFault::error) {
  if (!fault_point_hit(file_fault_point)) {
    return Verdict::go_on;
  }
  const auto fault = static_cast<FileFault>(file_fault_point.fault);
  if (fault == FileFault::interrupted) {
    note_signal(SIGTERM);
    return Verdict::go_on;
  }
  if (fault == FileFault::eintr) {
    interrupt_next_system_call();
    return Verdict::go_on;
  }
  return halving != FileFault::error && fault == halving ? Verdict::halve : Verdict::fail;
}

// The primitives the fault point stands in front of.
FilePrimitives beneath{};

// Returns `result` once the primitive call is over, its interruption, if any, ended.
template <typename Result> Result over(Result result) {
  end_interruption();
  return result;
}

// Returns the result of a call on `handle` whose result is an error code and that the point
// fails: EBADF for no file, else EIO.
int failed_on(FileHandle handle) {
  return handle > 0 ? EIO : EBADF;
}

FileHandle open_point(const char* path) {
  return file_verdict() == Verdict::go_on ? over(beneath.open(path)) : 0;
}

// The descriptor is given back even when the call is made to fail, so tests leak nothing.
int close_point(FileHandle handle) {
  const Verdict verdict = file_verdict();
  const int result = over(beneath.close(handle));
  return verdict == Verdict::go_on || handle <= 0 ? result : EIO;
}

std::uint16_t read_point(void* buffer, std::uint16_t count, FileHandle handle) {
  switch (file_verdict(FileFault::short_read)) {
    case Verdict::go_on:
      return over(beneath.read(buffer, count, handle));
    case Verdict::halve:
      return beneath.read(buffer, static_cast<std::uint16_t>(count / 2), handle);
    case Verdict::fail:
      break;
  }
  return 0;
}

std::uint16_t write_point(const void* buffer, std::uint16_t count, FileHandle handle) {
  switch (file_verdict(FileFault::short_write)) {
    case Verdict::go_on:
      return over(beneath.write(buffer, count, handle));
    case Verdict::halve:
      return beneath.write(buffer, static_cast<std::uint16_t>(count / 2), handle);
    case Verdict::fail:
      break;
  }
  return 0;
}

std::uint32_t seek_point(FileHandle handle, std::int32_t offset, int origin) {
  return file_verdict() == Verdict::go_on ? over(beneath.seek(handle, offset, origin))
                                          : file_position_error;
}

std::uint32_t tell_point(FileHandle handle) {
  return file_verdict() == Verdict::go_on ? over(beneath.tell(handle)) : file_position_error;
}

int sync_point(FileHandle handle) {
  return file_verdict() == Verdict::go_on ? over(beneath.sync(handle)) : failed_on(handle);
}

FileHandle create_point(const char* path, std::uint32_t permissions) {
  return file_verdict() == Verdict::go_on ? over(beneath.create(path, permissions)) : 0;
}

FileHandle open_reading_point(const char* path) {
  return file_verdict() == Verdict::go_on ? over(beneath.open_reading(path)) : 0;
}

FileHandle open_unfollowed_point(const char* path, int& error) {
  if (file_verdict() != Verdict::go_on) {
    error = EIO;
    return 0;
  }
  return over(beneath.open_unfollowed(path, error));
}

std::uint32_t length_point(FileHandle handle) {
  return file_verdict() == Verdict::go_on ? over(beneath.length(handle)) : file_position_error;
}

int truncate_point(FileHandle handle, std::uint32_t length) {
  return file_verdict() == Verdict::go_on ? over(beneath.truncate(handle, length))
                                          : failed_on(handle);
}

int remove_point(const char* path) {
  return file_verdict() == Verdict::go_on ? over(beneath.remove(path)) : EIO;
}

int directory_sync_point(const char* path) {
  return file_verdict() == Verdict::go_on ? over(beneath.directory_sync(path)) : EIO;
}

// A reader's shared lock is no call of an edit: it is neither counted nor failed.
int lock_point(FileHandle handle, std::int64_t wait_ms, FileLock kind) {
  if (kind == FileLock::shared) {
    return beneath.lock(handle, wait_ms, kind);
  }
  return file_verdict() == Verdict::go_on ? over(beneath.lock(handle, wait_ms, kind))
                                          : failed_on(handle);
}

constexpr FilePrimitives file_points = {
    .open = open_point,
    .close = close_point,
    .read = read_point,
    .write = write_point,
    .seek = seek_point,
    .tell = tell_point,
    .sync = sync_point,
    .create = create_point,
    .open_reading = open_reading_point,
    .open_unfollowed = open_unfollowed_point,
    .length = length_point,
    .truncate = truncate_point,
    .remove = remove_point,
    .directory_sync = directory_sync_point,
    .lock = lock_point,
};

// The allocation the fault point stands in front of, and the blocks it has handed out.
MemoryCalls memory_beneath{};
long blocks_held = 0;

void* obtain_point(std::size_t size) {
  if (fault_point_hit(memory_fault_point)) {
    return nullptr;
  }
  void* memory = memory_beneath.obtain(size);
  blocks_held += memory != nullptr ? 1 : 0;
  return memory;
}

void release_point(void* memory) {
  blocks_held -= memory != nullptr ? 1 : 0;
  memory_beneath.release(memory);
}

// Puts the fault points and the counting of system calls in place.
struct PutInPlace {
  PutInPlace() {
    beneath = file_primitives;
    file_primitives = file_points;
    memory_beneath = memory_calls;
    memory_calls = {obtain_point, release_point};
    Counting<&SystemCalls::read>::put_in("read");
    Counting<&SystemCalls::pread>::put_in("pread");
    Counting<&SystemCalls::write>::put_in("write");
    Counting<&SystemCalls::lseek>::put_in("lseek");
  }
};

const PutInPlace put_in_place;

} // namespace

void interrupt_next_system_call(bool only_sync) {
  before_interruption = system_calls;
  interruption_armed = true;
  system_calls.fsync = Interrupting<&SystemCalls::fsync>::call;
  if (only_sync) {
    return;
  }
  system_calls.open = Interrupting<&SystemCalls::open>::call;
  system_calls.read = Interrupting<&SystemCalls::read>::call;
  system_calls.pread = Interrupting<&SystemCalls::pread>::call;
  system_calls.write = Interrupting<&SystemCalls::write>::call;
  system_calls.fdatasync = Interrupting<&SystemCalls::fdatasync>::call;
  system_calls.ftruncate = Interrupting<&SystemCalls::ftruncate>::call;
  system_calls.unlink = Interrupting<&SystemCalls::unlink>::call;
  system_calls.flock = Interrupting<&SystemCalls::flock>::call;
}

void end_interruption() {
  if (interruption_armed) {
    interruption_armed = false;
    system_calls = before_interruption;
  }
}

void fail_file_call_at(unsigned nth, FileFault fault) {
  arm_fault_point(file_fault_point, nth, static_cast<std::uint8_t>(fault));
}

unsigned file_calls() {
  return file_fault_point.calls;
}

unsigned long file_system_calls() {
  return system_calls_made;
}

void fail_allocation_at(unsigned nth) {
  arm_fault_point(memory_fault_point, nth);
}

unsigned allocation_calls() {
  return memory_fault_point.calls;
}

long allocations_held() {
  return blocks_held;
}

} // namespace ptm
