// zvkbx archive ls, verify, extract and find on day volumes built byte by
// byte, sound and damaged.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>
#include <string>

#include "frame/byte_order.h"
#include "implode_helpers.h"
#include "platform/platform.h"
#include "support/run_tool.h"
#include "support/test_env.h"
#include "volume_image.h"

namespace {

using archivetest::Bytes;
using archivetest::VolumeImage;
using zvtest::RunTool;

// Used both to set up the post office and to write the volumes. The two must agree, or the tool
// cannot decode the index entries.
constexpr char kCoding[] = "ABCDEFGH12345678";

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A post office whose archive folder is F:\arch, and the volume of
// 8 December 1999 with a letter, a stored and an imploded binary attached
// file, an empty file and the archived header with its identifier entry.
class ArchiveTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    // The tests write volumes into these month folders and extract into /out.
    for (const char* d : {"/arch/1999/12", "/arch/2000/01", "/out"}) std::filesystem::create_directories(dir.host + d);
    std::string out;
    int status = archivetest::ProvisionPostOffice(dir.host, kCoding, out);
    ASSERT_EQ(0, status) << out;
    letter = Text(std::string(3000, 'x') + "Dobry den,\r\nposilam prilohy.\r\n");
    for (int i = 0; i < 40; ++i) letter.insert(letter.end(), letter.begin(), letter.begin() + 60);
    binary = implodetest::BinaryLike(9000, 7);
    random = implodetest::RandomBytes(700, 3);
    zas = archivetest::ZasRecord(0x0012AB34u, "00000007", "0000002A");
    vol = archivetest::NewVolume();
    // The returned offset is that of the member's header, which is 29 bytes long; the data starts
    // right after it. The last argument chooses between imploded and stored. The order of these
    // calls fixes the index: each name entry takes 17 bytes after the 12-byte file header, so the
    // letter is at 12, the stored file at 29, the imploded one at 46, the empty one at 63 and the
    // header at 80.
    offLetter = archivetest::AddMember(vol, "0012AB34.DOP", letter, true);
    offRandom = archivetest::AddMember(vol, "0012AB34.!!!", random, false);
    offBinary = archivetest::AddMember(vol, "0012AB34.!!#", binary, true);
    offEmpty = archivetest::AddMember(vol, "0012AB34.SOU", {}, false);
    // This adds two index entries, the name entry at 80 and the identifier entry at 97, which
    // brings the index to 114 bytes.
    offHeader = archivetest::AddHeader(vol, zas, 0x0012AB34u);
  }

  // The arguments reach a shell unchanged, so a test can add a pipe or a command substitution, and
  // must quote backslashes itself.
  std::string Tool(const std::string& args, int& status) {
    return RunTool(archivetest::DrivesOption(dir.host) + args, status);
  }
  std::string Archive(const std::string& args, int& status) {
    return Tool("archive " + args + " -C 'F:\\start'", status);
  }
  // Both files of the volume are written, replacing what an earlier step left there. The default
  // name has no part letter, which makes it part @; a name ending in 08b is part B.
  void Write(const VolumeImage& v, const std::string& name = "/arch/1999/12/08") {
    archivetest::WriteVolume(dir.host + name, v, kCoding);
  }
  std::string Host(const std::string& rel) { return dir.host + rel; }

  zvtest::ScratchDir dir;
  Bytes letter, binary, random, zas;
  VolumeImage vol;
  // Offsets in the sound volume. A test that damages a copy works out from these where the fault
  // must be reported.
  std::uint32_t offLetter = 0, offRandom = 0, offBinary = 0, offEmpty = 0, offHeader = 0;
};

void ExpectHas(const std::string& out, const std::string& want) {
  EXPECT_NE(std::string::npos, out.find(want)) << "want: " << want << "\nin:\n" << out;
}

