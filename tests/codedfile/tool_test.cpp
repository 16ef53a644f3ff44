// zvkbx decode / encode against the library's own reader and writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace cf = zv::codedfile;

namespace {

// The arguments are shell text, so callers quote blanks and backslashes themselves and may append
// a redirection such as "< file".
std::string RunTool(const std::string& args, int* status) {
  zvtest::ToolRun r = zvtest::RunTool("--drives 'Z=/' " + args);
  *status = r.status;
  return r.out;
}

}  // namespace

TEST(Tool, EncodeWritesWhatTheLibraryReadsAndDecodeGivesItBack) {
  zvtest::ScratchDir dir;
  // The tool gets its drive map from --drives. This one serves the library calls made inside the
  // test process.
  zvtest::MappedDrives drives("Z=/");
  // 13 bytes are one 8-byte block and 5 bytes more, so the block types also have to handle a short
  // final block.
  const std::string data = "0123456789ABC";
  zvtest::WriteHostFile(dir.host + "/plain", data);
  for (int type : {0, 1, 2, 3, 255}) {
    std::string coded = dir.host + "/coded" + std::to_string(type);
    std::string keys = " -t " + std::to_string(type) + " -s Pk3x!mQ9zR2#vW8e -k 0x2A ";
    int status = 0;
    std::string out = RunTool("encode" + keys + dir.host + "/plain " + coded, &status);
    ASSERT_EQ(status, 0) << "type " << type << ": " << out;

    auto s = zvtest::Short("Pk3x!mQ9zR2#vW8e");
    // 42 is the 0x2A given to the tool with -k. The library must be set to the same string and
    // key, or it decodes to other bytes.
    cf::SetDeCodingStr(s.data(), 42);
    int h = cf::CodedOpen(0, static_cast<std::uint8_t>(type), coded.c_str(), cf::kFlagsRead);
    char buf[64];
    std::int32_t n = cf::CodedRead(h, buf, sizeof buf);
    cf::CodedClose(h);
    // A failed read may give a negative count, which would turn into a huge length. Clamping it to
    // 0 makes the comparison fail instead.
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), data) << "type " << type;

    out = RunTool("decode" + keys + coded + " " + dir.host + "/back", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(zvtest::ReadHostFile(dir.host + "/back"), data) << "type " << type;
    // The same string given in hexadecimal.
    out = RunTool("decode -t " + std::to_string(type) + " -x 506B3378216D51397A5232237657386 -k 2A " + coded,
                  &status);
    EXPECT_NE(status, 0) << "an odd number of digits is refused";
    // Two digits stand for one character, 32 for the 16 of the string. No output file is named, so
    // the decoded data comes back in out.
    out = RunTool("decode -t " + std::to_string(type) + " -x 506B3378216D51397A52322376573865 -k 2A " + coded,
                  &status);
    EXPECT_EQ(out, data) << "type " << type;
    out =
        RunTool("decode -t " + std::to_string(type) + " -x 506B3378216D51397A52322376573865 -k 02A " + coded,
                &status);
    EXPECT_EQ(out, data) << "type " << type << ": a leading zero is still decimal";
    out =
        RunTool("decode -t " + std::to_string(type) + " -x '506B3378216D51397A5232237657 386' -k 2A " + coded,
                &status);
    // With the blank the argument is still 32 characters long, so a check of the length alone
    // would let it through.
    EXPECT_NE(status, 0) << "a blank among the digits is refused";
  }
  // The string and key live in the library, not in a handle, and would otherwise carry over into
  // later tests.
  cf::ResetKeySets();
}

