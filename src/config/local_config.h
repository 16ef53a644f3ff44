// The mail client's local files in the support folder: the binary settings
// file pkbx.ini (the code page of the user's texts) and the local
// configuration pkbx.lek.
//
// Format notes (pkbx.ini, plain, little-endian; the first 686 bytes read)
//   0    2  length of the file; must be the real length and one of
//           577, 591, 595, 686
//   2    5  short string: version "2.00" or "1.00" (letter case ignored)
//   569  2  code page of the user's texts (charset.h)
//   575  2  a second setting handed out with the code page
//   Example: a 577-byte file begins 41 02 04 31 2E 30 30 and holds 03 00 at
//   569: code page 3.
// pkbx.lek: 306 bytes, read whole; its content belongs to the client.
#pragma once

#include <cstdint>

namespace zv::config {

inline constexpr std::uint16_t kDefaultCodePage = 2;
inline constexpr std::uint32_t kLocalIniRead = 686;
inline constexpr std::uint32_t kLekSize = 306;

struct LocalSettings {
  std::uint16_t code_page = kDefaultCodePage;
  std::uint16_t setting = 0;
  bool valid = false;  // false: the file is missing or not valid, defaults kept
};

// Reads SupportPath + "pkbx.ini".
LocalSettings ReadLocalSettings();

// Reads SupportPath + "pkbx.lek": a new 306-byte record (traced allocation,
// the caller frees it), the default record (zeros) when the file is missing
// ("No LEK." traced), cannot be opened or is short (traced with `log`).
// `*read` tells whether the file was read whole. Null only when no memory.
std::uint8_t* GetLokalEMKonfig(bool log, bool* read = nullptr);

// The code page and the second setting, or 2 and 0; then reads pkbx.lek.
// 1 when the settings file was valid, else 0.
int GetActualCodePage(std::uint16_t* codePage, std::uint16_t* setting);

}  // namespace zv::config