TEST_F(ArchiveTool, ListsAndVerifiesASoundVolume) {
  Write(vol);
  VolumeImage b = archivetest::NewVolume();
  archivetest::AddMember(b, "00000099.DOP", Text("ahoj"), false);
  Write(b, "/arch/1999/12/08b");
  int status = 0;
  std::string out = Archive("ls 1999-12-08", status);
  ASSERT_EQ(0, status) << out;
  char line[200];
  // The columns are entry offset, member offset, method and stored length. The stored file has the
  // second entry, at 12 + 17 = 29.
  std::snprintf(line, sizeof line, "%-8u %-8u %-8s %10u", 29u, offRandom, "stored", 700u);
  ExpectHas(out, line);
  ExpectHas(out, "0012AB34.!!!");
  // Five name entries and one identifier entry.
  ExpectHas(out, "F:\\arch\\1999\\12\\08.dat (part @): 6 index entries");
  ExpectHas(out, "F:\\arch\\1999\\12\\08b.dat (part B): 1 index entries");
  ExpectHas(out, "imploded");
  ExpectHas(out, "addressee 00000007  password block 00000000  sender 0000002A  original sender 00000000");
  // The archived header is 430 bytes both stored and original. Its CRC is read back from the built
  // image.
  std::snprintf(line, sizeof line, "%10u %10u  %08X  0012AB34.ZAS", 430u, 430u,
                zv::frame::GetLE32(vol.data.data() + offHeader + archivetest::kCrcAt));
  ExpectHas(out, line);

  out = Archive("ls 1999-12-08 --part b --json", status);
  ASSERT_EQ(0, status) << out;
  {
    // --part b is given in lower case and reported as B. With one part selected there is one
    // volume to look at.
    const nlohmann::json volume = nlohmann::json::parse(out)["volumes"][0];
    EXPECT_EQ("B", volume["part"]) << out;
    bool member = false;
    // Both files start with a 12-byte header, so the first entry and the first member are each at
    // offset 12.
    for (const nlohmann::json& e : volume["entries"])
      member |= e["entry"] == 12 && e["kind"] == "member" && e["name"] == "00000099.DOP" && e["offset"] == 12 &&
                e["method"] == "stored" && e["stored"] == 4 && e["original"] == 4 && e["crc"].is_string();
    EXPECT_TRUE(member) << out;
  }
  // Nothing from part @ may show when part B was asked for.
  EXPECT_EQ(std::string::npos, out.find("0012AB34")) << out;

  out = Archive("verify 1999-12-08", status);
  EXPECT_EQ(0, status) << out;
  ExpectHas(out, "F:\\arch\\1999\\12\\08.dat: 5 members, 1 identifier entries");
  ExpectHas(out, "2 volumes, ");
  ExpectHas(out, ", 0 faults");
  EXPECT_EQ(std::string::npos, out.find("note:")) << out;
  out = Archive("verify --all --json", status);
  EXPECT_EQ(0, status) << out;
  {
    const nlohmann::json doc = nlohmann::json::parse(out);
    EXPECT_EQ(true, doc["ok"]) << out;
    bool five = false;
    // Any of the volumes may match, so the test does not depend on the order in which they are
    // listed.
    for (const nlohmann::json& v : doc["volumes"]) five |= v["members"] == 5 && v["identifier_entries"] == 1;
    EXPECT_TRUE(five) << out;
  }

  // The JSON forms parse.
  for (const char* json : {"ls 1999-12-08 --json", "verify --all --json", "find 12AB34 --json", "find 1 --json"}) {
    // The status is that of the last command in the pipe, python3, so it tells only whether the
    // output parsed. That allows "find 1", which finds nothing and must still print valid JSON.
    out = Tool(std::string("archive ") + json + " -C 'F:\\start' | python3 -c 'import json,sys; json.load(sys.stdin)'",
               status);
    EXPECT_EQ(0, status) << json << "\n" << out;
  }

  // The members are read through the post office's coding string: under
  // another one nothing decodes.
  archivetest::WriteVolume(Host("/arch/1999/12/08"), vol, "ZYXWVUTS87654321");
  // Part B still has the right coding, so only part @ is checked.
  out = Archive("verify 1999-12-08 --part @", status);
  EXPECT_EQ(1, status) << out;
  // Offset 12 is the first entry, so the fault is named right where decoding begins to matter.
  ExpectHas(out, "F:\\arch\\1999\\12\\08.ind: offset 12: index entry ");

  // Bad arguments.
  for (const char* bad : {"ls 1999-13-08", "ls 1999-12-08 --part 1", "verify", "verify 1999-12-08 --all", "verify --all --part B",
                          "find 12345678Z", "find 123456789"}) {
    // The rows are a month 13, a part that is no letter, neither a day nor --all, both together,
    // --all with a part, and two identifiers longer than eight digits. Exit code 2 stands for
    // wrong arguments; a day without a volume, below, gives 1.
    out = Archive(bad, status);
    EXPECT_EQ(2, status) << bad << "\n" << out;
  }
  out = Archive("ls 1999-12-09", status);
  EXPECT_EQ(1, status) << out;
  ExpectHas(out, "no volume of 1999-12-09");
}

