/* Conventions of the ZVKBXFWC exports.
 *
 * - Short strings: one length byte n (0..255) and n characters, no
 *   terminator. Inputs are `const unsigned char*`; outputs go to the
 *   caller's 256-byte buffer (`unsigned char*`), which the export returns.
 * - Byte flags are passed as 32-bit integers of which the low byte counts.
 * - 16-bit and 32-bit values are uint16_t, uint32_t or int32_t.
 * - "var" arguments are pointers; records are pointers to packed structs.
 * - Nothing is thrown; each export documents its result codes.
 */
#ifndef ZVKBX_COMMON_H
#define ZVKBX_COMMON_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZVKBX_BUILDING)
#define ZVKBX_API __attribute__((visibility("default")))
#else
#define ZVKBX_API
#endif

#ifdef __cplusplus
#define ZVKBX_BEGIN_DECLS extern "C" {
#define ZVKBX_END_DECLS }
#else
#define ZVKBX_BEGIN_DECLS
#define ZVKBX_END_DECLS
#endif

#endif
