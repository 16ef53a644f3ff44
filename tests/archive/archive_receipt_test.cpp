// Receipts in the archive: finding the archived header from the part the
// consignment names, the trace of the search, and the rewritten member.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "archive/archive_receipt.h"
#include "archive/archive_volume.h"
#include "archive/archiving.h"
#include "archive/implode.h"
#include "archive_env.h"
#include "frame/byte_order.h"
#include "frame/short_string.h"
#include "zvkbx/archive.h"
#include "zvkbx/delivery.h"

using namespace zv::archive;
using archivetest::ArchiveEnv;
using archivetest::kDay;
using archivetest::kDayTime;

namespace {

struct ReceiptTest : ::testing::Test {
  ArchiveEnv env;
  zvtest::TraceCapture trace{env.dir.host};
  unsigned char work[kImplodeWorkSize];

  // Archives the header of `z` into part `part`, as the archiving does.
  void Archive(const ZAS& z, char part) {
    ASSERT_EQ(kArchiveOpen, OpenArchive(static_cast<std::uint16_t>(z.Vytvoreno >> 16), static_cast<std::uint8_t>(part),
                                        kModeAppend, work));
    ZAS copy = z;
    copy.CastArchivu = static_cast<std::uint8_t>(part);
    ASSERT_EQ(kMemberDone, AppendHeaderMember(copy));
    CloseArchive(true);
  }
  // The archived header named `name` in part `part`, from the volume files.
  ZAS Archived(const std::string& name, char part = '@') const {
    auto r = archivetest::CheckVolume(env.VolumeFile(kDay, part, "dat"), env.VolumeFile(kDay, part, "ind"), kDay);
    EXPECT_TRUE(r.faults.empty()) << r.Faults();
    ZAS z;
    std::memset(&z, 0, sizeof z);
    for (const auto& m : r.members)
      if (m.name == name && m.data.size() == sizeof z) std::memcpy(&z, m.data.data(), sizeof z);
    return z;
  }
  std::string Lines() const { return archivetest::TraceWithoutOpens(trace); }
  // A received consignment as the receipt sees it: a local sender, so the
  // day comes from RefVytvoreno.
  ZAS Received(std::uint32_t cislo, std::uint8_t part) const {
    ZAS z = env.Consignment(cislo);
    z.RefVytvoreno = kDayTime;
    z.Vytvoreno = kDayTime + (1u << 16);  // the next day: not the one searched
    z.CastArchivu = part;
    z.Potvrzeno = 0x2B8C6A21;
    return z;
  }
};

const char* kIn = "*ZapisPrijetiOdeslaniDoArchivuXX in for 00000ABC\n* Potvrzeni zasilky 00000ABC pro Novak \n";

TEST_F(ReceiptTest, FoundInTheNamedPart) {
  ZAS other = env.Consignment(0x111);
  Archive(other, '@');
  Archive(other, 'A');
  ZAS z = env.Consignment(0xABC);
  Archive(z, 'B');
  trace.Clear();
  EXPECT_EQ(1, RecordReceiptInArchive(Received(0xABC, 'B')));
  EXPECT_EQ(std::string(kIn) + "* Zasilka ABC.ZAS v archivu nalezena - potvrzuje se.\n", Lines());
  ZAS got = Archived("00000ABC.ZAS", 'B');
  EXPECT_EQ(0x0008, got.Priznaky & 0x0008);
  EXPECT_EQ(0x2B8C6A21u, got.Potvrzeno);
  EXPECT_EQ(z.Predmet[0], got.Predmet[0]);
}

TEST_F(ReceiptTest, SearchWalksOnFromTheFirstPart) {
  ZAS other = env.Consignment(0x111);
  Archive(other, '@');
  Archive(other, 'A');
  Archive(env.Consignment(0xABC), 'B');
  // NUL, and bytes that are no part letters, start at the first part.
  for (std::uint8_t part : {std::uint8_t{0}, std::uint8_t{'\\'}, std::uint8_t{'0'}, std::uint8_t{'.'}}) {
    SCOPED_TRACE(int(part));
    trace.Clear();
    EXPECT_EQ(1, RecordReceiptInArchive(Received(0xABC, part)));
    EXPECT_EQ(std::string(kIn) +
                  "* Zapis prijeti: ABC.ZAS nebyl v udavanem archivu nalezen - hledam v dalsich castech\n"
                  "* Zapis prijeti: ABC.ZAS nebyl v udavanem archivu nalezen - hledam v dalsich castech\n"
                  "* Zasilka ABC.ZAS v archivu nalezena - potvrzuje se.\n",
              Lines());
  }
}

TEST_F(ReceiptTest, NoVolumeThatDay) {
  std::filesystem::create_directories(env.MonthDir(kDay));
  EXPECT_EQ(0, RecordReceiptInArchive(Received(0xABC, 0)));
  EXPECT_EQ(std::string(kIn) + "* Zapis prijeti: Archivni soubor se nepodarilo otevrit! Cast=@, Code=14\n", Lines());
  EXPECT_TRUE(std::filesystem::is_empty(env.MonthDir(kDay)));
}

TEST_F(ReceiptTest, NotInAnyPart) {
  Archive(env.Consignment(0x111), '@');
  EXPECT_EQ(0, RecordReceiptInArchive(Received(0xABC, '@')));
  EXPECT_EQ(std::string(kIn) +
                "* Zapis prijeti: ABC.ZAS nebyl v udavanem archivu nalezen - hledam v dalsich castech\n"
                "* Zapis prijeti: ABC.ZAS nebyl nalezen v zadne casti\n",
            Lines());
  EXPECT_FALSE(zvtest::HostFileExists(env.VolumeFile(kDay, 'A', "ind")));
}

TEST_F(ReceiptTest, ConfirmedTwiceKeepsTheSecondTime) {
  Archive(env.Consignment(0xABC), '@');
  ZAS r = Received(0xABC, '@');
  EXPECT_EQ(1, RecordReceiptInArchive(r));
  r.Potvrzeno = 0x2B8C7000;
  EXPECT_EQ(1, RecordReceiptInArchive(r));
  // The member's CRC follows its bytes each time (Archived checks it).
  EXPECT_EQ(0x2B8C7000u, Archived("00000ABC.ZAS").Potvrzeno);
}

// Another process appends to the volume (it holds the append lock): the
// header is written once that process has let go, not while it works.
TEST_F(ReceiptTest, WaitsForTheAppender) {
  Archive(env.Consignment(0xABC), '@');
  const std::string dat = env.VolumeFile(kDay, '@', "dat");
  const std::string before = zvtest::ReadHostFile(dat);
  zvtest::LockHolder appender("C:\\arch\\1999\\12\\08.ind", 12 + 2 * 17);
  ASSERT_TRUE(appender.locked);
  bool untouched_while_held = false;
  std::thread let_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    untouched_while_held = zvtest::ReadHostFile(dat) == before;
    appender.Release();
  });
  EXPECT_EQ(1, RecordReceiptInArchive(Received(0xABC, '@')));
  let_go.join();
  EXPECT_TRUE(untouched_while_held) << "the header was written while the appender held the volume";
  EXPECT_EQ(0x2B8C6A21u, Archived("00000ABC.ZAS").Potvrzeno);
}