// One damage per row: the exit code is 1 and the message names the file,
// the offset and the fault.
TEST_F(ArchiveTool, VerifyNamesEveryFault) {
  // A row damages a copy of the sound volume and tells which of its two files is blamed, at what
  // offset and with which words. Faults in an index entry are placed at that entry. CRC, length
  // and name faults are placed at the member's header, and faults in the data itself 29 bytes
  // later, where the data starts.
  struct Row {
    const char* name;
    std::function<void(VolumeImage&)> damage;
    const char* file;  // "dat" or "ind"
    std::function<std::uint32_t()> offset;
    std::string fault;
  };
  // Five name entries come before it, so it starts at 97. An entry added after it starts at 114,
  // which is the offset the torn-entry and double-entry rows expect.
  const std::uint32_t lastEntry = 12 + 17 * 5;  // the identifier entry
  const Row rows[] = {
      {"data cut inside the header member",
       [&](VolumeImage& v) { v.data.resize(offHeader + 29 + 100); }, "dat", [&] { return offHeader + 29; },
       "member 0012AB34.ZAS: member data cut: 100 of 430 stored bytes present"},
      {"torn index entry at the end",
       [&](VolumeImage& v) { v.index.insert(v.index.end(), {5, 'A', 'B', 'C', 'D', 'E'}); }, "ind",
       [&] { return lastEntry + 17; }, "torn index entry: 6 of 17 bytes"},
      {"bad CRC", [&](VolumeImage& v) { v.data[offRandom + archivetest::kCrcAt] ^= 1; }, "dat",
       [&] { return offRandom; }, "member 0012AB34.!!!: CRC "},
      {"index entry past the data", [&](VolumeImage& v) { zv::frame::PutLE32(v.index.data() + 12 + 13, 1u << 20); },
       "ind", [] { return 12u; }, "index entry 0012AB34.DOP points past the data: offset 1048576"},
      {"index entry into the volume header",
       [&](VolumeImage& v) { zv::frame::PutLE32(v.index.data() + 12 + 17 + 13, 3); }, "ind", [] { return 29u; },
       "index entry 0012AB34.!!! points into the volume header"},
      {"index entry at no member header",
       [&](VolumeImage& v) { zv::frame::PutLE32(v.index.data() + 12 + 17 + 13, offRandom + 1); }, "dat",
       [&] { return offRandom + 1; }, "member 0012AB34.!!!: no member header at the offset the index gives"},
      {"imploded bytes damaged",
       [&](VolumeImage& v) {
         // Twenty bytes inside the imploded stream are changed. Which decoding error follows
         // depends on the data, so the row expects only the member's name.
         for (std::size_t i = 40; i < 60; ++i) v.data[offBinary + 29 + i] ^= 0x5A;
       },
       "dat", [&] { return offBinary + 29; }, "member 0012AB34.!!#: "},
      {"imploded stream longer than its end",
       [&](VolumeImage& v) {
         // The stored length grows by one and a zero byte is put in right behind the letter's
         // stream. Without the new length the byte would belong to no member.
         zv::frame::PutLE32(v.data.data() + offLetter + archivetest::kStoredAt,
                            zv::frame::GetLE32(v.data.data() + offLetter + archivetest::kStoredAt) + 1);
         // Everything from the old offRandom on moves up by one, so the byte put in lies at
         // exactly that offset, where the fault is expected.
         v.data.insert(v.data.begin() + offRandom, 0x00);
         // The entries of the moved members must follow, or the volume would have more faults than
         // the one wanted. A first byte of zero marks an identifier entry, which holds no offset
         // at 13 and is left alone.
         for (std::size_t i = 12; i < v.index.size(); i += 17)
           if (v.index[i] && zv::frame::GetLE32(v.index.data() + i + 13) > offLetter)
             zv::frame::PutLE32(v.index.data() + i + 13, zv::frame::GetLE32(v.index.data() + i + 13) + 1);
       },
       "dat", [&] { return offRandom; }, "member 0012AB34.DOP: 1 stored bytes after the end of the imploded stream"},
      {"original length wrong",
       [&](VolumeImage& v) { zv::frame::PutLE32(v.data.data() + offBinary + archivetest::kOriginalAt, 8999); }, "dat",
       [&] { return offBinary + 29; }, "member 0012AB34.!!#: imploded data decodes to more than the original length"},
      {"stored lengths differ",
       [&](VolumeImage& v) { zv::frame::PutLE32(v.data.data() + offRandom + archivetest::kOriginalAt, 701); }, "dat",
       [&] { return offRandom; }, "member 0012AB34.!!!: stored member with stored length 700 and original length 701"},
      {"member header names another member",
       [&](VolumeImage& v) { v.data[offRandom + archivetest::kNameAt + 12] = '$'; }, "dat",
       [&] { return offRandom; }, "member 0012AB34.!!!: the member header names 0012AB34.!!$"},
      {"index header text", [&](VolumeImage& v) { v.index[8] = 'A'; }, "ind", [] { return 0u; },
       "volume header text \"QUORVANA\", not \"QUORVANI\""},
      {"data header of another day", [&](VolumeImage& v) { zv::frame::PutLE16(v.data.data() + 10, v.date + 1); },
       "dat", [] { return 0u; }, "volume header date 1999-12-09"},
      {"data header cut", [&](VolumeImage& v) { v.data.resize(7); }, "dat", [] { return 0u; },
       "volume header cut: 7 of 12 bytes"},
      {"identifier entry against the header",
       [&](VolumeImage& v) { zv::frame::PutLE32(v.index.data() + lastEntry + 9, 0x2B); }, "ind",
       [&] { return lastEntry; },
       "identifier entry of 0012AB34.ZAS: sender 0000002B, the archived header has 0000002A"},
      {"identifier entry after a file member",
       [&](VolumeImage& v) {
         // The identifier entry at 97 and the name entry of the header at 80 change places, so the
         // identifier entry now follows the empty file's entry at 63.
         std::swap_ranges(v.index.begin() + lastEntry, v.index.begin() + lastEntry + 17,
                          v.index.begin() + lastEntry - 17);
       },
       "ind", [&] { return lastEntry - 17; },
       "identifier entry that does not follow the name entry of an archived header"},
      {"two entries for one member",
       [&](VolumeImage& v) { archivetest::AddNameEntry(v, "0012AB34.!!!", offRandom); }, "dat",
       [&] { return offRandom; },
       "the member of the index entry at 114 overlaps the member at " + std::to_string(offRandom)},
  };
  for (const Row& row : rows) {
    // Each row starts from a fresh copy, so damage does not add up from row to row.
    VolumeImage v = vol;
    row.damage(v);
    Write(v);
    int status = 0;
    std::string out = Archive("verify 1999-12-08", status);
    EXPECT_EQ(1, status) << row.name << "\n" << out;
    // The two spaces in front belong to the wanted text: a note has "note: " before the path, so
    // it cannot pass for a fault.
    std::string want = std::string("  F:\\arch\\1999\\12\\08.") + row.file + ": offset " +
                       std::to_string(row.offset()) + ": " + row.fault;
    EXPECT_NE(std::string::npos, out.find(want)) << row.name << "\nwant: " << want << "\nin:\n" << out;
    // The JSON form over all volumes must reach the same verdict as the text form for one day.
    out = Archive("verify --all --json", status);
    EXPECT_EQ(1, status) << row.name << "\n" << out;
    ExpectHas(out, "\"ok\": false");
  }

  // A data file without its index is a fault; an index file alone that
  // names nothing is left by an interrupted creation and is only noted.
  Write(vol);
  // The data file is now alone, which must be found although there is no index to lead to it.
  std::filesystem::remove(Host("/arch/1999/12/08.ind"));
  int status = 0;
  std::string out = Archive("verify --all", status);
  EXPECT_EQ(1, status) << out;
  ExpectHas(out, "F:\\arch\\1999\\12\\08.dat: offset 0: data file without its index file");
  std::filesystem::remove(Host("/arch/1999/12/08.dat"));
  // An index with nothing but its header, the state an interrupted creation can leave. Since it
  // names no member, no data is lost and the exit code stays 0.
  Write(archivetest::NewVolume());
  std::filesystem::remove(Host("/arch/1999/12/08.dat"));
  out = Archive("verify 1999-12-08", status);
  EXPECT_EQ(0, status) << out;
  ExpectHas(out, "note: F:\\arch\\1999\\12\\08.ind: offset 0: index file without its data file");
}

