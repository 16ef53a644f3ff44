// The contract every zvkbx command keeps, run on the sample post office:
// exit statuses and first lines for good, wrong and missing arguments,
// hexadecimal identifiers, "-" for standard input and output, JSON that
// parses, and names converted between UTF-8 and the post office's set.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/run_tool.h"
#include "support/test_env.h"
#include "zvkbx/consign.h"

namespace {

namespace fs = std::filesystem;
using zvtest::ReadHostFile;

// Replaces every "{KEY}" of `text` by its value.
std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  // Pairs are applied in their order, and after each replacement the search starts again at the
  // front. A value must therefore never contain its own key in braces, or the inner loop would not
  // end; a later key inside a value is filled in as well. The 2 added to the key's length covers
  // the braces: "{Q}" takes out three characters.
  for (const auto& [key, value] : values)
    for (std::size_t at; (at = text.find("{" + key + "}")) != std::string::npos;) text.replace(at, key.size() + 2, value);
  return text;
}

// Without a newline find gives npos and the whole text is returned; an empty output gives an empty
// line.
std::string FirstLine(const std::string& out) { return out.substr(0, out.find('\n')); }

// A fresh sample post office under P:\s\ (P: a scratch folder).
class ToolContract : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test gets a post office of its own and
  // nothing one test writes is seen by the next. A failed ASSERT or a skip in here also keeps the
  // test's body from running.
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    // The single quotes are for the shell, which would otherwise end the command at the ";". P: is
    // the scratch folder itself, so "P:\s\start" and dir.host + "/s/start" are one folder, and a
    // test can look with host calls at what the tool wrote. It is set before the first run because
    // the sample is made under the same map.
    env = "ZVKBX_DRIVES='P=" + dir.host + ";Z=/'";
    zvtest::ToolRun r = zvtest::RunTool("sample '" + dir.host + "/s'", env);
    ASSERT_EQ(0, r.status) << r.out;
    // The consignments' names come from the counter: find them (the
    // lifecycle the sample plays adds later ones beside them).
    const std::string q = zvtest::SampleConsignmentIn(dir.host + "/s/gate/vystupni/internet.1");
    const std::string d = zvtest::SampleConsignmentIn(dir.host + "/s/post/00000007");
    ASSERT_FALSE(q.empty());
    ASSERT_FALSE(d.empty());
    // stem() drops the folder and the extension, so both members are bases to which a row adds
    // what it needs: "{Q}.zas" for the header, plain "{Q}" for commands that take a base.
    queued = "P:\\s\\gate\\vystupni\\internet.1\\" + fs::path(q).stem().string();
    delivered = "P:\\s\\post\\00000007\\" + fs::path(d).stem().string();
    // An empty folder for the "emi init -C 'P:\new'" rows: the good one can write pkbx.emi without
    // --force only while none is there.
    fs::create_directories(dir.host + "/new");
  }
  // The arguments are text for the shell, so they may hold quotes, redirections and pipes.
  // Standard error is not dropped here, which is why rows can expect the "zvkbx: ..." messages in
  // the output.
  zvtest::ToolRun Run(const std::string& args) {
    return zvtest::RunTool(Fill(args, {{"Q", queued}, {"D", delivered}, {"H", dir.host}}), env);
  }
  // Standard output alone.
  std::string Out(const std::string& args, int& status) {
    // The redirection goes at the very end and so belongs to the last command of the line: pass a
    // single command here, not a pipe. It keeps a message from mixing with JSON that is about to
    // be parsed. The status goes out by reference so that the call can stand directly inside
    // json::parse().
    zvtest::ToolRun r = Run(args + " 2>/dev/null");
    status = r.status;
    return r.out;
  }

  zvtest::ScratchDir dir;
  std::string env, queued, delivered;
};

// Starts with a space so that it can be appended to any arguments as it is. The quotes keep the
// shell from eating the backslashes.
constexpr const char* kC = " -C 'P:\\s\\start'";

// One command line with its expected result. The rows run from top to bottom on one post office,
// so a row sees what those before it wrote: the user added by "user add 3B" is counted by "user
// list" and reported by "check" much further down. A new row that writes something can change the
// expected text of later ones.
struct Row {
  const char* args;   // {Q}: the queued consignment's base, {D}: the delivered one's, {H}: the scratch folder
  // When true, kC is appended. Rows with a -C of their own, such as those on P:\nope, hold false,
  // so that the option is not given twice.
  bool office;        // the command takes -C
  // In the rows 0 is success, 1 a negative answer or a finding (not registered, no volume,
  // something suspicious), 2 refused arguments, and 3 a file or folder that cannot be read,
  // written, decoded or replaced.
  int status;
  // Only a prefix, with the same placeholders as args. The empty text matches any line, even a
  // missing one, so rows with "" check the exit status alone.
  const char* first;  // the first line of the output begins so
};

