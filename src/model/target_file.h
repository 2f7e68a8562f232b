// PTM.EXE as a buffered stream opened for update, held under an exclusive advisory lock from
// opening to the end of the run, its saves made all or nothing through the journal, with a seam
// that lets tests make the Nth call fail (its fault point, made in target_faults.cpp, stands in
// front of the table `stream_calls`); and the openings of the companions: read under the
// lock and made writable only when it is written, or read for inspection under a shared lock,
// or without one while another run holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/file_causes.h"
#include "reslib/journal.h"

namespace ptm {

struct TargetFile {
  std::FILE* stream = nullptr;
  // The stream the lock was taken on, kept open while `stream` writes through another
  // descriptor of the same file; nullptr when `stream` holds the lock itself.
  std::FILE* locked_stream = nullptr;
  bool writable = false;       // `stream` can write
  bool exclusive = false;      // the exclusive lock is held: this run may write and roll back
  bool read_only = false;      // the file's permission bits grant write access to nobody
  bool held_elsewhere = false; // inspection only: another run holds the lock, none is held
  std::string path;            // the name it was opened by: its journal lies beside it
};

// How a target is opened.
enum class TargetAccess : std::uint8_t {
  update,    // for reading and writing under the exclusive lock, as the installer opens it
  exclusive, // for reading under the exclusive lock; make_target_writable before writing
  inspect,   // for reading under a shared lock, or with none while another run holds it
  predict,   // as exclusive, for a check that predicts an edit: a journal is only examined
};

struct TargetOpening {
  TargetAccess access = TargetAccess::update;
  std::int64_t wait_ms = 0; // how long to wait for the lock (0: not at all)
  // How long a rollback at the opening waits for the lock of the other file its journal names
  // (PTM.RES, which a reader may hold for a moment).
  std::int64_t rollback_wait_ms = 0;
};

// Opens `path` for update without truncating or creating it and locks it; false when it is
// missing, is no regular file (a FIFO, device, socket or directory), cannot be written (its
// permission bits grant write access to nobody counts too), or is locked by another run.
bool open_target(TargetFile& file, const char* path);
// Opens `path` as `how` asks, never creating or truncating it; false with the cause in `problem`
// when it cannot be (for inspection a lock held elsewhere is no failure: `held_elsewhere`).
bool open_target_checked(TargetFile& file, const char* path, const TargetOpening& how,
                         FileProblem& problem);
// Makes a target opened under the exclusive lock writable, through the descriptor it was opened
// on; false with the cause in `problem` (read-only, or the system's refusal; also when the
// exclusive lock is not held).
bool make_target_writable(TargetFile& file, FileProblem& problem);
// Reads up to `count` bytes at `offset` into `buffer`, leaving the bytes the file does not supply
// as they were; false when the seek or the read failed with an error (a file that ends first is
// no error).
bool read_target(TargetFile& file, std::uint32_t offset, void* buffer, std::size_t count);
// Writes `count` bytes at `offset`, then flushes and syncs, as one edit the journal makes all or
// nothing: the bytes it overwrites are saved beside the file first, and a failure puts them back
// at once. The signals that would end or stop the process are held until it is done. True only
// if every byte reached the file; on false the file is as before (or its journal is left for
// the next start to roll back).
bool write_target(TargetFile& file, std::uint32_t offset, const void* buffer, std::size_t count);
// Rolls back or deletes a journal an edit left beside the open file, whose exclusive lock is
// held (of PTM.EXE, or of PTM.RES, which is then locked too while it is rolled back); returns
// what it found and did, having waited up to `wait_ms` for the lock of PTM.RES. A file opened for
// inspection is never rolled back: nothing is done.
JournalRecovery recover_target_journal(TargetFile& file, std::int64_t wait_ms = 0);
// Closes the streams (and so the lock); the result is not reported.
void close_target(TargetFile& file);

// Test seam: how the chosen stream call fails.
enum class StreamFault : std::uint8_t {
  fail,        // the call fails outright
  short_io,    // a read moves half of its bytes and then fails; a write writes half of its bytes
  sync_fails,  // the write is accepted but flushing or syncing fails
  interrupted, // SIGTERM arrives as the call begins (noted as its handler notes it); the call
               // goes on as it would
  sync_eintr,  // the write's first sync comes back interrupted (EINTR), as after a signal whose
               // handler does not restart calls; the call goes on as it would
  write_eintr  // the write's first flush comes back interrupted (EINTR), its bytes not written;
               // the call goes on as it would
};
// Test seam: the `nth` stream call from now on (1 = the next: open, seek, read or write)
// fails as `fault`; 0 disarms it. The stream fault point of fault_point.h.
void fail_stream_call_at(unsigned nth, StreamFault fault);
// Test seam: how many stream calls were made since the last fail_stream_call_at.
unsigned stream_calls_made();
// Test seam: `watch` is called in the middle of every write, once its bytes are handed to the
// stream and before they are flushed and synced (target_watch.cpp puts it in front of the
// stream's write in the table of system calls); an empty function stops it.
void watch_target_writes(std::function<void()> watch);

// The stream's calls that its fault point stands in front of: the open of open_target_checked
// (`problem` cleared), the read of read_target and the write of a save between the journal's
// saving of the bytes and its commit (both on an open stream).
struct StreamCalls {
  bool (*open)(TargetFile& file, const char* path, const TargetOpening& how, FileProblem& problem);
  bool (*read)(TargetFile& file, std::uint32_t offset, void* buffer, std::size_t count);
  bool (*write)(TargetFile& file, std::uint32_t offset, const void* buffer, std::size_t count);
};
// The table the stream's calls go through.
extern StreamCalls stream_calls;
// The real calls.
extern const StreamCalls real_stream_calls;

} // namespace ptm
