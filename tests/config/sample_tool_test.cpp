// zvkbx sample: the sample post office is written and read back through
// the library, under the default drive map and under a mapped drive, and a
// second run does not write over it unasked.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using zvtest::RunTool;

// The line of `out` that starts with `start`, or empty.
std::string LineStarting(const std::string& out, const std::string& start) {
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    if (out.compare(at, start.size(), start) == 0) return out.substr(at, end - at);
    at = end + 1;
  }
  return {};
}

std::size_t Count(const std::string& out, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
  return n;
}

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST(SampleTool, WritesAndReadsBackThePostOffice) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir scratch;
  const std::string host = fs::canonical(scratch.host).string();
  struct Row {
    const char* name;
    std::string drives;  // the tool's --drives option
    std::string dir;     // DIR, a host path
    std::string win;     // DIR in Windows form, no final backslash
  };
  const std::vector<Row> rows = {
      {"default map", "--drives 'Z=/' ", host + "/po", "Z:" + Backslashed(host) + "\\po"},
      {"drive F", "--drives 'F=" + host + ";Z=/' ", host + "/f/po", "F:\\f\\po"},
  };
  std::string lines;  // the output of the last row
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int status = 0;
    std::string out = RunTool(row.drives + "sample '" + row.dir + "'", status);
    ASSERT_EQ(status, 0) << out;
    const std::string& w = row.win;
    for (const std::string& want : std::vector<std::string>{
             "sample post office PRAHA in " + row.dir + " (" + w + "\\)", "post office: PRAHA",
          "coding string: 16 characters", "PostOfficeFolder         " + w + "\\post\\",
          "MailBoxFolder            " + w + "\\boxes\\", "MailServerFolder         " + w + "\\gate\\",
          "InternetExchangeFolder   " + w + "\\inetx\\",
          "folder             " + w + "\\post\\00000007\\  (key of user 00000007)",
          "folder             " + w + "\\gate\\vystupni\\internet.1\\  (common key)",
          "Predmet            \"Meeting on Monday\"", "Predmet            \"Price list\"",
          "Adresat            kind I  name \"Eva Dvorakova\"",
          "Internet address of 0000002A: jana.novakova@praha.example",
          w + "\\post\\00000007\\changes.loc: last change 1"})
      EXPECT_NE(std::string::npos, out.find(want)) << want << " in\n" << out;
    // Each user found by mailbox name, and the name found again by the
    // identifier the first look-up gave.
    for (const std::vector<std::string>& user :
         {std::vector<std::string>{"  NOVAKOVA ", "0000002A", "Jana Novakova", "NOVAKOVA", "registered"},
          {"  SVOBODA ", "00000007", "Petr Svoboda", "SVOBODA", "registered"},
          {"  SEKRETARIAT ", "SEKR01", "Sekretariat", "SEKRETARIAT"}}) {
      std::string line = LineStarting(out, user[0]);
      for (const std::string& part : user) EXPECT_NE(std::string::npos, line.find(part)) << part << " in \"" << line << "\"\n" << out;
    }
    EXPECT_EQ(2u, Count(out, "430 bytes, as written")) << out;
    // Then the life of a consignment, each step checked against the files
    // it should change.
    for (const char* want : {"\n[1] run 1: Jana Novakova's client\n", "zvZaArchivujZasilku", "zvZapisPrijetiDoPOTu",
                             "zvZapisNastaveniKtehoBituDoZASu", "zvJeSeznam", "\n[23] run 2: the Internet gateway\n",
                             "\n[26] run 2: Jana Novakova's client\n",
                             "every step changed the files it should, and only those"})
      EXPECT_NE(std::string::npos, out.find(want)) << want << " in\n" << out;
    EXPECT_EQ(std::string::npos, out.find("PROBLEM")) << out;
    lines = out;
  }

  // The mailbox header is coded with its owner's key: another reader of the
  // tool reads it with that key and not with the common one.
  const Row& row = rows[1];
  const std::string drawn = LineStarting(lines, "  drawn ");
  ASSERT_GE(drawn.size(), 16u) << lines;
  const std::string header = drawn.substr(8, 8) + ".zas";
  ASSERT_TRUE(fs::exists(row.dir + "/post/00000007/" + header)) << header;
  const std::string zas = "'" + row.win + "\\post\\00000007\\" + header + "'";
  const std::string start = " -C '" + row.win + "\\start' ";
  int status = 0;
  std::string out = RunTool(row.drives + "zas show" + start + "--user 00000007 " + zas, status);
  EXPECT_NE(std::string::npos, out.find("Predmet            \"Meeting on Monday\"")) << out;
  out = RunTool(row.drives + "zas show" + start + "--common " + zas, status);
  EXPECT_EQ(std::string::npos, out.find("Meeting on Monday")) << out;

  // A second run into the same folder is refused; with --force it writes
  // the sample again, and the mailbox's change log goes on (after the
  // sample's change and the four of the lifecycle in Petr's mailbox).
  out = RunTool(row.drives + "sample '" + row.dir + "'", status);
  EXPECT_EQ(status, 3) << out;
  EXPECT_NE(std::string::npos, out.find("is not empty (use --force")) << out;
  EXPECT_EQ(std::string::npos, out.find("sample post office")) << out;
  out = RunTool(row.drives + "sample --force '" + row.dir + "'", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(std::string::npos, out.find("changes.loc: last change 6")) << out;
}