// Every command with good, wrong and missing arguments.
const Row kRows[] = {
    {"path normalize 'P:\\s\\a\\..\\b'", false, 0, "P:\\s\\b"},
    {"path normalize", false, 2, "zvkbx: PATH is required"},
    {"path frob x", false, 2, "zvkbx: unknown command \"frob\" after \"zvkbx path\""},
    {"frob", false, 2, "zvkbx: unknown command \"frob\" after \"zvkbx\""},
    {"crc32 '{H}/s/start/pkbx.emi'", false, 0, ""},
    {"crc32 '{H}/nope'", false, 3, "zvkbx: cannot read {H}/nope: no such file"},
    {"crc32", false, 2, "zvkbx: FILE is required"},
    {"drives", false, 0, "drive map: P="},
    {"drives extra", false, 2, "zvkbx: The following argument was not expected: extra"},
    {"decode -t 0 -k 0 '{Q}.zas' /dev/null", true, 0, ""},
    {"decode -t 9 '{Q}.zas'", false, 2, "zvkbx: coding type 9 cannot hold data"},
    {"decode -t 0 -k xyz '{Q}.zas'", false, 2, "zvkbx: the key number must be"},
    {"decode", false, 2, "zvkbx: --type is required"},
    {"encode -t 255 '{H}/s/start/pkbx.int' 'P:\\x.dat'", false, 0, ""},
    {"encode -t 255 '{H}/nope' 'P:\\x.dat'", false, 3, "zvkbx: cannot read {H}/nope: no such file"},
    {"encode", false, 2, "zvkbx: --type is required"},
    {"mime show '{Q}' --coding 0", true, 0, "part list {Q}.mfd:"},
    {"mime show 'P:\\s\\nothing'", false, 3, "zvkbx: neither P:\\s\\nothing.mfd nor"},
    {"mime show", false, 2, "zvkbx: BASE is required"},
    {"user check 2A", true, 0, "0000002A: registered (0)"},
    {"user check 99", true, 1, "00000099: not registered (1)"},
    {"user check xyz", true, 2, "zvkbx: ID: not 1 to 8 hexadecimal digits: xyz"},
    {"user check", true, 2, "zvkbx: ID is required"},
    {"user id NOVAKOVA --acc", true, 0, "0000002A  Jana Novakova"},
    {"user id NOBODY", true, 1, "NOBODY: not found in pkbx.ses (1)"},
    {"user id", true, 2, "zvkbx: NAME is required"},
    {"user name 2A", true, 0, "NOVAKOVA"},
    {"user name 99", true, 1, "00000099: no name found"},
    {"user name 123456789", true, 2, "zvkbx: ID: a user identifier has 1 to 8 characters"},
    {"user add 3B --mailbox NOVAK --full-name Novak", true, 0, "0000003B added to pkbx.usr"},
    {"user add XYZ", true, 2, "zvkbx: XYZ is no user identifier of pkbx.usr"},
    {"user add", true, 2, "zvkbx: ID is required"},
    // Too long for its field: refused before anything is written.
    {"user add 3C --text 0123456789012345678901234567890123456789012345678", true, 2,
     "zvkbx: text longer than 48 characters"},
    {"user add 3C --mailbox ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", true, 2, "zvkbx: mailbox name longer than 30 characters"},
    {"user list", true, 0, "pkbx.usr: 3 users"},  // with 3B of the row above
    {"user list -C 'P:\\nope'", false, 3, "zvkbx: office root P:\\nope\\ ({H}/nope): no such folder"},
    {"address internet 2A", true, 0, "Internet address of 0000002A: \"jana.novakova@praha.example\""},
    {"address internet 99", true, 1, "Internet address of 00000099: \"\""},
    {"address x400 2A", true, 1, "X.400 address of 0000002A: a file of the directory is missing (1)"},
    {"address mhs 2A", true, 1, "MHS address of 0000002A: \"\""},
    {"address internet", true, 2, "zvkbx: ID is required"},
    {"address list internet", true, 0, "pkbx.xii: 1 entries"},
    {"address list x400", true, 0, "pkbx.x4i: missing, no entries"},
    {"address list fax", true, 2, "zvkbx: KIND: fax not in {x400,mhs,internet}"},
    {"address list", true, 2, "zvkbx: KIND is required"},
    {"address set internet 3B --address jan@x.cz", true, 0, "pkbx.xia: entry of 0000003B written"},
    {"address set internet 3B", true, 2, "zvkbx: --address is required"},
    {"address set mhs 3B --name NOVAK", true, 0, "pkbx.xma: entry of 0000003B written"},
    {"address set x400 3B --item 3=CZ", true, 0, "pkbx.x4a: entry of 0000003B written"},
    {"address set x400 3B --item 99=x", true, 2, "zvkbx: no string item 99"},
    {"address set mhs-name PRAHA", true, 0, "pkbx.xmd: PRAHA"},
    {"address set mhs-name TOOLONGNAME", true, 2, "zvkbx: an MHS name has up to 8 characters"},
    {"internet-config show", true, 0, "pkbx.int"},
    {"internet-config show -C 'P:\\nope'", false, 3, "zvkbx: office root P:\\nope\\ ({H}/nope): no such folder"},
    {"emi show", true, 0, "header: PKBX.EMI 2.00 LAN"},
    {"emi show -C 'P:\\s'", false, 3, "zvkbx: P:\\s\\pkbx.emi ({H}/s/pkbx.emi): the file cannot be opened"},
    {"emi show extra", true, 2, "zvkbx: The following argument was not expected: extra"},
    {"emi init", true, 3, "zvkbx: P:\\s\\start\\pkbx.emi exists (use --force to replace it)"},
    {"emi init -C 'P:\\new' --mail-type XX", false, 2, "zvkbx: mail type must be one of NET, LAN, SM, RM, RMV"},
    {"emi init -C 'P:\\new'", false, 0, "wrote P:\\new\\pkbx.emi"},
    {"emi fields", false, 0, "PostovniAdresar"},
    {"folders", true, 0, "PostOfficeFolder         P:\\s\\post\\"},
    {"folders -C 'P:\\s'", false, 3, "zvkbx: no EMI configuration in P:\\s\\ ({H}/s)"},
    {"gateway show internet", true, 0, "gateway: internet"},
    {"gateway show nothing", true, 1, "zvkbx: no usable description of gateway nothing in P:\\s\\gate\\ ({H}/s/gate)"},
    {"gateway show", true, 2, "zvkbx: NAME is required"},
    {"charset --from 4 < /dev/null", false, 0, ""},
    {"charset", false, 2, "zvkbx: charset needs --from N or --to N"},
    {"zas show '{Q}.zas'", true, 0, "base name"},
    {"zas show 'P:\\s\\nope.zas'", true, 3, "zvkbx: P:\\s\\nope.zas ({H}/s/nope.zas): no header or shorter than 430 bytes"},
    {"zas show", true, 2, "zvkbx: FILE is required"},
    {"zas list 'P:\\s\\gate\\vystupni\\internet.1'", true, 0, ""},
    {"zas list 'P:\\s\\nope'", true, 3, "zvkbx: P:\\s\\nope\\ ({H}/s/nope): no such folder"},
    // A host path is named in the library's form first, as every other path.
    {"zas list '{H}/s/nope'", true, 3, "zvkbx: P:\\s\\nope ({H}/s/nope): no such folder"},
    {"zas list", true, 2, "zvkbx: FOLDER is required"},
    {"adr show '{Q}'", true, 0, "{Q}.adr: new format, coding type 0, with long names"},
    {"adr show 'P:\\s\\nope'", true, 3, "zvkbx: P:\\s\\nope.zas ({H}/s/nope.zas): no header"},
    {"adr show", true, 2, "zvkbx: BASE is required"},
    {"queue find '{Q}.zas'", true, 0, "consignment "},
    {"queue find 'P:\\s\\nope.zas'", true, 3, "zvkbx: P:\\s\\nope.zas ({H}/s/nope.zas): no header"},
    {"queue find", true, 2, "zvkbx: ZASFILE is required"},
    {"queue list", true, 0, "vystupni "},  // the confirmations of the sample's lifecycle first
    {"queue list -C 'P:\\nope'", false, 3, "zvkbx: office root P:\\nope\\ ({H}/nope): no such folder"},
    {"queue list extra", true, 2, "zvkbx: The following argument was not expected: extra"},
    {"id next", true, 0, ""},
    {"id next --count 0", true, 2, "zvkbx: --count: Value 0 not in range 1 to 1000000"},
    {"changes show 'P:\\s\\post\\00000007'", false, 0, "P:\\s\\post\\00000007\\changes.loc: last change 5"},  // the sample's and the lifecycle's four
    {"changes show", false, 2, "zvkbx: MAILBOX is required"},
    {"letter new --user 2A", true, 0, "base name"},
    {"letter new --user xyz", true, 2, "zvkbx: --user: not 1 to 8 hexadecimal digits: xyz"},
    {"letter new -C 'P:\\nope'", false, 3, "zvkbx: office root P:\\nope\\ ({H}/nope): no such folder"},
    {"letter size 00000001 5", true, 1, "letter           0 bytes  error: no header, or shorter than 430 bytes"},
    {"letter size 00000001 4", true, 2, "letter           0 bytes  error: message type not accepted"},
    {"letter size", true, 2, "zvkbx: NAME is required"},
    {"notice send 7 Hello", true, 0, "written into P:\\s\\post\\00000007\\pkbx.msg"},
    {"notice send 7", true, 2, "zvkbx: TEXT is required"},
    {"notice send xyz Hi", true, 2, "zvkbx: USER: not 1 to 8 hexadecimal digits: xyz"},
    {"notice show 'P:\\s\\nope'", false, 3, "zvkbx: cannot read P:\\s\\nope\\pkbx.msg ({H}/s/nope/pkbx.msg)"},
    {"notice show", false, 2, "zvkbx: MAILBOX is required"},
    {"receipt '{D}.zas' 'P:\\s\\post\\00000007' --user 7", true, 0, "recorded in the sender's mailbox"},
    {"receipt 'P:\\s\\nope.zas' 'P:\\s'", true, 3, "zvkbx: P:\\s\\nope.zas ({H}/s/nope.zas): no header"},
    {"receipt", true, 2, "zvkbx: HEADER is required"},
    {"listing find A B --support 'P:\\s\\post\\00000007'", true, 1, "no listing of these keys"},
    {"listing find A 123456789", true, 2, "zvkbx: a key holds at most 8 characters"},
    {"listing find", true, 2, "zvkbx: KEY1 is required"},
    {"implode '{H}/s/start/pkbx.emi' '{H}/e.imp'", false, 0, "{H}/s/start/pkbx.emi: 13963 bytes -> "},
    {"explode '{H}/s/start/pkbx.emi' '{H}/x'", false, 3, "zvkbx: {H}/s/start/pkbx.emi: damaged stream"},
    {"implode", false, 2, "zvkbx: IN is required"},
    {"explode", false, 2, "zvkbx: IN is required"},
    {"archive ls 2026-01-01", true, 1, "zvkbx: no volume of 2026-01-01 in P:\\s\\archive\\"},
    {"archive ls 2026-13-01", true, 2, "zvkbx: 2026-13-01 is not a day YYYY-MM-DD"},
    {"archive ls", true, 2, "zvkbx: DATE is required"},
    {"archive verify --all", true, 0, "P:\\s\\archive\\"},  // the volume of the sample's lifecycle
    {"archive verify", true, 2, "zvkbx: archive verify needs a DATE"},
    {"archive find 1234", true, 1, "00001234: in no volume of P:\\s\\archive\\"},
    {"archive find xyz", true, 2, "zvkbx: xyz is not a consignment identifier"},
    {"archive extract 2026-01-01 A -o 'P:\\s'", true, 1, "zvkbx: no volume of 2026-01-01"},
    {"archive extract", true, 2, "zvkbx: DATE is required"},
    // user add 3B above registered a user whose mailbox folder is not there.
    {"check", true, 1, "suspicious   P:\\s\\post\\0000003b\\: missing: the mailbox of registered user 0000003B"},
    {"check -C 'P:\\nope'", false, 3, "could not check P:\\nope\\: the start-up folder does not exist"},
    {"check extra", true, 2, "zvkbx: The following argument was not expected: extra"},
    {"report", true, 0, "<!DOCTYPE html>"},
    {"report -o '{H}/report.html' --days 7 --stuck 1", true, 0, ""},
    {"report -o '{H}/nope/report.html'", true, 3, "zvkbx: cannot write {H}/nope/report.html"},
    {"report -C 'P:\\nope' -o '{H}/nope.html'", false, 3, "zvkbx: could not check P:\\nope\\: the start-up folder does not exist"},
    {"report --days 0", true, 2, "zvkbx: --days: Value 0 not in range 1 to 3660"},
    {"report --stuck x", true, 2, "zvkbx: --stuck: Value x not in range"},
    {"report extra", true, 2, "zvkbx: The following argument was not expected: extra"},
    // The sample names its shared mailbox's folder in upper case.
    {"lower-case --dry-run", true, 0, "would rename P:\\s\\boxes\\SEKR01 -> sekr01"},
    {"lower-case 'P:\\nope'", false, 3, "zvkbx: P:\\nope\\ ({H}/nope): no such folder"},
    {"lower-case 'P:\\s' extra", false, 2, "zvkbx: The following argument was not expected: extra"},
    {"version", false, 0, "zvkbx "},
    {"--version", false, 0, "zvkbx "},
    {"version extra", false, 2, "zvkbx: The following argument was not expected: extra"},
    {"site", false, 0, "site file: (ZVKBX_SITE unset"},
    {"site extra", false, 2, "zvkbx: The following argument was not expected: extra"},
    {"sample '{H}/s'", false, 3, "zvkbx: {H}/s is not empty (use --force"},
    {"sample '{H}/fresh'", false, 0, "sample post office PRAHA in {H}/fresh (P:\\fresh\\)"},
    {"sample '{H}/as-json' --json", false, 0, "{"},
    {"completion bash", false, 0, "# bash completion of zvkbx"},
    {"completion", false, 2, "zvkbx: A subcommand is required"},
    {"user add 3E --json", true, 2, "zvkbx: user add prints no JSON; leave out --json"},
    {"--json address set mhs-name BRNO", true, 2, "zvkbx: address set mhs-name prints no JSON"},
};

