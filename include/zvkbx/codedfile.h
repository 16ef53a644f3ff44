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
ZVKBX_API void ZVKBX_CALL zvSetCodingStr(const unsigned char* s, int32_t n);
ZVKBX_API void ZVKBX_CALL zvSetDeCodingStr(const unsigned char* s, int32_t n);
ZVKBX_API void ZVKBX_CALL zvSetDeCodingStr0(const unsigned char* s, int32_t n);
ZVKBX_API void ZVKBX_CALL zvSetDeCodingStrDirect(const unsigned char* s);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetDeCodingStrDirect(unsigned char* out);

/* Untyped files over the coded file store. `f` is the caller's file
 * variable: the handle at offset 0 (32-bit, written by the open routines,
 * -1 on failure) and the zero-terminated file name at offset 72 (260
 * bytes); no other byte of it is touched. `recsize` is ignored. Files
 * opened to write use zvGetCodingType and the coding set, files opened only
 * to read zvGetDeCodingType and the de-coding set.
 * IOResult (read and cleared by zvIOResult): set by the open routines (the
 * run-time error number when the open failed, else 0), zvBlockRead1 (the
 * error number when the read failed, else 0), zvSeek1 (0 when the position
 * reached is the one asked; a negative position is error 22) and zvFilePos1 (the error number when the
 * position is -1); the other routines leave it as it is. */
ZVKBX_API void ZVKBX_CALL zvRewrite1(void* f, uint32_t recsize);   /* create or empty, read and write */
ZVKBX_API void ZVKBX_CALL zvRewrite2(void* f, uint32_t recsize);   /* the same */
/* forWriting (low byte) non-zero: existing file, read and write; zero: read
 * only with the de-coding settings. */
ZVKBX_API void ZVKBX_CALL zvReset2(void* f, uint32_t recsize, uint32_t forWriting);
ZVKBX_API void ZVKBX_CALL zvReset3(void* f, uint32_t recsize);     /* existing file, read and write */
/* *done = the bytes transferred (0 when the read failed). zvBlockWrite1
 * leaves `buffer` coded, zvBlockWrite2 leaves it intact. */
ZVKBX_API void ZVKBX_CALL zvBlockRead1(void* f, void* buffer, uint32_t count, uint32_t* done);
ZVKBX_API void ZVKBX_CALL zvBlockWrite1(void* f, void* buffer, uint32_t count, uint32_t* done);
ZVKBX_API void ZVKBX_CALL zvBlockWrite2(void* f, const void* buffer, uint32_t count, uint32_t* done);
ZVKBX_API void ZVKBX_CALL zvSeek1(void* f, int32_t position);
ZVKBX_API int32_t ZVKBX_CALL zvFilePos1(void* f);
ZVKBX_API int32_t ZVKBX_CALL zvFileSize1(void* f);
ZVKBX_API int32_t ZVKBX_CALL zvTruncate1(void* f);                 /* at the current position; 0 or -1 */
ZVKBX_API uint8_t ZVKBX_CALL zvEof1(void* f);                      /* 1 at or past the end */
ZVKBX_API int32_t ZVKBX_CALL zvClose1(void* f);                    /* 0 or -1; the handle in f stays */
/* Writes the length byte and the characters; 1 when all were written. */
ZVKBX_API uint8_t ZVKBX_CALL zvWriteString1(void* f, const unsigned char* s);

/* Password sealing. zvHesloDoZASu seals the short string `password` into the
 * 430-byte consignment record (bytes 71..141, keyed by the names at 0 and
 * 142); `password` is work space and holds the sealed form afterwards. An
 * empty password is sealed as the one character 0xFE; a password over 48
 * characters is cut to 48. zvHesloZeZASu unseals into the 256-byte `out`
 * (empty when the stored length exceeds 48) and returns `out`. */
ZVKBX_API void ZVKBX_CALL zvHesloDoZASu(void* record, unsigned char* password);
ZVKBX_API unsigned char* ZVKBX_CALL zvHesloZeZASu(const void* record, unsigned char* out);

ZVKBX_END_DECLS

#endif
