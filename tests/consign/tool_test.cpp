// The tool's consignment commands on a post office provisioned by the tool.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures.h"
#include "frame/byte_order.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

using zvtest::RunTool;

// The post office PRAHA of the tool tests: its start-up folder, post
// office folder, a mailbox and the mail server's output queue with the
// subfolders brno.1 and other.
void Provision(const zvtest::ScratchDir& dir, const std::string& drives) {
  // The parent folders are made along the way, so /gate and /gate/vystupni need no entries of
  // their own.
  for (const char* d : {"/start", "/post", "/box", "/gate/vystupni/brno.1", "/gate/vystupni/other"})
    std::filesystem::create_directories(dir.host + d);
  zvtest::WriteHostFile(dir.host + "/coding", "ABCDEFGH12345678\n");
  int status = 0;
  std::string out = RunTool(drives +
                                "-C 'F:\\start' emi init --set PostOfficeName=PRAHA "
                                "--set-folder 'MailServerFolder=F:\\gate\\' --coding-string-file " +
                                dir.host + "/coding",
                            status);
  // A fatal failure leaves only this function, not the test that called it; that test goes on and
  // fails at its own checks.
  ASSERT_EQ(0, status) << out;
}

TEST(ConsignTool, HeaderQueueAddressesIdentifiersChanges) {
  if (!std::getenv("ZVKBX_TOOL")) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  // This prefix goes before the command's arguments and ends in a space for that reason. F: is the
  // scratch folder and Z: the host's root.
  const std::string drives = "--drives 'F=" + dir.host + ";Z=/' ";
  Provision(dir, drives);
  int status = 0;
  std::string out;

  // Zeroed first, since the raw bytes of the record are written to the file and each field not set
  // below must be 0 there.
  ZAS z{};
  z.Odesilatel = zvtest::Participant('L', "Jana", "0000002A", "PRAHA");
  z.Adresat = zvtest::Participant('L', "Petr", "00000007", "BRNO");
  // The same number in hexadecimal, 0012ab34, is the base name of the consignment's files.
  z.CisloZasilky = 0x0012AB34u;
  // A packed DOS date and time. The high word 0x2B8C splits into year 21 after 1980, month 12 and
  // day 12; the low word 0x6A21 into hour 13, minute 17 and 1 unit of two seconds. The output
  // below must therefore read 2001-12-12 13:17:02.
  z.Vytvoreno = 0x2B8C6A21u;
  z.PocetSouboru = 2;
  z.KodovaniDopisu = 2;
  zvtest::PutShort(z.Predmet, "Pozdrav");
  zvtest::WriteHostFile(dir.host + "/hdr", zvtest::Bytes(&z, sizeof z));
  UcastnikPosty me = z.Odesilatel, you = z.Adresat;
  // After the 3-byte mark each record has three 16-bit little-endian words, type, length and
  // flags, and then its body. 0x47 is 71, the size of a participant, and flag 1 marks the sender.
  // The lengths 9 and 6 are passed because the literals contain zero bytes, at which a plain C
  // string would end.
  std::string adr = std::string("ADR\0\0\x47\0\x01\0", 9) + zvtest::Bytes(&me, 71) +
                    std::string("\0\0\x47\0\0\0", 6) + zvtest::Bytes(&you, 71);
  zvtest::WriteHostFile(dir.host + "/adr", adr);
  // Each long name follows a byte with its length, in the order of the address records. \x0A is
  // the length 10 of "Petr Novak" and no line feed, and 3 + 1 + 4 + 1 + 10 makes the 19 bytes.
  zvtest::WriteHostFile(dir.host + "/ad3", std::string("AD3\x04Jana\x0APetr Novak", 19));
  // The shell quote opened here is closed by each user, after the extension or, where a command
  // takes the bare base name, by a quote alone.
  const std::string q = "'F:\\gate\\vystupni\\brno.1\\0012ab34";
  for (auto [plain, type, ext] :
       {std::tuple{"hdr", "0", ".zas'"}, {"adr", "2", ".adr'"}, {"ad3", "2", ".ad3'"}}) {
    // The header is coded with type 0 and the two address files with type 2, the type that the
    // header names in KodovaniDopisu. The coding string is the one given to Provision, so the
    // later commands can decode all three.
    out = RunTool(
        drives + "encode -t " + type + " -s ABCDEFGH12345678 -k 0 " + dir.host + "/" + plain + " " + q + ext,
        status);
    ASSERT_EQ(0, status) << out;
  }

  out = RunTool(drives + "zas show -C 'F:\\start' " + q + ".zas'", status);
  EXPECT_EQ(0, status) << out;
  for (const char* want :
       {"Predmet            \"Pozdrav\"", "CisloZasilky       0012AB34",
        "Vytvoreno          2B8C6A21  2001-12-12 13:17:02",
        "Adresat            kind L  name \"Petr\"  post office \"BRNO\"", "attached files     .!!! .!!#"})
    EXPECT_NE(std::string::npos, out.find(want)) << want << " in\n" << out;

  // The recipient's office is BRNO and the folder is brno.1, so the search has to match in spite
  // of letter case and the folder's extension.
  out = RunTool(drives + "queue find -C 'F:\\start' " + q + ".zas'", status);
  EXPECT_EQ(0, status) << out;
  EXPECT_NE(std::string::npos,
            out.find("found: F:\\gate\\vystupni\\brno.1\\ (out 6: in the subfolder of its name)"))
      << out;

  // A start folder that leaves no room for its closing backslash is refused.
  out = RunTool(drives + "zas show -C 'F:\\" + std::string(256, 'x') + "' " + q + ".zas'", status);
  EXPECT_NE(0, status) << out;
  EXPECT_NE(std::string::npos, out.find("office root too long")) << out;

  // The base name stands for the .adr and .ad3 pair. "Petr Novak" can only come from the .ad3
  // file, as the participant record says just "Petr".
  out = RunTool(drives + "adr show -C 'F:\\start' " + q + "'", status);
  EXPECT_EQ(0, status) << out;
  for (const char* want : {"new format, coding type 2, with long names",
                           "record 0: type 0, flags 0001 (sender), length 71, long name \"Jana\"",
                           "record 1: type 0, flags 0000, length 71, long name \"Petr Novak\"", "2 records"})
    EXPECT_NE(std::string::npos, out.find(want)) << want << " in\n" << out;

  out = RunTool(drives + "id next 'F:\\post' --count 3 --create", status);
  EXPECT_EQ(0, status) << out;
  unsigned a = 0, b = 0, c = 0;
  // The first identifier is not known in advance, so only the steps between the three are checked.
  // With fewer than three numbers read, the rest would still be 0 and the comparisons would mean
  // nothing.
  ASSERT_EQ(3, std::sscanf(out.c_str(), "%x %x %x", &a, &b, &c)) << out;
  EXPECT_EQ(a + 1, b);
  EXPECT_EQ(b + 1, c);

  std::string records;
  for (std::uint32_t id = 1; id <= 2; ++id) {
    // A change record has 16 bytes: its number at 0, the message number at 8 and the 16-bit change
    // at 12. The bytes not set stay 0, and two records make the 32 bytes reported below.
    std::string r(16, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(r.data());
    zv::frame::PutLE32(p, id);
    zv::frame::PutLE32(p + 8, 0x0012AB34u);
    zv::frame::PutLE16(p + 12, 16);
    records += r;
  }
  zvtest::WriteHostFile(dir.host + "/box/changes.cha", records);
  // The last change number is 4 little-endian bytes and agrees with the id of the second record
  // above.
  zvtest::WriteHostFile(dir.host + "/box/changes.loc", std::string("\x02\0\0\0", 4));
  out = RunTool(drives + "changes show 'F:\\box'", status);
  EXPECT_EQ(0, status) << out;
  for (const char* want : {"changes.loc: last change 2", "changes.cha: 32 bytes, 2 records",
                           "ChangeID        2  0  MessageID 0012AB34  change 16  extra 0"})
    EXPECT_NE(std::string::npos, out.find(want)) << want << " in\n" << out;
}

// A header's post office names the queue subfolder; control bytes in it
// (here a terminal escape sequence) are shown escaped, never sent raw.
TEST(ConsignTool, QueueFindEscapesTheHeadersNames) {
  if (!std::getenv("ZVKBX_TOOL")) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  const std::string drives = "--drives 'F=" + dir.host + ";Z=/' ";
  Provision(dir, drives);
  ZAS z{};
  z.Odesilatel = zvtest::Participant('L', "Jana", "0000002A", "PRAHA");
  // Two ways to begin a terminal control sequence: ESC with a bracket, and the single byte 0x9B,
  // which many terminals take for the same thing.
  z.Adresat = zvtest::Participant('L', "Petr", "00000007", "B\x1B[2J\x9BO");
  z.CisloZasilky = 0x0012AB35u;
  zvtest::WriteHostFile(dir.host + "/hdr", zvtest::Bytes(&z, sizeof z));
  int status = 0;
  std::string out = RunTool(drives + "encode -t 0 -s ABCDEFGH12345678 -k 0 " + dir.host +
                                "/hdr 'F:\\gate\\vystupni\\other\\0012ab35.zas'",
                            status);
  ASSERT_EQ(0, status) << out;
  out = RunTool(drives + "queue find -C 'F:\\start' 'F:\\gate\\vystupni\\other\\0012ab35.zas'", status);
  // A post office name with control bytes is no error for the search; it still ends with status 0.
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ(std::string::npos, out.find('\x1B')) << out;
  // The letter shown for 0x9B is U+0164, in UTF-8 the bytes C5 A4. A raw 0x9B in the output could
  // therefore only be the unconverted byte.
  EXPECT_EQ(std::string::npos, out.find('\x9B')) << out;
  // 0x9B is a letter of the post office's set: shown in UTF-8.
  EXPECT_NE(std::string::npos, out.find("subfolder name \"B\\x1B[2J\u0164O\"")) << out;
}

}  // namespace

