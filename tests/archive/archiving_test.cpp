// Archiving a consignment: the members and their bytes, the choice between
// imploding and storing, the part-letter retry rule, the converted letter,
// the working copies of the sender, Internet parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <filesystem>
#include <map>
#include <string>

#include "archive/archive_volume.h"
#include "archive/archiving.h"
#include "archive/implode.h"
#include "config/gem_record.h"
#include "archive_env.h"
#include "config/charset.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/crc32.h"
#include "mime_fixtures.h"
#include "platform/syscalls.h"
#include "support/processes.h"
#include "zvkbx/archive.h"

using namespace zv::archive;
using archivetest::ArchiveEnv;
using archivetest::AttachedExt;
using archivetest::Bytes;
using archivetest::kDay;
using archivetest::Text;

namespace {

// Builds expected file contents as strings: the low byte comes first, and zero bytes are kept
// because the length is fixed at 4.
std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(s.data()), v);
  return s;
}

// Gives the name as the volume stores it, in capitals, whereas the queue holds the companions in
// lower case. The cast to unsigned char is needed because toupper is undefined for negative
// values.
std::string AttachedName(std::uint32_t cislo, int k, std::uint16_t flags = 0) {
  char ext[8] = {};
  zv::consign::AttachmentExtension(ext, k, flags);
  char name[32];
  std::snprintf(name, sizeof name, "%08X.%s", cislo, ext);
  std::string s(name);
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A list of attached files: one 89-byte record per size.
Bytes SouRecords(const std::vector<std::uint32_t>& sizes) {
  Bytes b;
  for (std::uint32_t s : sizes) {
    Bytes rec(89, 0);
    // The size fills the last four bytes of the record, 85 to 88. The limits on attached files are
    // worked out from these figures and not from the files on disk.
    zv::frame::PutLE32(rec.data() + 85, s);
    b.insert(b.end(), rec.begin(), rec.end());
  }
  return b;
}

struct ArchivingTest : ::testing::Test {
  ArchiveEnv env;
  // Initialised from env, so it must stay declared after it: members are constructed in the order
  // of their declaration.
  zvtest::TraceCapture trace{env.dir.host};

  int Archive(ZAS& z, std::uint16_t letterMode, std::uint16_t attachMode) {
    std::string base = env.Base(z.CisloZasilky);
    // Goes straight to ArchiveConsignment, whose result tells the failures apart; the exported
    // zvZaArchivujZasilku is checked elsewhere for its 1 or 0. The record is passed by reference
    // because archiving writes the part letter and the flags into it.
    return ArchiveConsignment(z, base.c_str(), letterMode, attachMode, false, nullptr, false, nullptr);
  }
  archivetest::VolumeReport Report(char part = '@', bool strict = true) const {
    return archivetest::CheckVolume(env.VolumeFile(kDay, part, "dat"), env.VolumeFile(kDay, part, "ind"), kDay, strict);
  }
  static std::map<std::string, archivetest::Member> ByName(const archivetest::VolumeReport& r) {
    std::map<std::string, archivetest::Member> m;
    // If a name occurred twice the later member would win, so tests that care about order or
    // repetition compare Names instead. Asking the map for an absent name yields an empty member,
    // and the comparison of its contents then fails.
    for (const auto& x : r.members) m[x.name] = x;
    return m;
  }
  std::string Lines() const { return archivetest::TraceWithoutOpens(trace); }
  static std::vector<std::string> Names(const archivetest::VolumeReport& r) {
    std::vector<std::string> n;
    for (const auto& x : r.members) n.push_back(x.name);
    return n;
  }
};

TEST_F(ArchivingTest, BytesOfAStoredMemberAndAHeader) {
  ZAS z = env.Consignment(0x1A2B);
  env.Companion(0x1A2B, "adr", {});
  auto base = zvtest::Short(env.Base(0x1A2B));
  ASSERT_EQ(1, zvZaArchivujZasilku(&z, base.data(), 2, 1, 0, nullptr, 0, nullptr));
  EXPECT_EQ('@', z.CastArchivu);
  EXPECT_EQ(0x0020, z.Priznaky);
  // Copied after the call on purpose. The archived header already contains the part letter and the
  // flag set during archiving, so a copy made earlier would differ from the stored record.
  std::string record(reinterpret_cast<const char*>(&z), sizeof z);
  // The first member starts at 12, right after the volume header. Its file is empty and takes only
  // the 29-byte lead, so the record's member starts at 12 + 29 = 41. The nameless entry after it
  // belongs to the header as well.
  std::string want_index = std::string("\x08QUORVANI\x00\x88\x27", 12) + "\x0C" "00001A2B.ADR" + Le32(12) +
                           "\x0C" "00001A2B.ZAS" + Le32(41) + std::string(1, '\0') + Le32(0x2A) + Le32(0) + Le32(5) +
                           Le32(0x1F);
  // A member's lead is 4 fixed bytes, the checksum, two sizes and the 13-byte name: 4 + 4 + 4 + 4
  // + 13 = 29. The checksum starts from all ones and is inverted at the end, which gives 0 for the
  // empty file.
  std::string want_data = std::string("\x08QUORVANA\x00\x88\x27", 12) + std::string("A\x64\x00\x01", 4) + Le32(0) +
                          Le32(0) + Le32(0) + "\x0C" "00001A2B.ADR" + std::string("A\x64\x00\x01", 4) +
                          Le32(~zv::frame::CrcUpdate(0xFFFFFFFFu, &z, 430)) + Le32(430) + Le32(430) +
                          "\x0C" "00001A2B.ZAS" + record;
  Bytes index = archivetest::PlainVolumeBytes(env.VolumeFile(kDay, '@', "ind"));
  Bytes data = archivetest::PlainVolumeBytes(env.VolumeFile(kDay, '@', "dat"));
  EXPECT_EQ(want_index, std::string(index.begin(), index.end()));
  EXPECT_EQ(want_data, std::string(data.begin(), data.end()));
  // Past the two headers the files are coded.
  std::string raw = zvtest::ReadHostFile(env.VolumeFile(kDay, '@', "ind"));
  EXPECT_EQ(want_index.substr(0, 12), raw.substr(0, 12));
  EXPECT_NE(want_index.substr(12, 13), raw.substr(12, 13));
}

TEST_F(ArchivingTest, NothingAskedFor) {
  ZAS z = env.Consignment(0x10);
  env.Companion(0x10, "dop", Text("letter"));
  auto base = zvtest::Short(env.Base(0x10));
  // With both modes 0 there is nothing to do, and that counts as success: the answer is 1, no
  // volume is created and the flags stay as they were.
  EXPECT_EQ(1, zvZaArchivujZasilku(&z, base.data(), 0, 0, 0, nullptr, 0, nullptr));
  EXPECT_FALSE(std::filesystem::exists(env.archive + "/1999"));
  EXPECT_EQ(0, z.Priznaky);
  // No header file: the export answers 0 and opens nothing.
  auto missing = zvtest::Short(env.Base(0x11));
  // The modes do ask for work here, so the 0 comes from the missing header alone.
  EXPECT_EQ(0, zvZaArchivujZasilku(&z, missing.data(), 2, 2, 0, nullptr, 0, nullptr));
  EXPECT_FALSE(std::filesystem::exists(env.archive + "/1999"));
}

TEST_F(ArchivingTest, WhichFilesGoIn) {
  struct Row {
    const char* name;
    std::uint16_t letter, attach;
    std::vector<std::uint32_t> sou;    // sizes in the .sou list; empty: no .sou
    std::vector<int> present;          // attached files present, by index
    bool mfd;                          // a part list naming attached files 1 and 0
    std::vector<std::string> want;     // member names, in order, without the header
    std::uint16_t flags;               // Priznaky after the call
    int mst = 0;                       // a part tree: 1 an HTML body in a related container naming
                                       // attached files 0 and 1, 2 an HTML body alone in attached file 1
  };
  const std::uint32_t c = 0x2000;
  auto A = [&](int k) { return AttachedName(c, k); };
  // The expected names also fix the order: letter group, part list or tree, list of attached
  // files, attached files, header. Flag 0x20 stands for an archived letter group and 0x40 for
  // attached files taken as a whole. Mode 3 allows 102400 bytes in total: 102400 passes, while
  // 102000 + 401 = 102401 is over. Then only the attached files named as Internet parts go in, and
  // 0x40 stays clear.
  const Row rows[] = {
      {"letter group only", 2, 1, {}, {0}, false, {"00002000.DOP", "00002000.ADR", "00002000.AF3"}, 0x20},
      {"without the letter group", 1, 1, {10, 10}, {0, 1}, false, {"00002000.SOU", "00002000.SO3"}, 0},
      {"all attached files", 1, 2, {10, 10, 10}, {0, 1, 3}, false,
       {"00002000.TNF", "00002000.SOU", "00002000.SO3", A(0), A(1)}, 0x40},
      {"attached files at the limit", 1, 3, {102400}, {0}, false,
       {"00002000.TNF", "00002000.SOU", "00002000.SO3", A(0)}, 0x40},
      {"attached files over the limit", 2, 3, {102000, 401}, {0, 1}, false,
       {"00002000.DOP", "00002000.ADR", "00002000.AF3", "00002000.TNF", "00002000.SOU", "00002000.SO3"}, 0x20},
      {"over the limit, Internet parts instead", 2, 3, {102000, 401}, {0, 1}, true,
       {"00002000.DOP", "00002000.ADR", "00002000.AF3", "00002000.MFD", "00002000.TNF", "00002000.SOU",
        "00002000.SO3", A(1), A(0)},
       0x20},
      {"over the limit, Internet parts of the part tree", 2, 3, {102000, 401}, {0, 1}, false,
       {"00002000.DOP", "00002000.ADR", "00002000.AF3", "00002000.MST", "00002000.TNF", "00002000.SOU",
        "00002000.SO3", A(0), A(1)},
       0x20, 1},
      {"over the limit, the HTML body of the part tree", 2, 3, {102000, 401}, {0, 1}, false,
       {"00002000.DOP", "00002000.ADR", "00002000.AF3", "00002000.MST", "00002000.TNF", "00002000.SOU",
        "00002000.SO3", A(1)},
       0x20, 2},
      {"over the larger limit", 1, 4, {1048577}, {0}, false, {"00002000.TNF", "00002000.SOU", "00002000.SO3"}, 0},
      {"list of attached files without attach mode", 2, 5, {5}, {0}, false,
       {"00002000.DOP", "00002000.ADR", "00002000.AF3", "00002000.SOU", "00002000.SO3"}, 0x20},
  };
  // Queue and archive year are emptied for each row, since every row uses the same consignment
  // number and would otherwise find the files and members of the row before.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(env.queue);
    std::filesystem::create_directories(env.queue);
    std::filesystem::remove_all(env.archive + "/1999");
    ZAS z = env.Consignment(c);
    env.Companion(c, "dop", Text("Dobry den"));
    env.Companion(c, "adr", Text("adresy"));
    env.Companion(c, "af3", Text("dalsi"));
    env.Companion(c, "tnf", Text("tnf"));
    if (!row.sou.empty()) {
      env.Companion(c, "sou", SouRecords(row.sou));
      env.Companion(c, "so3", Text("so3"));
    }
    // Attached files are taken in number order up to the first one missing. In the row with files
    // 0, 1 and 3 the gap at 2 ends the run, so 3 stays out although the list has three records.
    for (int k : row.present) env.Companion(c, AttachedExt(k), Text("attached " + std::to_string(k)));
    if (row.mfd) {
      // Two records: attachment 1, then attachment 0 (see mime/mfd_file.h).
      Bytes mfd;
      // The attached files must come out in the order of the records, 1 before 0, and not by
      // number. The record with -1 between them names no attached file and adds no member.
      for (int k : {1, -1, 0}) {
        Bytes rec = {7, 0, 0, 0, 1, 0, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        Bytes no(4);
        zv::frame::PutLE32(no.data(), static_cast<std::uint32_t>(k));
        rec.insert(rec.end(), no.begin(), no.end());
        mfd.insert(mfd.end(), rec.begin(), rec.end());
      }
      env.Companion(c, "mfd", mfd);
    }
    if (row.mst) {
      using mimetest::Node;
      // The last number is the attached file that holds the body: 0 inside the related container,
      // where the picture is 1, and 1 when the body stands alone.
      Node html{"TEXT", "HTML", "", "", "<body@x>", 2, row.mst == 1 ? 0 : 1};
      Node gif{"IMAGE", "GIF", "", "", "<img@x>", 2, 1};
      Node related{"MULTIPART", "RELATED", "text/html", "<body@x>", "", 0, 0, {}, {html, gif}};
      std::string image = mimetest::MstBytes(row.mst == 1 ? related : html);
      env.Companion(c, "mst", Bytes(image.begin(), image.end()));
    }
    ASSERT_EQ(kArchiveDone, Archive(z, row.letter, row.attach));
    EXPECT_EQ(row.flags, z.Priznaky);
    auto report = Report();
    EXPECT_TRUE(report.faults.empty()) << report.Faults();
    std::vector<std::string> want = row.want;
    // The header goes in after all the other members, whatever was chosen, so it is added to every
    // row here.
    want.push_back("00002000.ZAS");
    EXPECT_EQ(want, Names(report));
    auto members = ByName(report);
    if (members.count(A(0))) {
      EXPECT_EQ(Text("attached 0"), members[A(0)].data);
    }
  }
}

int g_queue_reads = 0;
std::string g_queue;
DIR* CountingOpendir(const char* path) {
  // Only the queue path itself is counted, compared as a string. Other folders that archiving
  // looks into pass through uncounted.
  if (g_queue == path) ++g_queue_reads;
  return ::opendir(path);
}

// The companions, most of them missing and the others in lower case, are
// sought in one reading of the queue folder, however many other
// consignments lie in it.
TEST_F(ArchivingTest, TheQueueFolderIsReadOnceForTheCompanions) {
  const std::uint32_t c = 0x2100;
  // Thirty-two unrelated files make the folder longer than the consignment's own set, so a search
  // that started again for each companion would show in the count.
  for (std::uint32_t other = 0x3000; other < 0x3020; ++other) env.Companion(other, "adr", Text("other"));
  ZAS z = env.Consignment(c);
  env.Companion(c, "dop", Text("Dobry den"));
  env.Companion(c, "sou", SouRecords({10}));
  env.Companion(c, AttachedExt(0), Text("attached 0"));
  g_queue = env.queue;
  g_queue_reads = 0;
  zv::platform::HostCalls().opendir = CountingOpendir;
  int r = Archive(z, 2, 2);
  // Reset before the first ASSERT: this fixture does not restore the host calls when a test ends,
  // so a failed assertion would leave the counting hook in place for the tests that follow.
  zv::platform::ResetHostCalls();
  ASSERT_EQ(kArchiveDone, r);
  EXPECT_EQ(1, g_queue_reads);
  auto report = Report();
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  EXPECT_EQ((std::vector<std::string>{"00002100.DOP", "00002100.SOU", AttachedName(c, 0), "00002100.ZAS"}),
            Names(report));
}

TEST_F(ArchivingTest, StoredOrImploded) {
  Bytes text;
  while (text.size() < 5000) {
    std::string line = "Vazeny pane, posilame Vam objednavku c. " + std::to_string(text.size()) + ".\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  text.resize(5000);
  auto with_controls = [&](int n) {
    Bytes b = text;
    // A control character every 50 bytes. Even with 40 of them the last one sits at 50 * 39 + 7 =
    // 1957, within the first 2048 bytes, so all of them count when the literal mode is chosen.
    for (int i = 0; i < n; ++i) b[50 * i + 7] = 1;
    return b;
  };
  struct Row {
    const char* name;
    Bytes data;
    std::uint8_t method;
    int literal_mode;  // first byte of an imploded stream
  };
  // Method 1 is stored and 2 is imploded. Very short or random data gains nothing and is stored.
  // For imploded data the first block decides the literal mode: up to 20 control characters it is
  // 1, from 21 on it is 0.
  const Row rows[] = {
      {"ten digits", Text("0123456789"), 1, -1},
      {"empty", {}, 1, -1},
      {"text", text, 2, 1},
      {"20 control characters in the first block", with_controls(20), 2, 1},
      {"21 control characters in the first block", with_controls(21), 2, 0},
      {"40 control characters in the first block", with_controls(40), 2, 0},
      {"random", archivetest::RandomBytes(70000, 3), 1, -1},
  };
  std::uint32_t c = 0x3000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ZAS z = env.Consignment(++c);
    env.Companion(c, "dop", row.data);
    ASSERT_EQ(kArchiveDone, Archive(z, 2, 1));
  }
  auto report = Report();
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  auto members = ByName(report);
  // The count starts again from the same number so that the second loop meets the consignments in
  // the order in which the first one archived them, beginning with 00003001.DOP.
  c = 0x3000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char name[16];
    std::snprintf(name, sizeof name, "%08X.DOP", ++c);
    ASSERT_TRUE(members.count(name));
    const auto& m = members[name];
    EXPECT_EQ(row.method, m.method);
    EXPECT_EQ(row.data, m.data);
    if (row.method == 1) {
      EXPECT_EQ(row.data.size(), m.stored);
    }
    if (row.data.empty()) {
      EXPECT_EQ(0u, m.crc);
    }
    if (row.literal_mode >= 0) {
      Bytes plain = archivetest::PlainVolumeBytes(env.VolumeFile(kDay, '@', "dat"));
      // The member's offset points at its 29-byte lead, so the imploded stream begins at offset +
      // 29 and its first byte is the literal mode. The decoded copy has to be used, because past
      // the volume header the file on disk is coded.
      EXPECT_EQ(row.literal_mode, plain[m.offset + 29]);
      EXPECT_EQ(6, plain[m.offset + 30]);
      EXPECT_LT(m.stored, m.original);
    }
  }
}

