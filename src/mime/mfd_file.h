// The part list ".mfd" of an Internet consignment: one record per MIME part
// as the gateway stored it, with the part's header block and the index of
// the attached file holding the part's content.
//
// Format notes
//   Records back to back until the file ends; integers little-endian, every
//   length an unsigned 16-bit count, texts without terminator.
//     +0  int32  leading value (carried, not interpreted)
//     +4  u16 L1, L1 bytes   first text (L1 = 0 is a format error)
//         u16 L2, L2 bytes   second text (may be empty)
//         u16 L3, L3 bytes   third text
//         u16 L4, L4 bytes   fourth text
//         u16 L5, L5 bytes   the part's header block (header_parser.h)
//         u16 L6, L6 bytes   skipped
//         int32  attachment number, -1 when the part has no attached file
//   Example, one record of 35 bytes:
//     07 00 00 00  01 00 41  00 00  00 00  00 00
//     0E 00 54 6F 3A 20 61 40 62 2E 63 7A 0D 0A 0D 0A  ("To: a@b.cz" CR LF CR LF)
//     00 00  02 00 00 00
//   gives leading value 7, texts "A", "", "", "", one pair To = "a@b.cz",
//   attachment number 2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::mime {

// One header of a part: name and value are TracedAlloc texts.
struct HeaderPair {
  char* Name;
  char* Value;  // empty text when the header had none (null only in part trees)
  HeaderPair* Next;
};

// One .mfd record in memory, singly linked in file order.
struct MfdPart {
  char* Texts[4];             // zero-terminated copies of the four texts
  HeaderPair* Headers;        // the header pairs in block order
  std::int32_t AttachmentNo;  // index of the attached file, -1 for none
  std::int32_t Leading;       // the record's leading value
  MfdPart* Next;
};

inline constexpr int kMfdDone = 0;        // also: no .mfd file (empty list)
inline constexpr int kMfdDamaged = 1;     // a record is cut short or its first text is empty
inline constexpr int kMfdUnreadable = 3;  // the file exists but cannot be opened or read
inline constexpr int kMfdNoMemory = 4;

// Reads base + "mfd" (base: the consignment's path without extension, with
// its final dot) through the coded file store with the session's
// DeCodingType and de-coding set. Results above; on anything but kMfdDone
// the head is null and nothing is left allocated.
int ReadMfdFile(const char* base, MfdPart*& head);
// The same, from a .mfd image already in memory.
int ParseMfdImage(const std::uint8_t* data, std::size_t size, MfdPart*& head);
// Releases the list; the head is null afterwards.
void FreeMfdList(MfdPart*& head);

// Releases a chain of header pairs (names, values, pairs).
void FreeHeaderPairs(HeaderPair* pair);

}  // namespace zv::mime
