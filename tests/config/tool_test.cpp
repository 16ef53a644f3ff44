// The tool provisions a post office that the library then reads.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/gateway_info.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

using zvtest::RunTool;

// Runs the tool as a user would, through a shell command line, on a scratch folder mapped as drive
// F:. The first test writes a configuration with emi init, then reads it back with emi show and
// folders. The second converts bytes with charset, then provisions a gateway folder, writes a
// description file into it and has gateway show print it. In both, emi init has to succeed before
// the commands that read the start-up folder.
TEST(Tool, InitShowAndFolders) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  for (const char* d : {"/start", "/post", "/gate"}) std::filesystem::create_directories(dir.host + d);
  // The file holds 16 characters and a newline; the length of 16 expected below shows that the
  // newline is not taken into the coding string.
  zvtest::WriteHostFile(dir.host + "/coding", "Sixteen-chars-ok\n");
  const std::string drives = "--drives 'F=" + dir.host + ";Z=/' ";
  int status = 0;
  std::string out = RunTool(drives + "-C 'F:\\start' emi init --mail-type SM --set PostOfficeName=BRNO "
                                 "--set-folder 'PostOfficeFolder=F:\\post' --set-folder 'AdresarSGate=F:\\gate' "
                                 "--rights 1A=4 --coding-string-file " + dir.host + "/coding",
                        status);
  ASSERT_EQ(status, 0) << out;
  out = RunTool(drives + "-C 'F:\\start' emi show --json", status);
  ASSERT_EQ(status, 0) << out;
  const nlohmann::json emi = nlohmann::json::parse(out);
  // The two letters given come back padded with a space to three characters.
  EXPECT_EQ("SM ", emi["mail_type_code"]) << out;
  EXPECT_EQ("BRNO", emi["settings"]["PostOfficeName"]) << out;
  EXPECT_EQ(16, emi["coding_string_length"]) << out;
  // The user was given as 1A and is listed with eight digits.
  EXPECT_EQ(nlohmann::json::parse(R"([{"user": "0000001A", "rights": 4}])"), emi["rights"]) << out;
  EXPECT_EQ("F:\\gate", emi["folders"]["AdresarSGate"]) << out;
  EXPECT_EQ(out.find("Sixteen"), std::string::npos) << "the coding string is not shown";
  out = RunTool(drives + "folders -C 'F:\\start'", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("PostOfficeFolder         F:\\post\\"), std::string::npos) << out;
  // The folder set as AdresarSGate appears here as MailServerFolder, and with a final backslash
  // that neither the option nor emi show has.
  EXPECT_NE(out.find("MailServerFolder         F:\\gate\\"), std::string::npos) << out;
  out = RunTool(drives + "-C 'F:\\start' emi init", status);
  EXPECT_NE(status, 0) << "an existing pkbx.emi is kept: " << out;
}

// charset converts stdin byte by byte; gateway show prints the merged record
// of a gateway of a post office the tool provisioned.
TEST(Tool, CharsetAndGatewayShow) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  zvtest::WriteHostFile(dir.host + "/in852", std::string("\x9F\x82\xA7\x80 A\xB0\n"));
  zvtest::WriteHostFile(dir.host + "/in1250", std::string("\xC8\x95\n"));
  // The first input byte, 0x9F, shows the modes: --to 4 makes it 0xE8, --approximate makes it a
  // plain c, and --to 2 leaves it alone. The byte 0xB0 becomes 0x7F under --to 4 even with
  // --approximate, but passes through --to 0 unchanged.
  struct Row {
    const char* args;
    std::string want;
  } rows[] = {
      {"charset --to 4 < in852", "\xE8\xE9\x9E\xC7 A\x7F\n"},
      {"charset --to 4 --approximate < in852", "cezC A\x7F\n"},
      {"charset --to 0 < in852", "cezC A\xB0\n"},
      {"charset --to 2 < in852", "\x9F\x82\xA7\x80 A\xB0\n"},
      {"charset --from 4 < in1250", "\xAC\xFE\n"},
  };
  for (const Row& r : rows) {
    // The rows redirect from a bare file name, so the shell must first change to the scratch
    // folder.
    zvtest::ToolRun run = zvtest::RunTool(std::string(r.args), "cd '" + dir.host + "' &&");
    EXPECT_EQ(run.status, 0) << r.args << ": " << run.out;
    EXPECT_EQ(run.out, r.want) << r.args;
  }
  EXPECT_NE(zvtest::RunTool("charset < in852", "cd '" + dir.host + "' &&").status, 0) << "no direction given";

  using namespace zv::config;
  for (const char* d : {"/start", "/gate"}) std::filesystem::create_directories(dir.host + d);
  const std::string drives = "--drives 'F=" + dir.host + ";Z=/' ";
  int status = 0;
  std::string out = RunTool(drives + "-C 'F:\\start' emi init --set-folder 'MailServerFolder=F:\\gate'", status);
  ASSERT_EQ(status, 0) << out;
  std::vector<std::uint8_t> gou(kGinSize, 0);
  PutText(gou.data(), kGinVersion, "2.00");
  Put(gou.data(), kGinKind, 1);
  Put(gou.data(), kGinOptions, 0x0001);
  PutSigned(gou.data(), kGinLimit1, 500);
  PutSigned(gou.data(), kGinLimit2, -1);
  // Index 2 is the third cell of the first row, hence the expected "..1.....", where a zero cell
  // prints as a dot.
  gou[kGinMatrixA + 2] = 1;
  zvtest::WriteHostFile(dir.host + "/gate/smtp.gou", std::string(gou.begin(), gou.end()));
  // The name is given in capitals although the file is smtp.gou, so the case of the gateway name
  // must not matter.
  out = RunTool(drives + "gateway show SMTP -C 'F:\\start'", status);
  ASSERT_EQ(status, 0) << out;
  for (const char* want : {"kind: 1\n", "options: 0x0001\n", "limits: 500 -1\n", "matrix A:\n  ..1....."})
    EXPECT_NE(out.find(want), std::string::npos) << want << " in\n" << out;
  // No description was written for fax, so the command must fail and name the gateway.
  out = RunTool(drives + "gateway show fax -C 'F:\\start'", status);
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(out.find("no usable description of gateway fax"), std::string::npos) << out;
}

}  // namespace