// Either file cut at any length: a fault named (or, for an index cut
// between whole entries, a shorter sound volume), never a crash.
TEST_F(ArchiveTool, VerifyOfCutFiles) {
  // Every length through the header and the first entry, then around each
  // entry's end; in the data around the header and each member's bounds.
  std::set<std::size_t> indexCuts, dataCuts;
  // Lengths 0 to 30 cover the 12-byte header, the first entry up to 29 and one byte more.
  for (std::size_t n = 0; n < 31; ++n) indexCuts.insert(n);
  // The ends are 29, 46 and so on up to 114. The check against the size drops the full length,
  // which would be no cut.
  for (std::size_t end = 29; end <= vol.index.size(); end += 17)
    for (std::size_t n : {end - 1, end, end + 1})
      if (n < vol.index.size()) indexCuts.insert(n);
  for (std::size_t n = 0; n < 13; ++n) dataCuts.insert(n);
  // These lengths leave one byte of the member's header, all but one, the whole header, the header
  // and one byte, and a piece of the data. The sets drop lengths that come up twice.
  for (std::uint32_t at : {offLetter, offRandom, offBinary, offEmpty, offHeader})
    for (std::size_t n : {at + 1, at + 28, at + 29, at + 30, at + 200u})
      if (n < vol.data.size()) dataCuts.insert(n);
  for (std::size_t n : indexCuts) {
    VolumeImage v = vol;
    v.index.resize(n);
    Write(v);
    int status = 0;
    std::string out = Archive("verify 1999-12-08", status);
    // A cut at 46 leaves two whole entries and passes, with the data behind them merely unnamed. A
    // cut at 47 leaves one byte of a third entry and fails. A cut at 12 leaves an index without
    // entries, which also passes.
    const bool whole = n >= 12 && (n - 12) % 17 == 0;
    EXPECT_EQ(whole ? 0 : 1, status) << "index cut at " << n << "\n" << out;
    if (n < 12) ExpectHas(out, "08.ind: offset 0: volume header cut: " + std::to_string(n) + " of 12 bytes");
  }
  for (std::size_t n : dataCuts) {
    VolumeImage v = vol;
    v.data.resize(n);
    Write(v);
    int status = 0;
    std::string out = Archive("verify 1999-12-08", status);
    // No cut of the data passes, because the full index still names the header member at the very
    // end.
    EXPECT_EQ(1, status) << "data cut at " << n << "\n" << out;
    ExpectHas(out, n < 12 ? "08.dat: offset 0: volume header cut" : "  F:\\arch\\1999\\12\\08.");
  }
}

