/* Coded file store exports: coding strings and key sets, the untyped-file
 * routines over coded files, and password sealing. */
#ifndef ZVKBX_CODEDFILE_H
#define ZVKBX_CODEDFILE_H

#include "zvkbx/common.h"

ZVKBX_BEGIN_DECLS

/* Coding strings. `s` is a short string in a buffer of at least 17 bytes
 * (the GEM coding string field); its bytes 1..16 are used whatever its
 * length. `n` is 0 for the post office's files, a user's identifier for that
 * user's mailbox, -1 for no coding string.
 * zvSetCodingStr / zvSetDeCodingStr build the coding / de-coding key set
 * (built string, mixed string, DES keys); zvSetDeCodingStr0 builds only the
 * de-coding string; zvSetDeCodingStrDirect stores `s` as the de-coding
 * string as it is (cut to 13 characters); zvGetDeCodingStrDirect copies the
 * de-coding string into the 256-byte `out` and returns `out`. */
ZVKBX_API void zvSetCodingStr(const unsigned char* s, int32_t n);
ZVKBX_API void zvSetDeCodingStr(const unsigned char* s, int32_t n);
ZVKBX_API void zvSetDeCodingStr0(const unsigned char* s, int32_t n);
ZVKBX_API void zvSetDeCodingStrDirect(const unsigned char* s);
ZVKBX_API unsigned char* zvGetDeCodingStrDirect(unsigned char* out);

/* Password sealing. zvHesloDoZASu seals the short string `password` into the
 * 430-byte consignment record (bytes 71..141, keyed by the names at 0 and
 * 142); `password` is work space and holds the sealed form afterwards. An
 * empty password is sealed as the one character 0xFE; a password over 48
 * characters is cut to 48. zvHesloZeZASu unseals into the 256-byte `out`
 * (empty when the stored length exceeds 48) and returns `out`. */
ZVKBX_API void zvHesloDoZASu(void* record, unsigned char* password);
ZVKBX_API unsigned char* zvHesloZeZASu(const void* record, unsigned char* out);

ZVKBX_END_DECLS

#endif
