// The tool provisions a post office that the library then reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

using zvtest::RunTool;

TEST(Tool, InitShowAndFolders) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  for (const char* d : {"/start", "/post", "/gate"}) std::filesystem::create_directories(dir.host + d);
  zvtest::WriteHostFile(dir.host + "/coding", "Sixteen-chars-ok\n");
  const std::string drives = "--drives 'F=" + dir.host + ";Z=/' ";
  int status = 0;
  std::string out = RunTool(drives + "emi init 'F:\\start' --mail-type SM --set PostOfficeName=BRNO "
                                 "--folder 'PostOfficeFolder=F:\\post' --folder 'AdresarSGate=F:\\gate' "
                                 "--rights 1A=4 --coding-string-file " + dir.host + "/coding",
                        status);
  ASSERT_EQ(status, 0) << out;
  out = RunTool(drives + "emi show --json 'F:\\start'", status);
  ASSERT_EQ(status, 0) << out;
  for (const char* want : {"\"mail_type_code\": \"SM \"", "\"PostOfficeName\": \"BRNO\"", "\"coding_string_length\": 16",
                           "\"user\": \"0x0000001A\", \"rights\": \"0x0004\"", "\"AdresarSGate\": \"F:\\\\gate\""})
    EXPECT_NE(out.find(want), std::string::npos) << want << " in\n" << out;
  EXPECT_EQ(out.find("Sixteen"), std::string::npos) << "the coding string is not shown";
  out = RunTool(drives + "folders --start 'F:\\start'", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("PostOfficeFolder         F:\\post\\"), std::string::npos) << out;
  EXPECT_NE(out.find("MailServerFolder         F:\\gate\\"), std::string::npos) << out;
  out = RunTool(drives + "emi init 'F:\\start'", status);
  EXPECT_NE(status, 0) << "an existing pkbx.emi is kept: " << out;
}

}  // namespace