// The checks are EXPECTs, so one bad row does not hide the others; but since later rows build on
// earlier ones, look at the first failure before the rest.
TEST_F(ToolContract, EveryCommandGoodWrongAndMissing) {
  for (const Row& row : kRows) {
    const std::string args = std::string(row.args) + (row.office ? kC : "");
    zvtest::ToolRun r = Run(args);
    const std::string first = Fill(row.first, {{"Q", queued}, {"D", delivered}, {"H", dir.host}});
    EXPECT_EQ(row.status, r.status) << args << "\n" << r.out;
    // rfind with position 0 tries the start of the line only: it returns 0 when the line begins
    // with the text and npos otherwise, without searching further in.
    EXPECT_EQ(0u, FirstLine(r.out).rfind(first, 0)) << args << ": the first line is\n" << FirstLine(r.out);
  }
}

// The commands that show something, with --json: one document that parses,
// in which no secret appears.
TEST_F(ToolContract, JsonOfEveryShowingCommandParses) {
  // Gives the "notice show" entry of the list below a message to show.
  ASSERT_EQ(0, Run(std::string("notice send 7 Hello") + kC).status);
  int status = 0;
  const std::string coding = Out("emi show --json" + std::string(kC), status);
  ASSERT_EQ(0, status);
  // The document tells how long the coding string is, here 16, but not the string itself; the loop
  // below checks that no command prints it under its own key.
  ASSERT_EQ(16, nlohmann::json::parse(coding)["coding_string_length"]);
  // Each entry gets both kC and --json, also those that the table above runs without an office,
  // such as "path normalize" and "version".
  const char* const commands[] = {
      "path normalize 'P:\\s'", "crc32 '{H}/s/start/pkbx.emi'", "drives", "user check 2A", "user id SEKRETARIAT",
      "user name 2A", "user list", "address internet 2A", "address x400 2A", "address list internet",
      "internet-config show", "emi show", "emi fields", "folders", "gateway show internet", "zas show '{Q}.zas'",
      "zas list 'P:\\s\\gate\\vystupni\\internet.1'", "adr show '{Q}'", "queue find '{Q}.zas'", "queue list",
      "id next", "changes show 'P:\\s\\post\\00000007'", "letter new --user 2A",
      "letter size 00000001 5", "notice show 'P:\\s\\post\\00000007'", "listing find A B", "archive verify --all",
      "archive find 1234", "site", "mime show '{Q}' --coding 0", "decode --info -t 0 -k 0 '{Q}.zas'", "check",
      "report", "lower-case --dry-run", "version",
  };
  for (const char* c : commands) {
    const std::string out = Out(std::string(c) + kC + " --json", status);
    // 1 is allowed because some entries rightly answer no: in the table above "archive find 1234"
    // and "letter size 00000001 5" exit with 1. They still have to print a document. A 2 or 3
    // means that the command did not run as meant.
    EXPECT_LE(status, 1) << c << "\n" << out;
    nlohmann::json doc;
    // parse() throws on empty output and on anything after the first document, so this also proves
    // that there is exactly one. After a throw doc stays null, and the next check fails too.
    EXPECT_NO_THROW(doc = nlohmann::json::parse(out)) << c << " gave\n" << out;
    EXPECT_TRUE(doc.is_object() || doc.is_array()) << c;
    // The closing quote is part of the searched text, so the harmless "coding_string_length" does
    // not match.
    EXPECT_EQ(std::string::npos, out.find("\"coding_string\"")) << c;
  }
  // Numbers are numbers, texts are texts.
  const nlohmann::json z = nlohmann::json::parse(Out("zas show '{Q}.zas' --json" + std::string(kC), status))[0]["header"];
  // z is the header object of the first element of the array that "zas show" prints. A number
  // written as a quoted text would parse as well, hence the check of the type.
  EXPECT_TRUE(z["PocetSouboru"].is_number()) << z;
  EXPECT_TRUE(z["Vytvoreno"]["packed"].is_number()) << z;
  EXPECT_EQ("Price list", z["Predmet"]) << z;
  EXPECT_EQ("eva@example.org", z["Adresat"]["address"]) << z;
  // Every header of the queues, the sample's own in the Internet gateway's
  // folder of the output queue.
  const nlohmann::json q = nlohmann::json::parse(Out("queue list --json" + std::string(kC), status));
  // The expected number is counted on the disk, independently of the tool. The walk is recursive
  // because gateways have subfolders such as vystupni/internet.1, and a queue folder that does not
  // exist is passed over, since the iterator would throw on it.
  std::size_t headers = 0;
  for (const char* queue : {"prackom", "nezaraz", "vystupni"})
    if (fs::exists(dir.host + "/s/gate/" + queue))
      for (const auto& e : fs::recursive_directory_iterator(dir.host + "/s/gate/" + queue))
        headers += e.path().extension() == ".zas";
  ASSERT_EQ(headers, q["consignments"].size()) << q;
  std::size_t internet = 0;
  for (const nlohmann::json& row : q["consignments"])
    if (row["queue"] == "vystupni\\internet.1") {
      ++internet;
      EXPECT_EQ("Price list", row["subject"]) << q;
    }
  // Without this count the loop would pass even if no row carried the queue's name, and the
  // subject would never have been compared.
  EXPECT_EQ(1u, internet) << q;
}