TEST_F(ArchivingTest, ImplodedThenStoredLeavesNoBytesBehind) {
  // A first block that compresses well, then bytes that do not: the trial
  // says implode, the whole file comes out larger and is stored instead.
  Bytes data(2048, 'a');
  Bytes tail = archivetest::RandomBytes(40000, 9);
  data.insert(data.end(), tail.begin(), tail.end());
  ZAS z = env.Consignment(0x4000);
  env.Companion(0x4000, "dop", data);
  // A second consignment follows in the same volume, so the data file has to go on correctly
  // behind the member that was first imploded and then replaced.
  ZAS y = env.Consignment(0x4001);
  env.Companion(0x4001, "dop", Text("short letter"));
  ASSERT_EQ(kArchiveDone, Archive(z, 2, 1));
  ASSERT_EQ(kArchiveDone, Archive(y, 2, 1));
  auto report = Report();
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  auto members = ByName(report);
  EXPECT_EQ(1, members["00004000.DOP"].method);
  // Stored in full: 2048 + 40000 = 42048 bytes, with nothing of the abandoned attempt counted.
  EXPECT_EQ(data.size(), members["00004000.DOP"].stored);
  EXPECT_EQ(data, members["00004000.DOP"].data);
}

TEST_F(ArchivingTest, BusyFirstPartIsOpenedThreeTimes) {
  ZAS first = env.Consignment(0x5000);
  ASSERT_EQ(kArchiveDone, Archive(first, 1, 1));
  zvtest::LockHolder other("C:\\arch\\1999\\12\\08.ind", 12);
  ASSERT_TRUE(other.locked);
  // Archiving the first consignment also left an open in the trace; it is dropped so that the
  // lines below belong to the second one alone.
  trace.Clear();
  ZAS z = env.Consignment(0x5001);
  ASSERT_EQ(kArchiveDone, Archive(z, 1, 1));
  EXPECT_EQ('A', z.CastArchivu);
  // Result 17 is a busy part. The first attempt and retry 0 both stay on the first part, retry 1
  // is its last, and the next retry goes to part A, where the open succeeds. Each retry is
  // preceded by one waiting line.
  EXPECT_EQ(
      "OpenArchive @ 17\n"
      "* Waiting for free access to archive...\n"
      "OpenArchive @ 17\n"
      "* Waiting for free access to archive...\n"
      "OpenArchive @ 17\n"
      "* Waiting for free access to archive...\n"
      "OpenArchive A 0\n",
      Lines());
  auto report = Report('A');
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  EXPECT_EQ(std::vector<std::string>{"00005001.ZAS"}, Names(report));
}