namespace {

// --json gives the texts of a header and of an address file themselves:
// control bytes with JSON's own escapes, letters of the post office's set
// (code page 852) in UTF-8. The text form escapes them for the terminal.
TEST(ConsignTool, JsonCarriesTheTextsThemselves) {
  if (!std::getenv("ZVKBX_TOOL")) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  const std::string drives = "--drives 'F=" + dir.host + ";Z=/' ";
  Provision(dir, drives);
  // "Šťastný" is E6 9C A0 E7 E5 EC in code page 852; ř is FD.
  ZAS z{};
  // The literal is split after \x9C because the next letter, a, is a hexadecimal digit and would
  // be taken into the escape.
  z.Odesilatel = zvtest::Participant('L', "\xE6\x9C" "astn\xEC", "0000002A", "PRAHA", "a\tb\xFD@x.cz");
  z.Adresat = zvtest::Participant('L', "Petr", "00000007", "BRNO");
  z.CisloZasilky = 0x0012AB36u;
  z.KodovaniDopisu = 255;
  zvtest::PutShort(z.Predmet, "Cena\t5\x01 K\x9F");  // č is 9F
  // The record is stored as it is, without the encode command, so the commands below are given
  // --plain.
  zvtest::WriteHostFile(dir.host + "/box/0012ab36.zas", zvtest::Bytes(&z, sizeof z));
  UcastnikPosty me = z.Odesilatel, you = z.Adresat;
  // No .ad3 file is written, so the name that adr show gives must come from the 71-byte record
  // itself.
  zvtest::WriteHostFile(dir.host + "/box/0012ab36.adr", std::string("ADR\0\0\x47\0\x01\0", 9) + zvtest::Bytes(&me, 71) +
                                                           std::string("\0\0\x47\0\0\0", 6) + zvtest::Bytes(&you, 71));
  int status = 0;
  std::string out = RunTool(drives + "zas show --plain 'F:\\box\\0012ab36.zas' 2>/dev/null", status);
  ASSERT_EQ(0, status) << out;
  // The escape ends after two digits: \x09 is the tab and the 5 after it belongs to the subject.
  EXPECT_NE(std::string::npos, out.find("\"Cena\\x095\\x01 K\u010D\"")) << out;
  // Standard error is dropped so that nothing but the JSON document reaches the parser.
  out = RunTool(drives + "zas show --plain 'F:\\box\\0012ab36.zas' --json 2>/dev/null", status);
  ASSERT_EQ(0, status) << out;
  EXPECT_NE(std::string::npos, out.find(R"("Cena\t5\u0001 Kč")")) << out;
  // The output is an array with an element for each file shown; one file was named, so its header
  // is in element 0.
  nlohmann::json doc = nlohmann::json::parse(out)[0]["header"];
  EXPECT_EQ("Cena\t5\x01 Kč", doc["Predmet"]) << out;
  EXPECT_EQ("Šťastný", doc["Odesilatel"]["name"]) << out;
  EXPECT_EQ("a\tbř@x.cz", doc["Odesilatel"]["address"]) << out;

  out = RunTool(drives + "zas list --plain 'F:\\box' --json 2>/dev/null", status);
  ASSERT_EQ(0, status) << out;
  doc = nlohmann::json::parse(out);
  // An empty list has no element 0 to compare, so the test ends here instead.
  ASSERT_FALSE(doc["consignments"].empty()) << out;
  EXPECT_EQ("Cena\t5\x01 Kč", doc["consignments"][0]["subject"]) << out;

  out = RunTool(drives + "adr show --plain 'F:\\box\\0012ab36' --json 2>/dev/null", status);
  ASSERT_EQ(0, status) << out;
  doc = nlohmann::json::parse(out);
  EXPECT_EQ("a\tbř@x.cz", doc["records"][0]["participant"]["address"]) << out;
  EXPECT_EQ("Šťastný", doc["records"][0]["participant"]["name"]) << out;
  out = RunTool(drives + "adr show --plain 'F:\\box\\0012ab36' 2>/dev/null", status);
  // The same address in the text form: the tab is escaped, while ř is a printable letter and
  // stays.
  EXPECT_NE(std::string::npos, out.find("a\\x09bř@x.cz")) << out;
}

}  // namespace
