/* The exports of zvkbxfwc.dll taken by their ordinals, as the mail
 * system's programs take them: every export of the library's table becomes
 * a pointer that LoadExportsByOrdinal fills with GetProcAddress by ordinal,
 * and every call of an export by its name (zvSetUserName (...)) is a call
 * through that pointer. Force-included before the client's own sources. */
#ifndef ZVKBX_TEST_BY_ORDINAL_H
#define ZVKBX_TEST_BY_ORDINAL_H

#include <zvkbx/zvkbx.h>

#define ZVKBX_EXPORT(ordinal, name) extern __typeof__(&name) zvkbxByOrdinal_##name;
#include "zvkbx_ordinals.inc"
#undef ZVKBX_EXPORT

/* Loads the DLL and takes every export of the table by its ordinal; 1 when
 * all are there, else 0 and a line on stderr for each one missing. */
int LoadExportsByOrdinal(const char* dll);

/* From here on a call by name goes through the pointer. */
#include "zvkbx_ordinal_calls.h"

#endif
