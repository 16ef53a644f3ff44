/* Receipts, LAN notices, consignment headers and letter information,
 * mailbox listings.
 *
 * Byte flags are 32-bit arguments of which the low byte counts; names and
 * folders are short strings; records are the packed structs of
 * zvkbx/consign.h. */
#ifndef ZVKBX_DELIVERY_H
#define ZVKBX_DELIVERY_H

#include "zvkbx/common.h"
#include "zvkbx/consign.h"

ZVKBX_BEGIN_DECLS

/* ---- headers and letter information ---------------------------------- */

/* Fills *zas as a new header of the session user: new identifier and
 * date-time, the user as sender (or the post office's own identity);
 * firstFlag sets Priznaky2 bit 0x01, secondFlag bit 0x04. */
ZVKBX_API void ZVKBX_CALL zvPripravPruvodku(ZAS* zas, uint32_t firstFlag, uint32_t secondFlag);
/* The consignment's file name ("%08lx" of CisloZasilky, or of Vytvoreno
 * when it is 0) into out (256 bytes); returns out. */
ZVKBX_API unsigned char* ZVKBX_CALL zvJmenoPruvodky(const ZAS* zas, unsigned char* out);
/* The size of the letter (.dop) of consignment `name` in the folder of
 * messageType into *size (0 when it has none). 0; 118 the message type is
 * not accepted (also type 4); 21 no header; 30 the letter cannot be
 * opened. */
ZVKBX_API int32_t ZVKBX_CALL zvSizeOfLetter(const unsigned char* name, uint32_t messageType, void* queueRecord,
                                 uint32_t* size);
/* The sum of the sizes of its attached files (.sou list) into *size. 0;
 * 118; 21; 24 the list cannot be opened or a record is short. */
ZVKBX_API int32_t ZVKBX_CALL zvSizeOfFiles(const unsigned char* name, uint32_t messageType, void* queueRecord,
                                uint32_t* size);
/* The coding type of the letter template pkbx.zas in the support folder;
 * 0 when it cannot be read. */
ZVKBX_API uint8_t ZVKBX_CALL zvJakKodovanDopis(void);
/* Writes the letter template with the configuration's letter coding, under
 * the coding key in force. 0, or -1 when it cannot be written. */
ZVKBX_API int32_t ZVKBX_CALL zvZapisKodovaniDopisu(void);
/* 1 and *code = KodovaniDopisu of the header at `path` (key 0 when
 * commonKey, else the user's); 0 (code untouched) when it cannot be read. */
ZVKBX_API uint8_t ZVKBX_CALL zvGetZASCode(const unsigned char* path, uint32_t commonKey, uint8_t* code);

/* ---- receipts --------------------------------------------------------- */

/* Records the receipt of *zas, whose files lie in `folder`: into the
 * sender's receipt record with a LAN notice when the sender is of this post
 * office and direct delivery is on, else by a confirmation consignment in
 * the output queue. 0; 22 a file cannot be opened, read or written, or the
 * sender's identifier names no mailbox. */
ZVKBX_API int32_t ZVKBX_CALL zvZapisPrijetiDoPOTu(const ZAS* zas, uint32_t noUserKey, uint32_t coding255,
                                       const unsigned char* folder);
/* Sets the bits of `mask` (low byte) in zas->Priznaky, replaces the header
 * in `folder` with *zas and confirms it. 0, also when a bit was set
 * already (nothing written); 25 the header could not be written. */
ZVKBX_API int32_t ZVKBX_CALL zvZapisNastaveniKtehoBituDoZASu(uint32_t mask, ZAS* zas, uint32_t noUserKey,
                                                  uint32_t coding255, const unsigned char* folder);

/* ---- LAN notices ------------------------------------------------------ */

/* Tells user `userID` the message: into its pkbx.msg with direct delivery,
 * else by a notice consignment in the output queue. 1 delivered (or
 * pkbx.msg could not be opened); 0 the mailbox folder does not exist or
 * the notice consignment could not be written. */
ZVKBX_API int32_t ZVKBX_CALL zvSendLanMessage(uint32_t userID, const unsigned char* message);

/* ---- mailbox listings ------------------------------------------------- */

/* The newest saved listing of the two keys in the support folder: its
 * 16-bit value, date, coding and base name (short string, empty when none);
 * older listings of the keys are deleted. Nonzero when one was found. */
ZVKBX_API uint8_t ZVKBX_CALL zvJeSeznam(const unsigned char* key1, const unsigned char* key2, uint32_t* value,
                             uint32_t* date, uint8_t* coding, unsigned char* name);
/* The number of nodes of a list linked by the pointer at byte 17 of each
 * node (a 32-bit pointer on a 32-bit build); 0 for null. */
ZVKBX_API int32_t ZVKBX_CALL zvCountFiles(const void* list);

ZVKBX_END_DECLS

#endif
