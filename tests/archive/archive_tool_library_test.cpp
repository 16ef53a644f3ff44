// The tool's reader on volumes the library writes: consignments archived
// through zvZaArchivujZasilku, one after another and from several processes
// at once, receipts marked in them, leftovers of an archiving that died.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_receipt.h"
#include "archive/archiving.h"
#include "config/ext_gem.h"
#include "consign/fixtures.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "frame/traced_io.h"
#include "implode_helpers.h"
#include "support/processes.h"
#include "support/run_tool.h"
#include "support/test_env.h"
#include "volume_image.h"
#include "zvkbx/archive.h"

namespace {

using archivetest::Bytes;

// The post office is set up with this string, and both the library that writes the volumes and the
// tool that reads them work from that setup.
constexpr char kCoding[] = "QWERTZUI98765432";

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The library runs inside the test process and the tool as a process of its own. Both work on one
// scratch directory seen as drive F:, so what the tool reports comes from the files the library
// wrote.
class ArchiveToolOnLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    std::string out;
    ASSERT_EQ(0, archivetest::ProvisionPostOffice(dir.host, kCoding, out)) << out;
    // The same folder is given to the tool with -C, so both sides start from the same post office.
    std::snprintf(zv::frame::Session().SpousteciPath, sizeof zv::frame::Session().SpousteciPath, "F:\\start\\");
    std::uint16_t count = 0;
    // Two blocks come back, the result and the table; TearDown frees both.
    ext = zv::config::GetExtendedGEM(&table, &count);
    ASSERT_NE(nullptr, ext);
    zv::frame::Session().extGEM = ext;
    // The wait is state of the whole process, so TearDown sets it back to 1000 for tests that
    // follow.
    zv::archive::SetArchiveWaitMs(5);
  }
  void TearDown() override {
    // The session's pointer is cleared before its block is freed, so nothing later in the process
    // follows a dangling pointer. gtest also runs TearDown after a SetUp that skipped, hence the
    // null initial values of ext and table.
    zv::frame::Session().extGEM = nullptr;
    zv::frame::TracedFree(ext);
    zv::frame::TracedFree(table);
    zv::archive::SetArchiveWaitMs(1000);
  }

  // A consignment in F:\box of 8 December 1999: a letter, the list of its
  // attached files and the files, text and binary; plain files.
  ZAS Make(std::uint32_t id, int attached) {
    ZAS z{};
    z.Odesilatel = zvtest::Participant('L', "Jana", "0000002A", "PRAHA");
    z.Adresat = zvtest::Participant('L', "Petr", "00000007", "PRAHA");
    z.CisloZasilky = id;
    // The day is in the high word. The low word takes the low half of the id, which gives the
    // consignments of one test different creation times.
    z.Vytvoreno = (static_cast<std::uint32_t>(archivetest::kDay19991208) << 16) | (id & 0xFFFF);
    z.PocetSouboru = attached;
    z.KodovaniDopisu = 255;
    zvtest::PutShort(z.Predmet, "Zasilka " + std::to_string(id));
    char base[32];
    std::snprintf(base, sizeof base, "/box/%08x", id);
    const std::string b = dir.host + base;
    zvtest::WriteHostFile(b + ".zas", zvtest::Bytes(&z, sizeof z));
    zvtest::WriteHostFile(b + ".dop", Str(implodetest::TextLike(3000 + id % 5000, id)));
    std::string sou;
    // At most three files can be attached, one for each extension here. This local array hides the
    // fixture's member ext.
    const char* ext[] = {"!!!", "!!#", "!!$"};
    for (int k = 0; k < attached; ++k) {
      // The second file is random bytes, the first and third are compressible, so a consignment
      // with two or more files holds both kinds.
      Bytes f = k % 2 ? implodetest::RandomBytes(1000 + id % 777, id + k) : implodetest::BinaryLike(20000, id + k);
      zvtest::WriteHostFile(b + "." + ext[k], Str(f));
      std::string rec(89, '\0');
      // Each attached file has one record of 89 bytes in the list, with its length in the last
      // four bytes, 85 to 88.
      zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(rec.data()) + 85, static_cast<std::uint32_t>(f.size()));
      sou += rec;
    }
    // With no attached file the list is empty but still written, and it is archived as a member of
    // its own.
    zvtest::WriteHostFile(b + ".sou", sou);
    return z;
  }

  // Archives the consignment with its letter group and all attached files.
  int Archive(ZAS& z) {
    // The base name has no extension and the same lower-case hex digits as the files Make wrote.
    // The record is passed by pointer and the archiving updates it, so callers that compare later
    // must keep the one passed in.
    char base[32];
    std::snprintf(base, sizeof base, "F:\\box\\%08x", z.CisloZasilky);
    std::vector<unsigned char> s = zvtest::Short(base);
    return zvZaArchivujZasilku(&z, s.data(), 2, 2, 0, nullptr, 0, nullptr);
  }

  std::string Tool(const std::string& args, int& status) {
    // The command goes through a shell; the single quotes keep the backslash of the path.
    return zvtest::RunTool(archivetest::DrivesOption(dir.host) + "archive " + args + " -C 'F:\\start'", status);
  }

  zvtest::ScratchDir dir;
  // Declared after dir, because its initial value uses dir.host and it must be destroyed before
  // the directory is.
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
  std::uint8_t* ext = nullptr;
  std::uint8_t* table = nullptr;
};

