// zvkbx mime show on a consignment's .mfd and .mst files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "mime_fixtures.h"
#include "platform/platform.h"
#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

using mimetest::Node;

// Output is appended to out, so a caller that reuses the string clears it first. Mapping Z: to the
// host's root lets the tool reach plain host paths like the scratch folder's.
int RunTool(const std::string& args, std::string& out) {
  zvtest::ToolRun r = zvtest::RunTool(args, "ZVKBX_DRIVES='Z=/'");
  out += r.out;
  return r.status;
}

TEST(MimeTool, ShowsPartsTreeAndBody) {
  if (!std::getenv("ZVKBX_TOOL")) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  mimetest::MfdRecord a;
  a.texts[0] = "1";
  a.headers = "Content-Type: multipart/alternative;\r\n\tboundary=\"b1\"\r\n\r\n";
  mimetest::MfdRecord b;
  b.texts[0] = "1.2";
  b.headers = "Content-Type: text/html\r\nContent-ID: <h@x>\r\n\r\n";
  // Only b names an attachment. Record a keeps its default, which the listing is expected to show
  // as -1.
  b.attachment = 1;
  zvtest::WriteHostFile(dir.host + "/0000abcd.mfd", mimetest::MfdBytes({a, b}));
  Node html{"TEXT", "HTML", "", "", "<h@x>", 2, 1, {{"Content-Type", "text/html"}}};
  // The start value is the content id of html, which is placed second, after the GIF. The expected
  // body is therefore part 2.2 and not simply the first child.
  Node related{
      "MULTIPART", "RELATED", "", "<h@x>", "", 0, 0, {}, {Node{"IMAGE", "GIF", "", "", "<i@x>", 2, 2}, html}};
  Node root{
      "MULTIPART", "ALTERNATIVE", "", "", "", 0, 0, {}, {Node{"TEXT", "PLAIN", "", "", "", 2, 0}, related}};
  zvtest::WriteHostFile(dir.host + "/0000abcd.mst", mimetest::MstBytes(root));

  std::string out;
  ASSERT_EQ(RunTool("mime show " + dir.host + "/0000abcd", out), 0) << out;
  // Each string is searched for by itself, so the order of the lines is not checked. The folded
  // Content-Type must appear on one line, with the line break gone and the tab shown as \x09.
  const char* want[] = {
      "part 1: leading 0, attachment -1\n",
      "  Content-Type: multipart/alternative;\\x09boundary=\"b1\"\n",
      "part 2: leading 0, attachment 1\n",
      "  Content-ID: <h@x>\n",
      "root MULTIPART/ALTERNATIVE\n",
      "  1 TEXT/PLAIN attachment 0\n",
      "  2 MULTIPART/RELATED start=<h@x>\n",
      "    2.2 TEXT/HTML content-id=<h@x> attachment 1\n",
      "HTML body: 2.2 TEXT/HTML, attachment 1\n",
      "related parts: in 2 MULTIPART/RELATED\n",
  };
  for (const char* w : want) EXPECT_NE(out.find(w), std::string::npos) << "missing: " << w << "in:\n" << out;

  // DES-coded files with the post office's coding string and a mailbox key.
  auto cs = zvtest::Short("Pk3x!mQ9zR2#vW8e");
  // The value 0x5A is the mailbox key; the tool gets the same one below as "--key 5a", which it
  // has to read as hex.
  zv::codedfile::SetCodingStr(cs.data(), 0x5A);
  {
    // The coded file is written by this process through F:, so the mapping is needed only within
    // this block. The tool runs with its own map and reads the same file by its host path.
    zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
    const std::string mfd = mimetest::MfdBytes({a, b});
    // The first argument, 2, is the coding and must equal the number given to --coding when the
    // file is shown.
    int h =
        zv::codedfile::CodedOpenForWrite(2, "F:\\coded.mfd", zv::codedfile::kFlagsReadWriteCreateTruncate);
    ASSERT_GE(h, 0);
    zv::codedfile::CodedWriteKeep(h, mfd.data(), static_cast<std::uint32_t>(mfd.size()));
    zv::codedfile::CodedClose(h);
  }
  zv::codedfile::ResetKeySets();
  out.clear();
  ASSERT_EQ(
      RunTool("mime show " + dir.host + "/coded --coding 2 --coding-string 'Pk3x!mQ9zR2#vW8e' --key 5a", out),
      0)
      << out;
  EXPECT_NE(out.find("  Content-ID: <h@x>\n"), std::string::npos) << out;
  // The same string from a file, or from standard input.
  zvtest::WriteHostFile(dir.host + "/coding", "Pk3x!mQ9zR2#vW8e\n");
  // Kept as the reference: the other two ways of giving the string must produce exactly this
  // output.
  const std::string by_option = out;
  // The coding file ends in a newline that is not part of the string, so equal output also shows
  // that the newline is left out. The second source holds a shell redirection within the
  // arguments.
  for (const std::string& source :
       {"--coding-string-file " + dir.host + "/coding", "--coding-string-stdin < " + dir.host + "/coding"}) {
    out.clear();
    EXPECT_EQ(RunTool("mime show " + dir.host + "/coded --coding 2 --key 5a " + source, out), 0) << source;
    EXPECT_EQ(out, by_option) << source;
  }
  out.clear();
  // The key 5b differs from 5a in one bit. Decoding with it must end in status 3 instead of a
  // listing of garbage.
  EXPECT_EQ(
      RunTool("mime show " + dir.host + "/coded --coding 2 --coding-string 'Pk3x!mQ9zR2#vW8e' --key 5b", out),
      3)
      << out;

  // A damaged part list is reported and fails the command.
  zvtest::WriteHostFile(dir.host + "/0000abcd.mfd", mimetest::MfdBytes({a}).substr(0, 9));
  out.clear();
  // The .mfd file now holds only the first 9 bytes of its image, too few for the record it should
  // contain.
  EXPECT_EQ(RunTool("mime show " + dir.host + "/0000abcd", out), 3) << out;
  EXPECT_NE(out.find("result 1"), std::string::npos) << out;

  // A part tree whose child reference lies beyond the object table: the
  // reference is reported and not followed, the rest of the tree is shown.
  mimetest::MstBuilder damaged;
  damaged.Part(root);
  std::string image = damaged.Build();
  // Four bytes replace four, so the image keeps its length and the offsets of everything else stay
  // valid. Only the reference changes, to 99, a number past the few objects that this tree has.
  image.replace(damaged.Offset(1) + 76, 4, mimetest::Le32(99));
  zvtest::WriteHostFile(dir.host + "/damaged.mst", image);
  out.clear();
  EXPECT_EQ(RunTool("mime show " + dir.host + "/damaged", out), 0) << out;
  // The lines are matched as one run: the HTML line follows the root directly, so no child is
  // listed. With the children out of reach there is no HTML body either, yet the status stays 0.
  EXPECT_NE(out.find("damaged references not followed: 1\nroot MULTIPART/ALTERNATIVE\nHTML body: none\n"),
            std::string::npos)
      << out;
}

