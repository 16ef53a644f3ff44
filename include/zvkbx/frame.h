/* Session state, memory, logo, paths and checksum exports. */
#ifndef ZVKBX_FRAME_H
#define ZVKBX_FRAME_H

#include "zvkbx/common.h"

ZVKBX_BEGIN_DECLS

/* Session state. Getters of text copy the field into the caller's 256-byte
 * buffer as a short string and return the buffer; text setters store the
 * text cut to its field and return the field's address. */
ZVKBX_API uint8_t zvMailType(void);
ZVKBX_API uint16_t zvSetMailType(uint32_t type); /* keeps the low byte */
ZVKBX_API unsigned char* zvUserName(unsigned char* out);
ZVKBX_API char* zvSetUserName(const unsigned char* s);
ZVKBX_API unsigned char* zvUserFullName(unsigned char* out);
ZVKBX_API char* zvSetUserFullName(const unsigned char* s);
ZVKBX_API uint32_t zvUserID(void);
ZVKBX_API uint32_t zvSetUserID(uint32_t id);
ZVKBX_API unsigned char* zvSupportPath(unsigned char* out);
ZVKBX_API char* zvSetSupportPath(const unsigned char* s);
ZVKBX_API unsigned char* zvSpousteciPath(unsigned char* out);
ZVKBX_API char* zvSetSpousteciPath(const unsigned char* s);
ZVKBX_API unsigned char* zvRMUserPassword(unsigned char* out);
ZVKBX_API char* zvSetRMUserPassword(const unsigned char* s);
ZVKBX_API void* zvextGEM(void);
ZVKBX_API void* zvSetextGEM(void* gem);
/* A new uninitialised GEM record of 16287 bytes; not installed. */
ZVKBX_API void* zvNewextGEM(void);
ZVKBX_API uint32_t zvSetMesgWin(uint32_t handle, uint16_t no);
ZVKBX_API uint32_t zvMesgWinHandle(void);
ZVKBX_API uint16_t zvMesgWinNo(void);
ZVKBX_API uint8_t zvSetUUEncodeFiles(uint32_t flag);
ZVKBX_API uint8_t zvUUEncodeFiles(void);
ZVKBX_API char* zvSetExtendedErrorInfo(const unsigned char* s);
ZVKBX_API unsigned char* zvExtendedErrorInfo(unsigned char* out);
ZVKBX_API uint32_t zvSetRMDatumSeznamu(uint32_t value);
ZVKBX_API uint32_t zvRMDatumSeznamu(void);
ZVKBX_API uint32_t zvSetServerMode(void); /* sets 1, returns 1 */
ZVKBX_API uint8_t zvSetCodingType(uint32_t type);
ZVKBX_API uint8_t zvGetCodingType(void);
ZVKBX_API uint8_t zvSetDeCodingType(uint32_t type);
ZVKBX_API uint8_t zvGetDeCodingType(void);
/* The last untyped-file error number; reading it resets it to 0. */
ZVKBX_API int32_t zvIOResult(void);

/* Memory: zvGetMem stores a block of `size` bytes (or null) in *p;
 * zvFreeMem releases blocks the library handed out. */
ZVKBX_API void zvGetMem(void** p, uint32_t size);
ZVKBX_API void zvFreeMem(void* p);
/* Copies the 566-byte logo raster to out. */
ZVKBX_API void zvMailLogo(void* out);

/* Paths: the normalised path; the network form (\\SERVER\SHARE...) of a
 * path on a mapped drive; 1 when the network form is a network path. */
ZVKBX_API unsigned char* zvDosPath(const unsigned char* in, unsigned char* out);
ZVKBX_API unsigned char* zvNetPath(const unsigned char* in, unsigned char* out);
ZVKBX_API int32_t zvIsNetPath(const unsigned char* path);
/* CRC-32 update of *len bytes from the start value *crc (no inversion). */
ZVKBX_API uint32_t zvCRC32(const void* buf, const uint16_t* len, const uint32_t* crc);

/* Our own: installs the callback that runs while the library waits. */
typedef void (*zvkbxPumpCallback)(void* context);
ZVKBX_API void zvkbxSetPumpCallback(zvkbxPumpCallback callback, void* context);
/* Our own: the version of the loaded library, packed as ZVKBX_VERSION of
 * zvkbx/version.h is (0xMMmmpp: major, minor, patch). */
ZVKBX_API uint32_t zvkbxVersion(void);

ZVKBX_END_DECLS

#endif
