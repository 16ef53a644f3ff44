// The EMI configuration file pkbx.emi (fallback pkbx.emy): the reader that
// fills a GEM record from it, and the clearing of a GEM record.
//
// Format notes
//   offset  width  content
//   0       1      not examined (a length byte; writers put 15)
//   1       8      "PKBX.EMI"
//   9       4      "2.00"
//   13      3      mail type code "NET" "LAN" "SM " "RM " "RMV" (numbers 0..4)
//   16      4      total length of the file
//   20      32     reserved
//   52      16     record key, XORed with the site setting emi.key_mask
//   68      13887  the GEM record, byte j XORed with key[j mod 16]
//   13955   2      (not RM, RMV) rights count N, plain
//   13957   6 N    rights entries (32-bit user, 16-bit rights), byte k of
//                  the table XORed with key[k mod 16]
//   The GEM coding string is kept as two halves: CodingStrPart1 scrambled
//   (XOR emi.coding_mask_a, then reordered by emi.coding_permutation, then
//   XOR emi.coding_mask_b) and CodingStrPart2 XORed with emi.coding_mask_b;
//   the reader joins them into CodingStr (8 characters, 16 when Part2's
//   length byte is nonzero). LetterCoding is stored one less than the coding
//   type it means; the RM types keep RMPassword scrambled.
//   Example: a LAN file without rights entries is 13957 bytes, beginning
//   0F 50 4B 42 58 2E 45 4D 49 32 2E 30 30 4C 41 4E 85 36 00 00.
#pragma once

#include <cstdint>
#include <ctime>

namespace zv::config {

inline constexpr const char* kEmiHeader = "PKBX.EMI2.00";
inline constexpr const char* kEmiFileName = "pkbx.emi";
inline constexpr const char* kEmyFileName = "pkbx.emy";
inline constexpr const char kMailTypeCodes[5][4] = {"NET", "LAN", "SM ", "RM ", "RMV"};

inline constexpr std::uint32_t kEmiLengthOffset = 16;
inline constexpr std::uint32_t kEmiKeyOffset = 52;
inline constexpr std::uint32_t kEmiGemOffset = 68;
inline constexpr std::uint32_t kEmiCountOffset = 13955;
inline constexpr std::uint32_t kEmiTableOffset = 13957;

// Results of ReadEMIFile.
inline constexpr int kEmiNoMemory = -1;
inline constexpr int kEmiCannotOpen = -2;
inline constexpr int kEmiInvalid = -3;

// The fixed tables of the EMI file, from the site settings; a site value of
// the wrong size (or not a permutation of 1..8) is traced and the built-in
// value used instead.
struct EmiTables {
  std::uint8_t key_mask[16];
  std::uint8_t mask_a[8];
  std::uint8_t mask_b[8];
  std::uint8_t permutation[8];  // the numbers 1..8
};
EmiTables GetEmiTables();  // read afresh on each call

// Reads pkbx.emi (pkbx.emy with `useEmy`) from `folder` (zero-terminated, a
// backslash added when missing; empty: SpousteciPath as stored) into the
// 13887-byte `gem`, and sets the session's MailType from the header. Rights
// table (traced allocation, the caller frees it) and its count go to
// `*table` / `*count` (null and 0 when none). Results: 0 read; -1 no memory
// for the table (the record keeps what was decoded); -2 the file cannot be
// opened; -3 not a valid EMI file (the record cleared, no table).
int ReadEMIFile(std::uint8_t* gem, std::uint8_t** table, std::uint16_t* count, bool useEmy,
                const char* folder);

// Modification time of the EMI file last read successfully (0 before).
std::time_t& EmiFileTime();

}  // namespace zv::config
