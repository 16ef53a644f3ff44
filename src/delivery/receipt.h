// Receipts: the recipient's client confirms a consignment it has delivered,
// either straight into the sender's receipt record (.pot, a ZAS record in
// the sender's mailbox under the consignment's file name) with a LAN
// notice, or through a confirmation consignment; and the setting of status
// bits in a header that lies in a mailbox.
//
// Mailboxes: an S identifier (first character S, second not M) names a
// folder under the mailbox folder, any other identifier a folder under the
// post office folder. The sender's identifier comes from the received
// header and so from another program: one that is empty, holds a
// backslash, slash or colon, or "..", names no mailbox and is refused.
#pragma once

#include <cstdint>

#include "zvkbx/consign.h"

namespace zv::delivery {

inline constexpr int kReceiptFailed = 22;
inline constexpr int kHeaderNotWritten = 25;
inline constexpr std::uint16_t kReceivedFlags = 0x0108;
inline constexpr const char* kReceiptNoticeFormat = "%s has just confirmed reception of message '%s'";

// The mailbox folder of participant identifier `id` (no final backslash)
// into `out` (kPathSize bytes); false when the identifier names no mailbox
// folder or the path does not fit.
bool SenderMailboxFolder(char* out, const unsigned char (&id)[9]);

// Records the receipt of consignment `p`, whose files lie in `folder`.
// 0 done (also when the sender's mailbox holds no receipt record); 22 the
// receipt record cannot be opened, read or written whole, the sender's
// identifier names no mailbox, or the confirmation cannot be queued.
int RecordReceipt(const ZAS& p, bool noUserKey, bool coding255, const char* folder);

// Sets the bits of `mask` in r.Priznaky and replaces the header in
// `folder` with r (bit 15 cleared, modification time Vytvoreno), logs
// change 4 and confirms r (SendReceiptConfirmation). 0 done, also when a
// bit of the mask was set already (nothing written); 25 the header could not
// be replaced (the old one stays).
int SetHeaderBits(std::uint8_t mask, ZAS& r, bool noUserKey, bool coding255, const char* folder);

}  // namespace zv::delivery