// With --json the same read-back and lifecycle come as one document.
TEST(SampleTool, JsonHoldsTheReadBackAndTheLifecycle) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir scratch;
  const std::string host = fs::canonical(scratch.host).string();
  int status = 0;
  const std::string out = RunTool("--drives 'F=" + host + ";Z=/' sample --json '" + host + "/po'", status);
  ASSERT_EQ(status, 0) << out;
  nlohmann::json doc;
  ASSERT_NO_THROW(doc = nlohmann::json::parse(out)) << out;
  EXPECT_EQ(doc["post_office"], "PRAHA");
  EXPECT_EQ(doc["folder"], host + "/po");
  EXPECT_EQ(doc["folder_windows"], "F:\\po\\");
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["emi"]["coding_string_length"], 16);
  EXPECT_EQ(doc["emi"]["settings"]["PostOfficeName"], "PRAHA");
  EXPECT_EQ(doc["folders"]["PostOfficeFolder"], "F:\\po\\post\\");
  EXPECT_EQ(std::string::npos, out.find("\"coding_string\"")) << out;

  const nlohmann::json& users = doc["users"]["users"];
  ASSERT_EQ(3u, users.size()) << users.dump();
  EXPECT_EQ(users[0]["identifier"], "0000002A");
  EXPECT_EQ(users[0]["registered"], true);
  EXPECT_EQ(users[1]["full_name"], "Petr Svoboda");
  EXPECT_EQ(users[2]["identifier"], "SEKR01");
  EXPECT_EQ(users[2]["file"], "pkbx.ses");
  EXPECT_EQ(doc["users"]["internet_address"]["address"], "jana.novakova@praha.example");

  // The identifiers drawn are the numbers of the two headers read back, the
  // one in Petr's mailbox with his key, the queued one with the common key,
  // and of the record in his change log.
  const nlohmann::json& drawn = doc["identifiers"]["drawn"];
  ASSERT_EQ(2u, drawn.size());
  EXPECT_EQ(doc["identifiers"]["counter"], drawn[1]);
  const nlohmann::json& headers = doc["headers"];
  ASSERT_EQ(2u, headers.size());
  EXPECT_EQ(headers[0]["folder"], "F:\\po\\post\\00000007\\");
  EXPECT_EQ(headers[0]["key"], "user");
  EXPECT_EQ(headers[0]["key_user"], "00000007");
  EXPECT_EQ(headers[1]["folder"], "F:\\po\\gate\\vystupni\\internet.1\\");
  EXPECT_EQ(headers[1]["key"], "common");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(headers[i]["as_written"], true) << i;
    EXPECT_EQ(headers[i]["header"]["CisloZasilky"], drawn[i]) << i;
  }
  EXPECT_EQ(headers[0]["header"]["Predmet"], "Meeting on Monday");
  EXPECT_EQ(headers[1]["header"]["Adresat"]["address"], "eva@example.org");
  EXPECT_EQ(doc["change_log"]["last_change"], 1);
  ASSERT_EQ(1u, doc["change_log"]["records"].size());
  EXPECT_EQ(doc["change_log"]["records"][0]["MessageID"], drawn[0]);

  // Every step numbered in turn, without problems, its changes as kind,
  // path and size; drawing an identifier changes the counter.
  const nlohmann::json& life = doc["lifecycle"];
  EXPECT_EQ(life["steps_with_problems"], 0);
  const nlohmann::json& steps = life["steps"];
  ASSERT_EQ(26u, steps.size());
  EXPECT_EQ(steps[0]["program"], "run 1: Jana Novakova's client");
  EXPECT_EQ(steps[25]["program"], "run 2: Jana Novakova's client");
  bool counted = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i]["number"], i + 1);
    EXPECT_TRUE(steps[i]["problems"].empty()) << steps[i].dump();
    EXPECT_FALSE(steps[i]["calls"].empty()) << i;
    for (const nlohmann::json& c : steps[i]["changes"]) {
      EXPECT_NE(std::string::npos, std::string("+~-").find(c["kind"].get<std::string>())) << c.dump();
      EXPECT_TRUE(c["size"].is_number()) << c.dump();
      counted |= c["path"] == "post/pkbx.lzs" && c["kind"] == "~" && c["size"] == 4;
    }
  }
  EXPECT_TRUE(counted) << steps.dump();
}

TEST(SampleTool, WithoutDirMakesAFreshFolderEachRun) {
  if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir scratch;
  const std::string host = fs::canonical(scratch.host).string();
  const char* was = std::getenv("TMPDIR");
  const std::string saved = was ? was : "";
  setenv("TMPDIR", host.c_str(), 1);
  std::string outs[2];
  int status[2] = {};
  for (int run = 0; run < 2; ++run) outs[run] = RunTool("--drives 'Z=/' sample", status[run]);
  if (was)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(host)) {
    made.push_back(e.path().filename().string());
    EXPECT_TRUE(fs::exists(e.path() / "start" / "pkbx.emi")) << e.path();
  }
  ASSERT_EQ(2u, made.size()) << outs[0] << outs[1];
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(status[run], 0) << outs[run];
    EXPECT_NE(std::string::npos, outs[run].find("sample post office PRAHA in " + host + "/zvkbx-sample-")) << outs[run];
  }
}

}  // namespace
