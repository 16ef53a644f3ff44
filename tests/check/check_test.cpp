// zvkbx check on the sample post office: clean as written (with an archived
// consignment beside it), one fault at a time in a copy, links leading out,
// and a check running while eight writers work.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "archive/archiving.h"
#include "changelog/change_log.h"
#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "codedfile/scrambler.h"
#include "config/ext_gem.h"
#include "consign/address_file.h"
#include "consign/fixtures.h"
#include "consign/identifiers.h"
#include "consign/zas_file.h"
#include "delivery/queue_writer.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "frame/times.h"
#include "frame/traced_io.h"
#include "support/processes.h"
#include "support/run_tool.h"
#include "support/test_env.h"
#include "zvkbx/archive.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Petr's number serves twice: as his key number in Header, PutHeader and PutCompanion, and,
// written as eight hex digits, as the name of his mailbox folder (7 gives 00000007).
constexpr std::uint32_t kPetr = 7, kJana = 0x2A;
constexpr char kStart[] = "F:\\po\\start";
// The closing backslash matters, because SetUp appends the file stem directly to this string.
constexpr char kPetrBox[] = "F:\\po\\post\\00000007\\";
constexpr char kJanaBox[] = "F:\\po\\post\\0000002a\\";

// One run of the tool. When the output is not valid JSON, doc holds a discarded value, so tests
// assert doc.is_object() before they index it and print out to show what came instead.
struct CheckRun {
  int status = -1;
  json doc;
  std::string out;
};

