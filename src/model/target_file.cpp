// The PTM.EXE stream: a regular file opened without waiting and taken as a "r+b" stream (or "rb"
// until it is to be written), flock, and a save that counts only when flushed and synced, that
// no signal cuts off in its middle and that the journal makes all or nothing. Its open, read and
// write are the entries of `stream_calls`, and its system calls go through the table of
// system_calls.h.
#include "model/target_file.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/file_io.h"
#include "platform/file_lookup.h"
#include "platform/file_opening.h"
#include "platform/signals.h"
#include "platform/system_calls.h"

namespace ptm {
namespace {

// Writes `count` bytes at `offset`, then flushes and syncs; true only if every byte reached the
// file. A write or flush that a signal interrupted is made again from the start: what a failed
// flush leaves in the stream's buffer is dropped first, and the bytes go to the same place.
bool write_synced(TargetFile& file, std::uint32_t offset, const void* buffer, std::size_t count) {
  std::size_t written = 0;
  bool placed = true;
  bool flushed = false;
  int attempts = 0;
  const auto attempt = [&]() -> int {
    if (attempts++ > 0) {
      std::clearerr(file.stream);
      ::__fpurge(file.stream);
    }
    if (system_calls.fseek(file.stream, static_cast<long>(offset), SEEK_SET) != 0) {
      placed = false;
      return 0;
    }
    written = system_calls.fwrite(buffer, 1, count, file.stream);
    int error = written == count ? 0 : errno;
    // A buffered stream accepts bytes a full disk never takes: only a flush and a sync tell.
    flushed = system_calls.fflush(file.stream) == 0;
    error = flushed ? error : errno;
    if (written == count && flushed) {
      return 0;
    }
    errno = error;
    return -1;
  };
  if (retry_interrupted(attempt) != 0 || !placed) {
    note_write_failure(errno != 0 ? errno : EIO);
    return false;
  }
  const bool synced =
      flushed && retry_interrupted([&] { return system_calls.fsync(::fileno(file.stream)); }) == 0;
  if (!synced) {
    note_write_failure(errno != 0 ? errno : EIO);
  }
  return written == count && flushed && synced;
}

// Opens `path` as open_target_checked does, the stream seam's open.
bool open_stream(TargetFile& file, const char* path, const TargetOpening& how,
                 FileProblem& problem) {
  // As fopen(path, "r+b") opens, but a FIFO or device is refused before anything waits on it,
  // and every cause is told from this one descriptor: its fstat, then its lock.
  const bool update = how.access == TargetAccess::update;
  const OpenedFile opened = open_file(path, update ? FileAccess::update : FileAccess::read);
  if (opened.fd < 0) {
    problem = opened.problem;
    return false;
  }
  const bool exclusive = how.access != TargetAccess::inspect;
  const int locked = file_lock(adopt_descriptor(opened.fd), how.wait_ms,
                               exclusive ? FileLock::exclusive : FileLock::shared);
  const bool held_elsewhere = locked == EWOULDBLOCK && !exclusive;
  if (locked != 0 && !held_elsewhere) {
    system_calls.close(opened.fd);
    problem = locked == EWOULDBLOCK ? file_problem(FileCause::in_use) : system_problem(locked, {});
    return false;
  }
  std::FILE* stream = system_calls.fdopen(opened.fd, update ? "r+b" : "rb");
  if (stream == nullptr) {
    problem = system_problem(errno, {});
    system_calls.close(opened.fd);
    return false;
  }
  file.stream = stream;
  file.locked_stream = nullptr;
  file.writable = update;
  file.exclusive = exclusive;
  file.read_only = opened.read_only;
  file.held_elsewhere = held_elsewhere;
  file.path = path;
  return true;
}

// Reads as read_target does, from a stream that is open; the stream seam's read.
bool read_stream(TargetFile& file, std::uint32_t offset, void* buffer, std::size_t count) {
  if (system_calls.fseek(file.stream, static_cast<long>(offset), SEEK_SET) != 0) {
    return false;
  }
  system_calls.fread(buffer, 1, count, file.stream);
  // fread stops short at the end of the file and at an error alike: only the error indicator
  // tells the short file, which is no error, from a read that failed.
  return std::ferror(file.stream) == 0;
}

// What a save leaves in PTM.EXE: its bytes over the file's.
struct SavedBytes {
  std::uint32_t offset;
  const std::uint8_t* bytes;
  std::size_t count;
};

// Lays the bytes a save writes over the `count` bytes PTM.EXE holds at `offset`, for the
// journal's checksums of what the save leaves.
bool fill_saved(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t count, void* context) {
  const auto& saved = *static_cast<const SavedBytes*>(context);
  const std::uint64_t from = std::max<std::uint64_t>(offset, saved.offset);
  const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{offset} + count,
                                                   std::uint64_t{saved.offset} + saved.count);
  if (from < to) {
    std::memcpy(bytes + (from - offset), saved.bytes + (from - saved.offset), to - from);
  }
  return true;
}

// Writes as write_synced does, between the journal's saving of the bytes it overwrites and its
// commit; a failure rolls the file back. True only if every byte reached the file and the edit
// was committed.
bool write_journaled(TargetFile& file, std::uint32_t offset, const void* buffer,
                     std::size_t count) {
  const FileHandle handle = file_share(::fileno(file.stream));
  if (handle == 0) {
    return false;
  }
  const ByteRange saved[] = {{offset, static_cast<std::uint32_t>(count)}};
  SavedBytes written_bytes{offset, static_cast<const std::uint8_t*>(buffer), count};
  Journal journal;
  bool written = begin_journal(journal, directory_of(file.path), name_of(file.path).c_str(), handle,
                               saved, 1, EditResult{fill_saved, &written_bytes});
  if (written) {
    written = stream_calls.write(file, offset, buffer, count) && commit_journal(journal);
    if (!written) {
      // What a failed flush left in the stream's buffer must never reach the file later.
      ::__fpurge(file.stream);
      roll_back_journal(journal);
    }
  }
  file_close(handle);
  return written;
}

} // namespace

