// The tool's delivery commands on a post office provisioned by the tool.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

using zvtest::RunTool;

// Runs the command line tool as a process of its own against a scratch folder mapped as drive F:,
// and judges it by exit status, printed text or JSON, and the files it leaves. SetUp makes the
// folders and has the tool write the settings into F:\start; later commands that need them name
// the same folder with -C. The tests then go through notices, links out of the drive, letters,
// receipts and listings. Without ZVKBX_TOOL in the environment they are skipped.
struct DeliveryToolTest : ::testing::Test {
  zvtest::ScratchDir dir;
  // Built from dir.host, so dir has to be declared before it. The blank at the end separates it
  // from the command appended to it.
  std::string drives = "--drives 'F=" + dir.host + ";Z=/' ";
  std::string start = " -C 'F:\\start' ";
  void SetUp() override {
    if (!std::getenv("ZVKBX_TOOL")) GTEST_SKIP() << "ZVKBX_TOOL not set";
    // The mailbox of user 2A exists, that of 2B does not; the notice test needs both cases.
    for (const char* d : {"/start", "/post/0000002a", "/box", "/gate", "/support", "/in"})
      std::filesystem::create_directories(dir.host + d);
    zvtest::WriteHostFile(dir.host + "/coding", "ABCDEFGH12345678\n");
    int status = 0;
    std::string out = RunTool(drives +
                                  "-C 'F:\\start' emi init --set PostOfficeName=PRAHA --set-folder 'PostOfficeFolder=F:\\post\\' "
                                  "--set-folder 'MailBoxFolder=F:\\box\\' --set-folder 'MailServerFolder=F:\\gate\\' "
                                  "--coding-string-file " + dir.host + "/coding",
                              status);
    // A fatal failure in SetUp keeps the test body from running on a post office that was not set
    // up.
    ASSERT_EQ(0, status) << out;
  }
  bool Has(const std::string& out, const std::string& what) { return out.find(what) != std::string::npos; }
};

TEST_F(DeliveryToolTest, NoticeSendAndShow) {
  int status = 0;
  std::string out = RunTool(drives + "notice send 2A 'Ahoj Jano'" + start, status);
  EXPECT_EQ(0, status) << out;
  // The short 2A names the folder 0000002a, filled up to eight digits in lower case.
  EXPECT_TRUE(Has(out, "written into F:\\post\\0000002a\\pkbx.msg")) << out;
  out = RunTool(drives + "notice send 2A 'Podruhe'" + start, status);
  EXPECT_EQ(0, status) << out;
  out = RunTool(drives + "notice show 'F:\\post\\0000002a'", status);
  EXPECT_EQ(0, status) << out;
  EXPECT_TRUE(Has(out, "  Ahoj Jano\n")) << out;
  EXPECT_TRUE(Has(out, "2 notice(s)")) << out;
  out = RunTool(drives + "notice show 'F:\\post\\0000002a' --json", status);
  EXPECT_EQ(0, status) << out;
  // Index 1 is the second notice sent, so a new notice is added after the earlier ones and does
  // not replace them.
  EXPECT_EQ("Podruhe", nlohmann::json::parse(out)["notices"][1]["message"]) << out;
  out = RunTool(drives + "notice send 2B 'Nikdo'" + start, status);
  EXPECT_EQ(3, status) << out;
  out = RunTool(drives + "notice show 'F:\\post\\0000002b'", status);
  EXPECT_EQ(3, status) << out;
}

// The tool reaches the files of the post office as the library does: what a
// link leading out of the mapped drive points at is not read or listed.
TEST_F(DeliveryToolTest, NothingIsReadThroughALinkLeadingOut) {
  int status = 0;
  std::string out = RunTool(drives + "notice send 2A 'Tajne'" + start, status);
  ASSERT_EQ(0, status) << out;
  zvtest::ScratchDir outside;
  // A real notice is moved outside and linked back, so that its text would be shown if the tool
  // followed the link.
  std::filesystem::rename(dir.host + "/post/0000002a/pkbx.msg", outside.host + "/pkbx.msg");
  std::filesystem::create_symlink(outside.host + "/pkbx.msg", dir.host + "/post/0000002a/pkbx.msg");
  out = RunTool(drives + "notice show 'F:\\post\\0000002a'", status);
  EXPECT_EQ(3, status) << out;
  EXPECT_FALSE(Has(out, "Tajne")) << out;

  // A folder of headers outside, as a folder to list and as a queue.
  std::filesystem::create_directories(outside.host + "/q");
  // A file of the full header size, 430 bytes, so that its length gives no reason to leave it out
  // of a list.
  zvtest::WriteHostFile(outside.host + "/q/0012ab34.zas", std::string(430, '\0'));
  std::filesystem::create_directory_symlink(outside.host + "/q", dir.host + "/box/away");
  out = RunTool(drives + "zas list 'F:\\box\\away'" + start, status);
  EXPECT_EQ(3, status) << out;
  EXPECT_TRUE(Has(out, "a link leading out of the mapped drive")) << out;
  std::filesystem::create_directories(dir.host + "/gate/vystupni");
  std::filesystem::create_directory_symlink(outside.host + "/q", dir.host + "/gate/vystupni/away");
  out = RunTool(drives + "queue list" + start, status);
  // Here the link is passed over in silence, whereas a folder named outright on the command line
  // is refused with a message.
  EXPECT_FALSE(Has(out, "away")) << out;
}

