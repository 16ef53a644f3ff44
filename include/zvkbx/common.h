/* Conventions of the ZVKBXFWC exports.
 *
 * - Short strings: one length byte n (0..255) and n characters, no
 *   terminator. Inputs are `const unsigned char*`; outputs go to the
 *   caller's 256-byte buffer (`unsigned char*`), which the export returns.
 * - Byte flags are passed as 32-bit integers of which the low byte counts.
 * - 16-bit and 32-bit values are uint16_t, uint32_t or int32_t.
 * - "var" arguments are pointers; records are pointers to packed structs.
 * - Nothing is thrown; each export documents its result codes.
 * - Calling convention (ZVKBX_CALL): in the 32-bit Windows DLL every export,
 *   and every callback the library calls across the interface (the pump
 *   callback, the NetWare services), is __stdcall (WINAPI), the convention
 *   of Win32 DLL interfaces: arguments pushed right to left, the callee
 *   removes them; the DLL exports the names undecorated. Elsewhere it is
 *   the platform's C convention (the macro is empty), so one header serves
 *   both.
 */
#ifndef ZVKBX_COMMON_H
#define ZVKBX_COMMON_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
/* The DLL's exports are named by its .def file. */
#define ZVKBX_API
#define ZVKBX_CALL __stdcall
#elif defined(ZVKBX_BUILDING)
#define ZVKBX_API __attribute__((visibility("default")))
#define ZVKBX_CALL
#else
#define ZVKBX_API
#define ZVKBX_CALL
#endif

#ifdef __cplusplus
#define ZVKBX_BEGIN_DECLS extern "C" {
#define ZVKBX_END_DECLS }
#else
#define ZVKBX_BEGIN_DECLS
#define ZVKBX_END_DECLS
#endif

#endif
