// The part tree ".mst" of an Internet consignment: the nested structure of
// the MIME parts as the gateway serialized it, unpacked into MimePart
// records.
//
// Format notes
//   A serialized object store; integers little-endian.
//     +0  4 bytes   not examined
//     +4  u32 T     offset of the object table
//     T   8 bytes per object: offset and length (u32 each) of object k at
//         entry k - 1; the table runs to the end of the image.
//   Object 1 is the root part. An object is a part image (84 bytes, the
//   MimePart layout below with object numbers in the reference fields), a
//   header pair image (12 bytes: name, value, next) or a text (its length
//   counts the terminating zero); which one is known only from where it is
//   referenced. Object number 0 means none. A shorter part or pair image
//   reads as if padded with zeros.
//   Example, a lone TEXT/HTML part, 126 bytes:
//     +0   00 00 00 00  66 00 00 00                T = 102
//     +8   part image: 16 zero bytes, then 02 00 00 00 (type: object 2),
//          03 00 00 00 (subtype: object 3), 60 zero bytes
//     +92  54 45 58 54 00  48 54 4D 4C 00          "TEXT", "HTML"
//     +102 08 00 00 00 54 00 00 00  5C 00 00 00 05 00 00 00
//          61 00 00 00 05 00 00 00                 (8,84) (92,5) (97,5)
//
// Damaged images: the gateway's file is outside input. A reference that
// cannot be followed counts as absent and the rest of the tree is kept:
// an object number beyond the table, a table entry reaching outside the
// image, a text without its terminator inside its length, a part or header
// pair already used elsewhere in the tree (this also breaks every reference
// cycle), a part nested deeper than kMaxPartDepth, and anything past an
// unpacking budget of 16 times the image size (plus 64 KiB), which bounds
// images whose entries all point at the same large text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mime/mfd_file.h"

namespace zv::mime {

// One part. Texts are TracedAlloc copies or null; Headers is the part's own
// chain (names and values may be null here). On a 32-bit build the record
// has the 84-byte layout of the part image.
struct MimePart {
  std::uint8_t Head[16];  // copied, not interpreted
  char* Type;             // "TEXT", "MULTIPART", ...
  char* Subtype;          // "HTML", "ALTERNATIVE", "RELATED", "MIXED", ...
  char* TypeParam;        // multipart/related: type/subtype of its root
  char* StartParam;       // multipart/related: content identifier of its root
  char* ContentId;        // the part's own content identifier
  char* Text36;           // not interpreted
  char* Text40;           // not interpreted
  MimePart* Parent;       // set on loading
  char* Text48;           // not interpreted
  char* Text52;           // not interpreted
  HeaderPair* Headers;
  std::int32_t StorageCode;   // kStorageAttachment: the content is an attached file
  std::int32_t AttachmentNo;  // that file's index
  std::uint8_t Tail[8];       // copied, not interpreted
  MimePart* FirstChild;
  MimePart* NextSibling;
};

#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(sizeof(MimePart) == 84);
static_assert(offsetof(MimePart, Type) == 16);
static_assert(offsetof(MimePart, Parent) == 44);
static_assert(offsetof(MimePart, Headers) == 56);
static_assert(offsetof(MimePart, StorageCode) == 60);
static_assert(offsetof(MimePart, AttachmentNo) == 64);
static_assert(offsetof(MimePart, Tail) == 68);
static_assert(offsetof(MimePart, FirstChild) == 76);
static_assert(offsetof(MimePart, NextSibling) == 80);
static_assert(sizeof(HeaderPair) == 12);
#endif

inline constexpr std::int32_t kStorageAttachment = 2;

// Offsets in a part image.
inline constexpr std::size_t kPartImageSize = 84;
inline constexpr std::size_t kPartHead = 0;
inline constexpr std::size_t kPartType = 16;
inline constexpr std::size_t kPartSubtype = 20;
inline constexpr std::size_t kPartTypeParam = 24;
inline constexpr std::size_t kPartStartParam = 28;
inline constexpr std::size_t kPartContentId = 32;
inline constexpr std::size_t kPartText36 = 36;
inline constexpr std::size_t kPartText40 = 40;
inline constexpr std::size_t kPartParent = 44;
inline constexpr std::size_t kPartText48 = 48;
inline constexpr std::size_t kPartText52 = 52;
inline constexpr std::size_t kPartHeaders = 56;
inline constexpr std::size_t kPartStorageCode = 60;
inline constexpr std::size_t kPartAttachmentNo = 64;
inline constexpr std::size_t kPartTail = 68;
inline constexpr std::size_t kPartFirstChild = 76;
inline constexpr std::size_t kPartNextSibling = 80;
// Offsets in a header pair image.
inline constexpr std::size_t kPairImageSize = 12;
inline constexpr std::size_t kPairName = 0;
inline constexpr std::size_t kPairValue = 4;
inline constexpr std::size_t kPairNext = 8;
// Offsets in the image.
inline constexpr std::size_t kMstTableOffset = 4;
inline constexpr std::size_t kMstEntrySize = 8;

// Levels of nesting unpacked below the root part (the root is level 1).
inline constexpr int kMaxPartDepth = 100;

// Unpacks object 1 of the image (size bytes; may be null) into `root`, with
// the damaged references described above left absent; `damaged`, when
// given, receives how many there were. The root is null for a null image
// or one whose root part cannot be read. Always returns 1.
int LoadMimeTree(MimePart*& root, const std::uint8_t* image, std::size_t size,
                 std::uint32_t* damaged = nullptr);
// Releases a part with its texts, headers, children and following siblings.
void FreeMimeTree(MimePart* root);

}  // namespace zv::mime