void ExpectHas(const std::string& out, const std::string& want) {
  EXPECT_NE(std::string::npos, out.find(want)) << "want: " << want << "\nin:\n" << out;
}

TEST_F(ArchiveToolOnLibrary, ArchivedConsignmentsVerifyListAndExtract) {
  std::vector<ZAS> all;
  for (std::uint32_t id = 0x0000AB01; id < 0x0000AB07; ++id) {
    // The remainders for AB01 to AB06 are 1, 2, 3, 0, 1 and 2, so the cases run from no attached
    // file to three.
    all.push_back(Make(id, static_cast<int>(id % 4)));
    ASSERT_EQ(1, Archive(all.back())) << std::hex << id;
  }
  int status = 0;
  std::string out = Tool("verify 1999-12-08", status);
  EXPECT_EQ(0, status) << out;
  // Nine attached files, plus a letter, a list and a header for each of six consignments: 9 + 18 =
  // 27. Each header adds one identifier entry.
  ExpectHas(out, "F:\\arch\\1999\\12\\08.dat: 27 members, 6 identifier entries");
  EXPECT_EQ(std::string::npos, out.find("note:")) << out;

  out = Tool("ls 1999-12-08", status);
  EXPECT_EQ(0, status) << out;
  for (const char* name : {"0000AB01.DOP", "0000AB01.SOU", "0000AB01.!!!", "0000AB03.!!$", "0000AB06.ZAS"})
    ExpectHas(out, name);
  ExpectHas(out, "imploded");
  ExpectHas(out, "addressee 00000007  password block 00000000  sender 0000002A  original sender 00000000");

  out = Tool("find AB03 --json", status);
  EXPECT_EQ(0, status) << out;
  const nlohmann::json found = nlohmann::json::parse(out)["found"];
  ASSERT_EQ(1u, found.size()) << out;
  EXPECT_EQ("@", found[0]["part"]) << out;
  // The order counts in this comparison: letter, list, attached files, and the header last.
  EXPECT_EQ(nlohmann::json({"0000AB03.DOP", "0000AB03.SOU", "0000AB03.!!!", "0000AB03.!!#", "0000AB03.!!$", "0000AB03.ZAS"}),
            found[0]["members"])
      << out;

  std::filesystem::create_directories(dir.host + "/out");
  // The second name is in lower case: names are matched without regard to case, and the file is
  // written under the archived spelling.
  out = Tool("extract 1999-12-08 0000AB03.!!# 0000ab03.dop 0000AB03.ZAS -o 'F:\\out'", status);
  ASSERT_EQ(0, status) << out;
  EXPECT_EQ(zvtest::ReadHostFile(dir.host + "/box/0000ab03.!!#"), zvtest::ReadHostFile(dir.host + "/out/0000AB03.!!#"));
  EXPECT_EQ(zvtest::ReadHostFile(dir.host + "/box/0000ab03.dop"), zvtest::ReadHostFile(dir.host + "/out/0000AB03.DOP"));
  // The archived header is the caller's record as the archiving left it.
  ZAS archived{};
  std::string got = zvtest::ReadHostFile(dir.host + "/out/0000AB03.ZAS");
  ASSERT_EQ(sizeof archived, got.size());
  std::memcpy(&archived, got.data(), sizeof archived);
  // all[2] is consignment AB03.
  EXPECT_EQ(0, std::memcmp(&archived, &all[2], sizeof archived));

  // A receipt rewrites the archived header, and its CRC with it.
  ZAS receipt = all[2];
  // For a local sender the day to search comes from RefVytvoreno, which Make leaves at zero.
  receipt.RefVytvoreno = receipt.Vytvoreno;
  receipt.Potvrzeno = 0x2B8C6A21u;
  ASSERT_EQ(1, zv::archive::RecordReceiptInArchive(receipt));
  out = Tool("verify 1999-12-08 --json", status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ(true, nlohmann::json::parse(out)["ok"]) << out;
  // The first extraction left a file of this name, so --force is needed.
  out = Tool("extract 1999-12-08 0000AB03.ZAS -o 'F:\\out' --force", status);
  ASSERT_EQ(0, status) << out;
  got = zvtest::ReadHostFile(dir.host + "/out/0000AB03.ZAS");
  std::memcpy(&archived, got.data(), sizeof archived);
  EXPECT_EQ(0x2B8C6A21u, archived.Potvrzeno);
  EXPECT_EQ(0x0008, archived.Priznaky & 0x0008);
}

// Four processes archive at once: every consignment once in the index, the
// volumes consistent.
TEST_F(ArchiveToolOnLibrary, ConcurrentArchivingVerifies) {
  std::vector<ZAS> all;
  for (std::uint32_t id = 0x00C00000; id < 0x00C00010; ++id) all.push_back(Make(id, static_cast<int>(id % 3)));
  int ok = zvtest::RunInChildren(4, [&](int child) {
    // Child 1, for example, takes consignments 1, 5, 9 and 13; no consignment is given to two
    // children.
    for (int i = child; i < 16; i += 4)
      if (Archive(all[static_cast<std::size_t>(i)]) != 1) return 1;
    return 0;
  });
  ASSERT_EQ(4, ok);
  int status = 0;
  std::string out = Tool("verify --all", status);
  EXPECT_EQ(0, status) << out;
  ExpectHas(out, ", 0 faults");
  EXPECT_EQ(std::string::npos, out.find("note:")) << out;
  for (const ZAS& z : all) {
    char id[16];
    std::snprintf(id, sizeof id, "%X", z.CisloZasilky);
    out = Tool(std::string("find ") + id, status);
    EXPECT_EQ(0, status) << out;
    std::size_t lines = 0;
    // The tool prints one such line for each volume that holds the consignment, so a second hit
    // would mean it was archived twice.
    for (std::size_t at = out.find("1999-12-08 part "); at != std::string::npos; at = out.find("1999-12-08 part ", at + 1))
      ++lines;
    EXPECT_EQ(1u, lines) << id << "\n" << out;
  }
}

// What an archiving killed in the middle leaves (a torn index entry, data
// no entry names) is reported, and the next archiving cuts it away.
TEST_F(ArchiveToolOnLibrary, LeftoversOfADeadArchivingAreCutByTheNext) {
  ZAS first = Make(0x00D00001, 1);
  ASSERT_EQ(1, Archive(first));
  const std::string ind = dir.host + "/arch/1999/12/08.ind", dat = dir.host + "/arch/1999/12/08.dat";
  // Index entries are 17 bytes long, so 9 more bytes after whole entries cannot form one.
  zvtest::WriteHostFile(ind, zvtest::ReadHostFile(ind) + std::string(9, '\x33'));
  zvtest::WriteHostFile(dat, zvtest::ReadHostFile(dat) + std::string(333, '\x44'));
  int status = 0;
  std::string out = Tool("verify 1999-12-08", status);
  EXPECT_EQ(1, status) << out;
  ExpectHas(out, "torn index entry: 9 of 17 bytes");
  ExpectHas(out, "333 bytes after the last member the index names");

  ZAS second = Make(0x00D00002, 2);
  ASSERT_EQ(1, Archive(second));
  out = Tool("verify 1999-12-08", status);
  EXPECT_EQ(0, status) << out;
  // Four members from the first consignment and five from the second; the 9 and 333 stray bytes
  // are gone.
  ExpectHas(out, "9 members, 2 identifier entries");
  EXPECT_EQ(std::string::npos, out.find("note:")) << out;
}

}  // namespace
