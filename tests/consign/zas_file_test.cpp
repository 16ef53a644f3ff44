// The consignment header record, file names and attached file names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "consign/zas_file.h"
#include "frame/byte_order.h"

using zv::consign::AttachmentExtension;
using zv::consign::ConsignmentBaseName;

namespace {

// The offsets 213, 225 and 345 are odd, so the struct has to stay packed: ordinary alignment would
// move these fields and every header read or written as raw bytes would change. Offset 429 is the
// last byte of the 430-byte record.
TEST(ZasRecord, FieldsSitAtTheirOffsets) {
  // One write of each field through the struct, read back from the bytes.
  ZAS zas;
  std::memset(&zas, 0, sizeof zas);
  zas.Adresat.DruhUcastnika = 'I';
  zas.Adresat.PostOffice[0] = 3;
  zas.Vytvoreno = 0x2B8C6A21u;
  zas.Priznaky = 0x4001;
  zas.CisloZasilky = 0x0012AB34u;
  zas.KodovaniDopisu = 2;
  zas.PuvodniOdesilatel.Name[0] = 9;
  const auto* b = reinterpret_cast<const std::uint8_t*>(&zas);
  EXPECT_EQ('I', b[182]);
  EXPECT_EQ(3, b[173]);
  EXPECT_EQ(0x2B8C6A21u, zv::frame::GetLE32(b + 213));
  EXPECT_EQ(0x4001, zv::frame::GetLE16(b + 225));
  EXPECT_EQ(0x0012AB34u, zv::frame::GetLE32(b + 345));
  EXPECT_EQ(2, b[429]);
  EXPECT_EQ(9, b[354]);
}

TEST(ZasRecord, BaseNames) {
  struct Row {
    std::uint32_t cislo, vytvoreno;
    const char* want;
  };
  // The consignment number gives the name as eight lower-case hex digits; the creation time stands
  // in only when the number is 0.
  const Row rows[] = {
      {0x0012AB34u, 0x2B8C6A21u, "0012ab34"},
      {0, 0x2B8C6A21u, "2b8c6a21"},
      {0xFFFFFFFFu, 0, "ffffffff"},
      {0, 0, "00000000"},
  };
  for (const Row& row : rows) {
    char name[zv::consign::kBaseNameSize];
    // The filler leaves no zero byte by chance, so a missing terminator makes the comparison fail.
    std::memset(name, '#', sizeof name);
    EXPECT_STREQ(row.want, ConsignmentBaseName(name, row.cislo, row.vytvoreno)) << row.want;
  }
  ZAS zas{};
  zas.CisloZasilky = 0x0012AB34u;
  char name[9];
  EXPECT_STREQ("0012ab34", ConsignmentBaseName(name, zas));
}

TEST(ZasRecord, AttachmentExtensions) {
  struct Row {
    std::int32_t k;
    std::uint16_t flags;
    const char* want;
  };
  // The number is written as three digits, highest first, in base 53, or 52 with flag 0x0400; '!'
  // is 0 and '#' is 1. For example 21 * 53 + 20 = 1133 has the digits 0, 21, 20 and gives "!ba".
  // The first digit has only 27 values, and its last one, 26, gives 7F, which the others reach at
  // 52.
  const Row rows[] = {
      {0, 0, "!!!"},
      {1, 0, "!!#"},
      {52, 0, "!!\x7F"},      // the 53rd symbol is used with B = 53
      {53, 0, "!#!"},
      {2809, 0, "#!!"},       // 53 * 53
      {21 * 53 + 20, 0, "!ba"},  // capitals come out in lower case
      {27 * 53 * 53 - 1, 0, "\x7F\x7F\x7F"},
      {27 * 53 * 53, 0, ""},  // past the last name
      {51, 0x0400, "!!~"},
      {52, 0x0400, "!#!"},
      {2704, 0x0400, "#!!"},  // 52 * 52
      {27 * 52 * 52 - 1, 0x0400, "\x7F~~"},
      {27 * 52 * 52, 0x0400, ""},
      {-2, 0, ""},
  };
  for (const Row& row : rows) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_STREQ(row.want, AttachmentExtension(buf, row.k, row.flags)) << "k=" << row.k << " flags=" << row.flags;
  }
  // Unlike -2, which empties the buffer, -1 keeps the extension already there.
  char buf[4] = {'x', 'y', 'z', '\0'};
  EXPECT_STREQ("xyz", AttachmentExtension(buf, -1, 0)) << "-1 leaves the buffer";
}

TEST(ZasRecord, FolderFile) {
  char out[zv::frame::kPathSize];
  // The separator is added only when the folder lacks one. A refused call leaves an empty string,
  // not a partial path.
  EXPECT_TRUE(zv::consign::FolderFile(out, "C:\\q", "0012ab34", ".zas"));
  EXPECT_STREQ("C:\\q\\0012ab34.zas", out);
  EXPECT_TRUE(zv::consign::FolderFile(out, "C:\\q\\", "x", ".adr"));
  EXPECT_STREQ("C:\\q\\x.adr", out);
  EXPECT_FALSE(zv::consign::FolderFile(out, "", "x", ".adr"));
  EXPECT_STREQ("", out);
  std::string deep(250, 'd');
  // The whole path would take 3 + 250 + 1 + 8 + 4 = 266 characters.
  EXPECT_FALSE(zv::consign::FolderFile(out, ("C:\\" + deep).c_str(), "0012ab34", ".zas"));
  EXPECT_STREQ("", out);
}

}  // namespace