// The sample post office under F:\po (the host folder f/po of the scratch
// folder; f/ is all that F: maps, so dir/outside lies beyond it), loaded as
// a program of the post office loads it, with Petr's consignment archived.
class CheckTest : public ::testing::Test {
 protected:
  // The order counts: the drive folder must exist before the tool fills it, and the sample must be
  // written before its configuration is loaded and its header read. Fatal assertions stop at the
  // first step that fails, as the later ones build on it.
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    fs::create_directories(root);
    int status = 0;
    std::string out = zvtest::RunTool(Drives() + "sample " + root + "/po", status);
    ASSERT_EQ(0, status) << out;
    std::snprintf(zv::frame::Session().SpousteciPath, sizeof zv::frame::Session().SpousteciPath, "%s\\", kStart);
    std::uint16_t count = 0;
    ext = zv::config::GetExtendedGEM(&table, &count);
    ASSERT_NE(nullptr, ext);
    zv::frame::Session().extGEM = ext;
    zv::archive::SetArchiveWaitMs(5);
    petrHeader = zvtest::SampleConsignmentIn(root + "/po/post/00000007");
    ASSERT_FALSE(petrHeader.empty());
    // The header is decoded first, because the archiver receives the plain structure together with
    // the Windows path of the consignment without its extension.
    ZAS z = Header(petrHeader, kPetr);
    std::string base = std::string(kPetrBox) + fs::path(petrHeader).stem().string();
    std::vector<unsigned char> b = zvtest::Short(base);
    ASSERT_EQ(1, zvZaArchivujZasilku(&z, b.data(), 2, 2, 0, nullptr, 0, nullptr));
  }
  // googletest calls this after a skipped or failed SetUp as well, so ext and table may still be
  // null here. The session lets go of ext before the buffer is freed, so that it does not keep a
  // dangling pointer.
  void TearDown() override {
    zv::frame::Session().extGEM = nullptr;
    zv::frame::TracedFree(ext);
    zv::frame::TracedFree(table);
    zv::archive::SetArchiveWaitMs(1000);
  }

  // The trailing blank lets callers append the next option or the command directly.
  std::string Drives() const { return "--drives 'F=" + root + "' "; }

  CheckRun Check(const std::string& start = kStart) const {
    CheckRun r;
    r.out = zvtest::RunTool(Drives() + "-C '" + start + "' --json check", r.status);
    // With exceptions turned off, broken output gives a discarded value instead of ending the test
    // with a throw, and the caller can still report the raw text.
    r.doc = json::parse(r.out, nullptr, false);
    return r;
  }

  // The header at a host path, decoded with key number `key`.
  static ZAS Header(const std::string& host, std::uint32_t key) {
    std::string raw = zvtest::ReadHostFile(host);
    // This function returns a value, so a fatal assertion cannot be used here. A wrong size is
    // recorded as a failure and the buffer is then brought to 430 bytes, which keeps the decoding
    // within bounds.
    EXPECT_EQ(430u, raw.size());
    raw.resize(430);
    // The key has to be set before DeCodingSet() is read, since the decoding below works with the
    // string built for the current key.
    zv::consign::SetGemDeCodingKey(static_cast<std::int32_t>(key));
    zv::codedfile::UnscrambleBytes(reinterpret_cast<std::uint8_t*>(raw.data()), 430, 0,
                                   zv::codedfile::DeCodingSet().BuiltStr);
    ZAS z;
    std::memcpy(&z, raw.data(), sizeof z);
    return z;
  }
  // The header comes by value because CodeImage codes it in place, which leaves the caller's copy
  // plain. A failed assertion leaves this helper alone; the calling test runs on.
  static void PutHeader(const std::string& host, ZAS z, std::uint32_t key) {
    zv::consign::SetGemCodingKey(static_cast<std::int32_t>(key));
    ASSERT_TRUE(zv::codedfile::CodeImage(0, reinterpret_cast<std::uint8_t*>(&z), sizeof z));
    zvtest::WriteHostFile(host, zvtest::Bytes(&z, sizeof z));
  }

  // Consignment headers of the sample, counted on the host: every .zas but
  // the letter template and the headers of mailbox listings (beside a .osc).
  int Consignments() const {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root + "/po")) {
      const fs::path& p = e.path();
      if (p.extension() != ".zas" || p.string().find("/archive/") != std::string::npos) continue;
      // replace_extension changes the path it is called on, so the test for a .osc neighbour works
      // on a copy.
      fs::path listing = p;
      if (p.stem() != "pkbx" && !fs::exists(listing.replace_extension(".osc"))) ++n;
    }
    return n;
  }

  // Counts the .zas files directly in the output queue folder, each comparison adding 0 or 1.
  // While writers are at work the result is a snapshot that may be outdated at once.
  std::size_t Queued() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(root + "/po/gate/vystupni")) n += e.path().extension() == ".zas";
    return n;
  }

  // Writes `bytes` coded as the companions of the sample's headers are
  // (coding type 0), under key number `key`.
  static void PutCompanion(const std::string& host, std::string bytes, std::uint32_t key) {
    // The key is chosen before CodeImage runs. The bytes are a copy of the argument and are coded
    // in place.
    zv::consign::SetGemCodingKey(static_cast<std::int32_t>(key));
    ASSERT_TRUE(zv::codedfile::CodeImage(0, reinterpret_cast<std::uint8_t*>(bytes.data()),
                                         static_cast<std::uint32_t>(bytes.size())));
    zvtest::WriteHostFile(host, bytes);
  }

  // Returns the first index file met in the archive. That is unambiguous here, as SetUp's post
  // office has one volume; an empty string means that there is none.
  std::string VolumeIndex() const {
    for (const auto& e : fs::recursive_directory_iterator(root + "/po/archive"))
      if (e.path().extension() == ".ind") return e.path().string();
    return "";
  }

  // The order of these members matters: root is built from dir, and drives from root. Destruction
  // runs the other way, so the mapping goes before the scratch folder it points into.
  zvtest::ScratchDir dir;
  std::string root = dir.host + "/f";
  zvtest::MappedDrives drives{"F=" + root};
  // Both buffers are filled by GetExtendedGEM in SetUp and belong to the fixture until TearDown
  // frees them.
  std::uint8_t* ext = nullptr;
  std::uint8_t* table = nullptr;
  std::string petrHeader;  // host path
};

// Used for failure messages, where the document may be a discarded value. Indexing that by key
// would throw and hide the real failure, hence the check first.
std::string Findings(const json& doc) { return doc.is_object() ? doc["findings"].dump(1) : "(no JSON)"; }

TEST_F(CheckTest, TheSamplePostOfficeChecksCleanAndIsLeftAsItWas) {
  // The whole drive is read before and after the check, so a file added, removed or altered by it
  // would show in the comparison below.
  const auto before = zvtest::ReadTree(root);
  CheckRun r = Check();
  ASSERT_TRUE(r.doc.is_object()) << r.out;
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(r.doc["ok"].get<bool>()) << r.out;
  EXPECT_TRUE(r.doc["findings"].empty()) << r.out;
  const json& s = r.doc["summary"];
  EXPECT_EQ(3, s["mailboxes"].get<int>());
  EXPECT_EQ(Consignments(), s["consignments"].get<int>());
  EXPECT_EQ(1, s["archive volumes"].get<int>());
  EXPECT_EQ(before, zvtest::ReadTree(root));

  int status = 0;
  // The same start-up folder is given through --office-root this time and without --json, which
  // covers the text summary as well.
  std::string text = zvtest::RunTool(Drives() + "check --office-root '" + kStart + "'", status);
  EXPECT_EQ(0, status) << text;
  EXPECT_NE(std::string::npos, text.find("0 damaged, 0 inconsistent, 0 suspicious, 0 busy: clean")) << text;
}

