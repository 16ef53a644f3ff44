// Letter information: new headers, file names, letter and attachment sizes,
// the letter template and the coding of a header.
#include "delivery/letter_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <string>

#include "consign/identifiers.h"
#include "consign/queues.h"
#include "fixtures.h"
#include "zvkbx/config.h"

namespace config = zv::config;
namespace delivery = zv::delivery;
using zvtest::PutShort;

namespace {

struct LetterInfoTest : zvtest::PostOfficeTest {
  // The phone number of index 1, the first entry of the record's numbers:
  // "420-2-<number>-33". The entry after it holds another number.
  void Phone(const std::string& number) {
    config::PutText(ext.data(), config::kGemPhoneLead1, "420");
    config::PutText(ext.data(), config::kGemPhoneLead2, "2");
    config::PutText(ext.data(), config::kGemPhoneNumbers[0], number);
    config::PutText(ext.data(), config::kGemPhoneExtensions[0], "33");
    // A lookup that is off by one entry would return this number and fail the comparisons.
    config::PutText(ext.data(), config::kGemPhoneNumbers[1], "99887766");
    config::PutText(ext.data(), config::kGemPhoneExtensions[1], "11");
  }
  // What a caller of the library gets for index 1.
  static std::string PhoneOfIndex1() {
    // Room for the longest short string: a length byte and 255 characters.
    unsigned char out[256];
    return zvtest::ShortText(zvGetUplneTelCislo(1, out));
  }
};

TEST_F(LetterInfoTest, PreparedHeaderBytesArePinned) {
  Phone("24681012");
  // Two characters longer than the 30 that the name field holds, to show the cut.
  zv::frame::SetField(zv::frame::Session().UserName, "Jana Novakova z Prahy a z Brna 2");  // 32 characters
  std::uint32_t before = zv::consign::PackedNow();
  ZAS z;
  // Fills the record with a value that is not expected anywhere as filler, so a byte PrepareHeader
  // leaves unset shows up against the zeros in the expected image.
  std::memset(&z, 0xAA, sizeof z);
  delivery::PrepareHeader(z, true, true);
  std::uint32_t after = zv::consign::PackedNow();
  auto* b = reinterpret_cast<const std::uint8_t*>(&z);
  // The creation time cannot be known beforehand, so it is taken from the record, checked to lie
  // between the two clock readings, and then used in the expected image.
  std::uint32_t made = zv::frame::GetLE32(b + 213);
  EXPECT_LE(before, made);
  EXPECT_GE(after, made);

  std::string want(430, '\0');
  // Replaces bytes in place, so the image stays at 430 bytes as long as each piece fits at its
  // offset.
  auto put = [&](std::size_t at, const std::string& s) { want.replace(at, s.size(), s); };
  put(0, "\x1E" "Jana Novakova z Prahy a z Brna");     // cut to 30
  put(31, "\x05PRAHA");
  put(40, "L");
  // Split after \x08 because the digits of the identifier would otherwise be read as part of the
  // escape.
  put(41, "\x08" "0000002A");
  // 0x11 is 17, the length of "420-2-24681012-33".
  put(50, "\x11" "420-2-24681012-33");
  std::string t(4, '\0');
  zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(t.data()), made);
  // The same moment is stored in three places, so one reading of the clock must serve them all.
  put(213, t);
  put(217, t);
  put(341, t);
  // The length is given because a string built from the bare literal would end at its first zero
  // byte.
  put(233, std::string("\x00\x00\x21\x00", 4));
  put(237, "\x7D\xBF\x9F\xEF");
  // The counter's 0x1000 plus 1 is 0x1001, stored low byte first as 01 10 00 00.
  put(345, std::string("\x01\x10\x00\x00", 4));  // the counter's next identifier
  put(349, std::string("\x01\x10\x00\x00", 4));
  put(427, "\x05");
  EXPECT_EQ(want, zvtest::Bytes(&z, sizeof z));
}

