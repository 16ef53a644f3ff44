// Gateway descriptions and the merged gateway information record.
//
// Each gateway of the post office is described by up to three files in the
// gateway folder, named after the gateway: the input description ".gin",
// the output description ".gou" (both 1639 bytes, one layout) and the
// identification ".gid" (1191 bytes). GetGatewayInfo merges them with the
// default record of the gateway's kind (the GEM record's GatewayDefaults,
// or pkbx.tcp in the start-up folder for kind 6) into one 2160-byte
// GatewayInfo record for the caller.
//
// Format notes
//   All three files are plain, read whole, integers little-endian; short
//   strings as in gem_record.h. Repairs on reading a .gin/.gou: a version
//   length above 4 becomes "2.00", a length above 8 at 6 or above 60 at 15
//   empties the field, a length above 16 at 1512 becomes "quorvan".
//   GatewayInfo texts are zero-terminated, except the name at 0, which
//   stays a short string. Example: a lone mail.gou with 01 00 at 76 (kind 1)
//   and 01 00 at 1406 gives a GatewayInfo with 01 00 at 1097 and bit 0x0001
//   set in the options word at 989.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/gem_record.h"

namespace zv::config {

// ---- gateway kinds ---------------------------------------------------------
inline constexpr std::uint16_t kGatewayKindStandIn = 4;  // stands for the gateway named at 1416
inline constexpr std::uint16_t kGatewayKindTcp = 6;      // defaults from pkbx.tcp
inline constexpr std::uint16_t kGatewayKindNone = 255;   // no description gave a kind

// ---- description file .gin / .gou (1639 bytes) -----------------------------
inline constexpr std::size_t kGinSize = 1639;
inline constexpr Byte kGinMerged{0};                 // 0: matrices merged; .gin nonzero needs a .gid
inline constexpr ShortField kGinVersion{1, 5};       // longer than 4: "2.00"
inline constexpr ShortField kGinShort6{6, 9};        // longer than 8: emptied
inline constexpr ShortField kGinName{15, 61};        // longer than 60: emptied
inline constexpr Word kGinKind{76};
inline constexpr ShortArray kGinTexts78{78, 41, 8};
inline constexpr ShortArray kGinTexts406{406, 41, 8};  // at most 20 characters used
inline constexpr std::uint32_t kGinMatrixA = 734;
inline constexpr std::uint32_t kGinMatrixB = 1070;
inline constexpr Word kGinOptions{1406};             // bit 0x0001
inline constexpr Long kGinLimit1{1408};              // signed, -1 none
inline constexpr Long kGinLimit2{1412};              // signed, -1 none
inline constexpr ShortField kGinTarget{1416, 9};     // kind 4: the gateway it stands for
inline constexpr ShortField kGinTarget2{1425, 9};    // kind 4: a second name
inline constexpr Word kGinWord1434{1434};
inline constexpr Word kGinWord1436{1436};
inline constexpr Word kGinWord1438{1438};
inline constexpr ShortField kGinText1440{1440, 23};
inline constexpr ShortField kGinText1463{1463, 49};
inline constexpr ShortField kGinText1512{1512, 17};  // longer than 16: "quorvan"

// ---- identification file .gid (1191 bytes) ---------------------------------
inline constexpr std::size_t kGidSize = 1191;
inline constexpr Word kGidKind{270};
inline constexpr ShortArray kGidTexts273{273, 41, 8};
inline constexpr ShortField kGidText601{601, 9};
inline constexpr ShortField kGidText610{610, 81};
inline constexpr ShortField kGidText691{691, 256};   // kind 3
inline constexpr Word kGidWord947{947};
inline constexpr Byte kGidByte949{949};
inline constexpr ShortArray kGidTexts950{950, 21, 8};
inline constexpr ShortField kGidText1118{1118, 49};
inline constexpr ShortField kGidText1167{1167, 24};

// pkbx.tcp: 3071 bytes in the start-up folder; its first 956 bytes are the
// gateway default record of kind 6.
inline constexpr std::size_t kTcpSize = 3071;

// ---- the merged record: GatewayInfo (2160 bytes) ---------------------------
inline constexpr std::size_t kGatewayInfoSize = 2160;
inline constexpr ShortField kGiName{0, 61};          // short string, from the .gin
inline constexpr std::uint32_t kGiMatrixA = 317;
inline constexpr std::uint32_t kGiMatrixB = 653;
inline constexpr Word kGiOptions{989};
inline constexpr std::uint16_t kGiOptionOut = 0x0001;  // from the .gou's options
inline constexpr std::uint16_t kGiOptionIn = 0x0010;   // from the .gin's options
inline constexpr Long kGiLimit1{993};                // signed
inline constexpr Long kGiLimit2{997};                // signed
inline constexpr Word kGiWord1001{1001};
inline constexpr Word kGiWord1003{1003};
inline constexpr Word kGiWord1005{1005};
inline constexpr TextField kGiText1007{1007, 9};     // from .gid 601
inline constexpr TextField kGiText1016{1016, 81};    // from .gid 610
inline constexpr Word kGiKind{1097};
inline constexpr Word kGiWord1099{1099};             // from .gid 947
inline constexpr Byte kGiByte1101{1101};             // from .gid 949
inline constexpr TextArray kGiTexts1102{1102, 41, 8};  // not for kinds 3 and 4
inline constexpr TextArray kGiTexts1758{1758, 21, 8};
inline constexpr TextField kGiText2094{2094, 49};
inline constexpr TextField kGiText2143{2143, 17};
// Kind 3: one text of up to 255 characters in place of the texts at 1102.
inline constexpr TextField kGiKind3Text{1102, 256};
// Kind 4: the gateway the description stands for, a second name, a text.
inline constexpr TextField kGiTarget{1102, 9};
inline constexpr TextField kGiTarget2{1120, 9};
inline constexpr TextField kGiTargetText{1138, 23};

// ---- operations ------------------------------------------------------------

// The smaller of two limits that are both 0 or more; the one that is 0 or
// more when the other is negative; -1 when both are negative.
std::int32_t CombineLimits(std::int32_t a, std::int32_t b);

// Reads the description file `fileName` (name and extension) from the
// gateway folder of `ext`, the file name lower-cased. A new 1639-byte
// record (traced allocation) with the repairs applied, or null when the
// file is missing, cannot be opened or is short; `log` asks for the lines
// "CtiGINOUFile: chyba otevreni %s" / "... chyba pri cteni souboru %s".
std::uint8_t* CtiGINOUFile(const char* fileName, bool log, const std::uint8_t* ext);
// Reads `name` + ".gid" the same way: a new 1191-byte record or null.
std::uint8_t* CtiGIDFile(const char* name, bool log, const std::uint8_t* ext);

// The gateway information of `name` (zero-terminated, at most 11
// characters are meaningful) merged from its .gin, .gou and .gid in the
// gateway folder of `ext`: a new 2160-byte record (traced allocation, the
// caller frees it with TracedFree / zvFreeMem), or null when neither .gin
// nor .gou exists, when a .gin that requires a .gid has none, when `ext` is
// null or on a failed allocation. Logs nothing.
std::uint8_t* GetGatewayInfo(const char* name, const std::uint8_t* ext);

}  // namespace zv::config