TEST_F(DeliveryToolTest, LetterNewAndSize) {
  int status = 0;
  std::string out = RunTool(drives + "letter new --user 2A --name Jana --first" + start, status);
  EXPECT_EQ(0, status) << out;
  EXPECT_TRUE(Has(out, "name \"Jana\"  post office \"PRAHA\"")) << out;
  EXPECT_TRUE(Has(out, "Priznaky2          01")) << out;
  out = RunTool(drives + "letter new --user 2A --json" + start, status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ("0000002A", nlohmann::json::parse(out)["Odesilatel"]["id"]) << out;

  ZAS z{};
  z.CisloZasilky = 0x77;
  z.Priznaky = ZAS_FLAG_LETTER;
  zvtest::WriteHostFile(dir.host + "/in/00000077.zas", zvtest::Bytes(&z, sizeof z));
  // Ten bytes, the size the command must report for the letter; no attached file is written, so
  // that line says 0.
  zvtest::WriteHostFile(dir.host + "/in/00000077.dop", "ten bytes!");
  out = RunTool(drives + "letter size 00000077 2 --message-folder 'F:\\in'" + start, status);
  EXPECT_EQ(0, status) << out;
  EXPECT_TRUE(Has(out, "letter           10 bytes\nattached files   0 bytes\n")) << out;
  // The JSON is printed even though the command fails: it carries the result 118 and the size 0
  // beside the exit status 2.
  out = RunTool(drives + "letter size 00000077 4 --json" + start, status);
  EXPECT_EQ(2, status) << out;
  EXPECT_EQ(118, nlohmann::json::parse(out)["letter"]["result"]) << out;
  EXPECT_EQ(0, nlohmann::json::parse(out)["letter"]["size"]) << out;
}

TEST_F(DeliveryToolTest, ReceiptAndListing) {
  ZAS z{};
  // The sender's office BRNO is not the PRAHA set up above, so the receipt cannot be recorded here
  // and leaves as a confirmation in the output queue.
  z.Odesilatel = zvtest::Participant('L', "Petr", "00000007", "BRNO");
  z.Adresat = zvtest::Participant('L', "Jana", "0000002A", "PRAHA");
  z.CisloZasilky = 0x500;
  zvtest::WriteHostFile(dir.host + "/in/00000500.zas", zvtest::Bytes(&z, sizeof z));
  int status = 0;
  std::string out = RunTool(drives + "receipt 'F:\\in\\00000500.zas' 'F:\\in' --plain --user 2A" + start, status);
  EXPECT_EQ(0, status) << out;
  EXPECT_TRUE(Has(out, "confirmation queued in the output queue")) << out;
  int headers = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.host + "/gate/vystupni"))
    headers += e.path().extension() == ".zas";
  EXPECT_EQ(1, headers);
  // No header of this number was written, and a missing input file gives status 3.
  out = RunTool(drives + "receipt 'F:\\in\\00000501.zas' 'F:\\in' --plain" + start, status);
  EXPECT_EQ(3, status) << out;

  // The support folder is empty. Finding nothing gives status 1, apart from the 2 of a refused
  // argument below.
  out = RunTool(drives + "listing find K L --support 'F:\\support'" + start, status);
  EXPECT_EQ(1, status) << out;
  EXPECT_TRUE(Has(out, "no listing of these keys")) << out;
  // The second key has nine characters, one more than a key may have.
  out = RunTool(drives + "listing find K 123456789" + start, status);
  EXPECT_EQ(2, status) << out;
  EXPECT_TRUE(Has(out, "at most 8 characters")) << out;
}

}  // namespace