TEST_F(ArchivingTest, UnusablePartsArePassedOver) {
  std::filesystem::create_directories(env.MonthDir(kDay));
  // The text is twelve characters long, so the file has the size of a header with the wrong
  // contents, and no index lies beside it.
  zvtest::WriteHostFile(env.VolumeFile(kDay, '@', "dat"), "not a volume");
  zvtest::WriteHostFile(env.VolumeFile(kDay, 'A', "dat"), "not a volume");
  ZAS z = env.Consignment(0x5100);
  ASSERT_EQ(kArchiveDone, Archive(z, 1, 1));
  EXPECT_EQ('B', z.CastArchivu);
  // An unusable part, result 10, will not get better by waiting. The next letter is tried at once,
  // with no waiting line and no second attempt.
  EXPECT_EQ("OpenArchive @ 10\nOpenArchive A 10\nOpenArchive B 0\n", Lines());
}

TEST_F(ArchivingTest, EveryPartBusy) {
  std::vector<std::unique_ptr<zvtest::LockHolder>> holders;
  const std::string letters = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (char p : letters) {
    // Every part must exist before its index can be locked, and the volume must be closed again
    // first, because the appender's own lock would stand in the holder's way.
    ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, static_cast<std::uint8_t>(p), kModeAppend, nullptr));
    CloseArchive(true);
    std::string ind = p == '@' ? "C:\\arch\\1999\\12\\08.ind" : std::string("C:\\arch\\1999\\12\\08") +
                                                                    static_cast<char>(p - 'A' + 'a') + ".ind";
    holders.push_back(std::make_unique<zvtest::LockHolder>(ind, 12));
    ASSERT_TRUE(holders.back()->locked);
  }
  trace.Clear();
  ZAS z = env.Consignment(0x5200);
  z.CastArchivu = 'Q';
  EXPECT_EQ(kArchiveNoPart, Archive(z, 1, 1));
  // A failed archiving must leave the old part letter in the record, not the last part tried.
  EXPECT_EQ('Q', z.CastArchivu);
  // Retry r goes to the next part after it fails unless r is a multiple
  // of 10.
  std::string want = "OpenArchive @ 17\n";
  char part = '@';
  for (int r = 0;; ++r) {
    want += "* Waiting for free access to archive...\n";
    want += std::string("OpenArchive ") + part + " 17\n";
    if (r % 10 != 0) {
      if (part == 'Z') break;
      part = part == '@' ? 'A' : static_cast<char>(part + 1);
    }
  }
  EXPECT_EQ(want, Lines());
  // Each holder's child keeps the release pipes of the holders made before
  // it: they are let go from the last one.
  while (!holders.empty()) holders.pop_back();
}

