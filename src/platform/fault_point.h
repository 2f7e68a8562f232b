// Fault points: what a test build puts in front of a seam's calls, through the seam's table, so
// that the program's own calls hold no test branch. One type serves the three seams (the file
// primitives, the PTM.EXE stream and the allocation): each point counts the calls made through
// it and makes the armed one fail in the way its seam's fault enumeration names (FileFault of
// file_io.h, StreamFault of target_file.h; the allocation has one way: no memory). They are put
// in place before main by fault_points.cpp (and target_faults.cpp for the stream), which only
// programs that use a seam link: the tests and the fuzz targets.
#pragma once

#include <cstdint>

namespace ptm {

struct FaultPoint {
  const char* name = "";
  unsigned calls = 0;     // the calls made through it since it was last armed
  unsigned failing = 0;   // the call that fails (1 = the first after arming); 0: none
  std::uint8_t fault = 0; // how it fails, in its seam's terms
};

// The points of the three seams.
extern FaultPoint file_fault_point;
extern FaultPoint stream_fault_point;
extern FaultPoint memory_fault_point;

// Arms `point`: its `nth` call from now on fails as `fault` (0 disarms it); its count starts
// again.
void arm_fault_point(FaultPoint& point, unsigned nth, std::uint8_t fault = 0);
// Disarms every point and starts every count again.
void disarm_fault_points();
// Counts a call made through `point`; true when it is the armed one.
inline bool fault_point_hit(FaultPoint& point) {
  ++point.calls;
  return point.failing != 0 && point.calls == point.failing;
}

// Makes the first of the file layer's retried system calls from now on (an open, read, pread,
// write, a sync, ftruncate, unlink or flock; with `only_sync`, the first fsync) come back
// interrupted, EINTR, without being made; the table of system calls is then as it was.
void interrupt_next_system_call(bool only_sync = false);
// Puts the table of system calls back as interrupt_next_system_call found it, if none of its
// calls has come since.
void end_interruption();

} // namespace ptm
