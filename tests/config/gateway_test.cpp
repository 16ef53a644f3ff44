// Gateway descriptions: reading and repairing .gin/.gou/.gid, the merge
// into GatewayInfo, limits, and the full telephone and X.25 numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/full_numbers.h"
#include "config/gateway_info.h"
#include "config_env.h"

namespace {

using namespace zv::config;
using Bytes = std::vector<std::uint8_t>;

// Checks how gateway descriptions on disk, .gin for input, .gou for output and .gid for
// identification, are merged into one GatewayInfo record. Description and Identification build the
// files as byte images, a test patches single fields and writes them to the gate folder, and Info
// runs GetGatewayInfo on the name. The result is then read field by field, and a null record means
// the gateway was refused. Records come from the program's own allocator, so they must go back
// through TracedFree, which this deleter does for Record. The telephone and X.25 tests at the end
// work on a GEM record in memory only.
struct Freed {
  void operator()(std::uint8_t* p) const { zv::frame::TracedFree(p); }
};
using Record = std::unique_ptr<std::uint8_t, Freed>;

// Builds a complete .gin or .gou image, as both share one layout. With merged set to 1, a .gin is
// accepted only together with a .gid.
Bytes Description(std::uint16_t kind, std::uint8_t merged = 0) {
  Bytes d(kGinSize, 0);
  Put(d.data(), kGinMerged, merged);
  PutText(d.data(), kGinVersion, "2.00");
  PutText(d.data(), kGinName, "Mail gateway");
  Put(d.data(), kGinKind, kind);
  // A negative limit means no limit. Left at the zero fill, the limits would win every merge, as
  // CombineLimits(0, 7) is 0.
  PutSigned(d.data(), kGinLimit1, -1);
  PutSigned(d.data(), kGinLimit2, -1);
  return d;
}

// Apart from the kind everything stays zero, so all texts are empty and leave those of the .gin in
// force until a test sets them.
Bytes Identification(std::uint16_t kind) {
  Bytes d(kGidSize, 0);
  Put(d.data(), kGidKind, kind);
  return d;
}

// Two folders matter here: descriptions are looked up in the gateway folder stored in the record,
// and pkbx.tcp in the session's start folder. Both have to be set before Info is called.
class Gateway : public ::testing::Test {
 protected:
  zvtest::ConfigEnv env;
  Bytes ext = zvtest::ClearedExt();
  void SetUp() override {
    env.MakeDir("gate");
    SetFolder(ext.data(), Folder::kGateway, "C:\\gate\\");
    std::strcpy(zv::frame::Session().SpousteciPath, "C:\\start\\");
    env.MakeDir("start");
  }
  Record Info(const char* name) { return Record(GetGatewayInfo(name, ext.data())); }
  // Points into ext itself, so a value written through it is seen by the next Info call for
  // gateways of kind k.
  std::uint8_t* Defaults(int k) { return ext.data() + GatewayDefaultAt(static_cast<std::uint32_t>(k)); }
};

// The smaller of two limits wins, a negative one gives way to the other, and two negative ones
// give -1 whatever their values, as with -1 and -5. Zero is a real limit, so it beats both 7 and
// -9.
TEST(GatewayLimits, CombineLimits) {
  struct Row {
    std::int32_t a, b, want;
  } rows[] = {{-1, 30, 30}, {10, 30, 10}, {30, 10, 10}, {-1, -5, -1}, {0, 7, 0}, {7, -1, 7}, {-9, 0, 0}};
  for (const Row& r : rows) EXPECT_EQ(CombineLimits(r.a, r.b), r.want) << r.a << ", " << r.b;
}

TEST_F(Gateway, LoneOutputDescription) {
  Bytes gou = Description(1);
  // A single cell set among zeros shows that matrix A keeps its positions, checked below at cells
  // 5 and 6. Matrix B is filled with 2 to show that the value itself is copied, not reduced to 0
  // or 1.
  std::memset(gou.data() + kGinMatrixA, 0, kMatrixSize);
  gou[kGinMatrixA + 5] = 1;
  std::memset(gou.data() + kGinMatrixB, 2, kMatrixSize);
  Put(gou.data(), kGinOptions, 0x0101);
  PutSigned(gou.data(), kGinLimit1, 500);
  PutSigned(gou.data(), kGinLimit2, -1);
  Put(gou.data(), kGinWord1434, 11);
  env.Put("gate/mail.gou", gou);
  // Kind 1 takes its defaults from block 1. The first limit becomes the smaller of 200 and 500;
  // the second is open in the .gou, so the default 300 stands.
  PutSigned(Defaults(1), kGdLimit1, 200);
  PutSigned(Defaults(1), kGdLimit2, 300);

  Record r = Info("MAIL");  // the file name is looked up in lower case
  ASSERT_TRUE(r);
  EXPECT_EQ(Get(r.get(), kGiKind), 1);
  EXPECT_EQ(r.get()[kGiMatrixA + 5], 1);
  EXPECT_EQ(r.get()[kGiMatrixA + 6], 0);
  EXPECT_EQ(r.get()[kGiMatrixB + 100], 2);
  EXPECT_EQ(Get(r.get(), kGiOptions), 0x0101) << "options from the .gou, bit 0x0001 kept";
  EXPECT_EQ(GetSigned(r.get(), kGiLimit1), 200) << "CombineLimits(D.692, GOU.1408)";
  EXPECT_EQ(GetSigned(r.get(), kGiLimit2), 300);
  EXPECT_EQ(Get(r.get(), kGiWord1001), 11);
  EXPECT_EQ(Length(r.get(), kGiName), 0u) << "no .gin, no name";
}

TEST_F(Gateway, InputThatNeedsIdentification) {
  env.Put("gate/fax.gin", Description(2, 1));
  EXPECT_FALSE(Info("fax")) << ".gin with byte 0 = 1 and no .gid";
  // The .gin is unchanged since the refusal above, so the added .gid alone makes the difference.
  env.Put("gate/fax.gid", Identification(2));
  Record r = Info("fax");
  ASSERT_TRUE(r);
  EXPECT_EQ(Get(r.get(), kGiKind), 2) << "kind from the .gid when there is no .gou";
  EXPECT_EQ(View(r.get(), kGiName), "Mail gateway");
  EXPECT_FALSE(Info("none")) << "neither .gin nor .gou";
}

TEST_F(Gateway, InputAndOutputMerged) {
  Bytes gin = Description(0);
  Bytes gou = Description(0);
  // Matrix B must be allowed by both sides: cell 3 passes, cell 6 fails on the input side and cell
  // 5 on the output side. Matrix A comes from the .gou alone, and the constant 7 tells it apart
  // from the .gin pattern.
  for (std::uint32_t i = 0; i < kMatrixSize; ++i) {
    gin[kGinMatrixA + i] = i % 2;         // input allows the odd cells
    gou[kGinMatrixB + i] = i % 3 == 0;    // output allows every third
    gou[kGinMatrixA + i] = 7;
  }
  // Limits are paired crosswise, the first of one file with the second of the other. That gives
  // min(90, 50) = 50 and min(40, 20) = 20, while pairing like with like would give 40 for the
  // first.
  PutSigned(gin.data(), kGinLimit1, 40);
  PutSigned(gin.data(), kGinLimit2, 90);
  PutSigned(gou.data(), kGinLimit1, 50);
  PutSigned(gou.data(), kGinLimit2, 20);
  Put(gin.data(), kGinOptions, 1);
  Put(gou.data(), kGinOptions, 0x10);
  PutText(gin.data(), kGinTexts78[3], "text three");
  env.Put("gate/net.gin", gin);
  env.Put("gate/net.gou", gou);

  Record r = Info("net");
  ASSERT_TRUE(r);
  for (std::uint32_t i = 0; i < kMatrixSize; ++i) {
    ASSERT_EQ(r.get()[kGiMatrixB + i], (i % 2 && i % 3 == 0) ? 1 : 0) << "B cell " << i;
    ASSERT_EQ(r.get()[kGiMatrixA + i], 7) << "A cell " << i;
  }
  EXPECT_EQ(GetSigned(r.get(), kGiLimit1), 50) << "CombineLimits(GIN.1412, GOU.1408)";
  EXPECT_EQ(GetSigned(r.get(), kGiLimit2), 20) << "CombineLimits(GIN.1408, GOU.1412)";
  EXPECT_EQ(Get(r.get(), kGiOptions), kGiOptionIn) << "0x0010 from the .gin, 0x0001 cleared";
  EXPECT_EQ(View(r.get(), kGiTexts1102[3]), "text three");
}

TEST_F(Gateway, IdentificationTextsOnlyWhenNotEmpty) {
  Bytes gin = Description(7);
  // Text 0 is set only in the .gin and text 1 in both files, so the results show that a .gid text
  // wins when it has content and otherwise leaves the .gin text alone.
  PutText(gin.data(), kGinTexts78[0], "from gin 0");
  PutText(gin.data(), kGinTexts78[1], "from gin 1");
  PutText(gin.data(), kGinText1463, "gin 1463");
  Bytes gid = Identification(7);
  PutText(gid.data(), kGidTexts273[1], "from gid 1");
  PutText(gid.data(), kGidText601, "id601");
  PutText(gid.data(), kGidText610, "id610");
  // This text has 23 characters; the target field of 17 bytes keeps 16 of them and the terminating
  // zero.
  PutText(gid.data(), kGidText1167, "twenty-three chars long");
  Put(gid.data(), kGidWord947, 0x1234);
  Put(gid.data(), kGidByte949, 9);
  env.Put("gate/x4.gin", gin);
  env.Put("gate/x4.gid", gid);
  Record r = Info("x4");
  ASSERT_TRUE(r);
  EXPECT_EQ(View(r.get(), kGiTexts1102[0]), "from gin 0");
  EXPECT_EQ(View(r.get(), kGiTexts1102[1]), "from gid 1");
  EXPECT_EQ(View(r.get(), kGiText2094), "gin 1463");
  EXPECT_EQ(View(r.get(), kGiText2143), "twenty-three cha") << "cut to the 17-byte field";
  EXPECT_EQ(View(r.get(), kGiText1007), "id601");
  EXPECT_EQ(View(r.get(), kGiText1016), "id610");
  EXPECT_EQ(Get(r.get(), kGiWord1099), 0x1234);
  EXPECT_EQ(Get(r.get(), kGiByte1101), 9);
}

TEST_F(Gateway, StandInDescription) {
  // There is no .gin or .gid for this name, so kind, both targets and the route text can only come
  // from the .gou.
  Bytes gou = Description(kGatewayKindStandIn);
  PutText(gou.data(), kGinTarget, "SMTP");
  PutText(gou.data(), kGinTarget2, "SECOND");
  PutText(gou.data(), kGinText1440, "route text");
  env.Put("gate/alias.gou", gou);
  Record r = Info("alias");
  ASSERT_TRUE(r);
  EXPECT_EQ(Get(r.get(), kGiKind), kGatewayKindStandIn);
  EXPECT_EQ(View(r.get(), kGiTarget), "SMTP");
  EXPECT_EQ(View(r.get(), kGiTarget2), "SECOND");
  EXPECT_EQ(View(r.get(), kGiTargetText), "route text");
}

TEST_F(Gateway, KindSixDefaultsFromTcpFile) {
  Bytes gou = Description(kGatewayKindTcp);
  // The description sets no limit of its own, so the result shows the value from pkbx.tcp, or -1
  // when that file gives none.
  PutSigned(gou.data(), kGinLimit1, -1);
  env.Put("gate/tcp.gou", gou);
  Bytes tcp(kTcpSize, 0);
  // Clearing comes first, as it resets the default block and the limit is then written over it.
  ClearGatewayDefault(tcp.data());
  PutSigned(tcp.data(), kGdLimit1, 4096);
  struct Row {
    const char* name;
    std::size_t size;  // 0: no file
    std::int32_t want;
  } rows[] = {{"full pkbx.tcp", kTcpSize, 4096}, {"short pkbx.tcp", kTcpSize - 1, -1}, {"no pkbx.tcp", 0, -1}};
  for (const Row& row : rows) {
    // Removes the file of the previous row, so that the last row really runs without one.
    std::filesystem::remove(env.Host("start/pkbx.tcp"));
    if (row.size) env.Put("start/pkbx.tcp", std::string(tcp.begin(), tcp.begin() + static_cast<long>(row.size)));
    Record r = Info("tcp");
    ASSERT_TRUE(r) << row.name;
    EXPECT_EQ(GetSigned(r.get(), kGiLimit1), row.want) << row.name;
  }
}

// Files of the wrong size are not descriptions; length bytes beyond their
// fields are repaired or cut, never followed.
TEST_F(Gateway, BadDescriptionFiles) {
  const Bytes good = Description(1);
  const std::string gou(good.begin(), good.end());
  // Tries each length from 0 to one byte short of a full description, so a partly read file is
  // never accepted.
  for (std::size_t size = 0; size < kGinSize; ++size) {
    env.Put("gate/bad.gou", gou.substr(0, size));
    ASSERT_FALSE(Info("bad")) << "size " << size;
  }
  // The .gou left by the loop is still one byte short and does not count. The result now depends
  // on the .gin and the .gid it requires.
  env.Put("gate/bad.gin", Description(1, 1));
  const std::string gid(kGidSize, '\x01');
  for (std::size_t size = 0; size < kGidSize; ++size) {
    env.Put("gate/bad.gid", gid.substr(0, size));
    ASSERT_FALSE(Info("bad")) << ".gin that needs a .gid, .gid of size " << size;
  }
  Bytes longer = Description(0);
  longer.resize(kGinSize + 100, 0xEE);
  env.Put("gate/long.gou", longer);
  EXPECT_TRUE(Info("long")) << "a longer file is read for its first 1639 bytes";

  // These fields start with a length byte, and each one set here claims more than its field can
  // hold. Version and text 1512 come back with a default text, while the short field and the name
  // become empty.
  Bytes gin = Description(5);
  gin[kGinVersion.offset] = 9;
  gin[kGinShort6.offset] = 9;
  gin[kGinName.offset] = 200;
  gin[kGinText1512.offset] = 20;
  gin[kGinTexts78[7].offset] = 255;    // would run 214 bytes past its slot
  gin[kGinTexts406[7].offset] = 40;    // 406 slots hold at most 20 characters here
  std::memset(gin.data() + kGinTexts78[7].offset + 1, 'x', 40);
  // Writes 40 characters although the slot holds 20. The result must have exactly 20, which shows
  // that the copy stops at the slot's end and not at the claimed length.
  std::memset(gin.data() + kGinTexts406[7].offset + 1, 'y', 40);
  env.Put("gate/rep.gin", gin);
  // Reads the file without the merge to see the repaired fields themselves. The numbered text
  // slots are checked further down in the merged record.
  Record raw(CtiGINOUFile("rep.gin", false, ext.data()));
  ASSERT_TRUE(raw);
  EXPECT_EQ(View(raw.get(), kGinVersion), "2.00");
  EXPECT_EQ(Length(raw.get(), kGinShort6), 0u);
  EXPECT_EQ(Length(raw.get(), kGinName), 0u);
  EXPECT_EQ(View(raw.get(), kGinText1512), "quorvan");
  Record r = Info("rep");
  ASSERT_TRUE(r);
  EXPECT_EQ(View(r.get(), kGiTexts1102[7]), std::string(40, 'x'));
  EXPECT_EQ(View(r.get(), kGiTexts1758[7]), std::string(20, 'y'));
  EXPECT_EQ(r.get()[kGiTexts1758[7].offset + 20], 0) << "terminated inside its slot";
}

TEST_F(Gateway, FailureLinesOnlyWhenAsked) {
  env.Put("gate/short.gin", std::string(10, '\0'));
  env.ClearTrace();
  EXPECT_EQ(CtiGINOUFile("short.gin", false, ext.data()), nullptr);
  EXPECT_EQ(env.Trace(), "");
  // The flag turns the failure line on. The trace was just found empty, so the whole text below
  // comes from this call, and the path in it shows the name in lower case.
  EXPECT_EQ(CtiGINOUFile("SHORT.GIN", true, ext.data()), nullptr);
  EXPECT_EQ(env.Trace(), "CtiGINOUFile: chyba pri cteni souboru C:\\gate\\short.gin\n");
  env.ClearTrace();
  EXPECT_FALSE(Info("short"));
  EXPECT_EQ(env.Trace(), "") << "GetGatewayInfo logs nothing";
}

TEST_F(Gateway, NamesThatLeaveTheFolderAreRefused) {
  env.Put("gate/ok.gou", Description(1));
  // A valid description one level above the gate folder, so "..\other" and "../other" are refused
  // for their path and not because the file is missing or damaged.
  env.Put("other.gou", Description(1));
  EXPECT_TRUE(Info("ok"));
  for (const char* name : {"..\\other", "../other", "C:other", "", "twelve_chars"})
    EXPECT_FALSE(Info(name)) << name;
  EXPECT_EQ(GetGatewayInfo("ok", nullptr), nullptr) << "no record installed";
}

// The second lead joins the number with a dash, and the first lead appears only in front of a
// second one. Without a number both leads are dropped, while an extension still follows its dash,
// giving "-5". Blanks and tabs at the end of the extension are trimmed.
TEST(FullNumbers, Telephone) {
  std::vector<std::uint8_t> gem(kGemSize, 0);
  struct Row {
    const char* name;
    const char *lead1, *lead2, *number, *ext;
    const char* want;
  } rows[] = {
      {"all parts", "420", "2", "1234567", "89  ", "420-2-1234567-89"},
      {"tab trimmed", "420", "2", "1234567", "89\t ", "420-2-1234567-89"},
      {"no second lead", "420", "", "1234567", "", "1234567"},
      {"no first lead", "", "2", "1234567", "", "2-1234567"},
      {"no number", "420", "2", "", "5", "-5"},
      {"no extension", "420", "2", "777", "", "420-2-777"},
  };
  // All rows share one record, so the four fields are written each time, empty ones included, or
  // text from the row before would remain.
  for (const Row& r : rows) {
    PutText(gem.data(), kGemPhoneLead1, r.lead1);
    PutText(gem.data(), kGemPhoneLead2, r.lead2);
    PutText(gem.data(), kGemPhoneNumbers[3], r.number);
    PutText(gem.data(), kGemPhoneExtensions[3], r.ext);
    EXPECT_EQ(FullPhoneNumber(gem.data(), 3), r.want) << r.name;
  }
  // Indexes on either side of the table give an empty string, not a read outside it.
  EXPECT_EQ(FullPhoneNumber(gem.data(), -1), "");
  EXPECT_EQ(FullPhoneNumber(gem.data(), 8), "");
}

TEST(FullNumbers, X25) {
  std::vector<std::uint8_t> gem(kGemSize, 0);
  PutText(gem.data(), kGemX25Prefixes[7], "2302");
  PutText(gem.data(), kGemX25Numbers[7], "1234567890");
  // Prefix and number are joined without a separator. Entry 0 gives an empty string because it was
  // left blank, and 255 because it lies outside the table.
  EXPECT_EQ(FullX25Number(gem.data(), 7), "23021234567890");
  EXPECT_EQ(FullX25Number(gem.data(), 0), "");
  EXPECT_EQ(FullX25Number(gem.data(), 255), "");
}

}  // namespace
