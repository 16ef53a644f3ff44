/* Configuration exports: the EMI file and the GEM record, rights and
 * delivery, the extended GEM record and its folders, local settings and
 * code page, gateway descriptions and full numbers.
 *
 * GEM records are byte images: 13887 bytes for a GEM record, 16287 for an
 * extended one (the layout is the library's src/config/gem_record.h).
 * Rights tables are arrays of 6-byte entries (32-bit user identifier,
 * 16-bit rights word). Blocks handed out are released with zvFreeMem. */
#ifndef ZVKBX_CONFIG_H
#define ZVKBX_CONFIG_H

#include "zvkbx/common.h"

ZVKBX_BEGIN_DECLS

/* Reads pkbx.emi (pkbx.emy when the low byte of useEmy is nonzero) from
 * `folder` (short string; empty: the start-up folder) into the 13887-byte
 * `gem`. *table receives the rights table or null, *count its entries.
 * 0 read; -1 no memory; -2 the file cannot be opened; -3 not a valid EMI
 * file (the record cleared). */
ZVKBX_API int32_t ZVKBX_CALL zvCtiEMIKonfiguraci(void* gem, void** table, uint16_t* count, uint32_t useEmy,
                                      const unsigned char* folder);
/* Clears a 13887-byte GEM record to its defaults; returns 1. */
ZVKBX_API int32_t ZVKBX_CALL zvVynulujGEM(void* gem);
/* 1 when the session user counts as the supervisor, else 0. */
ZVKBX_API int32_t ZVKBX_CALL zvJeToSuper(void);
/* Sets the installed record's rights mask from a rights table (may be
 * null); answers zvJeToSuper's answer, or 1 for the RM mail types. */
ZVKBX_API int32_t ZVKBX_CALL zvSetUserRights(const void* table, uint16_t count);
/* 0 when delivery is reserved to the mail server and zvSetServerMode has
 * not been called; otherwise 1. */
ZVKBX_API int32_t ZVKBX_CALL zvDirectDelivery(void);

/* A new extended GEM record from pkbx.emi (or pkbx.emy) and pskbx.ini in
 * the start-up folder, or null. The caller owns it and the rights table
 * (*table, *count) and installs it with zvSetextGEM. */
ZVKBX_API void* ZVKBX_CALL zvGetRozsirenaGlobalEMI(void** table, uint16_t* count);
/* Reloads the installed record in place when pkbx.emi has changed:
 * negative on failure (-1: no status of pkbx.emi or no installed record),
 * otherwise positive or 0. */
ZVKBX_API int32_t ZVKBX_CALL zvRefreshEMI(void);
/* The normalised form of the folder `path` with a trailing backslash. */
ZVKBX_API unsigned char* ZVKBX_CALL zvPostovniCesta(const unsigned char* path, unsigned char* out);
/* Folders of the installed record. Getters copy the folder into `out`
 * (empty without a record); setters store the text as given and return
 * the field's address (null without a record). */
ZVKBX_API unsigned char* ZVKBX_CALL zvGetPostovniPath(unsigned char* out);
ZVKBX_API char* ZVKBX_CALL zvSetPostovniPath(const unsigned char* s);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetSchrankyPath(unsigned char* out);
ZVKBX_API char* ZVKBX_CALL zvSetSchrankyPath(const unsigned char* s);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetArchivPath(unsigned char* out);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetTeletextPath(unsigned char* out);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetGatewayPath(unsigned char* out);
ZVKBX_API char* ZVKBX_CALL zvSetGatewayPath(const unsigned char* s);

/* The code page of the user's texts and the second setting from pkbx.ini
 * in the support folder, or 2 and 0; 1 when the file was valid. */
ZVKBX_API int32_t ZVKBX_CALL zvGetActualCodePage(uint16_t* codePage, uint16_t* setting);
/* Reads both local files of the support folder (pkbx.ini, pkbx.lek):
 * bit 0x1 set when pkbx.ini is valid, bit 0x2 when pkbx.lek was read whole. */
ZVKBX_API int32_t ZVKBX_CALL zvCtiINIaLEK(void);

/* The merged gateway information record (2160 bytes) of the gateway
 * `name` (short string of at most 11 characters), or null. */
ZVKBX_API void* ZVKBX_CALL zvGetGatewayInfo(const unsigned char* name);
/* The full telephone / X.25 number of entry `index` (1 to 8, low byte). */
ZVKBX_API unsigned char* ZVKBX_CALL zvGetUplneTelCislo(uint32_t index, unsigned char* out);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetUplneX25Cislo(uint32_t index, unsigned char* out);

ZVKBX_END_DECLS

#endif