TEST_F(LetterInfoTest, SenderFieldsAreCutAndTheOfficeMaySendUnderItsOwnIdentity) {
  struct Row {
    const char* name;
    const char* number;        // phone number of index 1
    const char* gateway_id;    // GatewaySenderID
    std::string address;       // Odesilatel.Address expected
  };
  const Row rows[] = {
      {"short number", "5", "", "420-2-5-33"},
      {"number cut to 20", "123456789012345678901234567890", "", "420-2-12345678901234"},
      {"own identity", "5", "00000001", "420-2-5-33"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Phone(row.number);
    config::PutText(ext.data(), config::kGemGatewaySenderID, row.gateway_id);
    config::PutText(ext.data(), config::kGemGatewaySenderName, "Posta Praha");
    config::PutText(ext.data(), config::kGemGatewaySenderPost, "CENTRAL");
    ZAS z;
    // The record is deliberately handed over uncleared: the zeros expected below have to come from
    // PrepareHeader.
    delivery::PrepareHeader(z, false, false);
    EXPECT_EQ(0, z.Priznaky2);
    EXPECT_EQ(row.address, zvtest::ShortText(z.Odesilatel.Address));
    // The library call returns the longer text; the header holds its first 20 characters.
    EXPECT_EQ(PhoneOfIndex1().substr(0, 20), row.address);
    UcastnikPosty user = zvtest::Participant('L', "Jana", "0000002A", "PRAHA", row.address);
    if (row.gateway_id[0] == '\0') {
      // A participant takes 71 bytes: name 31, office 9, kind 1, identifier 9 and address 21, each
      // text with its length byte.
      EXPECT_EQ(zvtest::Bytes(&user, 71), zvtest::Bytes(&z.Odesilatel, 71));
      EXPECT_EQ(std::string(71, '\0'), zvtest::Bytes(&z.PuvodniOdesilatel, 71));
    } else {
      UcastnikPosty office = zvtest::Participant('L', "Posta Praha", row.gateway_id, "CENTRAL", row.address);
      // With a gateway identity set, the user moves to the original sender and the office takes
      // the sender's place, keeping the user's telephone address.
      EXPECT_EQ(zvtest::Bytes(&user, 71), zvtest::Bytes(&z.PuvodniOdesilatel, 71));
      EXPECT_EQ(zvtest::Bytes(&office, 71), zvtest::Bytes(&z.Odesilatel, 71));
    }
  }
}

TEST_F(LetterInfoTest, FileNameOfTheHeader) {
  const struct {
    std::uint32_t cislo, vytvoreno;
    // The name is the identifier as eight lowercase hexadecimal digits. An identifier of 0 falls
    // back to the creation time, as in the second row.
    const char* want;
  } rows[] = {{0x00ABCDEFu, 0x2B8C6A21u, "00abcdef"}, {0, 0x2B8C6A21u, "2b8c6a21"}, {0xFFFFFFFFu, 0, "ffffffff"}};
  for (const auto& row : rows) {
    ZAS z{};
    z.CisloZasilky = row.cislo;
    z.Vytvoreno = row.vytvoreno;
    unsigned char out[256];
    std::memset(out, 0xEE, sizeof out);
    // The function returns the caller's own buffer, so it can be used inside an expression.
    EXPECT_EQ(out, delivery::HeaderFileName(z, out));
    EXPECT_EQ(row.want, zvtest::ShortText(out));
  }
}

TEST_F(LetterInfoTest, SizesOfLetterAndAttachedFiles) {
  // Message type 2: the caller's folder (short string at 82 of its queue
  // record), plain files.
  std::uint8_t record[400] = {};
  PutShort(record + zv::consign::kQueueRecordFolder, "C:\\in");
  std::string sou(200, '\x55');  // two records and 22 bytes that are ignored
  // Each record is 89 bytes long with the file size in its last four, at 85. The sizes 100 and
  // 0x01020304 add up to 0x01020368; the second has four different bytes, so a wrong byte order
  // would show.
  zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(sou.data()) + 85, 100);
  zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(sou.data()) + 89 + 85, 0x01020304u);
  struct Row {
    const char* name;
    std::uint16_t priznaky;
    std::int32_t files;
    bool header, letter, list;
    std::uint8_t type;
    int letter_result;
    std::uint32_t letter_size;
    int files_result;
    std::uint32_t files_size;
  };
  // A missing part gives its own code: 21 for the header, 30 for the letter, 24 for the file list.
  // Without the letter flag, or with a file count of zero or less, the answer is success and size
  // 0, whether or not the file is there. Types 4 and 7 give 118 even though the caller's folder
  // has a header.
  const Row rows[] = {
      {"letter and files", ZAS_FLAG_LETTER, 2, true, true, true, 2, 0, 1234, 0, 0x01020368u},
      {"no letter flag, no files", 0, 0, true, false, false, 2, 0, 0, 0, 0},
      {"negative file count", ZAS_FLAG_LETTER, -1, true, true, true, 2, 0, 1234, 0, 0},
      {"letter and list missing", ZAS_FLAG_LETTER, 1, true, false, false, 2, 30, 0, 24, 0},
      {"no header", ZAS_FLAG_LETTER, 1, false, true, true, 2, 21, 0, 21, 0},
      {"output queue without a header", ZAS_FLAG_LETTER, 1, true, true, true, 4, 118, 0, 118, 0},
      {"type 7", ZAS_FLAG_LETTER, 1, true, true, true, 7, 118, 0, 118, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptied for each row, or files of the row before would hide the missing ones.
    std::filesystem::remove_all(dir.host + "/in");
    std::filesystem::create_directories(dir.host + "/in");
    ZAS z{};
    z.CisloZasilky = 0x77;
    z.Priznaky = row.priznaky;
    z.PocetSouboru = row.files;
    if (row.header) zvtest::WriteHostFile(dir.host + "/in/00000077.zas", zvtest::Bytes(&z, sizeof z));
    if (row.letter) zvtest::WriteHostFile(dir.host + "/in/00000077.dop", std::string(1234, 'x'));
    if (row.list) zvtest::WriteHostFile(dir.host + "/in/00000077.sou", sou);
    // A value no row expects, which proves that the size is set to 0 on failure too.
    std::uint32_t size = 0xEEEEEEEEu;
    EXPECT_EQ(row.letter_result, delivery::SizeOfLetter("00000077", row.type, record, size));
    EXPECT_EQ(row.letter_size, size);
    size = 0xEEEEEEEEu;
    EXPECT_EQ(row.files_result, delivery::SizeOfFiles("00000077", row.type, record, size));
    EXPECT_EQ(row.files_size, size);
  }
}

