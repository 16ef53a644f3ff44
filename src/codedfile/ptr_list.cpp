/*
 * Keeps a growable array of pointers in which Count slots are in use and Capacity slots are
 * allocated. ListInsert does the adding, ListAppend being an insert at the end, and it grows the
 * array through ListSetCapacity, the one place that allocates. Indexes out of range go to the
 * list's Error handler and come back as a null or a code. ListInit has to run first, since it
 * installs the default handlers.
 */
#include "codedfile/ptr_list.h"

#include <cstdlib>
#include <cstring>

#include "frame/trace.h"
#include "frame/traced_io.h"

namespace zv::codedfile {
namespace {

// With 8-byte pointers the largest array takes 0x1FFFFFFF * 8 = 0xFFFFFFF8 bytes, which still fits
// in 32 bits.
constexpr std::int32_t kMaxCapacity = 0x1FFFFFFF;

void DefaultError(PtrList&, int code, int index) { frame::TraceLine(1, "Co Error: %5d %5d\n", code, index); }
void DefaultFree(void* item) { frame::TracedFree(item); }
void DefaultDestroy(PtrList& list) { ListDestroy(list); }
std::int32_t DefaultFind(const PtrList& list, const void* item) { return ListIndexOf(list, item); }

void Report(PtrList& list, int code, int index) {
  if (list.Error) list.Error(list, code, index);
}

}  // namespace

// Overwrites the whole struct without releasing anything, so a list in use must go through
// ListDestroy first. If the allocation fails, Capacity stays 0 and the first insert tries again.
void ListInit(PtrList& list, std::int32_t capacity, std::int32_t delta) {
  list = PtrList{};
  list.Error = DefaultError;
  list.FreeItem = DefaultFree;
  list.Destroy = DefaultDestroy;
  list.Find = DefaultFind;
  list.Delta = delta;
  ListSetCapacity(list, capacity);
}

void* ListAt(PtrList& list, std::int32_t index) {
  if (index < 0 || index >= list.Count) {
    Report(list, -1, index);
    return nullptr;
  }
  return list.Items[index];
}

// An index equal to Count is valid and appends. On failure the list is unchanged.
std::int32_t ListInsert(PtrList& list, std::int32_t index, void* item) {
  if (index < 0 || index > list.Count) {
    Report(list, -1, index);
    return -1;
  }
  if (list.Count == list.Capacity) {
    std::int32_t step = list.Delta > 0 ? list.Delta : 1;
    // The limit is tested by subtraction because Capacity + step could overflow. It must be tested
    // here: at the limit ListSetCapacity clamps and returns 0 without gaining a slot.
    if (list.Capacity > kMaxCapacity - step || ListSetCapacity(list, list.Capacity + step) != 0) {
      Report(list, -2, index);
      return -2;
    }
  }
  std::memmove(list.Items + index + 1, list.Items + index,
               static_cast<std::size_t>(list.Count - index) * sizeof(void*));
  list.Items[index] = item;
  ++list.Count;
  return index;
}

std::int32_t ListAppend(PtrList& list, void* item) { return ListInsert(list, list.Count, item); }

std::int32_t ListRemove(PtrList& list, std::int32_t index) {
  if (index < 0 || index >= list.Count) {
    Report(list, -1, index);
    return 1;
  }
  // Closes the gap: with Count 5 and index 1, three pointers move down. The item itself is not
  // released.
  std::memmove(list.Items + index, list.Items + index + 1,
               static_cast<std::size_t>(list.Count - index - 1) * sizeof(void*));
  --list.Count;
  return 0;
}

std::int32_t ListRemoveFree(PtrList& list, std::int32_t index) {
  if (index < 0 || index >= list.Count) {
    Report(list, -1, index);
    return 1;
  }
  // Fetched first, because ListRemove overwrites the slot.
  void* item = list.Items[index];
  ListRemove(list, index);
  if (list.FreeItem) list.FreeItem(item);
  return 0;
}

std::int32_t ListIndexOf(const PtrList& list, const void* item) {
  for (std::int32_t i = 0; i < list.Count; ++i)
    if (list.Items[i] == item) return i;
  return -1;
}

// The array and its Capacity are kept for reuse. With a null FreeItem the items are dropped
// without being released.
void ListClear(PtrList& list) {
  for (std::int32_t i = 0; i < list.Count; ++i)
    if (list.FreeItem) list.FreeItem(list.Items[i]);
  list.Count = 0;
}

std::int32_t ListSetCapacity(PtrList& list, std::int32_t capacity) {
  // Shrinking never drops items: with Count 7, a request for 3 gives 7.
  if (capacity < list.Count) capacity = list.Count;
  if (capacity > kMaxCapacity) capacity = kMaxCapacity;
  if (capacity == list.Capacity) return 0;
  void** items = static_cast<void**>(frame::TracedAlloc(static_cast<std::size_t>(capacity) * sizeof(void*)));
  // The old array is still in place here, so a failed allocation leaves the list usable.
  if (!items) return 1;
  if (list.Count > 0) std::memcpy(items, list.Items, static_cast<std::size_t>(list.Count) * sizeof(void*));
  if (list.Items) frame::TracedFree(list.Items);
  list.Items = items;
  list.Capacity = capacity;
  return 0;
}

// Handlers and Delta survive, so a later insert can grow the list again from Capacity 0.
void ListDestroy(PtrList& list) {
  ListClear(list);
  if (list.Items) frame::TracedFree(list.Items);
  list.Items = nullptr;
  list.Capacity = 0;
}

}  // namespace zv::codedfile