TEST_F(ArchivingTest, ConvertedLetterHasAScratchFileOfItsOwn) {
  // Code page 1 in the user's settings file.
  env.CodePage(1);
  // Another archiving's converted letter under the plain name stays as it is.
  zvtest::WriteHostFile(env.support + "/pkbx.doz", "someone else's letter");
  Bytes letter = Text("Letter with national characters: ");
  // All 128 bytes of the upper half are included, so each entry of the conversion for the code
  // page is exercised.
  for (int b = 0x80; b < 0x100; ++b) letter.push_back(static_cast<unsigned char>(b));
  zvtest::WriteHostFile(env.support + "/pkbx.dop", std::string(letter.begin(), letter.end()));
  zv::config::Put(env.ext.data(), zv::config::kGemLetterCoding, 255);  // the composed letter is plain

  ZAS z = env.Consignment(0x6000);
  std::string base = env.Base(0x6000);
  // The queue has no letter file for this consignment and no path is passed, so the letter can
  // come only from pkbx.dop in the support folder.
  ASSERT_EQ(kArchiveDone, ArchiveConsignment(z, base.c_str(), 2, 1, true, nullptr, true, nullptr));
  Bytes want = letter;
  for (auto& b : want) b = zv::config::ConvertToInternal(1, b);
  // Guards the test itself: if the code page changed no byte, a letter archived without conversion
  // would pass the comparison below.
  ASSERT_NE(want, letter);
  auto report = Report();
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  auto members = ByName(report);
  ASSERT_TRUE(members.count("00006000.DOP"));
  EXPECT_EQ(want, members["00006000.DOP"].data);
  EXPECT_EQ("someone else's letter", zvtest::ReadHostFile(env.support + "/pkbx.doz"));
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(env.support)) left.push_back(e.path().filename().string());
  // A folder is listed in no particular order, so the names are sorted first. Exactly these three
  // may remain, which shows that the scratch file used for the conversion was removed.
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"pkbx.dop", "pkbx.doz", "pkbx.ini"}), left);
}