// 3B, 03b and 0000003B are one identifier in every command.
TEST_F(ToolContract, UserIdentifiersAreHexadecimalPaddedToEightDigits) {
  // Added as 3b and given an address as 03B: the lookups below succeed in all three spellings only
  // if both commands came to the same identifier. With --file acc the user is expected in pkbx.acc
  // as well as in pkbx.usr.
  ASSERT_EQ(0, Run(std::string("user add 3b --mailbox NOVAK --full-name Novak --file acc") + kC).status);
  ASSERT_EQ(0, Run(std::string("address set internet 03B --address jan@x.cz") + kC).status);
  int status = 0;
  const nlohmann::json users = nlohmann::json::parse(Out(std::string("user list --json") + kC, status));
  // The list of pkbx.usr is an array of plain texts, so the padded identifier is searched as a
  // value; the entries of pkbx.acc below are objects with an id and a name.
  EXPECT_NE(users["pkbx.usr"].end(), std::find(users["pkbx.usr"].begin(), users["pkbx.usr"].end(), "0000003B"))
      << users;
  bool listed = false;
  for (const auto& e : users["pkbx.acc"]) listed |= e["id"] == "0000003B" && e["name"] == "NOVAK";
  EXPECT_TRUE(listed) << users;
  // Whatever spelling is typed, the answer names the user in the padded form, so the expected text
  // is the same in each round.
  for (const char* id : {"3B", "03b", "0000003B"}) {
    EXPECT_EQ("NOVAK", FirstLine(Run(std::string("user name ") + id + kC).out)) << id;
    EXPECT_EQ(0, Run(std::string("user check ") + id + kC).status) << id;
    EXPECT_EQ("Internet address of 0000003B: \"jan@x.cz\"", FirstLine(Run(std::string("address internet ") + id + kC).out))
        << id;
  }
  const nlohmann::json entries = nlohmann::json::parse(Out(std::string("address list internet --json") + kC, status));
  std::vector<std::string> ids;
  for (const auto& e : entries["entries"]) ids.push_back(e["user"]);
  // Exactly one: an identifier stored as typed, "03B", would count 0 here, and an entry filed
  // twice would count 2.
  EXPECT_EQ(1, std::count(ids.begin(), ids.end(), "0000003B")) << entries;
  // Key numbers too: the mailbox header decodes with key 7 in any form.
  const std::string plain = Out("decode -t 0 -s x -k 7 '{D}.zas' -", status);
  for (const char* key : {"7", "07", "00000007", "0x7"}) {
    zvtest::ToolRun r = Run(std::string("decode -t 0 -s x -k ") + key + " '{D}.zas' -");
    // The first key of the loop repeats the command that gave plain, so this also catches the case
    // where that one failed and both outputs are equally useless.
    EXPECT_EQ(0, r.status) << key << r.out;
    // plain was taken with standard error dropped and r.out was not, so the two are equal only if
    // decoding to "-" writes no message beside the data.
    EXPECT_EQ(plain, r.out) << key;
  }
}

