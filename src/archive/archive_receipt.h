// Receipts in the archive: the archived header of a consignment is marked
// as received (flag 0x0008 in Priznaky, the receipt time in Potvrzeno),
// found in the volumes of its day from the part recorded in it.
#pragma once

#include "consign/zas_file.h"

namespace zv::archive {

inline constexpr std::uint16_t kFlagReceived = 0x0008;

// Finds the archived header of `record`'s consignment and rewrites it with
// the flag set and `record`'s Potvrzeno (its CRC with it). 1 found and
// updated; 0 not found, no volume could be opened, or the rewrite failed.
int RecordReceiptInArchive(const zv::consign::ZAS& record);

}  // namespace zv::archive