// Claims of gibibytes in sparse files (a few KiB on the disk): a member
// whose header says 3.75 GiB of imploded data, and an index of 4 GiB. Each
// command reads in pieces and finishes in an address space far smaller
// than either claim. (The sanitizers reserve more address space than any
// limit leaves.)

TEST_F(ArchiveTool, ClaimsOfGibibytesCostNoMemory) {
  if (!ZV_ADDRESS_LIMITS) GTEST_SKIP() << "address space limits do not work with the sanitizers";
  constexpr std::uint32_t kClaim = 0xF0000000u;
  VolumeImage big = vol;
  const std::uint32_t at = archivetest::AddMember(big, "0012AB34.!!$", binary, true);
  zv::frame::PutLE32(big.data.data() + at + archivetest::kStoredAt, kClaim);
  zv::frame::PutLE32(big.data.data() + at + archivetest::kOriginalAt, kClaim);
  Write(big);
  std::filesystem::resize_file(Host("/arch/1999/12/08.dat"), std::uintmax_t{at} + 29 + kClaim);
  VolumeImage other = vol;
  other.date = (20 << 9) | (1 << 5) | 5;
  Write(other, "/arch/2000/01/05");
  std::filesystem::resize_file(Host("/arch/2000/01/05.ind"), std::uintmax_t{4} << 30);
  struct Row {
    std::vector<std::string> args;
    std::string says;
  } rows[] = {
      {{"verify", "1999-12-08"}, "member 0012AB34.!!$: "},
      {{"extract", "1999-12-08", "0012AB34.!!$", "-o", "F:\\out"}, "0012AB34.!!$"},
      {{"extract", "1999-12-08", "0012AB34.DOP", "-o", "F:\\out"}, "0012AB34.DOP"},
      {{"verify", "2000-01-05"}, "past what the data file"},
      {{"ls", "2000-01-05"}, "not listed"},
      {{"find", "0012AB34"}, "2000-01-05"},
      {{"extract", "2000-01-05", "0012AB34.!!#", "-o", "F:\\out", "--force"}, "0012AB34.!!#"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"--drives", "F=" + dir.host + ";Z=/", "-C", "F:\\start", "archive"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    zvtest::ToolRun t = zvtest::RunToolGuarded(args, 120, std::uint64_t{512} << 20);
    EXPECT_TRUE(t.status >= 0 && t.status <= 3) << r.args[0] << " " << r.args[1] << ": exit " << t.status << "\n" << t.out;
    ExpectHas(t.out, r.says);
    EXPECT_EQ(t.out.find("out of memory"), std::string::npos) << t.out;
  }
}

// Leftovers of an archiving that did not finish: a member without its
// index entry (the index is written after the data) is noted, not a fault;
// while an appender holds the index, its torn entry is not a fault either,
// and the reader is not held up by the lock.
TEST_F(ArchiveTool, LeftoversAndAppendersAtWork) {
  VolumeImage v = vol;
  // The index stays as it was, so these 100 bytes start at the old end of the data and belong to
  // no entry.
  v.data.insert(v.data.end(), 100, 0x41);
  Write(v);
  int status = 0;
  std::string out = Archive("verify 1999-12-08", status);
  EXPECT_EQ(0, status) << out;
  ExpectHas(out, "note: F:\\arch\\1999\\12\\08.dat: offset " + std::to_string(vol.data.size()) +
                     ": 100 bytes after the last member the index names");

  v = vol;
  // An entry begun but not finished: the name's length, 12, and the first two characters of the
  // name. With no lock on the file this is a fault, which the same file under a lock below is not.
  v.index.insert(v.index.end(), {12, '0', '0'});
  Write(v);
  out = Archive("verify 1999-12-08", status);
  EXPECT_EQ(1, status) << out;
  ExpectHas(out, "torn index entry: 3 of 17 bytes");

  // The appender's lock, as the library takes it: from the index length at
  // its start (here with the torn entry, which it is about to cut) to
  // 0x7FFFFFFF, through a handle of its own.
  zvtest::MappedDrives drives("F=" + dir.host);
  // The test opens the file through its own mapping of F:, while the tool gets the drive in its
  // options. The handle stays open until the end, so the lock is held during both runs of the
  // tool.
  int h = zv::platform::Open("F:\\arch\\1999\\12\\08.ind", zv::platform::kOpenReadWrite | zv::platform::kOpenBinary);
  ASSERT_GE(h, 0);
  const std::int64_t at = static_cast<std::int64_t>(v.index.size());
  ASSERT_EQ(at, zv::platform::Seek(h, at, zv::platform::kSeekSet));
  // The index is 114 + 3 = 117 bytes long, so the lock starts at 117 and covers no byte that is
  // already written.
  ASSERT_EQ(0, zv::platform::LockRangeAt(h, at, 0x7FFFFFFF - at));
  out = Archive("verify 1999-12-08 --json", status);
  // The bytes are the same as before; only the lock turns the exit code from 1 to 0.
  EXPECT_EQ(0, status) << out;
  ExpectHas(out, "\"appending\": true");
  ExpectHas(out, "torn index entry: 3 of 17 bytes (an appender is at work)");
  out = Archive("ls 1999-12-08", status);
  EXPECT_EQ(0, status) << out;
  // The torn entry is not counted among the six.
  ExpectHas(out, "an appender is at work: 6 index entries");
  // The lock is still the appender's.
  int again = zv::platform::Open("F:\\arch\\1999\\12\\08.ind", zv::platform::kOpenReadWrite | zv::platform::kOpenBinary);
  ASSERT_GE(again, 0);
  zv::platform::Seek(again, at, zv::platform::kSeekSet);
  // A second handle is refused the range even within this process, so the lock is still held after
  // the tool's runs.
  EXPECT_EQ(-1, zv::platform::LockRangeAt(again, at, 0x7FFFFFFF - at));
  zv::platform::Close(again);
  zv::platform::Close(h);
}

TEST_F(ArchiveTool, ExtractWritesWholeFilesOnlyInsideTheFolder) {
  Write(vol);
  int status = 0;
  // The letter is asked for in lower case and written as 0012AB34.DOP. The four names cover
  // imploded, stored and empty members.
  std::string out = Archive("extract 1999-12-08 0012ab34.dop 0012AB34.!!! 0012AB34.!!# 0012AB34.SOU -o 'F:\\out'",
                            status);
  ASSERT_EQ(0, status) << out;
  ExpectHas(out, "0012AB34.!!#: 9000 bytes from F:\\arch\\1999\\12\\08.dat (part @) -> F:\\out\\0012AB34.!!#");
  EXPECT_EQ(std::string(letter.begin(), letter.end()), zvtest::ReadHostFile(Host("/out/0012AB34.DOP")));
  EXPECT_EQ(std::string(random.begin(), random.end()), zvtest::ReadHostFile(Host("/out/0012AB34.!!!")));
  EXPECT_EQ(std::string(binary.begin(), binary.end()), zvtest::ReadHostFile(Host("/out/0012AB34.!!#")));
  EXPECT_EQ("", zvtest::ReadHostFile(Host("/out/0012AB34.SOU")));

  // An existing file stays unless --force; with it, a link in its place is
  // replaced and what it pointed at stays untouched.
  zvtest::WriteHostFile(Host("/outside"), "keep");
  std::filesystem::remove(Host("/out/0012AB34.!!!"));
  // The link stands where the member would be written. Writing through it would change the file
  // outside the folder.
  std::filesystem::create_symlink(Host("/outside"), Host("/out/0012AB34.!!!"));
  out = Archive("extract 1999-12-08 0012AB34.!!! -o 'F:\\out'", status);
  // Exit code 3 means that the arguments were right and the member was found but could not be
  // written.
  EXPECT_EQ(3, status) << out;
  ExpectHas(out, "F:\\out\\0012AB34.!!!: exists (use --force to replace it)");
  out = Archive("extract 1999-12-08 0012AB34.!!! -o 'F:\\out' --force", status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ("keep", zvtest::ReadHostFile(Host("/outside")));
  EXPECT_FALSE(std::filesystem::is_symlink(Host("/out/0012AB34.!!!")));
  EXPECT_EQ(std::string(random.begin(), random.end()), zvtest::ReadHostFile(Host("/out/0012AB34.!!!")));

  // Hostile names are refused before anything is read.
  for (const char* bad : {"'..\\EVIL'", "'../EVIL'", "'a/b'", "'a\\b'", "'C:EVIL'", "..", ".", "''", "ABCDEFGHIJKLM",
                          "\"$(printf 'A\\tB')\""}) {
    out = Archive(std::string("extract 1999-12-08 ") + bad + " -o 'F:\\out'", status);
    EXPECT_EQ(2, status) << bad << "\n" << out;
    ExpectHas(out, "member name");
  }
  // A name in the archive that holds a hidden end ("A", a NUL, "/../X") is
  // not the name "A".
  VolumeImage v = vol;
  // The length 7 is given because a plain string literal would end at the NUL and add a member
  // that is really named A.
  archivetest::AddMember(v, std::string("A\0/../X", 7), Text("evil"), false);
  Write(v);
  out = Archive("extract 1999-12-08 A -o 'F:\\out'", status);
  EXPECT_EQ(1, status) << out;
  ExpectHas(out, "no member A in the volumes of 1999-12-08");

  // A name with a byte above 0x7E is written under its own bytes, in the
  // folder: not under its shown form "AB\xC1", whose backslash would make
  // "AB" a folder (here a link to a folder outside).
  std::filesystem::create_directories(Host("/elsewhere"));
  std::filesystem::create_directory_symlink(Host("/elsewhere"), Host("/out/AB"));
  v = vol;
  archivetest::AddMember(v, "AB\xC1", Text("accented"), false);
  Write(v);
  // printf writes the byte as octal 301, which is 0xC1, so the tool receives the raw byte and not
  // an escape.
  out = Archive("extract 1999-12-08 \"$(printf 'AB\\301')\" -o 'F:\\out'", status);
  EXPECT_EQ(0, status) << out;
  // The message shows the escaped form; the file on disk has the raw byte in its name, as the next
  // check reads it.
  ExpectHas(out, "-> F:\\out\\AB\\xC1");
  EXPECT_EQ("accented", zvtest::ReadHostFile(Host("/out/AB\xC1")));
  EXPECT_TRUE(std::filesystem::is_empty(Host("/elsewhere")));

  // A damaged member leaves no file, not even a scratch file.
  std::filesystem::remove_all(Host("/out"));
  std::filesystem::create_directories(Host("/out"));
  v = vol;
  // One bit of the stored CRC is flipped while the data stays intact, so the damage shows only
  // when the CRC is compared.
  v.data[offBinary + archivetest::kCrcAt] ^= 0x80;
  Write(v);
  // The damaged member is named first: the letter after it must still be extracted, although the
  // exit code is 3.
  out = Archive("extract 1999-12-08 0012AB34.!!# 0012AB34.DOP -o 'F:\\out'", status);
  EXPECT_EQ(3, status) << out;
  ExpectHas(out, "member 0012AB34.!!# is damaged: offset " + std::to_string(offBinary) + ": CRC");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(Host("/out"))) left.push_back(e.path().filename());
  // The whole folder is compared, so a partly written or temporary file would show here.
  EXPECT_EQ(std::vector<std::string>{"0012AB34.DOP"}, left);
  out = Archive("extract 1999-12-08 NOPE.TXT -o 'F:\\out'", status);
  // A name that is in no volume gives 1, as a search without a result does; a target folder that
  // does not exist gives 3.
  EXPECT_EQ(1, status) << out;
  out = Archive("extract 1999-12-08 0012AB34.DOP -o 'F:\\nothere'", status);
  EXPECT_EQ(3, status) << out;
  ExpectHas(out, "F:\\nothere\\ (" + Host("/nothere") + "): no such folder");
}

// The opens of a host file while `run` runs, as the kernel reports them
// (with the closes between them: equal events in a row would be merged).
int OpensDuring(const std::string& host_file, const std::function<void()>& run) {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, host_file.c_str(), IN_OPEN | IN_CLOSE) < 0) return -1;
  run();
  int opens = 0;
  alignas(struct inotify_event) char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    for (char* p = buf; p < buf + n; p += sizeof(struct inotify_event) + reinterpret_cast<struct inotify_event*>(p)->len)
      if (reinterpret_cast<struct inotify_event*>(p)->mask & IN_OPEN) ++opens;
  close(fd);
  return opens;
}