// "-" is standard input or output for every host file argument.
TEST_F(ToolContract, DashIsStandardInputAndOutput) {
  const std::string emi = dir.host + "/s/start/pkbx.emi";
  zvtest::ToolRun file = Run("crc32 '" + emi + "'");
  zvtest::ToolRun piped = Run("crc32 - < '" + emi + "'");
  // An ASSERT, because substr(10, 1) below throws when the output has fewer than 10 characters.
  ASSERT_EQ(0, piped.status) << piped.out;
  // The checksum takes the first 8 characters of the line, two separators follow, and the name of
  // the file starts at offset 10. The names differ between the two runs, so only the checksum is
  // compared, and the name of the piped one must be "-".
  EXPECT_EQ(file.out.substr(0, 8), piped.out.substr(0, 8));
  EXPECT_EQ("-", piped.out.substr(10, 1));
  // Run puts in the tool only at the start of the line, so the second one is named through
  // ZVKBX_TOOL. cmp says nothing and exits with 0 when the bytes are equal, so "same" is printed
  // only for a perfect round trip. Both tools' messages are dropped because they would end up in
  // the compared output.
  zvtest::ToolRun round = Run("implode - - < '" + emi + "' 2>/dev/null | '" + std::string(std::getenv("ZVKBX_TOOL")) +
                              "' explode - - 2>/dev/null | cmp - '" + emi + "' && echo same");
  EXPECT_EQ("same\n", round.out);
  // The plain bytes of a coded file to standard output, and back from
  // standard input.
  zvtest::ToolRun encoded = Run("encode -t 2 -s Sixteen-chars-ok - 'P:\\c.dat' < '" + emi + "'");
  // The next command reads the c.dat written here, so going on after a failure would only report
  // the same trouble twice.
  ASSERT_EQ(0, encoded.status) << encoded.out;
  zvtest::ToolRun decoded = Run("decode -t 2 -s Sixteen-chars-ok 'P:\\c.dat' - | cmp - '" + emi + "' && echo same");
  EXPECT_EQ("same\n", decoded.out);
  // A coded file through a pipe both ways.
  const std::string tool = std::getenv("ZVKBX_TOOL");
  // Type 3 is run here with a key number besides the string; type, string and key have to be the
  // same on both sides of the pipe for the plain bytes to come back.
  zvtest::ToolRun piped_coded = Run("encode -t 3 -s Sixteen-chars-ok -k 2A - - < '" + emi + "' | '" + tool +
                                    "' decode -t 3 -s Sixteen-chars-ok -k 2A - - | cmp - '" + emi + "' && echo same");
  EXPECT_EQ("same\n", piped_coded.out);
  // The same coding once into a file and once to standard output. Comparing two separate runs also
  // requires that the coded bytes depend on nothing but the input and the arguments.
  ASSERT_EQ(0, Run("encode -t 3 -s Sixteen-chars-ok -k 2A '" + emi + "' 'P:\\c3.dat'").status);
  EXPECT_EQ("same\n", Run("encode -t 3 -s Sixteen-chars-ok -k 2A - - < '" + emi + "' | cmp - '" + dir.host +
                          "/c3.dat' && echo same")
                           .out)
      << "the coded bytes on standard output are those of the file";
  // An X.400 record from standard input.
  std::string record(sizeof(X400Address), '\0');
  // A record of zeros in which only Item3 is set: a length byte of 2, then the two letters. Three
  // bytes replace three, so the record keeps its size. The literal is split in two because
  // "\x02CZ" would be read as the escape \x02C followed by Z.
  record.replace(offsetof(X400Address, Item3), 3, "\x02" "CZ");
  zvtest::WriteHostFile(dir.host + "/x400", record);
  // kC follows the redirection; the shell takes the redirection out wherever it stands, so -C
  // still reaches the tool.
  zvtest::ToolRun set = Run(std::string("address set x400 3B --record - < '") + dir.host + "/x400'" + kC);
  ASSERT_EQ(0, set.status) << set.out;
  // The closing quote and the newline belong to the searched text: a wrong length, which would
  // show more or less than the two letters, does not match.
  EXPECT_NE(std::string::npos, Run(std::string("address x400 3B") + kC).out.find("item 3: \"CZ\"\n"));
}