TEST_F(CheckTest, WithoutAConfigurationNothingCanBeChecked) {
  fs::create_directories(root + "/empty");
  // The first folder exists but holds no configuration; the second does not exist at all. Both
  // must end with status 3, which sets "could not check" apart from 1, "faults were found".
  for (const char* start : {"F:\\empty", "F:\\nothing"}) {
    CheckRun r = Check(start);
    EXPECT_EQ(3, r.status) << r.out;
    ASSERT_TRUE(r.doc.is_object()) << r.out;
    EXPECT_FALSE(r.doc["checked"].get<bool>());
    EXPECT_FALSE(r.doc["ok"].get<bool>());
  }
  // A damaged EMI file and no pkbx.emy: said, and nothing else is checked.
  const std::string emi = root + "/po/start/pkbx.emi";
  // One byte more makes the file longer than its own length field says, while the rest of its
  // content stays as it was.
  zvtest::WriteHostFile(emi, zvtest::ReadHostFile(emi) + "x");
  CheckRun r = Check();
  EXPECT_EQ(3, r.status) << r.out;
  ASSERT_TRUE(r.doc.is_object()) << r.out;
  ASSERT_EQ(1u, r.doc["findings"].size()) << r.out;
  EXPECT_EQ("damaged", r.doc["findings"][0]["kind"].get<std::string>());
  EXPECT_NE(std::string::npos, r.doc["findings"][0]["what"].get<std::string>().find("its length field says")) << r.out;
  // With a sound pkbx.emy beside it, the programs read that one: the rest is checked.
  zvtest::WriteHostFile(root + "/po/start/pkbx.emy", zvtest::ReadHostFile(emi).substr(0, zvtest::ReadHostFile(emi).size() - 1));
  r = Check();
  // The status falls from 3 to 1: the check now runs through, yet the damaged pkbx.emi remains as
  // the one finding.
  EXPECT_EQ(1, r.status) << r.out;
  EXPECT_EQ(1u, r.doc["findings"].size()) << r.out;
  EXPECT_EQ(Consignments(), r.doc["summary"]["consignments"].get<int>()) << r.out;
}

