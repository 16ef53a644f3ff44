// The zvkbx user, address and internet-config commands, run as a program.
#include <gtest/gtest.h>


#include <cstdlib>
#include <string>

#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

struct Result {
  int code;
  std::string out;
};

Result Tool(const std::string& drives, const std::string& args) {
  zvtest::ToolRun r = zvtest::RunTool(args, "ZVKBX_DRIVES='" + drives + "'");
  return {r.status, r.out};
}

// The steps share one scratch folder and build on each other, so their order matters. The first
// x400 lookup expects exit code 1 because no step has written pkbx.x4a yet; the set after it
// creates the file. Item 26 is looked up again after a separate command has set item 11, which
// shows that the second write keeps the first.
TEST(UsersTool, ProvisionAndLookUp) {
  if (!std::getenv("ZVKBX_TOOL")) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  // P is the scratch folder, and every step names it as the office root with -C.
  std::string drives = "P=" + dir.host + ";Z=/";
  struct Step {
    std::string args;
    int code;
    std::string expect;  // a line the output must hold
  } steps[] = {
      {"user add 0001002A --text alice --mailbox ALICE --full-name 'Alice Novak'", 0, "listed in pkbx.acc"},
      {"user add S0000001 --mailbox POSTA --full-name 'Posta Praha' --file ses", 0, "listed in pkbx.ses"},
      {"user check 1002a", 0, "0001002A: registered (0)"},
      {"user check 1002b", 1, "not registered (1)"},
      {"user id posta", 0, "S0000001  Posta Praha"},
      {"user id ALICE --acc", 0, "0001002A  Alice Novak"},
      {"user name s0000001", 0, "POSTA"},
      {"address set internet 0001002A --address 'jan.novak, x'", 0, "entry of 0001002A written"},
      {"address internet 0001002a", 0, "Internet address of 0001002A: \"jan.novak\""},
      {"address set mhs 0001002A --name jnovak --comment 'Jan Novak'", 0, "written"},
      {"address mhs 0001002A --mhs-domain DOMENA", 0, "\"jnovak@DOMENA (Jan Novak)\""},
      {"address x400 0001002A", 1, "a file of the directory is missing (1)"},
      {"address set x400 0001002A --item 3=CZ --item 26=Novak", 0, "pkbx.x4a: entry of 0001002A written"},
      {"address set x400 0001002A --item 11=PRAHA", 0, "written"},
      {"address x400 0001002a", 0, "item 26: \"Novak\""},
      {"address x400 0001002a", 0, "item 11: \"PRAHA\""},
      {"address set x400 0001002A --item 18=ABCD", 2, "item 18 holds up to 3 characters"},
      {"internet-config show", 0, "pkbx.int: missing, the default record"},
  };
  // The expected text may stand anywhere in the output. EXPECT lets the loop go on after a failed
  // step, so one early failure can bring down the steps that depend on it; look at the first one
  // reported.
  for (const Step& s : steps) {
    Result r = Tool(drives, s.args + " -C 'P:\\'");
    EXPECT_EQ(r.code, s.code) << s.args << "\n" << r.out;
    EXPECT_NE(r.out.find(s.expect), std::string::npos) << s.args << " gave:\n" << r.out;
  }
}

}  // namespace