// Names typed in UTF-8 are stored in code page 852 and shown in UTF-8; a
// character 852 lacks is refused and nothing is written.
TEST_F(ToolContract, Utf8NamesAreConvertedAndForeignCharactersRefused) {
  // The shell hands the UTF-8 bytes of this source to the tool unchanged.
  ASSERT_EQ(0, Run(std::string("user add 3C --mailbox 'NOVÁK' --full-name 'Jiří Novák' --file acc") + kC).status);
  const std::string acc = ReadHostFile(dir.host + "/s/start/pkbx.acc");
  // The raw bytes of the file are examined because a tool that stored UTF-8 as it came and printed
  // it back would pass every check of the displayed names.
  EXPECT_NE(std::string::npos, acc.find("NOV\xB5K")) << "Á is 0xB5 in code page 852";
  EXPECT_NE(std::string::npos, acc.find("Ji\xFD\xA1 Nov\xA0k")) << "ř í á are FD A1 A0";
  // The typed name has to be converted for the search too: the stored form has one byte for the
  // accented letter where UTF-8 has two.
  EXPECT_EQ("0000003C  Jiří Novák", FirstLine(Run(std::string("user id 'NOVÁK' --acc") + kC).out));
  int status = 0;
  // JSON text is UTF-8, and parse() throws on bytes that are not, so names passed on in code page
  // 852 would already fail here.
  const nlohmann::json users = nlohmann::json::parse(Out(std::string("user list --json") + kC, status));
  bool shown = false;
  for (const auto& e : users["pkbx.acc"]) shown |= e["name"] == "NOVÁK" && e["full_name"] == "Jiří Novák";
  EXPECT_TRUE(shown) << users;

  ASSERT_EQ(0, Run(std::string("notice send 7 'Dobrý den'") + kC).status);
  // ý is the single byte 0xEC in code page 852; in UTF-8 it would be C3 BD.
  EXPECT_NE(std::string::npos, ReadHostFile(dir.host + "/s/post/00000007/pkbx.msg").find("Dobr\xEC den"));
  EXPECT_NE(std::string::npos, Run("notice show 'P:\\s\\post\\00000007'").out.find("  Dobrý den\n"));

  // Commands that must be refused, each with exit status 2. In the address row ß is part of code
  // page 852 and passes, while ω is not: the command has to fail on --name although its address
  // could be stored. In the last row printf makes the lone byte C3, which opens a two-byte UTF-8
  // sequence that never ends, so the text is refused as malformed and not as a foreign character.
  struct Refused {
    const char* args;
    // The message must name the argument at fault; where it gives the UTF-8 bytes they are those
    // of the character, E2 82 AC for U+20AC and D0 96 for U+0416.
    const char* first;
  } const refused[] = {
      {"user add 3D --mailbox X --full-name 'Cena 5 €'", "zvkbx: --full-name: the character \"€\" (UTF-8 E282AC) is not in"},
      {"user add 3D --mailbox 'Жанна'", "zvkbx: --mailbox: the character \"Ж\" (UTF-8 D096) is not in"},
      {"address set internet 2A --address 'ß@x' --name 'ω'", "zvkbx: --name: the character \"ω\""},
      {"notice send 7 'x ☺'", "zvkbx: TEXT: the character \"☺\""},
      {"user add 3D --mailbox \"$(printf '\\303')\"", "zvkbx: --mailbox: not UTF-8 text"},
  };
  // Taken after the successful commands above and compared once after all the refused ones. The
  // three files must be joined in the same order in both places.
  const std::string before = ReadHostFile(dir.host + "/s/start/pkbx.acc") + ReadHostFile(dir.host + "/s/start/pkbx.usr") +
                             ReadHostFile(dir.host + "/s/start/pkbx.xia");
  for (const Refused& r : refused) {
    zvtest::ToolRun run = Run(std::string(r.args) + kC);
    EXPECT_EQ(2, run.status) << r.args << "\n" << run.out;
    EXPECT_EQ(0u, run.out.rfind(r.first, 0)) << r.args << ": " << FirstLine(run.out);
  }
  // Compared inside EXPECT_TRUE, so a failure does not print the binary contents of the files.
  EXPECT_TRUE(before == ReadHostFile(dir.host + "/s/start/pkbx.acc") + ReadHostFile(dir.host + "/s/start/pkbx.usr") +
                           ReadHostFile(dir.host + "/s/start/pkbx.xia"))
      << "a refused name changes no file";
}

