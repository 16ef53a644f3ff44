// The EMI file and the extended GEM record: reading, bad files, the
// fallback to pkbx.emy, availability flags, rights, supervisor, delivery,
// and the exports that load and refresh the session's record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <string>
#include <vector>

#include "codedfile/password_seal.h"
#include "config/emi_file.h"
#include "config/ext_gem.h"
#include "config_env.h"
#include "writers/emi_writer.h"
#include "frame/byte_order.h"
#include "zvkbx/zvkbx.h"

namespace {

using namespace zv::config;
using Bytes = std::vector<std::uint8_t>;

// Deleter for the tables and records the library hands out. They go back through TracedFree, so a
// plain unique_ptr, which calls delete, must not own them. Tests hold them this way because a
// failed ASSERT returns early and would otherwise leave the block behind.
struct Freed {
  void operator()(void* p) const { zv::frame::TracedFree(p); }
};

// A post office as the administration program would configure it.
zvtool::EmiSource Sample(int mail_type) {
  // ClearGEM runs first, so a field not set here keeps its default; tests rely on that, for
  // example when they expect RightsMode 1 after reading. The caller may still change the result
  // before it is written.
  zvtool::EmiSource s;
  s.mail_type = mail_type;
  ClearGEM(s.gem.data());
  std::uint8_t* g = s.gem.data();
  PutText(g, kGemPostOfficeName, "PRAHA");
  PutText(g, kGemPostovniAdresar, "C:\\post\\");
  PutText(g, kGemAdresarSeSchrankami, "C:\\boxes\\");
  PutText(g, kGemAdresarSGate, "C:\\gate\\");
  PutText(g, kGemCodingStr, "ABCDEFGHijklmnop");
  PutText(g, kGemRMPassword, "secret pw");
  Put(g, kGemLetterCoding, 3);
  Put(g, kGemServices, kServiceMHS);
  PutText(g, kGemMHSQueueName, "mhs");
  Put(g, kGemAdminUserID, 0x1234);
  // The products wrap at a byte: i = 1 gives 0x38, i = 6 gives 0x12D and so 0x2D. As 0x31 is odd,
  // the sixteen key bytes all differ, so masking with the wrong key position shows up as wrong
  // data.
  for (int i = 0; i < 16; ++i) s.key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x31 * i + 7);
  // RM types get no rights because their files carry no table. User 0x1111 is listed twice on
  // purpose: the reader has to return the entries as stored, in order and without merging them.
  if (!IsRMType(mail_type)) s.rights = {{0x1111, 0x0004}, {0x2222, 0x0001}, {0x1111, 0x0100}};
  return s;
}

// Fixture with a fresh post office for each test. The env member is built, and the session reset,
// before SetUp runs, so the start folder set there stays in force. Files go to start/, which is
// also where the reader looks when its folder argument is empty.
class Emi : public ::testing::Test {
 protected:
  zvtest::ConfigEnv env;
  void SetUp() override {
    // The remembered file time is zeroed so that a check on it, such as the one at the end of
    // BadFiles, cannot be met or spoilt by a value from an earlier test.
    EmiFileTime() = 0;
    env.MakeDir("start");
    std::strcpy(zv::frame::Session().SpousteciPath, "C:\\start\\");
  }
  void Write(const Bytes& file, const char* name = "pkbx.emi") { env.Put(std::string("start/") + name, file); }
  void Write(const zvtool::EmiSource& s, const char* name = "pkbx.emi") { Write(zvtool::BuildEmiFile(s), name); }
  int Read(Bytes& gem, std::uint8_t** table, std::uint16_t* count, bool emy = false, const char* folder = "") {
    // The record is filled with 0xEE so that a later AllZero check proves the reader cleared it,
    // and does not pass on memory that was zero to begin with.
    gem.assign(kGemSize, 0xEE);
    return ReadEMIFile(gem.data(), table, count, emy, folder);
  }
};

// True for an empty buffer too, so callers must pass a sized record; Read gives gem its kGemSize
// bytes.
bool AllZero(const Bytes& b) {
  for (std::uint8_t c : b)
    if (c) return false;
  return true;
}

