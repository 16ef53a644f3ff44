/* Coded file store exports: coding strings and key sets, the untyped-file
 * routines over coded files, and password sealing. */
#ifndef ZVKBX_CODEDFILE_H
#define ZVKBX_CODEDFILE_H

#include "zvkbx/common.h"

ZVKBX_BEGIN_DECLS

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
