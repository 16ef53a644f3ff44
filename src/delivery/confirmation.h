// Confirmation consignments: a header with the subject "receipt of message
// confirmed" left in the output queue for the mail server, addressed back
// to the sender of a received consignment (with the sender's gateway file
// and an address file for senders of the X.400, Internet and MHS
// gateways), or to the addressee of a consignment whose status bit was set.
//
// Gateway routes, by the confirmed consignment's Odesilatel.DruhUcastnika:
//   '4', 'X'  "X.400"     gateway file .x40  addressee kind 'X'  address record type 1
//   'I'       "Internet"  gateway file .mhs  addressee kind 'I'  address record type 2
//   'M'       "MHS"       gateway file .mhs  addressee kind 'M'  address record type 2
// The address file of such a confirmation holds the sender's address
// (flags 0, its long name) and then the user's own address (flags 1, long
// name "@" and the domain).
#pragma once

#include <cstdint>

#include "zvkbx/consign.h"

namespace zv::delivery {

inline constexpr const char* kConfirmationSubject = "receipt of message confirmed";
inline constexpr int kConfirmationNotWritten = 22;
inline constexpr std::uint16_t kConfirmToSenderFlags = 0x0282;
inline constexpr std::uint16_t kReceiptConfirmationFlags = 0x0080;

// Confirms consignment `p`, whose files lie in `folder`, to its sender
// through the output queue. `noUserKey`: its files are read with the key of
// number 0, else with UserID's; `coding255`: they are read plain, else with
// its KodovaniDopisu. 0 queued; 22 the confirmation could not be written
// (nothing is left in the queue). Missing gateway and address pieces are
// left out without a failure.
int ConfirmToSender(const ZAS& p, bool noUserKey, bool coding255, const char* folder);

// The mark of a receipt on the archived copy of a consignment: 1 found and
// updated, 0 not. The archive's own marking unless a test puts another in.
using ArchiveReceiptFn = int (*)(const ZAS& record);
void SetArchiveReceiptFn(ArchiveReceiptFn fn);  // null restores the default
ArchiveReceiptFn GetArchiveReceiptFn();

// Confirms consignment `r` to its addressee: with direct delivery by the
// mark on its archived copy (result 0 whatever the archive answers),
// otherwise by a header in the output queue. 0, or 22 as ConfirmToSender.
int SendReceiptConfirmation(const ZAS& r);

}  // namespace zv::delivery