// One fault in each copy of the post office, found in the right file with
// the right seriousness, and nothing else reported.
TEST_F(CheckTest, EachFaultIsFoundInItsFile) {
  const std::string po = root + "/po";
  const std::string stem = fs::path(petrHeader).stem().string();
  struct Row {
    const char* name;
    // Runs after the post office has been restored, not when the table is built. The captures are
    // references to locals of this test, which outlive the table.
    std::function<void()> harm;
    std::string file;  // the end of the file's Windows path
    const char* kind;
    const char* what;
    std::int64_t offset;  // -2: not compared
  };
  const std::vector<Row> rows = {
      {"cut header", [&] { fs::resize_file(petrHeader, 200); }, "\\00000007\\" + stem + ".zas", "damaged",
       "cut header: 200 of 430 bytes", 200},
      {"wrong key", [&] { PutHeader(petrHeader, Header(petrHeader, kPetr), 0); }, "\\00000007\\" + stem + ".zas",
       "damaged", "it is coded with the common key", 0},
      {"missing companion",
       [&] {
         ZAS z = Header(petrHeader, kPetr);
         z.Priznaky |= ZAS_FLAG_LETTER;
         PutHeader(petrHeader, z, kPetr);
       },
       "\\00000007\\" + stem + ".dop", "inconsistent", "missing: the header announces a letter", -1},
      {"attached file missing",
       [&] {
         // The header announces two attached files, but just the first, .!!!, is written, so .!!#
         // is the one missed. The .sou companion is written too, because a second finding would
         // fail the row.
         ZAS z = Header(petrHeader, kPetr);
         z.PocetSouboru = 2;
         PutHeader(petrHeader, z, kPetr);
         const std::string b = po + "/post/00000007/" + stem;
         PutCompanion(b + ".sou", std::string(2 * 89, '\0'), kPetr);
         PutCompanion(b + ".!!!", "first", kPetr);
       },
       "\\00000007\\" + stem + ".!!#", "inconsistent", "missing: 1 of the 2 attached files", -1},
      {"address record cut",
       [&] {
         // The explicit count of 9 keeps the zero bytes, at which a plain C string would end. The
         // expected offset 3 is the first byte after the letters ADR.
         PutCompanion(po + "/post/00000007/" + stem + ".adr", std::string("ADR\0\0\x49\0\1\0", 9) + std::string(30, 'a'),
                      kPetr);
       },
       "\\00000007\\" + stem + ".adr", "damaged", "record 0 (type 0) is cut", 3},
      {"listing without its signature",
       [&] {
         // A listing's header holds little but its date and coding: no
         // consignment's fields are asked of it.
         ZAS z{};
         z.RefVytvoreno = 0x5D980000u;
         PutHeader(po + "/post/00000007/d9860000.zas", z, kPetr);
         // The 32 X characters begin at offset 1, the place the finding is expected to name.
         PutCompanion(po + "/post/00000007/d9860000.osc", std::string(1, '\x20') + std::string(32, 'X') + std::string(20, '\0'),
                      kPetr);
       },
       "\\00000007\\d9860000.osc", "suspicious", "no listing signature", 1},
      {"index entry out of range",
       [&] {
         std::string x = zvtest::ReadHostFile(po + "/start/pkbx.xii");
         // The entry starts at offset 28, which is the offset reported, and the field 9 bytes into
         // it is overwritten. The value 5000 comes back in the expected message.
         zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(x.data()) + 28 + 9, 5000);
         zvtest::WriteHostFile(po + "/start/pkbx.xii", x);
       },
       "\\start\\pkbx.xii", "damaged", "out of range: 138 bytes at offset 5000", 28},
      {"change log out of order",
       [&] {
         for (int i = 0; i < 2; ++i) ASSERT_EQ(0, zv::changelog::LogMailboxChange(kPetrBox, 0x1234, 1, 0));
         std::string c = zvtest::ReadHostFile(po + "/post/00000007/changes.cha");
         // Makes sure that the log is long enough before four bytes are patched inside it. The new
         // value 9 lands at offset 16, which is also the expected offset of the finding.
         ASSERT_LE(48u, c.size());
         zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(c.data()) + 16, 9);
         zvtest::WriteHostFile(po + "/post/00000007/changes.cha", c);
       },
       "\\00000007\\changes.cha", "inconsistent", "out of order: ChangeID 00000009 follows 00000001", 16},
      {"change index behind its records",
       [&] {
         ASSERT_EQ(0, zv::changelog::LogMailboxChange(kPetrBox, 0x1234, 1, 0));
         // The index is set to 1 after a further record has been appended, so it lags behind the
         // log. The count of 4 keeps the three zero bytes.
         zvtest::WriteHostFile(po + "/post/00000007/changes.loc", std::string("\x01\0\0\0", 4));
       },
       "\\00000007\\changes.loc", "inconsistent", "the change index says 00000001, the last record", 0},
      {"torn archive entry",
       [&] { zvtest::WriteHostFile(VolumeIndex(), zvtest::ReadHostFile(VolumeIndex()) + std::string(9, '\x33')); },
       ".ind", "damaged", "torn index entry: 9 of 17 bytes", -2},
      {"counter shorter than 4 bytes", [&] { zvtest::WriteHostFile(po + "/post/pkbx.lzs", std::string(2, '\1')); },
       "\\post\\pkbx.lzs", "damaged", "shorter than 4 bytes", 2},
      {"stand-in chain that never ends",
       [&] {
         // The chain runs a, b, c and back to b, so it never returns to its start: looking for a
         // alone would not end the walk. One finding is expected, on a, although b and c lie on
         // the loop themselves.
         for (auto [from, to] : {std::pair{"a", "b"}, std::pair{"b", "c"}, std::pair{"c", "b"}}) {
           std::string gou(1639, '\0');
           gou[76] = 4;  // a stand-in
           gou[1416] = 1;
           gou[1417] = to[0];
           zvtest::WriteHostFile(po + "/gate/" + from + ".gou", gou);
         }
       },
       "\\gate\\a.gou", "inconsistent", "the stand-in chain from a returns to b and never ends", -1},
      {"torn registry record",
       [&] { zvtest::WriteHostFile(po + "/start/pkbx.usr", zvtest::ReadHostFile(po + "/start/pkbx.usr") + "xyz"); },
       "\\start\\pkbx.usr", "damaged", "torn record: 3 of 256 bytes", -2},
      {"parked flag outside the parked folder",
       [&] {
         // Headers in the output queue are read and written with key 0 here, unlike those in
         // Petr's mailbox. The consignment stays where it is and just its flag changes, so flag
         // and folder disagree.
         const std::string q = zvtest::SampleConsignmentIn(po + "/gate/vystupni/internet.1");
         ZAS z = Header(q, 0);
         z.Priznaky |= ZAS_FLAG_PARKED;
         PutHeader(q, z, 0);
       },
       "\\internet.1\\", "inconsistent", "lies outside the parked folder", -2},
  };
  // Taken once, before any harm is done. Each row starts from this copy, so the faults do not add
  // up.
  const auto pristine = zvtest::ReadTree(po);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(po);
    for (const auto& [name, bytes] : pristine) {
      fs::create_directories(fs::path(po + "/" + name).parent_path());
      zvtest::WriteHostFile(po + "/" + name, bytes);
    }
    // Writing files back recreates just the folders that hold files. These are made by name, so
    // that a folder lost in the restoring does not count as a fault of its own.
    for (const char* d : {"boxes/SEKR01", "gate/prackom", "gate/nezaraz", "gate/vystupni/odstaven", "x400in", "x400out",
                          "mhs", "teletext", "inetx", "post/0000002a"})
      fs::create_directories(po + "/" + d);
    row.harm();
    CheckRun r = Check();
    EXPECT_EQ(1, r.status) << r.out;
    ASSERT_TRUE(r.doc.is_object()) << r.out;
    // Exactly one finding shows both that the fault was found and that it set off no others. The
    // assertion is fatal because the next line indexes the first entry.
    ASSERT_EQ(1u, r.doc["findings"].size()) << Findings(r.doc);
    const json& f = r.doc["findings"][0];
    const std::string file = f["file"].get<std::string>();
    EXPECT_NE(std::string::npos, file.find(row.file)) << file;
    EXPECT_EQ(row.kind, f["kind"].get<std::string>());
    EXPECT_NE(std::string::npos, f["what"].get<std::string>().find(row.what)) << f["what"];
    // An expected -1 stands for a JSON null, that is, a finding without a position; 0 and above
    // must match as numbers. Rows with -2 skip the comparison.
    if (row.offset >= -1) {
      EXPECT_EQ(row.offset < 0 ? json(nullptr) : json(row.offset), f["offset"]);
    }
    EXPECT_FALSE(r.doc["ok"].get<bool>());
  }
}

