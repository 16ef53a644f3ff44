/*
 * Hands opens, searches and memory calls on to the platform and the C library and reports them to
 * the trace. Opens and searches have one slot each, shared by all callers: an open fills it, the
 * matching close empties it silently, and an overlap is written out. The memory wrappers keep no
 * state.
 */
#include "frame/traced_io.h"

#include <cstdlib>
#include <cstring>

#include "frame/paths.h"
#include "frame/times.h"
#include "frame/trace.h"

namespace zv::frame {
namespace {

struct Slot {
  std::intptr_t handle = 0;  // 0 = empty
  char text[260] = {};
};

Slot g_last_open;
Slot g_last_find;

// The second of two overlapping handles writes both lines and empties the slot, so neither is
// remembered afterwards. Opening 5 and then 6 writes OO_05 and OO_06; closing 5 then finds no
// match and writes CC_05.
void Remember(Slot& slot, std::intptr_t handle, const char* text, const char* fmt) {
  if (slot.handle == 0) {
    slot.handle = handle;
    std::strncpy(slot.text, text ? text : "", sizeof slot.text - 1);
    slot.text[sizeof slot.text - 1] = '\0';
    return;
  }
  TraceLine(512, fmt, static_cast<int>(slot.handle), slot.text);
  TraceLine(512, fmt, static_cast<int>(handle), text ? text : "");
  slot.handle = 0;
  slot.text[0] = '\0';
}

void FillFromData(FindState& state) {
  state.time = TimeToPacked(state.data.time_write);
  state.size = state.data.size;
}

}  // namespace

void NoteOpen(int handle, const char* path) {
  int saved = platform::Error();
  Remember(g_last_open, handle, path, "OO_%02d %s\n");
  // A failed open's error number is put back, whatever the tracing did in between.
  if (handle < 0) platform::SetError(saved);
}

void NoteClose(int handle, int info) {
  if (g_last_open.handle != 0 && g_last_open.handle == handle) {
    g_last_open.handle = 0;
    g_last_open.text[0] = '\0';
    return;
  }
  if (info == 99)
    TraceLine(512, "CC_%02d\n", handle);
  else
    TraceLine(512, "CC_%02d %d\n", handle, info);
}

int TracedOpen(const char* path, int flags) {
  int handle = (flags & platform::kOpenCreate) ? platform::Open(path, flags, 0x1FF)
                                               : platform::Open(path, flags);
  NoteOpen(handle, path);
  return handle;
}

int TracedOpenExisting(const char* path, int flags, bool& missing) {
  int handle = platform::Open(path, flags);
  missing = handle < 0 && (platform::Error() == platform::kErrNoEnt || !FileExists(path));
  if (handle >= 0) NoteOpen(handle, path);
  return handle;
}

int TracedClose(int handle) {
  // Noted while the handle is still open: once closed, its number may be given out again.
  NoteClose(handle, 99);
  return platform::Close(handle);
}

int TracedFindFirst(const char* mask, FindState& state) {
  state.name = state.data.name;
  state.handle = platform::FindFirst(mask, state.data);
  if (state.handle == -1) return -1;
  Remember(g_last_find, state.handle, mask, "FO_%02d %s\n");
  FillFromData(state);
  return 0;
}

int TracedFindNext(FindState& state) {
  if (state.handle == -1) return -1;
  int r = platform::FindNext(state.handle, state.data);
  // The close sets the handle to -1, so a later TracedFindClose does nothing and another
  // TracedFindNext returns -1.
  if (r != 0) {
    TracedFindClose(state);
    return r;
  }
  FillFromData(state);
  return 0;
}

void TracedFindClose(FindState& state) {
  if (state.handle == -1) return;
  if (g_last_find.handle != 0 && g_last_find.handle == state.handle) {
    g_last_find.handle = 0;
    g_last_find.text[0] = '\0';
  } else {
    TraceLine(512, "FC_%02d\n", static_cast<int>(state.handle));
  }
  platform::FindClose(state.handle);
  state.handle = -1;
}

void* TracedAlloc(std::size_t size) {
  // malloc(0) may return null; asking for one byte leaves null to mean failure only.
  void* p = std::malloc(size == 0 ? 1 : size);
  TraceLine(1024, "MA_%08lx %lx\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)),
            static_cast<unsigned long>(size));
  return p;
}

void TracedFree(void* block) {
  TraceLine(1024, "MF_%08lx\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(block)));
  std::free(block);
}

char* TracedStrDup(const char* text) {
  // strdup allocates with malloc, so TracedFree can release the copy. Null comes back for a null
  // text and for a failed copy.
  char* copy = text ? strdup(text) : nullptr;
  TraceLine(1024, "SA_%08lx %ld\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(copy)),
            copy ? static_cast<long>(std::strlen(copy) + 1) : 0L);
  return copy;
}

void ResetTraceSlots() {
  g_last_open = Slot{};
  g_last_find = Slot{};
}

}  // namespace zv::frame