// The members asked for are found in one reading of each index; targets are
// named with the separator of the folder given; a folder given through a
// link leading out of the drive is refused, saying so.
TEST_F(ArchiveTool, ExtractReadsEachIndexOnceAndNamesItsTargets) {
  Write(vol);
  int status = 0;
  std::string out;
  const int opens = OpensDuring(Host("/arch/1999/12/08.ind"), [&] {
    out = Archive("extract 1999-12-08 0012AB34.DOP 0012AB34.!!! 0012AB34.SOU NOPE.TXT -o 'F:\\out'", status);
  });
  EXPECT_EQ(1, status) << out;
  EXPECT_EQ(1, opens) << out;
  EXPECT_EQ(std::string(letter.begin(), letter.end()), zvtest::ReadHostFile(Host("/out/0012AB34.DOP")));
  EXPECT_EQ("", zvtest::ReadHostFile(Host("/out/0012AB34.SOU")));
  // Said in the order asked.
  const std::size_t dop = out.find("0012AB34.DOP: "), random_file = out.find("0012AB34.!!!: "),
                    sou = out.find("0012AB34.SOU: ");
  EXPECT_TRUE(dop < random_file && random_file < sou && sou != std::string::npos) << out;
  ExpectHas(out, "no member NOPE.TXT");

  std::filesystem::remove_all(Host("/out"));
  std::filesystem::create_directories(Host("/out"));
  out = Archive("extract 1999-12-08 0012AB34.DOP -o '" + Host("/out") + "'", status);
  EXPECT_EQ(0, status) << out;
  ExpectHas(out, "-> " + Host("/out/0012AB34.DOP") + "\n");
  EXPECT_TRUE(zvtest::HostFileExists(Host("/out/0012AB34.DOP")));

  zvtest::ScratchDir outside;
  std::filesystem::create_directory_symlink(outside.host, Host("/away"));
  out = Archive("extract 1999-12-08 0012AB34.DOP -o 'F:\\away'", status);
  EXPECT_EQ(3, status) << out;
  ExpectHas(out, "F:\\away\\ (" + Host("/away") + "): a link leading out of the mapped drive; not followed");
  EXPECT_TRUE(std::filesystem::is_empty(outside.host));
}