// With the post office's configuration the coding string is its own and
// the key that of the mailbox the files lie in; a key given still wins.
TEST(MimeTool, TheConfigurationGivesTheCodingStringAndTheFolderTheKey) {
  if (!std::getenv("ZVKBX_TOOL")) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  // The single quotes keep the shell from ending the command at the semicolon between the two
  // drives.
  const std::string env = "ZVKBX_DRIVES='F=" + dir.host + ";Z=/'";
  zvtest::WriteHostFile(dir.host + "/coding", "Pk3x!mQ9zR2#vW8e\n");
  std::filesystem::create_directories(dir.host + "/start");
  // The configuration is made in F:\start, and the later runs name the same folder with -C to use
  // it. It records the coding string and the post office folder F:\post\, under which the mailbox
  // folder is created below.
  zvtest::ToolRun r = zvtest::RunTool("-C 'F:\\start' emi init --coding-string-file " + dir.host +
                                          "/coding --set-folder 'PostOfficeFolder=F:\\post\\'",
                                      env);
  ASSERT_EQ(r.status, 0) << r.out;
  mimetest::MfdRecord a;
  a.texts[0] = "1";
  a.headers = "Content-ID: <h@x>\r\n\r\n";
  {
    zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
    ASSERT_EQ(0, zv::platform::MakeDir("F:\\post"));
    // The folder's name is the mailbox key in eight hex digits: 0000005a stands for 0x5A, the key
    // passed to SetCodingStr below. If the two differed, the tool would take the wrong key from
    // the path.
    ASSERT_EQ(0, zv::platform::MakeDir("F:\\post\\0000005a"));
    auto cs = zvtest::Short("Pk3x!mQ9zR2#vW8e");
    zv::codedfile::SetCodingStr(cs.data(), 0x5A);
    const std::string mfd = mimetest::MfdBytes({a});
    int h = zv::codedfile::CodedOpenForWrite(2, "F:\\post\\0000005a\\coded.mfd",
                                             zv::codedfile::kFlagsReadWriteCreateTruncate);
    ASSERT_GE(h, 0);
    zv::codedfile::CodedWriteKeep(h, mfd.data(), static_cast<std::uint32_t>(mfd.size()));
    zv::codedfile::CodedClose(h);
    zv::codedfile::ResetKeySets();
  }
  // Neither a coding string nor a key is given here, so a readable listing proves that both came
  // from the configuration and the folder.
  const std::string show = "mime show 'F:\\post\\0000005a\\coded' --coding 2 -C 'F:\\start'";
  r = zvtest::RunTool(show, env);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("  Content-ID: <h@x>\n"), std::string::npos) << r.out;
  // The explicit key 0 must replace the folder's 5a. The file then no longer decodes, which shows
  // as status 3 and no trace of the content id.
  r = zvtest::RunTool(show + " --key 0", env);
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_EQ(r.out.find("<h@x>"), std::string::npos) << r.out;
}

}  // namespace

// --json gives the text itself: a tab is a tab (JSON's own "\t"), a letter
// of the post office's set (code page 852) its character in UTF-8; only the
// text form escapes.
TEST(MimeTool, JsonCarriesTheHeadersTextItself) {
  if (!std::getenv("ZVKBX_TOOL")) GTEST_SKIP() << "ZVKBX_TOOL not set";
  zvtest::ScratchDir dir;
  mimetest::MfdRecord a;
  a.texts[0] = "1";
  // "Subject: Dobrý\tden\x01 žlutý" with ý = EC, ž = A7 in code page 852.
  a.headers = "Subject: Dobr\xEC\tden\x01 \xA7lut\xEC\r\n\r\n";
  zvtest::WriteHostFile(dir.host + "/0000abce.mfd", mimetest::MfdBytes({a}));
  std::string out;
  ASSERT_EQ(RunTool("mime show " + dir.host + "/0000abce", out), 0) << out;
  EXPECT_NE(out.find("  Subject: Dobr\\xEC\\x09den\\x01 \\xA7lut\\xEC\n"), std::string::npos) << out;
  zvtest::ToolRun r = zvtest::RunTool("mime show " + dir.host + "/0000abce --json 2>/dev/null", "ZVKBX_DRIVES='Z=/'");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(R"("Dobrý\tden\u0001 žlutý")"), std::string::npos) << r.out;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ("Dobrý\tden\x01 žlutý", doc["part_list"]["parts"][0]["headers"][0]["value"]) << r.out;
}
