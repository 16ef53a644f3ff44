/* Archiving a consignment into the archive volume of its day. */
#ifndef ZVKBX_ARCHIVE_H
#define ZVKBX_ARCHIVE_H

#include "zvkbx/common.h"
#include "zvkbx/consign.h"

ZVKBX_BEGIN_DECLS

/* One node of the caller's list of working copies of attached files: the
 * path (short string) at its start, the next node 10 bytes from its start,
 * a null pointer at the end of the list.
 * Layout of ArchiveAttachNode for a 32-bit caller: offset, size, field (14 bytes).
 *      0     4  Path
 *      4     6  Reserved
 *     10     4  Next */
typedef struct ZVKBX_PACKED ArchiveAttachNode {
  const unsigned char* Path;
  uint8_t Reserved[10 - sizeof(void*)]; /* 6 bytes on a 32-bit build */
  const struct ArchiveAttachNode* Next;
} ArchiveAttachNode;

#ifdef __cplusplus
static_assert(offsetof(ArchiveAttachNode, Next) == 10, "ArchiveAttachNode.Next at 10");
#else
_Static_assert(offsetof(ArchiveAttachNode, Next) == 10, "ArchiveAttachNode.Next at 10");
#endif

/* Archives the consignment whose header is `record` and whose files are
 * `base` (short string: folder and file name without extension) into the
 * volume of the day of its Vytvoreno, and sets CastArchivu and bits 0x0020
 * and 0x0040 of Priznaky in the record.
 * letterMode 2: with the letter, address files and Internet structure
 * files; 1: without them. attachMode 1: without attached files; 2: with
 * all; 3 and 4: when they total at most 102400 or 1048576 bytes. Nothing
 * is archived unless letterMode is 1 or 2 or attachMode is 1 to 4.
 * senderCopies (low byte): the letter comes from `letterFile` (short
 * string, plain), or with useComposedLetter from the support folder's
 * pkbx.dop, and the attached files from `attachList`.
 * 1 done (also when nothing was asked for); 0 failed: no header file, no
 * usable volume, or a member could not be written (then nothing of the
 * consignment is kept in the volume). Nor is anything kept of a consignment
 * whose program died while archiving it: the next archiving into the volume
 * cuts it away, and no receipt marks its header meanwhile. */
ZVKBX_API int32_t ZVKBX_CALL zvZaArchivujZasilku(ZAS* record, const unsigned char* base, uint16_t letterMode,
                                      uint16_t attachMode, uint32_t senderCopies, const unsigned char* letterFile,
                                      uint32_t useComposedLetter, const ArchiveAttachNode* attachList);

ZVKBX_END_DECLS

#endif