constexpr StreamCalls real_stream_calls = {
    .open = open_stream,
    .read = read_stream,
    .write = write_synced,
};

constinit StreamCalls stream_calls = real_stream_calls;

bool open_target(TargetFile& file, const char* path) {
  FileProblem problem;
  return open_target_checked(file, path, TargetOpening{}, problem);
}

bool open_target_checked(TargetFile& file, const char* path, const TargetOpening& how,
                         FileProblem& problem) {
  problem = FileProblem{};
  return stream_calls.open(file, path, how, problem);
}

bool make_target_writable(TargetFile& file, FileProblem& problem) {
  if (file.stream == nullptr || !file.exclusive) {
    problem = system_problem(EBADF, {});
    return false;
  }
  if (file.writable) {
    return true;
  }
  if (file.read_only) {
    problem = file_problem(FileCause::read_only);
    return false;
  }
  const int fd = reopen_for_update(::fileno(file.stream), file.path.c_str(), problem);
  if (fd < 0) {
    return false;
  }
  std::FILE* stream = system_calls.fdopen(fd, "r+b");
  if (stream == nullptr) {
    problem = system_problem(errno, {});
    system_calls.close(fd);
    return false;
  }
  // The lock stays with the descriptor it was taken on, open until the target is closed.
  file.locked_stream = file.stream;
  file.stream = stream;
  file.writable = true;
  return true;
}

bool read_target(TargetFile& file, std::uint32_t offset, void* buffer, std::size_t count) {
  return file.stream != nullptr && stream_calls.read(file, offset, buffer, count);
}

bool write_target(TargetFile& file, std::uint32_t offset, const void* buffer, std::size_t count) {
  if (file.stream == nullptr) {
    return false;
  }
  // Nothing may end the run from the journal's first write to the commit.
  const SignalHold hold = hold_signals();
  const bool written = write_journaled(file, offset, buffer, count);
  release_signals(hold);
  return written;
}

JournalRecovery recover_target_journal(TargetFile& file, std::int64_t wait_ms) {
  // Only the holder of the exclusive lock rolls back: inspection never writes, and a lock held
  // elsewhere may be an edit that is running, whose journal is not ours.
  if (file.stream == nullptr || !file.exclusive) {
    return {};
  }
  const std::string directory = directory_of(file.path);
  // Opened for reading under the lock, it is made writable only when there is a journal to
  // roll back: a command that changes nothing never opens PTM.EXE for writing.
  std::string journal;
  if (!file.writable && find_file_in(directory, journal_file_name, journal)) {
    FileProblem ignored;
    make_target_writable(file, ignored); // a read-only PTM.EXE keeps a journal of its own
  }
  return recover_journal(directory, name_of(file.path).c_str(), ::fileno(file.stream), wait_ms);
}

void close_target(TargetFile& file) {
  for (std::FILE** stream : {&file.stream, &file.locked_stream}) {
    if (*stream != nullptr) {
      system_calls.fclose(*stream);
      *stream = nullptr;
    }
  }
  file.writable = false;
  file.exclusive = false;
  file.held_elsewhere = false;
}

} // namespace ptm
