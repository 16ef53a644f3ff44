/* The pointers of by_ordinal.h and their loading. */
#include <windows.h>

#include <stdio.h>
#include <zvkbx/zvkbx.h>

#define ZVKBX_EXPORT(ordinal, name) __typeof__(&name) zvkbxByOrdinal_##name;
#include "zvkbx_ordinals.inc"
#undef ZVKBX_EXPORT

int LoadExportsByOrdinal(const char* dll) {
  int ok = 1;
  FARPROC p;
  HMODULE h = LoadLibraryA(dll);
  if (!h) {
    fprintf(stderr, "FAIL: LoadLibraryA(%s): error %lu\n", dll, (unsigned long)GetLastError());
    return 0;
  }
/* GetProcAddress gives a FARPROC; the table's type goes through the
 * "matches everything" function type. */
#define ZVKBX_EXPORT(ordinal, name)                                             \
  p = GetProcAddress(h, MAKEINTRESOURCEA(ordinal));                             \
  if (!p) {                                                                     \
    fprintf(stderr, "FAIL: %s has no ordinal %d (%s)\n", dll, ordinal, #name); \
    ok = 0;                                                                     \
  }                                                                             \
  zvkbxByOrdinal_##name = (__typeof__(&name))(void (*)(void))p;
#include "zvkbx_ordinals.inc"
#undef ZVKBX_EXPORT
  return ok;
}
