// The X.400 address record and its serialized form in address files.
//
// Format notes. In memory the record is the 2821-byte X400Address
// (include/zvkbx/consign.h), zero-filled before it is read. On disk (the
// body of a type-1 address record) it is written item by item in field
// order: raw items as their bytes (the word at 0, the bytes at 2, 961 and
// 2149), string items as a short string of only the used characters. The
// selector byte at 2149 chooses the tail: not 0, eleven strings of capacity
// 60; 0, a count byte and that many raw bytes.
// Example: a zero record with Item3 = "CZ" and selector 0 is 40 bytes:
//   00 00 | 00 | 02 43 5A | 00 x 18 (items 4-21) | 00 (item 22) |
//   00 00 (items 23, 24) | 00 x 8 (pairs) | 00 00 00 (items 33-35) |
//   00 (selector) | 00 (count)
// A stored length byte larger than its field's capacity is not a record
// this system wrote: the reader refuses it, the writer stores at most the
// capacity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvkbx/consign.h"

namespace zv::consign {

inline constexpr std::size_t kX400Size = 2821;
// The longest serialized record (every string full): the record's size.
inline constexpr std::size_t kX400MaxEncoded = kX400Size;

// Writes the serialized form of `a` into `out` (kX400MaxEncoded bytes);
// returns its length.
std::size_t EncodeX400Address(const X400Address& a, std::uint8_t* out);
// Reads a serialized record from `data` (`size` bytes) into `a` (zeroed
// first); `used` receives the bytes taken. False when the data ends inside
// the record or a length byte exceeds its field's capacity.
bool DecodeX400Address(const std::uint8_t* data, std::size_t size, std::size_t& used, X400Address& a);

// Reads a serialized record from the coded file `handle` at its position.
// True when complete; false on a short read or an oversized length byte.
bool ReadX400Address(int handle, X400Address& a);
// Writes `a` serialized at the handle's position. True when complete; on a
// short write the file is cut back to where the record began and false is
// returned.
bool WriteX400Address(int handle, const X400Address& a);

}  // namespace zv::consign