TEST_F(ArchivingTest, WorkingCopiesOfTheSender) {
  zvtest::WriteHostFile(env.support + "/copy.txt", "the letter as written");
  zvtest::WriteHostFile(env.support + "/a0.bin", "first attachment");
  zvtest::WriteHostFile(env.support + "/a1.bin", "second attachment");
  ZAS z = env.Consignment(0x6100);
  env.Companion(0x6100, "dop", Text("coded letter"));
  // The sizes match the sender's files: "first attachment" has 16 characters and "second
  // attachment" 17.
  env.Companion(0x6100, "sou", SouRecords({16, 17}));
  for (int k : {0, 1, 2}) env.Companion(0x6100, AttachedExt(k), Text("queue copy"));
  // The list nodes keep bare pointers into these buffers, so both have to live until the call has
  // returned.
  auto p0 = zvtest::Short("C:\\support\\a0.bin"), p1 = zvtest::Short("C:\\support\\a1.bin");
  ArchiveAttachNode n1{p1.data(), {}, nullptr};
  // The position in the list is the number of the attached file: n0 is 0 and n1 is 1. It is built
  // from the tail because each node needs the address of the next.
  ArchiveAttachNode n0{p0.data(), {}, &n1};
  auto base = zvtest::Short(env.Base(0x6100));
  auto letter = zvtest::Short("C:\\support\\copy.txt");
  ASSERT_EQ(1, zvZaArchivujZasilku(&z, base.data(), 2, 2, 1, letter.data(), 0, &n0));
  auto report = Report();
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  auto members = ByName(report);
  // The queue holds a .dop with other text, so this contents can only have come from the path
  // passed in.
  EXPECT_EQ(Text("the letter as written"), members["00006100.DOP"].data);
  EXPECT_EQ(Text("first attachment"), members[AttachedName(0x6100, 0)].data);
  EXPECT_EQ(Text("second attachment"), members[AttachedName(0x6100, 1)].data);
  // Past the end of the list the consignment's own files are taken.
  EXPECT_EQ(Text("queue copy"), members[AttachedName(0x6100, 2)].data);
}