// The coding string kept off the command line, where every user of the
// machine sees it: the first line of a file, or of standard input.
TEST(Tool, CodingStringFromAFileOrStandardInput) {
  zvtest::ScratchDir dir;
  const std::string data = "0123456789ABCDEFGHIJ";
  zvtest::WriteHostFile(dir.host + "/plain", data);
  // The CR LF and the second line are there to be dropped. Were either kept, the file would be
  // coded with another string and the decode with -s below would not give the data back.
  zvtest::WriteHostFile(dir.host + "/coding", "Pk3x!mQ9zR2#vW8e\r\nsecond line\n");
  const std::string coded = dir.host + "/coded";
  int status = 0;
  std::string out =
      RunTool("encode -t 3 -k 2A --coding-string-file " + dir.host + "/coding " + dir.host + "/plain " + coded, &status);
  ASSERT_EQ(status, 0) << out;
  out = RunTool("decode -t 3 -k 2A -s 'Pk3x!mQ9zR2#vW8e' " + coded, &status);
  EXPECT_EQ(out, data) << "the file's first line, without its line end, is the string";
  out = RunTool("decode -t 3 -k 2A --coding-string-stdin " + coded + " < " + dir.host + "/coding", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, data);
  // The "-" names standard input as the plain file, while the option wants the coding string from
  // there too.
  out = RunTool("encode -t 3 --coding-string-stdin - " + coded + " < " + dir.host + "/plain", &status);
  EXPECT_EQ(status, 2) << "standard input cannot give both: " << out;
  out = RunTool("decode -t 3 --coding-string-file " + dir.host + "/missing " + coded, &status);
  // Status 3 marks a source that cannot be read, while the conflicting options before and after it
  // give 2.
  EXPECT_EQ(status, 3) << out;
  EXPECT_NE(out.find("cannot read the coding string"), std::string::npos) << out;
  out = RunTool("decode -t 3 -s x --coding-string-file " + dir.host + "/coding " + coded, &status);
  EXPECT_EQ(status, 2) << "one source of the string: " << out;
}

TEST(Tool, UnusableTypeIsRefused) {
  zvtest::ScratchDir dir;
  // The input exists, so a missing file cannot be what makes the commands fail. The message check
  // ties the failure to the type.
  zvtest::WriteHostFile(dir.host + "/plain", "data");
  int status = 0;
  for (const char* command : {"encode -t 7 -s abcdefgh ", "decode -t 7 -s abcdefgh "}) {
    std::string out = RunTool(command + dir.host + "/plain " + dir.host + "/out", &status);
    EXPECT_NE(status, 0) << command;
    EXPECT_NE(out.find("coding type 7 cannot hold data"), std::string::npos) << command << out;
  }
}

TEST(Tool, InfoShowsTheLayout) {
  zvtest::ScratchDir dir;
  zvtest::WriteHostFile(dir.host + "/plain", "0123456789ABC");
  int status = 0;
  std::string coded = dir.host + "/c";
  RunTool("encode -t 2 -s abcdefgh -k 0 " + dir.host + "/plain " + coded, &status);
  ASSERT_EQ(status, 0);
  std::string out = RunTool("decode --info -t 2 -s abcdefgh " + coded, &status);
  EXPECT_EQ(status, 0);
  // 13 bytes fill one block and put 5 in a second at offset 8. That block is stored whole, so the
  // raw size is 16 while the logical size stays 13.
  EXPECT_NE(out.find("raw size 16\n"), std::string::npos) << out;
  EXPECT_NE(out.find("logical size 13\n"), std::string::npos) << out;
  EXPECT_NE(out.find("final block at 8, count 5\n"), std::string::npos) << out;
  out = RunTool("decode -t 2 -s abcdefgh " + dir.host + "/missing", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find(": no such file"), std::string::npos) << out;
}