// A file built by hand with the record key 0 (the stored key is the key
// mask itself), so the GEM bytes lie in the file as they are: the offsets
// of the reader are pinned independently of the writer.
TEST_F(Emi, HandBuiltFilePinsTheLayout) {
  const EmiTables t = GetEmiTables();
  // Room for one rights entry of six bytes after the fixed part. The file must end exactly there,
  // because the reader compares the length field with the real size.
  Bytes f(kEmiTableOffset + 6, 0);
  const char head[] = "\x0FPKBX.EMI2.00LAN";
  std::memcpy(f.data(), head, 16);
  zv::frame::PutLE32(&f[16], static_cast<std::uint32_t>(f.size()));
  std::memcpy(&f[52], t.key_mask, 16);
  // The GEM record starts at file offset 68, right after the 16 key bytes at 52. Offsets on g are
  // therefore record offsets, while those on f count from the start of the file.
  std::uint8_t* g = &f[68];
  std::memcpy(g + 1024, "\x05PRAHA", 6);
  // Options is a little-endian word at 1042 and this is its high byte, so the value reads as
  // 0x0800. An offset wrong by one would give 0x0008 or something else entirely.
  g[1043] = 0x08;  // Options 0x0800
  g[10225] = 2;    // LetterCoding 2 stored: coding type 3
  // CodingStrPart1 stored so that the unscrambled characters are "12345678".
  const char* want = "12345678";
  // This runs the reader's unscrambling backwards: mask_b comes off first, then the character
  // moves to its permuted place and takes the mask_a byte of that place. The permutation counts
  // from 1, so a value of 1 lands at g[1034] with mask_a[0], and the length byte at g[1033] stays
  // 0.
  for (int i = 1; i <= 8; ++i) {
    std::uint8_t plain_before_b = static_cast<std::uint8_t>(want[i - 1]) ^ t.mask_b[i - 1];
    g[1033 + t.permutation[i - 1]] = plain_before_b ^ t.mask_a[t.permutation[i - 1] - 1];
  }
  f[13955] = 1;                                  // one rights entry, plain count
  // An entry is four bytes of user and two of rights, both little-endian: 78 56 34 12 reads as
  // 0x12345678 and 7C 30 as 0x307C.
  std::memcpy(&f[13957], "\x78\x56\x34\x12\x7C\x30", 6);  // key 0: stored plain
  Write(f);

  Bytes gem;
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  ASSERT_EQ(Read(gem, &table, &count), 0);
  std::unique_ptr<std::uint8_t, Freed> owned(table);
  EXPECT_EQ(View(gem.data(), kGemPostOfficeName), "PRAHA");
  EXPECT_EQ(Get(gem.data(), kGemOptions), 0x0800);
  EXPECT_EQ(Get(gem.data(), kGemLetterCoding), 3);
  EXPECT_EQ(View(gem.data(), kGemCodingStr), "12345678") << "Part2 length 0: 8 characters";
  EXPECT_EQ(Get(gem.data(), kGemMailTypeCode), kMailLAN);
  EXPECT_EQ(Get(gem.data(), kGemByte13761), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(RightsEntryUser(table, 0), 0x12345678u);
  EXPECT_EQ(RightsEntryRights(table, 0), 0x307C);
  EXPECT_EQ(zv::frame::Session().MailType, kMailLAN);

  // Any nonzero length byte of CodingStrPart2 gives 16 characters, the
  // second half its eight stored bytes whatever the length byte says.
  g[13643] = 1;
  // The second half takes only mask_b, with no permutation and no mask_a, unlike the first half
  // above.
  for (int i = 1; i <= 8; ++i) g[13643 + i] = static_cast<std::uint8_t>("ABCDEFGH"[i - 1] ^ t.mask_b[i - 1]);
  Write(f);
  // The first table has to be released before Read overwrites the pointer; owned then takes the
  // new one.
  owned.reset();
  ASSERT_EQ(Read(gem, &table, &count), 0);
  owned.reset(table);
  EXPECT_EQ(View(gem.data(), kGemCodingStr), "12345678ABCDEFGH");
}

TEST_F(Emi, WriterAndReaderAgree) {
  for (int type : {kMailNET, kMailLAN, kMailSM, kMailRM, kMailRMV}) {
    zvtool::EmiSource s = Sample(type);
    // One type gets a coding string of 8 characters, so the writer and reader are tried with both
    // lengths, with and without the second part.
    if (type == kMailSM) PutText(s.gem.data(), kGemCodingStr, "8chars!!");
    Write(s);
    Bytes gem;
    std::uint8_t* table = nullptr;
    std::uint16_t count = 0;
    ASSERT_EQ(Read(gem, &table, &count), 0) << "type " << type;
    std::unique_ptr<std::uint8_t, Freed> owned(table);
    EXPECT_EQ(zv::frame::Session().MailType, type);
    EXPECT_EQ(View(gem.data(), kGemCodingStr), type == kMailSM ? "8chars!!" : "ABCDEFGHijklmnop") << type;
    EXPECT_EQ(Get(gem.data(), kGemLetterCoding), 3) << type;
    EXPECT_EQ(View(gem.data(), kGemPostOfficeName), "PRAHA");
    if (IsRMType(type)) {
      EXPECT_EQ(table, nullptr);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(View(gem.data(), kGemRMPassword), "secret pw") << "unsealed for the RM types";
    } else {
      ASSERT_EQ(count, 3);
      EXPECT_EQ(RightsEntryUser(table, 1), 0x2222u);
      EXPECT_EQ(RightsEntryRights(table, 2), 0x0100);
      // A length-prefixed string: 9, then the nine characters of "secret pw". Scrambling it here
      // gives the bytes that types other than RM should still hold, and the comparison starts at
      // sealed + 1 to skip the length.
      std::uint8_t sealed[256] = {9, 's', 'e', 'c', 'r', 'e', 't', ' ', 'p', 'w'};
      zv::codedfile::ScrambleText(sealed);
      EXPECT_EQ(View(gem.data(), kGemRMPassword), std::string_view(reinterpret_cast<char*>(sealed + 1), 9))
          << "carried scrambled as stored";
    }
  }
  zvtool::EmiSource none = Sample(kMailLAN);
  none.rights.clear();
  Write(none);
  Bytes gem;
  // A non-null pointer and a count of 9 go in, so the checks below fail unless the reader itself
  // sets both outputs. The pointer is never followed.
  std::uint8_t* table = reinterpret_cast<std::uint8_t*>(1);
  std::uint16_t count = 9;
  EXPECT_EQ(Read(gem, &table, &count), 0) << "LAN with a rights count of 0";
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(Emi, RmvReadsNoTableEvenWhenBytesFollow) {
  Bytes f = zvtool::BuildEmiFile(Sample(kMailRMV));
  // The added bytes would read as a count of 5 followed by six bytes of entries if they were taken
  // for a table.
  f.insert(f.end(), {5, 0, 1, 2, 3, 4, 5, 6});
  // The length field has to be brought up to date, or the file would be refused for its size
  // before the question of a table came up.
  zv::frame::PutLE32(&f[16], static_cast<std::uint32_t>(f.size()));
  Write(f);
  Bytes gem;
  std::uint8_t* table = reinterpret_cast<std::uint8_t*>(1);
  std::uint16_t count = 9;
  ASSERT_EQ(Read(gem, &table, &count), 0);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(count, 0);
}

// Every cut of a valid file, and the other kinds of damage: -3, a cleared
// record, no table (the sanitizer build reports a table left behind).
TEST_F(Emi, BadFiles) {
  const Bytes good = zvtool::BuildEmiFile(Sample(kMailLAN));
  struct Row {
    std::string name;
    Bytes file;
  };
  std::vector<Row> rows;
  // The step is 1 below 80 and once n lies within 40 bytes of the end, and 97 in between. That
  // tries each cut through the signature, length and key, and samples the long record. n = 0 is an
  // empty file, which must count as invalid and not as one that cannot be opened.
  for (std::size_t n = 0; n < good.size(); n += (n < 80 || n > good.size() - 40) ? 1 : 97)
    rows.push_back({"cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + static_cast<long>(n))});
  Bytes longer = good;
  longer.push_back(0);
  rows.push_back({"one byte longer than its length field", longer});
  Bytes wrong_length = good;
  // With the row before it, this shows that the length must match exactly: a file larger than its
  // field is refused whichever of the two was altered.
  zv::frame::PutLE32(&wrong_length[16], static_cast<std::uint32_t>(good.size() - 1));
  rows.push_back({"length field one short", wrong_length});
  Bytes unknown = good;
  // The head is a length byte, the eight characters PKBX.EMI from 1, the version from 9 and the
  // mail type from 13 to 15. The rows below damage one of these parts at a time.
  std::memcpy(&unknown[13], "XYZ", 3);
  rows.push_back({"unknown mail type", unknown});
  Bytes lower = good;
  std::memcpy(&lower[13], "lan", 3);
  rows.push_back({"mail type in lower case", lower});
  Bytes version = good;
  std::memcpy(&version[9], "2.01", 4);
  rows.push_back({"other version", version});
  Bytes signature = good;
  signature[1] = 'Q';
  rows.push_back({"other signature", signature});
  Bytes count_big = good;
  // The sample holds three entries, 18 bytes, while a count of 4 asks for 24. The count is stored
  // plain, so it can be patched without the key.
  zv::frame::PutLE16(&count_big[13955], 4);
  rows.push_back({"rights count larger than the file", count_big});
  Bytes count_max = good;
  // 65535 entries of six bytes make 393210 bytes, more than 16 bits can hold, so a size worked out
  // in a word would wrap and might seem to fit.
  zv::frame::PutLE16(&count_max[13955], 0xFFFF);
  rows.push_back({"rights count 65535", count_max});

  for (const Row& r : rows) {
    Write(r.file);
    Bytes gem;
    std::uint8_t* table = reinterpret_cast<std::uint8_t*>(1);
    std::uint16_t count = 9;
    int got = Read(gem, &table, &count);
    EXPECT_EQ(got, kEmiInvalid) << r.name;
    EXPECT_TRUE(AllZero(gem)) << r.name << ": record not cleared";
    EXPECT_EQ(table, nullptr) << r.name;
    EXPECT_EQ(count, 0) << r.name;
  }
  // Still the 0 from SetUp: a refused file must not leave its time behind, or a later refresh
  // could take it for the file already loaded.
  EXPECT_EQ(EmiFileTime(), 0) << "no file was read successfully";
}

TEST_F(Emi, MissingFileAndFolderArgument) {
  Bytes gem;
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  EXPECT_EQ(Read(gem, &table, &count), kEmiCannotOpen);
  EXPECT_TRUE(AllZero(gem));
  env.MakeDir("other");
  env.Put("other/pkbx.emy", zvtool::BuildEmiFile(Sample(kMailRM)));
  // ReadEMIFile opens just the name it was asked for, even with a good pkbx.emy beside it. The
  // fallback belongs to LoadExtendedGEM.
  EXPECT_EQ(Read(gem, &table, &count, false, "C:\\other"), kEmiCannotOpen) << "pkbx.emi asked for";
  EXPECT_EQ(Read(gem, &table, &count, true, "C:\\other"), 0) << "backslash added to the folder";
  Bytes g2(kGemSize);
  void* t2 = nullptr;
  auto folder = zvtest::Short("C:\\other\\");
  // 0x101 has a low byte of 1, which selects pkbx.emy. As no pkbx.emi exists in this folder yet, a
  // result of 0 proves which file was read.
  EXPECT_EQ(zvCtiEMIKonfiguraci(g2.data(), &t2, &count, 0x101, folder.data()), 0) << "low byte of useEmy";
  EXPECT_EQ(t2, nullptr);
  env.Put("other/pkbx.emi", zvtool::BuildEmiFile(Sample(kMailLAN)));
  EXPECT_EQ(zvCtiEMIKonfiguraci(g2.data(), nullptr, nullptr, 0, folder.data()), 0)
      << "no variables for the table: it is released (the sanitizer build sees a leak)";
}

TEST_F(Emi, FieldRepairsOnLoad) {
  zvtool::EmiSource s = Sample(kMailRM);
  std::uint8_t* g = s.gem.data();
  Put(g, kGemLetterCoding, 1);  // stored 0
  // These three values are stored as given and must come back as 0 from the plain reader, whereas
  // Word10214 survives it and is zeroed only in the extended load further down.
  Put(g, kGemWord13772, 2);
  Put(g, kGemWord13774, 5);
  Put(g, kGemWord13776, 3);
  Put(g, kGemWord10214, 4);
  Write(s);
  Bytes gem;
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  ASSERT_EQ(Read(gem, &table, &count), 0);
  EXPECT_EQ(Get(gem.data(), kGemLetterCoding), 1) << "stored 0 becomes 1";
  EXPECT_EQ(Get(gem.data(), kGemWord13772), 0);
  EXPECT_EQ(Get(gem.data(), kGemWord13774), 0);
  EXPECT_EQ(Get(gem.data(), kGemWord13776), 0);
  EXPECT_EQ(Get(gem.data(), kGemWord10214), 4) << "only the extended load replaces it";
  std::uint8_t* ext = nullptr;
  // The sample is of an RM type, so table comes back null and only ext needs releasing.
  ASSERT_EQ(LoadExtendedGEM(&ext, "", &table, &count), 0);
  EXPECT_EQ(Get(ext, kGemWord10214), 0);
  zv::frame::TracedFree(ext);
}

// A stored password longer than its field is cut to the field before it is
// unscrambled, so the fields after it keep their values.
TEST_F(Emi, OverlongRmPasswordStaysInItsField) {
  zvtool::EmiSource s = Sample(kMailRMV);
  Write(s);
  Bytes f = zvtool::BuildEmiFile(s);
  // Re-mask the length byte of RMPassword to 200 (the key is known).
  std::size_t at = kEmiGemOffset + kGemRMPassword.offset;
  // The key repeats every 16 bytes along the record, so the byte at an offset is masked with
  // key[offset % 16]. XOR of the wanted plain length 200 with that key byte gives the stored one.
  f[at] = static_cast<std::uint8_t>(200 ^ s.key[kGemRMPassword.offset % 16]);
  Write(f);
  Bytes gem;
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  ASSERT_EQ(Read(gem, &table, &count), 0);
  EXPECT_LE(gem[kGemRMPassword.offset], 30);
  // ClearGEM set this word to 1. Unscrambling 200 characters would run past the password field and
  // change it, so its value shows that the cut came first.
  EXPECT_EQ(Get(gem.data(), kGemRightsMode), 1) << "the word after the password";
}

TEST_F(Emi, ClearedRecord) {
  // Filled with 0xEE so that any byte ClearGEM skips is seen in the checks for 0 and 1 below.
  Bytes gem(kGemSize, 0xEE);
  EXPECT_EQ(zvVynulujGEM(gem.data()), 1);
  for (std::uint32_t k = 0; k < 8; ++k) {
    const std::uint8_t* d = gem.data() + GatewayDefaultAt(k);
    // ASSERT stops at the first wrong byte, where EXPECT would print a failure for each one. Bytes
    // up to kGdFilled are 1, apart from the fields checked next, which lie beyond them.
    for (std::uint32_t i = 0; i < kGdFilled; ++i) ASSERT_EQ(d[i], 1) << "record " << k << " byte " << i;
    EXPECT_EQ(Get(d, kGdOptions), 8);
    EXPECT_EQ(GetSigned(d, kGdLimit1), -1);
    EXPECT_EQ(GetSigned(d, kGdLimit2), -1);
    EXPECT_EQ(Get(d, kGdWord700), 1);
    EXPECT_EQ(d[672], 0);
  }
  EXPECT_EQ(Get(gem.data(), kGemLetterCoding), 1);
  EXPECT_EQ(Get(gem.data(), kGemRightsMode), 1);
  EXPECT_EQ(Get(gem.data(), kGemDefaultRightsA), 0x307C);
  EXPECT_EQ(Get(gem.data(), kGemDefaultRightsB), 0x307C);
  EXPECT_EQ(Get(gem.data(), kGemWord13774), 1);
  EXPECT_EQ(gem[0], 0);
  EXPECT_EQ(gem[kGemSize - 1], 0);
}

TEST_F(Emi, ExtendedRecordFlagsAndRights) {
  struct Row {
    const char* name;
    std::uint16_t services;
    const char *gate, *archive, *mhs_queue, *inet_queue;
    int archive_flag, mhs, s56, inet;
  } rows[] = {
      {"everything", 0x0005, "C:\\gate", "C:\\arch", "mhs", "", 1, 1, 1, 1},
      {"no gateway folder", 0x0005, "", "C:\\arch", "mhs", "internet", 1, 0, 0, 0},
      {"no services", 0x0000, "C:\\gate", "", "mhs", "", 0, 0, 0, 0},
      {"Internet by queue name", 0x0000, "C:\\gate", "", "", "internet", 0, 0, 0, 1},
      {"MHS without queue or folder", 0x0001, "C:\\gate", "", "", "", 0, 0, 1, 0},
  };
  // The rows show the conditions: without a gateway folder the MHS, Service5, Service6 and
  // Internet flags are all 0. With one, services 0x0001 is enough for Service5 and Service6, MHS
  // also needs a queue name, and Internet needs either bit 0x0004 or its own queue name. The
  // archive flag follows the archive folder alone.
  for (const Row& r : rows) {
    zvtool::EmiSource s = Sample(kMailLAN);
    std::uint8_t* g = s.gem.data();
    Put(g, kGemServices, r.services);
    PutText(g, kGemAdresarSGate, r.gate);
    PutText(g, kGemAdresarSArchivem, r.archive);
    PutText(g, kGemMHSQueueName, r.mhs_queue);
    PutText(g, kGemInternetQueueName, r.inet_queue);
    // A marker inside the archive settings: it must survive when an archive folder is named and be
    // zeroed when there is none.
    Put(g, Word{kGemArchiveSettings + 4}, 77);
    Write(s);
    std::uint8_t* ext = nullptr;
    std::uint8_t* table = nullptr;
    std::uint16_t count = 0;
    ASSERT_EQ(LoadExtendedGEM(&ext, "", &table, &count), 0) << r.name;
    std::unique_ptr<std::uint8_t, Freed> owned_ext(ext), owned_table(table);
    EXPECT_EQ(Get(ext, kExtHasArchive), r.archive_flag) << r.name;
    EXPECT_EQ(Get(ext, Word{kGemArchiveSettings + 4}), r.archive_flag ? 77 : 0) << r.name;
    EXPECT_EQ(Get(ext, kExtHasMailboxes), 1) << r.name;
    EXPECT_EQ(Get(ext, kExtHasX400), 0) << r.name;
    EXPECT_EQ(Get(ext, kExtHasMHS), r.mhs) << r.name;
    EXPECT_EQ(Get(ext, kExtHasService5), r.s56) << r.name;
    EXPECT_EQ(Get(ext, kExtHasService6), r.s56) << r.name;
    EXPECT_EQ(Get(ext, kExtHasInternet), r.inet) << r.name;
    EXPECT_EQ(Get(ext, kExtRights), 0x207Cu) << "RightsMode 1 toggles 0x207C on load";
    EXPECT_EQ(count, 3);
  }
}

TEST_F(Emi, FallbackToEmy) {
  Write(Sample(kMailLAN), "pkbx.emy");
  std::uint8_t* ext = nullptr;
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  ASSERT_EQ(LoadExtendedGEM(&ext, "", &table, &count), 0) << "only pkbx.emy present";
  zv::frame::TracedFree(ext);
  zv::frame::TracedFree(table);
  // The good pkbx.emy is still in place, so a result of 0 here means that an invalid pkbx.emi, and
  // not just an absent one, leads on to it.
  Write(Bytes(100, 0), "pkbx.emi");  // a damaged pkbx.emi also falls back
  ASSERT_EQ(LoadExtendedGEM(&ext, "", &table, &count), 0);
  zv::frame::TracedFree(ext);
  zv::frame::TracedFree(table);
  std::filesystem::remove(env.Host("start/pkbx.emy"));
  std::filesystem::remove(env.Host("start/pkbx.emi"));
  EXPECT_EQ(LoadExtendedGEM(&ext, "", &table, &count), kEmiCannotOpen) << "the second result";
  EXPECT_EQ(ext, nullptr);
  EXPECT_EQ(table, nullptr);

  Write(Sample(kMailLAN), "pkbx.emy");
  void* t = nullptr;
  void* rec = zvGetRozsirenaGlobalEMI(&t, &count);
  ASSERT_NE(rec, nullptr);
  zvSetextGEM(rec);
  // The refresh looks at the status of pkbx.emi only. The record came from pkbx.emy, so there is
  // no time to compare and the answer is -1, although a readable file exists.
  EXPECT_EQ(zvRefreshEMI(), -1) << "pkbx.emi has no status";
  // The session keeps the pointer and not a copy, so the record is uninstalled before it is freed.
  zvSetextGEM(nullptr);
  zvFreeMem(rec);
  zvFreeMem(t);
}

// Fixture that installs a cleared extended record straight into the session, with no file read.
// The session points into ext's own buffer, so a test can change a field and the exports see it at
// once; ext must not be resized meanwhile.
class Rights : public Emi {
 protected:
  Bytes ext = Bytes(kExtGemSize, 0);
  void SetUp() override {
    Emi::SetUp();
    ClearGEM(ext.data());
    zv::frame::Session().extGEM = ext.data();
  }
};

TEST_F(Rights, SetUserRights) {
  zv::frame::SessionState& s = zv::frame::Session();
  const Bytes table = [] {
    Bytes t(3 * kRightsEntrySize);
    // User 0x10 appears twice, so the rows can tell the first entry from the last and from a
    // combination of both.
    const std::pair<std::uint32_t, std::uint16_t> e[] = {{0x10, 0x0004}, {0x20, 0x0001}, {0x10, 0x0100}};
    for (int i = 0; i < 3; ++i) {
      zv::frame::PutLE32(&t[static_cast<std::size_t>(i) * 6], e[i].first);
      zv::frame::PutLE16(&t[static_cast<std::size_t>(i) * 6 + 4], e[i].second);
    }
    return t;
  }();
  struct Row {
    const char* name;
    int mail_type;
    std::uint32_t user;
    std::uint16_t rights_mode;
    int answer;
    std::uint32_t rights;
  } rows[] = {
      {"listed 0x0004, RightsMode 1", kMailLAN, 0x10, 1, 0, 0x3078},
      {"listed 0x0004, RightsMode 0: first entry wins", kMailLAN, 0x10, 0, 0, 0x0004},
      {"not listed, RightsMode 1", kMailLAN, 0x99, 1, 0, 0x307C},
      {"listed with bit 1: supervisor", kMailLAN, 0x20, 0, 1, 1},
      {"RM: 1 whatever the table", kMailRM, 0x10, 1, 1, 1},
      {"RMV: 1", kMailRMV, 0x99, 0, 1, 1},
  };
  // In RightsMode 1 the first matching entry is XORed into the default rights: 0x307C ^ 0x0004 =
  // 0x3078. Using both entries of user 0x10 would give 0x3178. In RightsMode 0 the entry itself is
  // the result. When bit 1 is set, or the type is RM, the answer and the stored rights are both 1.
  for (const Row& r : rows) {
    s.MailType = static_cast<std::uint16_t>(r.mail_type);
    s.UserID = r.user;
    Put(ext.data(), kGemRightsMode, r.rights_mode);
    EXPECT_EQ(zvSetUserRights(table.data(), 3), r.answer) << r.name;
    EXPECT_EQ(Get(ext.data(), kExtRights), r.rights) << r.name;
  }
  s.MailType = kMailLAN;
  Put(ext.data(), kGemRightsMode, 0);
  // The count of 3 is kept on purpose: a null table must count as having no entry for the user,
  // which in RightsMode 0 leaves rights of 0.
  EXPECT_EQ(zvSetUserRights(nullptr, 3), 0) << "null table";
  EXPECT_EQ(Get(ext.data(), kExtRights), 0u);
}

TEST_F(Rights, Supervisor) {
  zv::frame::SessionState& s = zv::frame::Session();
  struct Row {
    const char* name;
    const char* user_name;
    std::uint32_t user;
    std::uint16_t options;
    std::uint32_t rights;
    bool installed;
    int want;
  } rows[] = {
      {"SUPERVISOR", "SUPERVISOR", 1, 0, 0, true, 1},
      {"lower-case name", "supervisor", 1, 0, 0, true, 0},
      {"administrator option and identifier", "joe", 0x1234, kOptionAdministrator, 0, true, 1},
      {"identifier without the option", "joe", 0x1234, 0, 0, true, 0},
      {"option, other identifier", "joe", 0x1235, kOptionAdministrator, 0, true, 0},
      {"rights bit 1", "joe", 7, 0, 0x0001, true, 1},
      {"no record: only the name", "joe", 0x1234, kOptionAdministrator, 1, false, 0},
      {"no record, SUPERVISOR", "SUPERVISOR", 0, 0, 0, false, 1},
  };
  // Any one of three conditions is enough: the exact name SUPERVISOR, the administrator option
  // together with a matching AdminUserID, or rights bit 1. The last two live in the record, so
  // with none installed only the name counts, even when the detached record would grant both.
  for (const Row& r : rows) {
    std::strcpy(s.UserName, r.user_name);
    s.UserID = r.user;
    Put(ext.data(), kGemOptions, r.options);
    Put(ext.data(), kGemAdminUserID, 0x1234);
    Put(ext.data(), kExtRights, r.rights);
    s.extGEM = r.installed ? ext.data() : nullptr;
    EXPECT_EQ(zvJeToSuper(), r.want) << r.name;
  }
}

TEST_F(Rights, DirectDelivery) {
  // The cleared record has no server delivery option, so delivery is direct by default.
  EXPECT_EQ(zvDirectDelivery(), 1);
  Put(ext.data(), kGemOptions, kOptionServerDelivery);
  EXPECT_EQ(zvDirectDelivery(), 0);
  zvSetServerMode();
  EXPECT_EQ(zvDirectDelivery(), 1) << "a mail server delivers whatever the option says";
}

TEST_F(Emi, RefreshInPlace) {
  env.MakeDir("gate");
  zvtool::EmiSource s = Sample(kMailRMV);
  Write(s);
  zv::frame::Session().UserID = 0x1111;
  void* t = nullptr;
  std::uint16_t count = 0;
  std::unique_ptr<std::uint8_t, Freed> rec(static_cast<std::uint8_t*>(zvGetRozsirenaGlobalEMI(&t, &count)));
  ASSERT_TRUE(rec);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(FolderText(rec.get(), Folder::kGateway), "C:\\gate\\");
  zvSetextGEM(rec.get());

  std::int32_t first = zvRefreshEMI();
  EXPECT_GE(first, 0) << "unchanged file: its time";
  // A full copy of the record, to show that a refresh without a file change leaves each byte
  // alone, including the extension behind the GEM part.
  Bytes before(rec.get(), rec.get() + kExtGemSize);
  EXPECT_EQ(zvRefreshEMI(), first) << "twice without a change";
  EXPECT_EQ(Bytes(rec.get(), rec.get() + kExtGemSize), before);

  PutText(s.gem.data(), kGemPostOfficeName, "BRNO");
  PutText(s.gem.data(), kGemRMPassword, "new pw");
  Write(s);
  // A fixed time makes the change visible even when both writes fall in the same second. It lies
  // well before the time of the first write, so the reload has to react to a different time and
  // not only to a later one.
  struct utimbuf times{1000000000, 1000000000};
  ASSERT_EQ(utime(env.Host("start/pkbx.emi").c_str(), &times), 0);
  zvSetSpousteciPath(zvtest::Short("C:\\start\\").data());
  EXPECT_GT(zvRefreshEMI(), 0);
  EXPECT_EQ(View(rec.get(), kGemPostOfficeName), "BRNO") << "reloaded in place";
  EXPECT_EQ(Get(rec.get(), kExtRights), 1u) << "rights set again (RM type)";
  EXPECT_STREQ(zv::frame::Session().RMUserPassword, "new pw");
  EXPECT_EQ(EmiFileTime(), 1000000000);

  // A failed reload changes nothing.
  Write(Bytes(10, 0));
  // The time must move again, or the refresh would take the file as unchanged and never try the
  // damaged one.
  times = {1000000100, 1000000100};
  ASSERT_EQ(utime(env.Host("start/pkbx.emi").c_str(), &times), 0);
  before.assign(rec.get(), rec.get() + kExtGemSize);
  // The damaged file leads to the fallback, and the missing pkbx.emy supplies the result, so it is
  // kEmiCannotOpen and not kEmiInvalid.
  EXPECT_EQ(zvRefreshEMI(), kEmiCannotOpen) << "damaged pkbx.emi and no pkbx.emy";
  EXPECT_EQ(Bytes(rec.get(), rec.get() + kExtGemSize), before);
  EXPECT_STREQ(zv::frame::Session().RMUserPassword, "new pw");
  // Uninstalled here because rec releases the record at the end of the test.
  zvSetextGEM(nullptr);
  EXPECT_EQ(zvRefreshEMI(), -1) << "no installed record";
}

TEST_F(Emi, FolderAndNumberExports) {
  Bytes ext(kExtGemSize, 0);
  unsigned char out[256];
  EXPECT_EQ(zvtest::FromShort(zvGetPostovniPath(out)), "") << "no record installed";
  EXPECT_EQ(zvSetPostovniPath(zvtest::Short("C:\\x").data()), nullptr);
  zvSetextGEM(ext.data());
  char* field = zvSetPostovniPath(zvtest::Short("C:\\po").data());
  // The returned pointer leads into the installed record itself, so it is valid only as long as
  // ext is; the number pins the field's offset.
  EXPECT_EQ(field, reinterpret_cast<char*>(ext.data() + 13947));
  EXPECT_EQ(zvtest::FromShort(zvGetPostovniPath(out)), "C:\\po") << "stored without normalisation";
  zvSetSchrankyPath(zvtest::Short("C:\\boxes\\").data());
  EXPECT_EQ(zvtest::FromShort(zvGetSchrankyPath(out)), "C:\\boxes\\");
  EXPECT_EQ(zvSetGatewayPath(zvtest::Short("C:\\gw").data()), reinterpret_cast<char*>(ext.data() + 14727));
  EXPECT_EQ(zvtest::FromShort(zvGetGatewayPath(out)), "C:\\gw");
  SetFolder(ext.data(), Folder::kArchive, "C:\\arch\\");
  SetFolder(ext.data(), Folder::kTeletext, "C:\\tele\\");
  EXPECT_EQ(zvtest::FromShort(zvGetArchivPath(out)), "C:\\arch\\");
  EXPECT_EQ(zvtest::FromShort(zvGetTeletextPath(out)), "C:\\tele\\");
  // Unlike the setters above, this one normalises: "." is dropped, "b\.." cancels out and a final
  // backslash is added, while the case of the drive letter stays.
  EXPECT_EQ(zvtest::FromShort(zvPostovniCesta(zvtest::Short("c:\\a\\.\\b\\..\\c").data(), out)), "c:\\a\\c\\");

  PutText(ext.data(), kGemPhoneLead1, "420");
  PutText(ext.data(), kGemPhoneLead2, "2");
  PutText(ext.data(), kGemPhoneNumbers[0], "1234567");
  PutText(ext.data(), kGemPhoneExtensions[0], "89  ");
  // The parts are joined with hyphens and the blanks after "89" are dropped. The index counts from
  // 1, so 1 names element 0 of the arrays.
  EXPECT_EQ(zvtest::FromShort(zvGetUplneTelCislo(1, out)), "420-2-1234567-89");
  EXPECT_EQ(zvtest::FromShort(zvGetUplneTelCislo(0x101, out)), "420-2-1234567-89") << "index as a byte";
  EXPECT_EQ(zvtest::FromShort(zvGetUplneTelCislo(0, out)), "") << "index 0 names no entry";
  EXPECT_EQ(zvtest::FromShort(zvGetUplneTelCislo(9, out)), "");
  PutText(ext.data(), kGemX25Prefixes[1], "2302");
  PutText(ext.data(), kGemX25Numbers[1], "55");
  // Index 2 names element 1, and the prefix and number are joined with no separator.
  EXPECT_EQ(zvtest::FromShort(zvGetUplneX25Cislo(2, out)), "230255");
  zvSetextGEM(nullptr);
}

TEST_F(Emi, LocalExports) {
  env.MakeDir("support");
  zvSetSupportPath(zvtest::Short("C:\\support\\").data());
  EXPECT_EQ(zvCtiINIaLEK(), 0);
  std::string ini(577, '\0');
  // The first two bytes hold the file's own size, low byte first: 577 is 0x0241, so 0x41 and then
  // 0x02.
  ini[0] = static_cast<char>(577 & 0xFF);
  ini[1] = static_cast<char>(577 >> 8);
  // A length byte of 4 and the text 1.00. The literal is split because the hex escape would
  // otherwise take in the digit 1 as well. Five bytes replace five, so the size stays 577.
  ini.replace(2, 5, "\x04" "1.00");
  ini[569] = 3;
  env.Put("support/pkbx.ini", ini);
  EXPECT_EQ(zvCtiINIaLEK(), 1);
  env.Put("support/pkbx.lek", std::string(306, 'l'));
  // The result is a sum of bits: 1 for pkbx.ini and 2 for pkbx.lek, hence 0, 1 and 3 as the files
  // appear.
  EXPECT_EQ(zvCtiINIaLEK(), 3);
  // setting starts at 9 so that the 0 expected below shows the export wrote it; cp should come
  // back as the 3 put at offset 569.
  std::uint16_t cp = 0, setting = 9;
  zvGetActualCodePage(&cp, &setting);
  EXPECT_EQ(cp, 3);
  EXPECT_EQ(setting, 0);
}

}  // namespace
