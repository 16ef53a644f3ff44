// PtrList: a small growable list of pointers with handlers, the container of
// the coded file records and of the parsed header fields.
#pragma once

#include <cstdint>

namespace zv::codedfile {

struct PtrList {
  void** Items = nullptr;
  std::int32_t Count = 0;
  std::int32_t Capacity = 0;
  std::int32_t Delta = 0;                              // growth step
  void (*Error)(PtrList& list, int code, int index);   // "Co Error: %5d %5d\n"
  void (*FreeItem)(void* item);                        // TracedFree by default
  void (*Destroy)(PtrList& list);
  std::int32_t (*Find)(const PtrList& list, const void* item);
};

// A list with room for `capacity` items, growing by `delta`.
void ListInit(PtrList& list, std::int32_t capacity, std::int32_t delta);
void* ListAt(PtrList& list, std::int32_t index);                 // null + error -1 outside
std::int32_t ListInsert(PtrList& list, std::int32_t index, void* item);  // index, -1, -2
std::int32_t ListAppend(PtrList& list, void* item);
std::int32_t ListRemove(PtrList& list, std::int32_t index);      // 0, or 1 outside
std::int32_t ListRemoveFree(PtrList& list, std::int32_t index);
std::int32_t ListIndexOf(const PtrList& list, const void* item); // -1 when absent
void ListClear(PtrList& list);                                   // releases every item
std::int32_t ListSetCapacity(PtrList& list, std::int32_t capacity);  // 1 when it fails
// ListClear and releases the array.
void ListDestroy(PtrList& list);

}  // namespace zv::codedfile