// -C names the post office for every command; a host path needs a drive
// that holds it, and the message says when the map has no Z:.
TEST_F(ToolContract, OfficeRootInEitherFormAndItsErrors) {
  // The same folder in the library's form and in the host's. Each is given once with -C after the
  // command and once with --office-root before it.
  for (const std::string& root : {std::string("'P:\\s\\start'"), "'" + dir.host + "/s/start'"}) {
    zvtest::ToolRun r = Run("user check 2A -C " + root);
    EXPECT_EQ(0, r.status) << root << r.out;
    r = Run("--office-root " + root + " folders");
    EXPECT_EQ(0, r.status) << root << r.out;
  }
  // RunTool is called directly because the fixture's own map has Z=/, under which any host path
  // lies on a drive. With P: alone /srv/elsewhere has no drive at all.
  zvtest::ToolRun r = zvtest::RunTool("user check 2A -C /srv/elsewhere", "ZVKBX_DRIVES='P=" + dir.host + "'");
  EXPECT_EQ(3, r.status) << r.out;
  EXPECT_EQ("zvkbx: /srv/elsewhere: a host path on no mapped drive (the drive map has no Z:); see zvkbx drives",
            FirstLine(r.out));
  // Here the office is good and only the file's path lies on no drive, so the hint comes as part
  // of the message about the file; it is searched for anywhere in the output.
  r = zvtest::RunTool("zas show /srv/x.zas -C 'P:\\s\\start'", "ZVKBX_DRIVES='P=" + dir.host + "'");
  EXPECT_EQ(3, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("/srv/x.zas (a host path, but the drive map has no Z:; see zvkbx drives)"))
      << r.out;
  // The folder of P: contains this path, so it can be expressed as P:\s\start and no Z: is needed.
  r = zvtest::RunTool("user check 2A -C " + dir.host + "/s/start", "ZVKBX_DRIVES='P=" + dir.host + "'");
  EXPECT_EQ(0, r.status) << "a host path on another drive than Z: " << r.out;
  fs::permissions(dir.host + "/s/start", fs::perms::none);
  // Root reads a folder whatever its permission bits say, so the refusal can be expected only from
  // other users.
  if (::geteuid() != 0) {
    r = Run(std::string("user list") + kC);
    EXPECT_EQ(3, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("permission denied")) << r.out;
  }
  // The checks above are EXPECTs so that this line is reached even when they fail; an ASSERT would
  // return with the folder still locked, and its contents could then be neither listed nor
  // removed.
  fs::permissions(dir.host + "/s/start", fs::perms::owner_all);
}

