// Address lists read from address files, the list exports and the reading
// of consignment headers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/gem_record.h"
#include "consign/address_file.h"
#include "consign/address_list.h"
#include "consign/x400_address.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "fixtures.h"
#include "support/test_env.h"
#include "support/trace_capture.h"
#include "zvkbx/consign.h"

using namespace zv::consign;
using zvtest::Bytes;
using zvtest::Participant;
using zvtest::PutShort;
namespace codedfile = zv::codedfile;
namespace config = zv::config;

namespace {

// One record of the new format, its length word as a writer gives it.
std::string Record(std::uint16_t type, std::uint16_t flags, const std::string& body) {
  // Six zero bytes for the header, filled in place. A 71-byte body of type 0 without flags gives
  // 00 00 47 00 00 00.
  std::string h(6, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(h.data());
  zv::frame::PutLE16(p, type);
  // In the file the length stands between type and flags, unlike the order of the parameters. It
  // follows from the body, so a test that wants a short body has to cut the body or the finished
  // file.
  zv::frame::PutLE16(p + 2, static_cast<std::uint16_t>(body.size()));
  zv::frame::PutLE16(p + 4, flags);
  return h + body;
}
std::string Person(char kind, const std::string& name, const std::string& id = "", const std::string& office = "",
                   std::uint16_t flags = 0) {
  // The fields not named here come from Participant; exactly 71 bytes of the structure make up the
  // body.
  UcastnikPosty p = Participant(kind, name, id, office);
  return Record(0, flags, Bytes(&p, 71));
}
// A string body has 256 bytes whatever the text: a length byte, the text and zeros. The text may
// have at most 255 characters, and the replacement puts in as many bytes as it takes out.
std::string StringBody(const std::string& s) {
  std::string b(256, '\0');
  b[0] = static_cast<char>(s.size());
  b.replace(1, s.size(), s);
  return b;
}
// Makes a companion file: the magic, then a length byte and text for each record in file order. An
// empty name still takes its zero byte, or the later names would shift to the wrong records.
std::string Names(std::initializer_list<std::string> names) {
  std::string s = "AD3";
  for (const std::string& n : names) s += static_cast<char>(n.size()) + n;
  return s;
}

// Follows the links from the head, so the order is that of the list, which is the reverse of the
// order in the file.
std::vector<AddressListItem*> Items(AddressListItem* list) {
  std::vector<AddressListItem*> v;
  for (; list; list = list->Next) v.push_back(list);
  return v;
}
// One letter for each item, so a single comparison checks the number of items, their order and
// their kinds.
std::string Kinds(AddressListItem* list) {
  std::string s;
  for (AddressListItem* i : Items(list)) s += static_cast<char>(i->Kind);
  return s;
}
// Names of the items, head first, separated by commas.
std::string Joined(AddressListItem* list, bool longNames) {
  std::string s;
  // A separate flag is needed because the text may still be empty after the first item: an empty
  // name followed by "Anna" has to give ",Anna".
  bool first = true;
  for (AddressListItem* i : Items(list)) {
    if (!first) s += ",";
    first = false;
    if (longNames)
      s += zvtest::ShortText(i->LongName);
    else if (!HasRecord(i->Kind))
      s += zvtest::ShortText(i->u.Name);
  }
  return s;
}
// Items whose kind carries a record hold a pointer in the place of the name, so they count as
// empty text here: three of them give ",,".
std::string ItemNames(AddressListItem* list) { return Joined(list, false); }
std::string LongNames(AddressListItem* list) { return Joined(list, true); }

struct AddressListTest : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"C=" + dir.host + ";Z=/"};
  // The session keeps only a pointer to this buffer, so it has to live until TearDown has reset
  // the session.
  std::vector<std::uint8_t> ext = std::vector<std::uint8_t>(config::kExtGemSize, 0);
  std::vector<std::uint8_t> queue = std::vector<std::uint8_t>(256, 0);  // the caller's record, type 2
  std::string in = dir.host + "/in";                                      // the plain folder of type 2
  ZAS zas{};
  AddressListItem* list = nullptr;