TEST_F(LetterInfoTest, LetterSizeIsTheLogicalSizeOfACodedLetter) {
  // The support folder (type 0): the user's key, the header's coding.
  ZAS z{};
  z.CisloZasilky = 0x78;
  z.Priznaky = ZAS_FLAG_LETTER;
  z.KodovaniDopisu = 2;
  WriteRecord("C:\\support\\00000078.zas", z, zvtest::kUser);
  // The letter is coded with type 2, as the header says, while the header itself is written with
  // type 0.
  WriteCoded("C:\\support\\00000078.dop", std::string(13, 'd'), 2, zvtest::kUser);
  std::uint32_t size = 0;
  EXPECT_EQ(0, delivery::SizeOfLetter("00000078", 0, nullptr, size));
  EXPECT_EQ(13u, size);  // 16 bytes on disk
  // The call leaves the letter's type in the session, not the type 0 with which the header was
  // read.
  EXPECT_EQ(2, zv::frame::Session().DeCodingType);
}

TEST_F(LetterInfoTest, LetterTemplate) {
  EXPECT_EQ(0, delivery::LetterCodingOfTemplate());  // missing
  // The template is written with whatever coding key is set at the time, so the user's key has to
  // be set first.
  zv::codedfile::SetCodingStr(GemCoding().data(), zvtest::kUser);
  EXPECT_EQ(0, delivery::WriteLetterTemplate());
  // The record is zero except for its last byte, the letter coding, which is the low byte of the
  // configured 0x0102.
  EXPECT_EQ(std::string(429, '\0') + "\x02", ReadCoded("C:\\support\\pkbx.zas", 0, zvtest::kUser));
  EXPECT_EQ(2, delivery::LetterCodingOfTemplate());
  // One byte short of a record and filled with 2, so that a coding taken from the partial data
  // would not pass for the expected 0.
  zvtest::WriteHostFile(dir.host + "/support/pkbx.zas", std::string(429, '\x02'));
  EXPECT_EQ(0, delivery::LetterCodingOfTemplate());  // short

  zv::frame::SetField(zv::frame::Session().SupportPath, "C:\\nowhere\\");
  EXPECT_EQ(-1, delivery::WriteLetterTemplate());
}

TEST_F(LetterInfoTest, LetterTemplateWrittenShortIsAFailure) {
  // The disk takes only 100 of the template's 430 bytes, so the file can be opened but not
  // completed.
  zvtest::FillDiskAt(100);
  zv::codedfile::SetCodingStr(GemCoding().data(), zvtest::kUser);
  EXPECT_EQ(-1, delivery::WriteLetterTemplate());
}

TEST_F(LetterInfoTest, CodingOfAHeader) {
  ZAS z{};
  z.KodovaniDopisu = 3;
  WriteRecord("C:\\in\\a.zas", z, 0);
  std::uint8_t code = 0xEE;
  EXPECT_TRUE(delivery::HeaderCoding("C:\\in\\a.zas", true, code));
  EXPECT_EQ(3, code);
  EXPECT_EQ(0, zv::frame::Session().DeCodingType);
  code = 0xEE;
  zvtest::WriteHostFile(dir.host + "/in/b.zas", std::string(429, '\0'));
  EXPECT_FALSE(delivery::HeaderCoding("C:\\in\\b.zas", true, code));
  EXPECT_FALSE(delivery::HeaderCoding("C:\\in\\c.zas", false, code));
  // Neither the short header nor the missing one may touch the output, so a caller's earlier value
  // survives a failure.
  EXPECT_EQ(0xEE, code);
}

TEST_F(LetterInfoTest, OwnAddressText) {
  EXPECT_EQ("@praha.cz", delivery::OwnAddressText());
  config::PutText(ext.data(), config::kGemAddressDomain, "");
  // With no domain configured, the post office name stands in for it, in its own capitals.
  EXPECT_EQ("@PRAHA", delivery::OwnAddressText());
}

}  // namespace