// The bash completion script knows the command tree of this build.
TEST_F(ToolContract, BashCompletionFollowsTheCommandTree) {
  const std::string tool = std::getenv("ZVKBX_TOOL");
  // Plays a press of Tab: COMP_WORDS is the command line typed so far and cword the index, from 0,
  // of the word being completed, so 2 is the "ch" of "zvkbx user ch". bash is named explicitly
  // because popen starts sh, which need not know <( ). The tool's path is passed as $0. As words
  // stands inside single quotes, the '' of the later call merely closes and reopens them; word 1
  // is then unset and expands to nothing, like an empty word.
  auto complete = [&](const std::string& words, int cword) {
    const std::string cmd = "bash -c 'source <(\"$0\" completion bash) && COMP_WORDS=(" + words +
                            ") && COMP_CWORD=" + std::to_string(cword) + " && _zvkbx && echo \"${COMPREPLY[*]}\"' '" +
                            tool + "' 2>&1";
    std::string out;
    // The exit status is not looked at: the steps are joined by &&, so a failed one leaves out the
    // echo, and its message, brought in by 2>&1, does not match the expected words. If popen fails
    // the result is empty.
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      pclose(p);
    }
    return out;
  };
  EXPECT_EQ("check\n", complete("zvkbx user ch", 2));
  // The x is the value of -C and must not be taken for a command; the words after it still lead to
  // the subcommands of queue.
  EXPECT_EQ("list\n", complete("zvkbx -C x queue l", 4));
  EXPECT_EQ("--full-name --file\n", complete("zvkbx user add 3B --f", 4));
  EXPECT_NE(std::string::npos, complete("zvkbx address list x400 --", 4).find("--office-root")) << "global options";
  // Every command of --help is offered first.
  const std::string top = complete("zvkbx ''", 1);
  const std::string help = Run("--help").out;
  int commands = 0;
  // Walks the lines below the heading that are indented by two spaces. The first search finds the
  // newline that ends the heading itself, and adding 3 steps over the newline and the two spaces
  // to the name, which runs up to the next space. Without the heading the loop is not entered and
  // commands stays 0.
  for (std::size_t at = help.find("Subcommands:\n"); at != std::string::npos && (at = help.find("\n  ", at)) != std::string::npos;) {
    at += 3;
    const std::string name = help.substr(at, help.find(' ', at) - at);
    ++commands;
    // The spaces on both sides make it a match of whole words, so a command is not found inside a
    // longer one. The last word of top is followed by the newline of echo instead of a space, so
    // the commands have to stand ahead of something else.
    EXPECT_NE(std::string::npos, (" " + top).find(" " + name + " ")) << name << " is not offered: " << top;
  }
  // Guards the loop itself: if the layout of the help changed and few or no names were recognised,
  // the checks above would pass without having tested much.
  EXPECT_LT(20, commands) << help;
  EXPECT_EQ(std::string::npos, top.find("completion")) << "the hidden command is not offered";
}

}  // namespace