TEST_F(ArchivingTest, PartTreeWalk) {
  const std::uint32_t c = 0x7000;
  ZAS z = env.Consignment(c);
  for (int k : {0, 1, 3, 4}) env.Companion(c, AttachedExt(k), Text("part " + std::to_string(k)));
  auto part = [](const char* type, std::int32_t storage, std::int32_t no) {
    zv::mime::MimePart p;
    // Zeroing leaves the child and sibling links null, which ends the walk wherever the test does
    // not link a part on.
    std::memset(&p, 0, sizeof p);
    p.Type = const_cast<char*>(type);
    p.StorageCode = storage;
    p.AttachmentNo = no;
    return p;
  };
  // related: [html(0), multipart(alt): [text(1), img(2, missing), img(4)], img(3)]
  zv::mime::MimePart related = part("MULTIPART", 0, 0), html = part("TEXT", 2, 0), alt = part("multipart", 0, 0),
                 t1 = part("TEXT", 2, 1), missing = part("IMAGE", 2, 2), after = part("IMAGE", 2, 4),
                 img = part("IMAGE", 2, 3);
  related.FirstChild = &html;
  html.NextSibling = &alt;
  // This container has its type in small letters, yet its children are reached, so the type is
  // compared without regard to case.
  alt.NextSibling = &img;
  alt.FirstChild = &t1;
  t1.NextSibling = &missing;
  missing.NextSibling = &after;
  std::vector<unsigned char> work(kImplodeWorkSize);
  // The tree walk appends to the volume that is already open. The open and the commit, done inside
  // ArchiveConsignment elsewhere, are therefore done by hand here.
  ASSERT_EQ(kArchiveOpen, OpenArchive(kDay, '@', kModeAppend, work.data()));
  std::string base = env.Base(c);
  EXPECT_EQ(0, ArchivePartTree(&related, base.c_str(), z));
  CloseArchive(true);
  auto report = Report();
  EXPECT_TRUE(report.faults.empty()) << report.Faults();
  // Attached file 2 is missing, which ends the walk of the inner container, so 4 is left out
  // although it exists. The outer level goes on and takes 3. No header appears, because the walk
  // adds only the attached files.
  EXPECT_EQ((std::vector<std::string>{AttachedName(c, 0), AttachedName(c, 1), AttachedName(c, 3)}), Names(report));
}

}  // namespace