// encode and decode choose the coding string by one rule: the one given
// (as text, in hexadecimal, from a file or from standard input); else, with
// -C, the configuration's, and then the key of the folder unless -k is
// given; else none, and both refuse. What encode writes, decode reads back
// and the library reads with the string and key the rule chose.
TEST(Tool, EncodeAndDecodeChooseTheCodingStringByOneRule) {
  zvtest::ScratchDir dir;
  const std::string coding = "Pk3x!mQ9zR2#vW8e";
  // Hides the helper of the same name above. The drives go in through the environment here, and F:
  // is the scratch folder, so the configuration, the mailbox and the coded file can all use F:
  // paths.
  const auto RunTool = [&dir](const std::string& args, int* status) {
    zvtest::ToolRun r = zvtest::RunTool(args, "ZVKBX_DRIVES='F=" + dir.host + ";Z=/'");
    *status = r.status;
    return r.out;
  };
  const std::string drives;
  std::filesystem::create_directories(dir.host + "/start");
  std::filesystem::create_directories(dir.host + "/post/0000002a");
  zvtest::WriteHostFile(dir.host + "/coding", coding + "\n");
  zvtest::WriteHostFile(dir.host + "/plain", "Ahoj, tady je dopis.\n");
  int status = 0;
  // Creates the configuration that the -C rows rely on, with the coding string and the folder
  // F:\post\, so it must succeed before the table runs.
  std::string out = RunTool(drives + "-C 'F:\\start' emi init --coding-string-file " + dir.host +
                                "/coding --set-folder 'PostOfficeFolder=F:\\post\\'",
                            &status);
  ASSERT_EQ(0, status) << out;
  struct How {
    const char* name;
    std::string args;  // before the files
    // Kept apart from args because the redirection has to follow the file names.
    std::string tail;  // after them
    bool config;       // the string is the configuration's
  } const hows[] = {
      {"text", "-s '" + coding + "'", "", false},
      {"hexadecimal", "-x 506B3378216D51397A52322376573865", "", false},
      {"file", "--coding-string-file " + dir.host + "/coding", "", false},
      {"standard input", "--coding-string-stdin", " < " + dir.host + "/coding", false},
      {"text beside -C", "-C 'F:\\start' -s '" + coding + "'", "", false},
      {"configuration", "-C 'F:\\start'", "", true},
  };
  const auto cs = zvtest::Short(coding);
  zvtest::MappedDrives map("F=" + dir.host + ";Z=/");
  // 4 types, 3 keys and 6 sources make 72 rows, each writing the same coded file again. Type 255
  // is left out because it needs no string.
  for (int type : {0, 1, 2, 3})
    for (const std::string key : {"", "0", "2A"})
      for (const How& how : hows) {
        const std::string row = "type " + std::to_string(type) + ", key '" + key + "', " + how.name;
        // The folder name 0000002a is where the key 0x2A comes from when the configuration
        // supplies the string and -k is absent.
        const std::string coded = "'F:\\post\\0000002a\\row.dat'";
        const std::string opts = drives + "-t " + std::to_string(type) + (key.empty() ? "" : " -k " + key) + " " +
                                 how.args + " ";
        out = RunTool("encode " + opts + dir.host + "/plain " + coded + how.tail, &status);
        ASSERT_EQ(0, status) << row << ": " << out;
        // Errors are merged into the output, so a stray message breaks the comparison below even
        // when the data is right.
        out = RunTool("decode " + opts + coded + " -" + how.tail + " 2>&1", &status);
        EXPECT_EQ(0, status) << row;
        EXPECT_EQ("Ahoj, tady je dopis.\n", out) << row;
        // The key the rule chose: the one given, else the mailbox's with
        // the configuration's string, else 0.
        const std::int32_t n = !key.empty() ? std::stoi(key, nullptr, 16) : how.config ? 0x2A : 0;
        // A round trip through the tool would pass even if encode and decode both chose the same
        // wrong key. Reading with the expected key rules that out. With no -k, "configuration"
        // expects 0x2A but "text beside -C" expects 0, since a string given directly does not
        // bring in the folder's key.
        cf::SetDeCodingStr(cs.data(), n);
        int h = cf::CodedOpen(0, static_cast<std::uint8_t>(type), "F:\\post\\0000002a\\row.dat", cf::kFlagsRead);
        ASSERT_GE(h, 0) << row;
        char buf[64];
        const std::int32_t got = cf::CodedRead(h, buf, sizeof buf);
        cf::CodedClose(h);
        EXPECT_EQ("Ahoj, tady je dopis.\n", std::string(buf, got > 0 ? got : 0)) << row;
      }
  cf::ResetKeySets();
  // No string given and no configuration: refused, nothing written.
  for (int type : {0, 1, 2, 3}) {
    // The key is given and the string is not, which shows that a key alone is not enough.
    const std::string t = " -t " + std::to_string(type) + " -k 0 ";
    out = RunTool(drives + "encode" + t + dir.host + "/plain 'F:\\refused.dat'", &status);
    EXPECT_EQ(2, status) << type << ": " << out;
    EXPECT_NE(std::string::npos, out.find("needs the coding string")) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.host + "/refused.dat")) << type;
    // The file is still there from the last row of the table, so the refusal concerns the string
    // and not a missing file.
    out = RunTool(drives + "decode" + t + "'F:\\post\\0000002a\\row.dat' -", &status);
    EXPECT_EQ(2, status) << type << ": " << out;
  }
  // A plain file needs none.
  out = RunTool(drives + "encode -t 255 " + dir.host + "/plain 'F:\\plain.dat'", &status);
  EXPECT_EQ(0, status) << out;
}