TEST_F(ReceiptTest, DayOfAForeignSenderIsItsCreation) {
  ZAS z = env.Consignment(0xABC);
  Archive(z, '@');
  ZAS r = Received(0xABC, '@');
  r.Odesilatel.PostOffice[0] = 4;
  std::memcpy(r.Odesilatel.PostOffice + 1, "BRNO", 4);
  EXPECT_EQ(0, RecordReceiptInArchive(r));  // the next day has no volume
  r.Vytvoreno = kDayTime;
  r.RefVytvoreno = 0;
  EXPECT_EQ(1, RecordReceiptInArchive(r));
  // A post office named in another letter case is local.
  r = Received(0xABC, '@');
  std::memcpy(r.Odesilatel.PostOffice + 1, "praha", 5);
  EXPECT_EQ(1, RecordReceiptInArchive(r));
}

TEST_F(ReceiptTest, ConsignmentWithoutIdentifier) {
  // Headers of identifier 0 are archived under 00000000.ZAS; the one whose
  // creation time is the receipt's is marked.
  ZAS a = env.Consignment(0, kDayTime - 2), b = env.Consignment(0, kDayTime);
  Archive(a, '@');
  Archive(b, '@');
  ZAS r = Received(0, '@');
  trace.Clear();
  EXPECT_EQ(1, RecordReceiptInArchive(r));
  EXPECT_NE(std::string::npos, Lines().find("* Zasilka 2788528F.ZAS v archivu nalezena - potvrzuje se.\n")) << Lines();
  auto report = archivetest::CheckVolume(env.VolumeFile(kDay, '@', "dat"), env.VolumeFile(kDay, '@', "ind"), kDay);
  ASSERT_EQ(2u, report.members.size());
  ZAS first, second;
  std::memcpy(&first, report.members[0].data.data(), sizeof first);
  std::memcpy(&second, report.members[1].data.data(), sizeof second);
  EXPECT_EQ(0u, first.Potvrzeno);
  EXPECT_EQ(0x2B8C6A21u, second.Potvrzeno);
}

// The whole way of a receipt with direct delivery on: the recipient's client
// sets a status bit in the header it holds, and the archived copy that the
// archiving made earlier is marked; no confirmation goes to the queue.
TEST_F(ReceiptTest, StatusBitMarksTheCopyTheArchivingMade) {
  ZAS z = env.Consignment(0xABC);
  z.RefVytvoreno = kDayTime;
  zvtest::WriteHostFile(env.HostBase(0xABC) + ".zas", std::string(reinterpret_cast<const char*>(&z), sizeof z));
  env.Companion(0xABC, "dop", archivetest::Text("dobry den"));
  unsigned char base[256];
  zv::frame::strC2Pascal(base, env.Base(0xABC).c_str());
  ASSERT_EQ(1, zvZaArchivujZasilku(&z, base, 2, 1, 0, nullptr, 0, nullptr));
  ASSERT_EQ('@', z.CastArchivu);
  z.Potvrzeno = 0x2B8C6A21;
  unsigned char folder[256];
  zv::frame::strC2Pascal(folder, "C:\\queue");
  trace.Clear();
  ASSERT_EQ(0, zvZapisNastaveniKtehoBituDoZASu(0x02, &z, 1, 1, folder));
  EXPECT_NE(std::string::npos, Lines().find("* Zasilka ABC.ZAS v archivu nalezena - potvrzuje se.\n")) << Lines();
  ZAS got = Archived("00000ABC.ZAS");  // the volume checks clean: the member's CRC follows the rewrite
  EXPECT_EQ(0x0008, got.Priznaky & 0x0008);
  EXPECT_EQ(0x2B8C6A21u, got.Potvrzeno);
  int headers = 0;
  for (const auto& e : std::filesystem::directory_iterator(env.queue)) headers += e.path().extension() == ".zas";
  EXPECT_EQ(1, headers) << "the consignment's own header only, no confirmation";
}

}  // namespace
