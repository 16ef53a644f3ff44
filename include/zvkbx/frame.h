/* Session state, memory, logo, paths and checksum exports. */
#ifndef ZVKBX_FRAME_H
#define ZVKBX_FRAME_H

#include "zvkbx/common.h"

ZVKBX_BEGIN_DECLS

/* Session state. Getters of text copy the field into the caller's 256-byte
 * buffer as a short string and return the buffer; text setters store the
 * text cut to its field and return the field's address. */
ZVKBX_API uint8_t ZVKBX_CALL zvMailType(void);
ZVKBX_API uint16_t ZVKBX_CALL zvSetMailType(uint32_t type); /* keeps the low byte */
ZVKBX_API unsigned char* ZVKBX_CALL zvUserName(unsigned char* out);
ZVKBX_API char* ZVKBX_CALL zvSetUserName(const unsigned char* s);
ZVKBX_API unsigned char* ZVKBX_CALL zvUserFullName(unsigned char* out);
ZVKBX_API char* ZVKBX_CALL zvSetUserFullName(const unsigned char* s);
ZVKBX_API uint32_t ZVKBX_CALL zvUserID(void);
ZVKBX_API uint32_t ZVKBX_CALL zvSetUserID(uint32_t id);
ZVKBX_API unsigned char* ZVKBX_CALL zvSupportPath(unsigned char* out);
ZVKBX_API char* ZVKBX_CALL zvSetSupportPath(const unsigned char* s);
ZVKBX_API unsigned char* ZVKBX_CALL zvSpousteciPath(unsigned char* out);
ZVKBX_API char* ZVKBX_CALL zvSetSpousteciPath(const unsigned char* s);
ZVKBX_API unsigned char* ZVKBX_CALL zvRMUserPassword(unsigned char* out);
ZVKBX_API char* ZVKBX_CALL zvSetRMUserPassword(const unsigned char* s);
ZVKBX_API void* ZVKBX_CALL zvextGEM(void);
ZVKBX_API void* ZVKBX_CALL zvSetextGEM(void* gem);
/* A new uninitialised GEM record of 16287 bytes; not installed. */
ZVKBX_API void* ZVKBX_CALL zvNewextGEM(void);
ZVKBX_API uint32_t ZVKBX_CALL zvSetMesgWin(uint32_t handle, uint16_t no);
ZVKBX_API uint32_t ZVKBX_CALL zvMesgWinHandle(void);
ZVKBX_API uint16_t ZVKBX_CALL zvMesgWinNo(void);
ZVKBX_API uint8_t ZVKBX_CALL zvSetUUEncodeFiles(uint32_t flag);
ZVKBX_API uint8_t ZVKBX_CALL zvUUEncodeFiles(void);
ZVKBX_API char* ZVKBX_CALL zvSetExtendedErrorInfo(const unsigned char* s);
ZVKBX_API unsigned char* ZVKBX_CALL zvExtendedErrorInfo(unsigned char* out);
ZVKBX_API uint32_t ZVKBX_CALL zvSetRMDatumSeznamu(uint32_t value);
ZVKBX_API uint32_t ZVKBX_CALL zvRMDatumSeznamu(void);
ZVKBX_API uint32_t ZVKBX_CALL zvSetServerMode(void); /* sets 1, returns 1 */
ZVKBX_API uint8_t ZVKBX_CALL zvSetCodingType(uint32_t type);
ZVKBX_API uint8_t ZVKBX_CALL zvGetCodingType(void);
ZVKBX_API uint8_t ZVKBX_CALL zvSetDeCodingType(uint32_t type);
ZVKBX_API uint8_t ZVKBX_CALL zvGetDeCodingType(void);
/* The last untyped-file error number; reading it resets it to 0. */
ZVKBX_API int32_t ZVKBX_CALL zvIOResult(void);

/* Memory: zvGetMem stores a block of `size` bytes (or null) in *p;
 * zvFreeMem releases blocks the library handed out. */
ZVKBX_API void ZVKBX_CALL zvGetMem(void** p, uint32_t size);
ZVKBX_API void ZVKBX_CALL zvFreeMem(void* p);
/* Copies the 566-byte logo raster to out. */
ZVKBX_API void ZVKBX_CALL zvMailLogo(void* out);

/* Paths: the normalised path; the network form (\\SERVER\SHARE...) of a
 * path on a mapped drive; 1 when the network form is a network path. */
ZVKBX_API unsigned char* ZVKBX_CALL zvDosPath(const unsigned char* in, unsigned char* out);
ZVKBX_API unsigned char* ZVKBX_CALL zvNetPath(const unsigned char* in, unsigned char* out);
ZVKBX_API int32_t ZVKBX_CALL zvIsNetPath(const unsigned char* path);
/* CRC-32 update of *len bytes from the start value *crc (no inversion). */
ZVKBX_API uint32_t ZVKBX_CALL zvCRC32(const void* buf, const uint16_t* len, const uint32_t* crc);

/* Our own: installs the callback that runs while the library waits. */
typedef void (ZVKBX_CALL *zvkbxPumpCallback)(void* context);
ZVKBX_API void ZVKBX_CALL zvkbxSetPumpCallback(zvkbxPumpCallback callback, void* context);
/* Our own: the version of the loaded library, packed as ZVKBX_VERSION of
 * zvkbx/version.h is (0xMMmmpp: major, minor, patch). */
ZVKBX_API uint32_t ZVKBX_CALL zvkbxVersion(void);

ZVKBX_END_DECLS

#endif