// A link inside the post office that leads out of it is reported, not
// followed: a header there is not read, a mailbox there not walked.
TEST_F(CheckTest, LinksLeadingOutAreNotFollowed) {
  const std::string outside = dir.host + "/outside";
  fs::create_directories(outside);
  // The target is a copy of a sound header, so its content gives no cause for complaint and the
  // link itself has to be what is reported.
  fs::copy_file(petrHeader, outside + "/0badc0de.zas");
  fs::create_symlink(outside + "/0badc0de.zas", root + "/po/post/00000007/0badc0de.zas");
  fs::create_directory_symlink(outside, root + "/po/post/00000099");
  CheckRun r = Check();
  EXPECT_EQ(1, r.status) << r.out;
  ASSERT_TRUE(r.doc.is_object()) << r.out;
  int links = 0;
  for (const json& f : r.doc["findings"]) {
    // Both links must be classed as suspicious, and so must any other finding that comes with
    // them.
    EXPECT_EQ("suspicious", f["kind"].get<std::string>()) << Findings(r.doc);
    if (f["what"].get<std::string>().find("a link leading out of the post office") != std::string::npos) ++links;
  }
  EXPECT_EQ(2, links) << Findings(r.doc);
}

// Eight writers at work (identifiers drawn, change records appended,
// consignments archived and queued through the library's writers) while
// the check runs again and again: never a fault, at most a busy file.
TEST_F(CheckTest, WritersAtWorkGiveNoFalseFaults) {
  // Both files lie outside F:, where the check does not see them. They carry the stop sign and the
  // collected output from the checking child to the others and to the parent.
  const std::string done = dir.host + "/done", faults = dir.host + "/faults";
  for (int i = 0; i < 2; ++i) fs::create_directories(root + "/w" + std::to_string(i));
  // At least 4 checks are made, and more until 60 consignments are queued, but no more than 100.
  // The limit on rounds ends the writers even if the stop sign never appears.
  constexpr int kChecks = 4, kMostChecks = 100, kQueuedEnough = 60, kMostRounds = 20000;
  // Children 0 to 7 write and child 8 checks. Returning 0 means success, and the test expects that
  // of all nine.
  const int ok = zvtest::RunInChildren(9, [&](int child) -> int {
    if (child == 8) {
      int bad = 0;
      std::string seen;
      // At least kChecks checks, and on until the writers have queued
      // enough consignments to have met the check at work.
      for (int i = 0; i < kMostChecks && (i < kChecks || Queued() < kQueuedEnough); ++i) {
        CheckRun r = Check();
        // A file that is merely busy must leave the status at 0, so anything else counts as a
        // false fault and its output is kept.
        if (r.status != 0 || !r.doc.is_object()) {
          ++bad;
          seen += r.out;
        }
      }
      // The output is saved before the stop sign is given. A nonzero count then makes this child
      // fail, and the parent prints what was saved.
      zvtest::WriteHostFile(faults, seen);
      zvtest::WriteHostFile(done, "");
      return bad;
    }
    for (int round = 0; round < kMostRounds && !zvtest::HostFileExists(done); ++round) {
      switch (child) {
        case 0:
        case 1:
          // Two children draw from the same counter as fast as they can, and the queue writers
          // below draw from it too.
          zv::consign::GetID(ext);
          break;
        case 2:
        case 3:
          // Child 2 appends to Petr's log and child 3 to Jana's. The record number changes with
          // the round.
          if (zv::changelog::LogMailboxChange(child == 2 ? kPetrBox : kJanaBox, 0x100 + round, 1, 0) != 0) return 1;
          break;
        case 4:
        case 5: {
          const std::string w = "F:\\w" + std::to_string(child - 4) + "\\";
          ZAS z{};
          z.Odesilatel = zvtest::Participant('L', "Jana", "0000002A", "PRAHA");
          z.Adresat = zvtest::Participant('L', "Petr", "00000007", "PRAHA");
          // The child number goes above the low 16 bits and the round into them: child 4 in round
          // 1 gives 0x00E40001. Rounds stop at 19999, which is 0x4E1F, so the two children cannot
          // produce the same number or file name.
          z.CisloZasilky = 0x00E00000u + static_cast<std::uint32_t>(child << 16) + static_cast<std::uint32_t>(round);
          z.Vytvoreno = z.Vytvoreno2 = zv::consign::PackedNow();
          z.Priznaky = ZAS_FLAG_LETTER;
          z.KodovaniDopisu = 255;
          char base[16];
          std::snprintf(base, sizeof base, "%08x", z.CisloZasilky);
          const std::string host = root + "/w" + std::to_string(child - 4) + "/" + base;
          zvtest::WriteHostFile(host + ".zas", zvtest::Bytes(&z, sizeof z));
          // Length and letter vary with the round, so the archive gets members of different sizes:
          // round 27 writes 1527 times 'b'.
          zvtest::WriteHostFile(host + ".dop", std::string(1500 + round % 700, 'a' + round % 26));
          std::vector<unsigned char> b = zvtest::Short(w + base);
          if (zvZaArchivujZasilku(&z, b.data(), 2, 2, 0, nullptr, 0, nullptr) != 1) return 1;
          break;
        }
        default: {
          // Key and coding type are set before any file of the consignment is opened, so that the
          // letter and the address files are written under them.
          zv::consign::SetGemCodingKey(0);
          zv::frame::Session().CodingType = 0;
          zv::delivery::QueuedConsignment q;
          if (!zv::delivery::BeginQueuedConsignment(q)) return 1;
          const char* dop = zv::delivery::CompanionScratch(q, ".dop");
          int h = zv::codedfile::CodedOpenForWrite(0, dop, zv::codedfile::kFlagsWriteCreateTruncate);
          // Between 800 and 1099 bytes, depending on the round.
          std::string letter(800 + round % 300, 'x');
          if (h < 0 || zv::codedfile::CodedWrite(h, letter.data(), static_cast<std::uint32_t>(letter.size())) < 0) return 1;
          zv::codedfile::CodedClose(h);
          int adr = -1, ad3 = -1;
          if (zv::consign::CreateAdrFile(zv::delivery::CompanionScratch(q, ".adr"), adr, ad3) != 0) return 1;
          UcastnikPosty to = zvtest::Participant('I', "Eva", "", "INTERNET", "eva@example.org");
          if (zv::consign::PutAddrInfo(adr, ad3, &to, 0, 1, "Eva Dvorakova") != 0) return 1;
          // The address files are complete once the one recipient is in, and they are closed, like
          // the letter, before the consignment is placed in the queue.
          zv::codedfile::CodedClose(adr);
          zv::codedfile::CodedClose(ad3);
          ZAS z{};
          z.Odesilatel = zvtest::Participant('L', "Jana", "0000002A", "PRAHA");
          z.Adresat = to;
          z.Vytvoreno = z.Vytvoreno2 = zv::consign::PackedNow();
          z.CisloZasilky = z.RefCislo = zv::consign::GetID(ext);
          z.Priznaky = ZAS_FLAG_LETTER;
          z.KodovaniDopisu = 0;
          // Placing comes last, when the companions are written and closed and the header is
          // filled in, because from here on the running check can meet the consignment.
          if (zv::delivery::PlaceQueuedConsignment(q, z, true) != 0) return 1;
        }
      }
    }
    return 0;
  });
  EXPECT_EQ(9, ok) << zvtest::ReadHostFile(faults);
  // With the writers finished, a last check must be clean too, and it must have counted at least
  // three consignments, so an empty walk would not pass.
  CheckRun after = Check();
  EXPECT_EQ(0, after.status) << after.out;
  EXPECT_LT(2, after.doc["summary"]["consignments"].get<int>()) << after.out;
}

}  // namespace