  void SetUp() override {
    zv::frame::ResetSession();
    codedfile::ResetKeySets();
    // The name that later tests compare offices with to tell local participants from remote ones.
    config::PutText(ext.data(), config::kGemPostOfficeName, "PRAHA");
    config::PutText(ext.data(), config::kGemCodingStr, "ABCDEFGH12345678");
    config::SetFolder(ext.data(), config::Folder::kGateway, "C:\\gate\\");
    zv::frame::Session().extGEM = ext.data();
    zv::frame::Session().UserID = 0x2A;
    // The folder used for consignments of type 0; the coded mailbox test puts its files there.
    std::strcpy(zv::frame::Session().SupportPath, "C:\\box\\");
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(dir.host + "/box");
    // The folder is a string with a length byte at offset 82 and its text from 83 on, here 5
    // characters without a closing NUL.
    queue[82] = 5;
    std::memcpy(&queue[83], "C:\\in", 5);
    // The number in hexadecimal, eight digits, is the name of the files: 0012ab34.
    zas.CisloZasilky = 0x0012AB34u;
  }
  void TearDown() override {
    // The list is released with its records, whichever read filled it last; tests need not do this
    // at their end.
    DisposeUserList(list, true);
    zv::frame::ResetSession();
    codedfile::ResetKeySets();
  }
  // The address pair of the consignment in the plain folder; `ad3` empty:
  // no companion.
  void Plain(const std::string& adr, const std::string& ad3 = "", const char* ext_name = "adr") {
    // An existing companion is not deleted when ad3 is empty, so a test that wants none after an
    // earlier call has to remove the file itself.
    zvtest::WriteHostFile(in + "/0012ab34." + ext_name, adr);
    if (!ad3.empty()) {
      std::string c = ext_name;
      // The companion's extension is the other one with its last letter replaced: adr gives ad3
      // and afr gives af3.
      c.back() = '3';
      zvtest::WriteHostFile(in + "/0012ab34." + c, ad3);
    }
  }
  int ReadPlain(std::uint16_t selection, std::uint8_t fwd = 0) {
    // Released first, so that what the list holds afterwards comes from this read alone and the
    // former items are not lost.
    DisposeUserList(list, true);
    return ReadADRFileXX(zas, 2, queue.data(), list, selection, fwd);
  }
};

