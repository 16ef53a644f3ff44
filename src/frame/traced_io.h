// Traced wrappers around file handles, directory searches and memory.
//
// The trace remembers one open handle and one open search. When a second
// one is opened while the first is still open, both are written to the
// trace (category 512): the lines show where the library keeps more than one
// file or search open at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace zv::frame {

// The record callers keep for a directory search.
struct FindState {
  std::uint32_t time = 0;           // PackedDateTime of the entry found
  std::uint32_t size = 0;
  platform::FindData data;          // the run-time library's search data
  char* name = nullptr;             // points at data.name
  std::intptr_t handle = -1;        // -1 when closed
};

// Opens with the run-time flags (permission 0x1FF added with the create
// flag); returns the handle or -1 with the open's error number kept.
int TracedOpen(const char* path, int flags);
// NoteClose(handle, 99), then closes; the close result.
int TracedClose(int handle);
// The first attempt of a caller that creates a missing file or retries the
// open: TracedOpen, tracing only a handle it gets. -1 when it does not
// open; `missing` then tells whether no file is there (nothing, or a
// folder), the status being asked only when the open fails for another
// reason than a missing name.
int TracedOpenExisting(const char* path, int flags, bool& missing);
void NoteOpen(int handle, const char* path);
// `info` 99 gives "CC_%02d\n", anything else "CC_%02d %d\n".
void NoteClose(int handle, int info);

// 0 and the first entry, or -1 (nothing traced).
int TracedFindFirst(const char* mask, FindState& state);
// 0 and the next entry; at the end closes the search and returns non-zero.
int TracedFindNext(FindState& state);
void TracedFindClose(FindState& state);

void* TracedAlloc(std::size_t size);
void TracedFree(void* block);
char* TracedStrDup(const char* text);

// Empties both slots (tests).
void ResetTraceSlots();

}  // namespace zv::frame
