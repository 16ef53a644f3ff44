// Letter information: new consignment headers (the cover note), the file
// name of a header, the sizes of a consignment's letter and attached
// files, the coding chosen for the letter being written, and the coding of
// a header's companion files.
//
// Format notes (pkbx.zas in the support folder, the letter template): one
// 430-byte ZAS record, coding type 0 under the user's key, of which only
// KodovaniDopisu (offset 429) means anything: the coding type of the
// letter the user is writing. Example: a template for DES letters is 429
// zero bytes followed by 02, scrambled.
//
// A new header (NewZASHeader) at 2001-12-12 13:17:02 with identifier
// 0x0012AB34 holds 21 6A 8C 2B at 213 (Vytvoreno) and 217 (Vytvoreno2) and
// 341 (RefVytvoreno), 34 AB 12 00 at 345 and 349, 00 00 21 00 at 233
// (Preset1), 7D BF 9F EF at 237 (Preset2); all other bytes 0.
#pragma once

#include <cstdint>
#include <string>

#include "zvkbx/consign.h"

namespace zv::delivery {

inline constexpr const char* kLetterTemplateName = "pkbx.zas";
inline constexpr std::uint32_t kPreset1 = 0x00210000u;
inline constexpr std::uint32_t kPreset2 = 0xEF9FBF7Du;
// Flags of the header preparation, in Priznaky2.
inline constexpr std::uint8_t kFirstFlagBit = 0x01;
inline constexpr std::uint8_t kSecondFlagBit = 0x04;

// Results of the size queries (118 and 21 pass through from the queue
// look-up and the header reader).
inline constexpr int kLetterNotOpened = 30;
inline constexpr int kAttachListBad = 24;

// A cleared header with the time of the moment, a new identifier from the
// post office's counter (GetID) and the fixed presets.
void NewZASHeader(ZAS& zas);

// The header preparation: NewZASHeader, the session user as the sender
// (kind 'L', name cut to 30 characters, identifier "%8.8lX" of UserID, the
// full telephone number of index 1 cut to 20 characters as the address, the
// post office's name), the post office's own identity when GatewaySenderID
// is set (the user then moves to PuvodniOdesilatel), and the two flags.
void PrepareHeader(ZAS& zas, bool firstFlag, bool secondFlag);

// The consignment's file name ("%08lx" of CisloZasilky, or of Vytvoreno when
// it is 0) as a short string into `out` (256 bytes); returns out.
unsigned char* HeaderFileName(const ZAS& zas, unsigned char* out);

// The letter's logical size (.dop) of consignment `name` found by message
// `type` (and the caller's queue record); 0 and size 0 when the header says
// it has no letter. 0; 118, 21 from the look-up and the header; 30 the
// letter cannot be opened.
int SizeOfLetter(const char* name, std::uint8_t type, const void* queueRecord, std::uint32_t& size);
// The sum of the attached files' sizes from the .sou list (89-byte
// records, size at 85). 0; 118, 21; 24 the list cannot be opened or a
// record is short (size then holds the records before it).
int SizeOfFiles(const char* name, std::uint8_t type, const void* queueRecord, std::uint32_t& size);

// KodovaniDopisu of the letter template, 0 when it cannot be read whole.
std::uint8_t LetterCodingOfTemplate();
// Writes the letter template with the GEM LetterCoding byte, under the
// coding set in force. 0, or -1 when it cannot be created or written whole.
int WriteLetterTemplate();
// KodovaniDopisu of the header at `path` (common key or the user's): true
// and `code` set, false (code untouched) when it cannot be read whole.
bool HeaderCoding(const char* path, bool commonKey, std::uint8_t& code);

// "@" followed by the GEM AddressDomain, or by PostOfficeName when that is
// empty; "@" alone without a record.
std::string OwnAddressText();

}  // namespace zv::delivery