TEST_F(ArchiveTool, FindTellsDayAndPart) {
  Write(vol);
  // The day is packed as years since 1980, month and day: 20, 1 and 2 make 2000-01-02. It must
  // match the folder and file name the volume is written under.
  VolumeImage later = archivetest::NewVolume((20 << 9) | (1 << 5) | 2);
  archivetest::AddMember(later, "0012AB34.DOP", Text("znovu"), false);
  // The same identifier as in the 1999 volume but another addressee, so the output shows from
  // which volume each result was read.
  archivetest::AddHeader(later, archivetest::ZasRecord(0x0012AB34u, "00000009", "0000002A"), 0x0012AB34u);
  archivetest::AddHeader(later, archivetest::ZasRecord(0x00000077u, "00000009", "0000002A"), 0x00000077u);
  Write(later, "/arch/2000/01/02c");
  int status = 0;
  // The digits are given in lower case and without leading zeros; the tool looks for 0012AB34.
  std::string out = Archive("find 12ab34", status);
  ASSERT_EQ(0, status) << out;
  ExpectHas(out, "1999-12-08 part @ (F:\\arch\\1999\\12\\08.dat): 0012AB34.DOP 0012AB34.!!! 0012AB34.!!# "
                 "0012AB34.SOU 0012AB34.ZAS\n  addressee 00000007");
  ExpectHas(out, "2000-01-02 part C (F:\\arch\\2000\\01\\02c.dat): 0012AB34.DOP 0012AB34.ZAS\n  addressee 00000009");
  // The date limits the search to one day, and 77 stands for 00000077. The volume has no other
  // file of that consignment, so its header is the single member listed.
  out = Archive("find 77 --date 2000-01-02 --json", status);
  ASSERT_EQ(0, status) << out;
  {
    const nlohmann::json f = nlohmann::json::parse(out)["found"][0];
    EXPECT_EQ("2000-01-02", f["day"]) << out;
    EXPECT_EQ("C", f["part"]) << out;
    EXPECT_EQ("F:\\arch\\2000\\01\\02c.dat", f["data"]) << out;
    EXPECT_EQ(nlohmann::json({"00000077.ZAS"}), f["members"]) << out;
    EXPECT_EQ("00000009", f["identifiers"][0]["addressee"]) << out;
  }
  // The consignment exists, but on the other day, so the search must end with 1 and not look
  // further.
  out = Archive("find 77 --date 1999-12-08", status);
  EXPECT_EQ(1, status) << out;
  ExpectHas(out, "00000077: in no volume of 1999-12-08");
}

}  // namespace
