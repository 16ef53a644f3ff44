/* The mailbox change log. */
#ifndef ZVKBX_CHANGELOG_H
#define ZVKBX_CHANGELOG_H

#include "zvkbx/common.h"

ZVKBX_BEGIN_DECLS

/* Appends a change record (code `change`, stored as 16 bits, for the
 * consignment `messageID`) to the change log of the mailbox folder `folder`
 * (short string) and moves its index on. 0 written; 1 changes.loc cannot be
 * created, 2 a new one cannot be locked, 3 it cannot be opened, 4 it cannot
 * be locked (after 1000 attempts); 5 changes.cha cannot be opened, 6 read,
 * 7 created or fully written. */
ZVKBX_API int32_t ZVKBX_CALL zvLogMbxChange(const unsigned char* folder, uint32_t messageID, uint32_t change);

ZVKBX_END_DECLS

#endif
