// PTM.EXE as a buffered stream opened for update, held under an exclusive advisory lock from
// opening to the end of the run, its saves made all or nothing through the journal, with a seam
// that lets tests make the Nth call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "reslib/journal.h"

namespace ptm {

struct TargetFile {
  std::FILE* stream = nullptr;
  std::string path; // as opened: its journal lies in the same directory
};

// Opens `path` for update without truncating or creating it and locks it; false when it is
// missing, is no regular file (a FIFO, device, socket or directory), cannot be written (its
// permission bits grant write access to nobody counts too), or is locked by another run.
bool open_target(TargetFile& file, const char* path);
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
// Rolls back or deletes a journal an edit left beside the open, locked file (of PTM.EXE, or of
// PTM.RES, which is then locked too while it is rolled back); returns what it found and did.
JournalRecovery recover_target_journal(TargetFile& file);
// Closes the stream (and so the lock); the result is not reported.
void close_target(TargetFile& file);

// Test seam: how the chosen stream call fails.
enum class StreamFault : std::uint8_t {
  fail,        // the call fails outright
  short_io,    // a read moves half of its bytes and then fails; a write writes half of its bytes
  sync_fails,  // the write is accepted but flushing or syncing fails
  interrupted, // SIGTERM arrives as the call begins (noted as its handler notes it); the call
               // goes on as it would
  sync_eintr   // the write's first sync comes back interrupted (EINTR), as after a signal whose
               // handler does not restart calls; the call goes on as it would
};
// Test seam: the `nth` stream call from now on (1 = the next: open, seek, read or write)
// fails as `fault`; 0 disarms it.
void fail_stream_call_at(unsigned nth, StreamFault fault);
// Test seam: how many stream calls were made since the last fail_stream_call_at.
unsigned stream_calls_made();
// Test seam: `watch` is called in the middle of every write, once its bytes are handed to the
// stream and before they are flushed and synced; an empty function stops it.
void watch_target_writes(std::function<void()> watch);

} // namespace ptm
