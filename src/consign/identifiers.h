// Consignment identifiers: the post office's counter file pkbx.lzs, drawn
// under a region lock, with the clock as the fallback.
//
// Format notes (pkbx.lzs): 4 bytes, plain, the last identifier given out as
// an unsigned 32-bit little-endian number. Example: 35 6A 8C 2B is the
// identifier 0x2B8C6A35; the next one drawn is 0x2B8C6A36 (36 6A 8C 2B).
#pragma once

#include <cstdint>

#include "frame/times.h"

namespace zv::consign {

inline constexpr const char* kCounterFileName = "pkbx.lzs";
// Attempts shared by opening and locking the counter before the clock is
// used.
inline constexpr int kIdAttempts = 100;

// The packed DOS date-time of the moment (local time).
frame::PackedDateTime PackedNow();

// An identifier from the clock: PackedNow() << 10 | tick count mod 1000.
// Logs "GetID pouzit cas %lx" (category 4). Can repeat within one two-second
// step of the packed time.
std::uint32_t GetIDFromTime();

// The next identifier from the counter in `folder` (the post office folder;
// normalised, a backslash added). A missing counter, or one shorter than 4
// bytes, gets PackedNow(), which is returned ("GetID nove %lx", category 4).
// An identifier is handed out only when the counter holding it is written
// whole; a failed read or write takes an attempt. When the counter cannot be
// opened, locked, read and written within 100 attempts, the clock gives the
// identifier. Never fails.
std::uint32_t GetIDInFolder(const char* folder);
// The same without the clock: false (Error() set) when the counter cannot be
// drawn from within the attempts. A missing counter is created only with
// `create`; without it a missing counter is false at once (Error() 2).
bool DrawIDInFolder(const char* folder, bool create, std::uint32_t& value);

// GetIDInFolder of the post office folder of the extended GEM record `ext`;
// a clock identifier without a record.
std::uint32_t GetID(const std::uint8_t* ext);

}  // namespace zv::consign