// A packed date-time as the report writes it.
std::string TimeText(std::uint32_t packed) {
  zv::frame::DateTimeParts p;
  zv::frame::UnpackParts(p, packed);
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
  return out;
}

// zvkbx report on the same post office: its figures are what the files
// hold, counted here on the host, and it changes nothing.
TEST_F(CheckTest, TheReportCountsWhatTheFilesHold) {
  // A consignment of the output queue made three days ago: stuck after 24
  // hours, not after 100.
  std::string queued;
  for (const auto& e : fs::directory_iterator(root + "/po/gate/vystupni"))
    if (e.path().extension() == ".zas" && queued.empty()) queued = e.path().string();
  ASSERT_FALSE(queued.empty());
  ZAS old = Header(queued, 0);
  // Three days are 72 hours, which lies between the two limits tried below. It also puts the
  // consignment in the age group from 1 to 7 days.
  old.Vytvoreno = zv::frame::TimeToPacked(std::time(nullptr) - 3 * 86400);
  PutHeader(queued, old, 0);
  int status = 0;
  // The comma expression runs the tool, drops its output and compares the status it left. The new
  // user gets no mailbox folder here and is looked for near the end of this test.
  ASSERT_EQ(0, (zvtest::RunTool(Drives() + "-C '" + kStart + "' user add 3b --mailbox NOVAK --file acc", status),
                status));
  // Taken after the preparations above, so that a difference later can come from the report alone.
  const auto before = zvtest::ReadTree(root);
  auto report = [&](const std::string& options) {
    const std::string out = zvtest::RunTool(Drives() + "-C '" + kStart + "' report --json " + options, status);
    EXPECT_EQ(0, status) << out;
    return json::parse(out, nullptr, false);
  };
  const json doc = report("");
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(before, zvtest::ReadTree(root));

  // The queues: consignments, the bytes of their files, the stuck one.
  const json* out = nullptr;
  // The pointer leads into doc itself, as the loop variable is a reference, and it stays valid
  // because doc is const and lives to the end of the test.
  for (const json& q : doc["queues"]["folders"])
    if (q["queue"] == "output queue") out = &q;
  ASSERT_NE(nullptr, out) << doc["queues"].dump(1);
  std::uint64_t bytes = 0;
  std::set<std::string> stems;
  // Two passes are needed because a folder is listed in no fixed order and a companion may come
  // before its header. The first collects the stems of the headers, the second adds up the files
  // that share one.
  for (const auto& e : fs::directory_iterator(root + "/po/gate/vystupni"))
    if (e.path().extension() == ".zas") stems.insert(e.path().stem().string());
  for (const auto& e : fs::directory_iterator(root + "/po/gate/vystupni"))
    if (e.is_regular_file() && stems.count(e.path().stem().string())) bytes += fs::file_size(e.path());
  EXPECT_EQ(Queued(), (*out)["consignments"].get<std::size_t>());
  EXPECT_EQ(bytes, (*out)["bytes"].get<std::uint64_t>());
  EXPECT_EQ(1, (*out)["stuck"].get<int>());
  EXPECT_EQ(1, (*out)["ages"][3].get<int>()) << "1 to 7 days";
  EXPECT_EQ(TimeText(old.Vytvoreno), (*out)["oldest"].get<std::string>());
  const json patient = report("--stuck 100");
  // At a limit of 100 hours the consignment of 72 hours is no longer stuck, and no other queue may
  // report one either.
  for (const json& q : patient["queues"]["folders"]) EXPECT_EQ(0, q["stuck"].get<int>()) << q;

  // Petr's mailbox: its consignments and those without the read bit.
  const json* petr = nullptr;
  for (const json& m : doc["mailboxes"])
    if (m["id"] == "00000007") petr = &m;
  ASSERT_NE(nullptr, petr);
  int headers = 0, unread = 0;
  for (const auto& e : fs::directory_iterator(root + "/po/post/00000007")) {
    fs::path listing = e.path();
    // The extension is tested first, so the copy is altered just for .zas files. Headers with a
    // .osc beside them belong to listings and are left out, as in Consignments().
    if (e.path().extension() != ".zas" || fs::exists(listing.replace_extension(".osc"))) continue;
    ++headers;
    // A header counts as unread when bit 0x0002 is clear. The flags are coded on disk, so each
    // header is decoded with Petr's key first.
    unread += (Header(e.path().string(), kPetr).Priznaky & 0x0002) == 0;
  }
  EXPECT_EQ(headers, (*petr)["consignments"].get<int>());
  EXPECT_EQ(unread, (*petr)["unread"].get<int>());
  EXPECT_EQ("Petr Svoboda", (*petr)["owner"]);
  ASSERT_TRUE((*petr)["last_change"].is_object());

  // Today's archive: the members and bytes archive verify finds.
  const json verified = json::parse(zvtest::RunTool(Drives() + "-C '" + kStart + "' --json archive verify --all", status));
  std::uint64_t members = 0, stored = 0, original = 0;
  for (const json& v : verified["volumes"]) {
    members += v["members"].get<std::uint64_t>();
    stored += v["stored_bytes"].get<std::uint64_t>();
    original += v["original_bytes"].get<std::uint64_t>();
  }
  // The last entry of the list is the current day. The sums over all volumes can be compared with
  // it because the archive was made during this test.
  const json& today = doc["archive"]["days"].back();
  EXPECT_EQ(verified["volumes"].size(), today["parts"].get<std::size_t>());
  EXPECT_EQ(members, today["members"].get<std::uint64_t>());
  EXPECT_EQ(stored, today["bytes_after"].get<std::uint64_t>());
  EXPECT_EQ(original, today["bytes_before"].get<std::uint64_t>());
  // Without an option the list covers 90 days, so days on which nothing was archived have an entry
  // as well.
  EXPECT_EQ(90u, doc["archive"]["days"].size());
  EXPECT_EQ(7u, report("--days 7")["archive"]["days"].size());

  // The registry and the counter.
  bool without = false;
  // The user was added as 3b; the report writes identifiers as eight upper-case hex digits.
  for (const json& u : doc["users"]["without_mailbox"]) without |= u["id"] == "0000003B";
  EXPECT_TRUE(without) << doc["users"].dump(1);
  const std::string counter = zvtest::ReadHostFile(root + "/po/post/pkbx.lzs");
  // The size is asserted before four bytes are read from the string. The file holds the counter in
  // little-endian order.
  ASSERT_EQ(4u, counter.size());
  EXPECT_EQ(zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(counter.data())),
            doc["identifiers"]["value"].get<std::uint32_t>());
}

// A FIFO named as a header is no data file: the check and the report read
// past it at once (a reader that waited for its writer would never end).
TEST_F(CheckTest, AFifoIsReportedNotWaitedOn) {
  // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the tool
  // and the test with it.
  ASSERT_EQ(0, mkfifo((root + "/po/post/00000007/12345678.zas").c_str(), 0600));
  CheckRun r = Check();
  ASSERT_TRUE(r.doc.is_object()) << r.out;
  EXPECT_EQ(1, r.status) << r.out;
  bool found = false;
  for (const json& f : r.doc["findings"])
    found |= f["file"] == std::string(kPetrBox) + "12345678.zas" && f["kind"] == "damaged";
  EXPECT_TRUE(found) << Findings(r.doc);
  int status = 0;
  // The report has no finding to make of it: it must simply come to an end with status 0.
  const std::string out = zvtest::RunTool(Drives() + "-C '" + kStart + "' report --json", status);
  EXPECT_EQ(0, status) << out;
}