TEST_F(AddressListTest, FilesAndSelections) {
  UcastnikPosty a = Participant('L', "A", "1"), b = Participant('L', "B", "2"), c = Participant('F', "C", "", "", "5551");
  // Old-format records are 72 bytes long; the dash is the byte after the 71 bytes of the
  // participant.
  std::string old = Bytes(&a, 71) + "-" + Bytes(&b, 71) + "-" + Bytes(&c, 71) + "-";
  X400Address x{};
  PutShort(x.Item3, "CZ");
  std::uint8_t xb[kX400MaxEncoded];
  std::string x400 = Bytes(xb, EncodeX400Address(x, xb));
  struct Row {
    const char* name;
    std::string adr;   // empty: no address file
    std::string ad3;   // empty: no companion
    // The low byte is the filter for the record flags, and the bits above it choose the record
    // types. With 0x0880 the filter is 0x80 and the Internet record is taken while the participant
    // is passed over.
    std::uint16_t selection;
    // 79 means that there is no address file, 80 that its contents or those of the companion could
    // not be read to the end.
    int want;
    const char* kinds;  // the list, head first
    const char* names;
  };
  // Each added item becomes the head, so records L, S, Q come back as "QSL". After an error the
  // items already read stay: the old file with "xyz" at its end gives 80 and still all three
  // participants, and two long names for three records give 80 and two items.
  const Row rows[] = {
      {"magic only", "ADR", "", 0x0F80, 0, "", ""},
      {"shorter than the magic", "AD", "", 0x0F80, 80, "", ""},
      {"no address file", "", "", 0x0F80, 79, "", ""},
      {"three records come back reversed", "ADR" + Person('L', "A") + Person('S', "B") + Person('Q', "C"), "",
       0x0F80, 0, "QSL", "C,B,A"},
      {"old format", old, "", 0x0F80, 0, "FLL", "C,B,A"},
      {"old format with a broken last record", old + "xyz", "", 0x0F80, 80, "FLL", "C,B,A"},
      {"companion short of names", "ADR" + Person('L', "A") + Person('L', "B") + Person('L', "C"),
       Names({"Anna", "Bert"}), 0x0F80, 80, "LL", "B,A"},
      {"filter 0x80 takes flags 0 only", "ADR" + Person('L', "A", "", "", 0) + Person('L', "B", "", "", 1), "",
       0x0F80, 0, "L", "A"},
      {"filter 0x08 refuses flag 0x10", "ADR" + Person('L', "A", "", "", 0x10), "", 0x0F08, 0, "", ""},
      {"filter 0x48 takes flag 0x10", "ADR" + Person('L', "A", "", "", 0x10), "", 0x0F48, 0, "L", "A"},
      {"types by kind", "ADR" + Record(2, 0, StringBody("m@h")) + Record(3, 0, StringBody("i@n")) + Record(1, 0, x400),
       "", 0x0F80, 0, "XIM", ",,"},
      {"type 4 and above are never added", "ADR" + Record(4, 0, "") + Record(7, 0, "") + Person('L', "A"), "", 0x7F80,
       0, "L", "A"},
      {"participants of the kinds of records", "ADR" + Person('I', "Inet") + Person('X', "X400"), "", 0x0F80, 0,
       "XI", ","},
      {"type bits select", "ADR" + Person('L', "A") + Record(3, 0, StringBody("i@n")), "", 0x0880, 0, "I", ""},
      {"X.400 body cut short", "ADR" + Person('L', "A") + Record(1, 0, x400.substr(0, 20)), "", 0x0F80, 80, "L", "A"},
      {"string body cut short", "ADR" + Record(3, 0, StringBody("i@n").substr(0, 255)), "", 0x0F80, 80, "", ""},
      {"X.400 length byte beyond its field", "ADR" + Record(1, 0, x400.substr(0, 3) + "\x11" + std::string(17, 'x')),
       "", 0x0F80, 80, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptying the folder also takes away the companion of the row before, which would otherwise
    // supply names to this row.
    std::filesystem::remove_all(in);
    std::filesystem::create_directories(in);
    if (!row.adr.empty()) Plain(row.adr, row.ad3);
    EXPECT_EQ(row.want, ReadPlain(row.selection));
    EXPECT_EQ(row.kinds, Kinds(list));
    EXPECT_EQ(row.names, ItemNames(list));
  }
}

TEST_F(AddressListTest, FolderLookUpFailsFirst) {
  // A readable address file is in place, so the 118 below comes from the folder look-up for type 3
  // and not from a missing file.
  Plain("ADR" + Person('L', "A"));
  DisposeUserList(list, true);
  EXPECT_EQ(118, ReadADRFileXX(zas, 3, queue.data(), list, 0x0F80, 0));
  EXPECT_EQ(nullptr, list);
}

TEST_F(AddressListTest, RecordWithoutABodyIsTracedWithAZeroKind) {
  zvtest::TraceCapture trace(dir.host);
  Plain("ADR" + Record(5, 0, ""));
  ASSERT_EQ(0, ReadPlain(0x0F80));
  EXPECT_EQ(nullptr, list);
  // The kind is printed as a zero byte in the middle of the line. The text is built with an
  // explicit length because a plain literal would end at that byte.
  EXPECT_TRUE(trace.Has(std::string("    *ReadADRFileXX Typ=5,((PUcastnikPosty )P)->DruhUcastnika=\0\n", 63)))
      << trace.Text();
}

TEST_F(AddressListTest, LongNamesAndTheirAbsence) {
  // The second record's empty name belongs to the head of the list, hence the comma in front of
  // "Anna".
  Plain("ADR" + Person('L', "A") + Person('L', "B"), Names({"Anna", ""}));
  ASSERT_EQ(0, ReadPlain(0x0F80));
  EXPECT_EQ(",Anna", LongNames(list));
  Plain("ADR" + Person('L', "A") + Person('L', "B"));
  // Plain leaves the earlier companion in place when it gets no names, so the file has to go
  // before the case without one can be read.
  std::remove((in + "/0012ab34.ad3").c_str());
  ASSERT_EQ(0, ReadPlain(0x0F80));
  for (AddressListItem* i : Items(list)) {
    // Code that walks the list may read the length byte without testing the pointer first.
    ASSERT_NE(nullptr, i->LongName) << "an empty long name is a one-byte block";
    EXPECT_EQ(0, i->LongName[0]);
  }
}

TEST_F(AddressListTest, ForwardedPair) {
  // Both pairs bear the same consignment number in the same folder, so only the last argument of
  // the read decides between them.
  Plain("ADR" + Person('L', "Fwd"), Names({"forwarded"}), "afr");
  Plain("ADR" + Person('L', "Own"), Names({"own"}), "adr");
  ASSERT_EQ(0, ReadPlain(0x0F80, 1));
  EXPECT_EQ("forwarded", LongNames(list));
  ASSERT_EQ(0, ReadPlain(0x0F80, 0));
  EXPECT_EQ("own", LongNames(list));
}

TEST_F(AddressListTest, KindsRelativeToTheLocalPostOffice) {
  struct Row {
    char kind;
    const char* id;
    const char* office;
    std::uint16_t selection;
    char want_kind;
    const char* want_office;  // at offset 52 of the item
  };
  // The bit 0x8000 makes kinds relative to PRAHA, compared without regard to case. An L or S from
  // BRNO becomes V; a V from PRAHA becomes S or L depending on its ID, as SA000001 and SM000001
  // show. Without the bit the kind stays. The office is kept for kind V alone and is empty
  // otherwise.
  const Row rows[] = {
      {'L', "00000001", "praha", 0x8F80, 'L', ""},
      {'L', "00000001", "BRNO", 0x8F80, 'V', "BRNO"},
      {'S', "SX000001", "BRNO", 0x8F80, 'V', "BRNO"},
      {'L', "00000001", "BRNO", 0x0F80, 'L', ""},
      {'V', "SA000001", "Praha", 0x8F80, 'S', ""},
      {'V', "SM000001", "PRAHA", 0x8F80, 'L', ""},
      {'V', "sx", "PRAHA", 0x8F80, 'S', ""},
      {'V', "00000001", "BRNO", 0x8F80, 'V', "BRNO"},
      {'V', "SA000001", "PRAHA", 0x0F80, 'V', "PRAHA"},
  };
  for (const Row& row : rows) {
    std::string tag = std::string(1, row.kind) + " " + row.id + "@" + row.office + " sel " + std::to_string(row.selection);
    Plain("ADR" + Person(row.kind, "Name", row.id, row.office));
    ASSERT_EQ(0, ReadPlain(row.selection)) << tag;
    ASSERT_NE(nullptr, list) << tag;
    EXPECT_EQ(row.want_kind, list->Kind) << tag;
    // The ID is passed on unchanged in every row, also where it decided the new kind.
    EXPECT_EQ(row.id, zvtest::ShortText(list->a.Id.ParticipantID)) << tag;
    EXPECT_EQ(row.want_office, zvtest::ShortText(list->a.Id.PostOffice)) << tag;
    EXPECT_EQ("Name", zvtest::ShortText(list->u.Name)) << tag;
  }
}

TEST_F(AddressListTest, FieldsFromFilesStayWithinTheirWidths) {
  UcastnikPosty p = Participant('A', "x", "", "", "555");
  // Only the length bytes are falsified; the fields keep their size in the file, so the record
  // still has 71 bytes and is read without an error.
  p.Name[0] = 200;     // a name field holds 30
  p.Address[0] = 99;   // an address field holds 20
  Plain("ADR" + Record(0, 0, Bytes(&p, 71)));
  ASSERT_EQ(0, ReadPlain(0x0F80));
  // The lengths are lowered to what the fields hold, so that code using the item does not read
  // past them.
  EXPECT_EQ(30, list->u.Name[0]);
  EXPECT_EQ(20, list->a.Address[0]);
  const auto* raw = reinterpret_cast<const std::uint8_t*>(list);
  // Reserved bytes of an item have to be zero, so nothing from the oversized fields may have run
  // over into them.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(0, raw[i]) << "reserved byte " << i;
  for (std::size_t i = 0; i < sizeof list->Reserved64; ++i) EXPECT_EQ(0, list->Reserved64[i]) << "reserved " << i;
}

TEST_F(AddressListTest, EveryCutOfAFile) {
  X400Address x{};
  PutShort(x.Item4, "Praha");
  std::uint8_t xb[kX400MaxEncoded];
  std::vector<std::string> records = {Person('L', "A"), Record(1, 0, Bytes(xb, EncodeX400Address(x, xb))),
                                      Record(3, 0, StringBody("i@n"))};
  std::string adr = "ADR";
  // Starts with the end of the magic, so ends[k] is the size of a file with exactly k complete
  // records.
  std::vector<std::size_t> ends = {3};  // where each complete record ends
  for (const std::string& r : records) ends.push_back((adr += r).size());
  // The companion is complete for every cut, so an error can only come from the address file.
  std::string ad3 = Names({"a", "bb", "ccc"});
  for (std::size_t cut = 0; cut <= adr.size(); ++cut) {
    // A cut at 0 still writes a file, an empty one, which is why 80 is expected and not the 79 of
    // a missing file.
    Plain(adr.substr(0, cut), ad3);
    int got = ReadPlain(0x0F80);
    std::size_t whole = 0;
    while (whole + 1 < ends.size() && ends[whole + 1] <= cut) ++whole;
    // Shorter than the magic, or cut inside a body: 80. Cut inside a record
    // header: the reading ends there.
    int want = cut < 3 || cut - ends[whole] >= 6 ? 80 : 0;
    // The first record ends at 3 + 6 + 71 = 80. A cut at 82 leaves two bytes of a header and gives
    // 0; a cut at 86 leaves a whole header without its body and gives 80. One item is listed in
    // both cases.
    ASSERT_EQ(want, got) << "cut at " << cut;
    ASSERT_EQ(cut < 3 ? 0 : whole, Items(list).size()) << "cut at " << cut;
  }
}

TEST_F(AddressListTest, CodedMailboxThroughTheExport) {
  // A consignment in the user's own folder (type 0): header under the key of
  // UserID with coding type 0, address pair DES-coded (KodovaniDopisu 2).
  codedfile::SetCodingStr(config::ShortAt(ext.data(), config::kGemCodingStr), 0x2A);
  // The header tells the reader how the address pair is coded, so this has to be set before the
  // header is written.
  zas.KodovaniDopisu = codedfile::kTypeDes;
  // The header gets a different coding from the address pair, so a reader that used one type for
  // both would fail on one of them.
  int h = codedfile::CodedOpen(1, codedfile::kTypeScramble, "C:\\box\\0012ab34.zas",
                               codedfile::kFlagsWriteCreateTruncate);
  ASSERT_GE(h, 0);
  ASSERT_EQ(430, codedfile::CodedWriteKeep(h, &zas, 430));
  codedfile::CodedClose(h);
  // CreateAdrFile takes the coding type from the session, so this belongs after the header and
  // before the pair.
  zv::frame::Session().CodingType = codedfile::kTypeDes;
  int adr, ad3;
  ASSERT_EQ(0, CreateAdrFile("C:\\box\\0012ab34.adr", adr, ad3));
  UcastnikPosty me = Participant('L', "Ja", "0000002A", "PRAHA");
  X400Address x{};
  PutShort(x.Item3, "CZ");
  std::uint8_t net[256] = {};
  PutShort(net, "ty@example.cz");
  UcastnikPosty fax = Participant('F', "Fax", "", "", "5551234");
  // The sender flag 0x01 is refused by the filter 0x80 used below, so this record is read and
  // traced but not added.
  ASSERT_EQ(0, PutAddrInfo(adr, ad3, &me, kAdrParticipant, kAdrFlagSender, "Ja sam"));
  ASSERT_EQ(0, PutAddrInfo(adr, ad3, &x, kAdrX400, 0, "X"));
  ASSERT_EQ(0, PutAddrInfo(adr, ad3, net, kAdrInternet, 0, "Ty"));
  ASSERT_EQ(0, PutAddrInfo(adr, ad3, &fax, kAdrParticipant, 0, "Fax"));
  codedfile::CodedClose(adr);
  codedfile::CodedClose(ad3);
  // Keys and de-coding type are spoiled on purpose for the read: the export has to set up the key
  // from the session's user and the coding type from the header.
  codedfile::ResetKeySets();
  zv::frame::Session().DeCodingType = 1;

  zvtest::TraceCapture trace(dir.host);
  auto name = zvtest::Short("0012ab34");
  // The exported call takes the name with a length byte in front. Type 0 needs no queue record, so
  // null is passed.
  ASSERT_EQ(0, zvReadADRFile(name.data(), 0, nullptr, &list, 0x0F80));
  EXPECT_EQ("FIX", Kinds(list)) << "the sender's own address (0x01) is left out";
  EXPECT_EQ("Fax,Ty,X", LongNames(list));
  auto items = Items(list);
  ASSERT_EQ(3u, items.size());
  EXPECT_EQ("5551234", zvtest::ShortText(items[0]->a.Address));
  EXPECT_EQ("ty@example.cz", zvtest::ShortText(static_cast<unsigned char*>(items[1]->u.Record)));
  EXPECT_EQ(0, std::memcmp(&x, items[2]->u.Record, sizeof x));
  EXPECT_EQ(codedfile::kTypeDes, zv::frame::Session().DeCodingType) << "left as the header's coding";
  // The message type byte is written as it is, here a zero byte, and the
  // line goes on after it.
  EXPECT_TRUE(trace.Has(std::string("* ReadADRFileXX in for 0012AB34 (MT=\0, Fwd=0)\n", 46))) << trace.Text();
  // Each line is looked for on its own; their order is not checked. The flags are printed in
  // hexadecimal without leading zeros, so 0x0F80 appears as F80.
  for (const char* line : {"    *ReadADRFileXX opening C:\\box\\0012ab34.adr\n",
                           "    *ReadADRFileXX pred GetNextAddrInfo3, Typ=1, Flgs=0\n",
                           "    *ReadADRFileXX GetNextAddrInfo3 Err=0, longname=Ty\n",
                           "    *ReadADRFileXX Typ=0,((PUcastnikPosty )P)->DruhUcastnika=F\n",
                           "*1 Flag=F80, Flgs=1\n", "*1 JeVAdrFile o.k.\n",
                           "    *ReadADRFileXX Adding to address list\n", "    *ReadADRFileXX Added\n",
                           "    *ReadADRFileXX not added 1\n", "    *ReadADRFileXX not added 2\n",
                           "    *ReadADRFileXX end of while\n", "    *ReadADRFileXX end Err=0\n",
                           "    *ReadADRFileXX out\n"})
    EXPECT_TRUE(trace.Has(line)) << line << "\n" << trace.Text();

  // The wrong key reads nothing sensible: the de-coding key is the user's.
  DisposeUserList(list, true);
  // The key depends on the user number, so another user decodes the header to nonsense. Which
  // error follows depends on the bytes that result, so only a nonzero result is required.
  zv::frame::Session().UserID = 0x2B;
  EXPECT_NE(0, zvReadADRFile(name.data(), 0, nullptr, &list, 0x0F80));
  // Type 4 has no header to look the folder up with.
  EXPECT_EQ(118, zvReadADRFile(name.data(), 4, nullptr, &list, 0x0F80));
  // 21 is the result when the header file cannot be read, here because no consignment has this
  // number.
  EXPECT_EQ(21, zvReadADRFile(zvtest::Short("00000001").data(), 0, nullptr, &list, 0x0F80));
}

TEST_F(AddressListTest, ListExports) {
  AddressListItem item;
  std::memset(static_cast<void*>(&item), 0, sizeof item);
  item.Kind = 'I';
  // Allocated with malloc because ownership of these blocks passes to a list further down.
  auto* record = static_cast<unsigned char*>(std::malloc(256));
  std::memset(record, 0, 256);
  PutShort(record, "a@b");
  item.u.Record = record;
  auto* longName = static_cast<unsigned char*>(std::malloc(5));
  std::memcpy(longName, "\x04" "Anna", 5);
  item.LongName = longName;
  // A pattern in the reserved bytes shows whether they are copied along with the named fields.
  std::memset(item.Reserved64, 0x5A, sizeof item.Reserved64);

  AddressListItem* l = nullptr;
  // The same item can be added twice because each list item gets blocks of its own; with shared
  // blocks the disposal below would free them twice.
  ASSERT_EQ(0, zvAddAddressToAddressListX(&item, &l));  // own copies
  ASSERT_EQ(0, zvAddAddressToAddressListX(&item, &l));
  ASSERT_EQ(2u, Items(l).size());
  EXPECT_NE(record, l->u.Record);
  EXPECT_NE(longName, l->LongName);
  EXPECT_EQ("a@b", zvtest::ShortText(static_cast<unsigned char*>(l->u.Record)));
  EXPECT_EQ("Anna", zvtest::ShortText(l->LongName));
  EXPECT_EQ(0x5A, l->Reserved64[68]) << "bytes 0 to 132 are copied";
  // The second argument 1 releases the records along with the items; the caller's own blocks are
  // untouched and are used again below.
  zvDoDisposeUserList(&l, 1);
  EXPECT_EQ(nullptr, l);

  // This form takes over the caller's pointers, so from here on the long name belongs to the list
  // and the test must not free it.
  ASSERT_EQ(0, zvAddAddressToAddressList(&item, &l));  // the blocks pass to the list
  EXPECT_EQ(record, l->u.Record);
  EXPECT_EQ(longName, l->LongName);
  zvDoDisposeUserList(&l, 0);  // the record stays the caller's; the long name goes
  EXPECT_EQ(nullptr, l);
  // Reading the record after the disposal is valid only because the argument 0 left it to the
  // caller, who frees it next.
  EXPECT_EQ("a@b", zvtest::ShortText(record));
  std::free(record);
  zvDoDisposeUserList(&l, 1);  // an empty list is left alone
}

// Consignment headers.
TEST_F(AddressListTest, ReadZas) {
  ZAS z{};
  struct Row {
    const char* name;
    std::size_t size;  // bytes of the header file; 0: a folder of that name
    int want;
  };
  // A header needs 430 bytes. Anything beyond them is ignored, as 500 bytes show, while 429 give
  // the same 21 as a name that cannot be read as a file.
  const Row rows[] = {{"whole", 430, 0}, {"longer", 500, 0}, {"one byte short", 429, 21}, {"a folder", 0, 21}};
  for (const Row& row : rows) {
    // Removes a file or a folder of that name, whichever the row before left behind.
    std::filesystem::remove_all(in + "/0012ab34.zas");
    if (row.size)
      zvtest::WriteHostFile(in + "/0012ab34.zas", std::string(row.size, 'z'));
    else
      std::filesystem::create_directories(in + "/0012ab34.zas");
    EXPECT_EQ(row.want, ReadZAS("0012ab34", z, 1, 1, "C:\\in")) << row.name;
    // The de-coding type is checked for the failing rows as well: it is set even when the header
    // cannot be read.
    EXPECT_EQ(255, zv::frame::Session().DeCodingType) << row.name;
  }
  // The folder may be given with or without its closing backslash; the rows above use the form
  // without.
  EXPECT_EQ(21, ReadZAS("missing", z, 1, 1, "C:\\in\\"));
  EXPECT_EQ(21, ReadZAS("0012ab34", z, 1, 1, ""));

  // Coded with type 0 under the common key.
  ZAS w{};
  w.CisloZasilky = 0x77;
  PutShort(w.Predmet, "Predmet");
  // The number 0 selects the common key in place of a user's own, and the read below has to arrive
  // at the same one.
  codedfile::SetCodingStr(config::ShortAt(ext.data(), config::kGemCodingStr), 0);
  int h = codedfile::CodedOpen(1, 0, "C:\\in\\00000077.zas", codedfile::kFlagsWriteCreateTruncate);
  ASSERT_GE(h, 0);
  codedfile::CodedWriteKeep(h, &w, 430);
  codedfile::CodedClose(h);
  // The subject is readable text in the structure, so its absence on disk shows that the header
  // was really coded.
  EXPECT_EQ(std::string::npos, zvtest::ReadHostFile(in + "/00000077.zas").find("Predmet"));
  // The fourth argument is now 0 where the plain files were read with 1, and the de-coding type
  // afterwards is 0 instead of 255.
  ASSERT_EQ(0, ReadZAS("00000077", z, 1, 0, "C:\\in"));
  EXPECT_EQ(0, zv::frame::Session().DeCodingType);
  // This comparison also relies on CodedWriteKeep leaving the buffer it wrote from unchanged.
  EXPECT_EQ(0, std::memcmp(&w, &z, 430));
}

}  // namespace
