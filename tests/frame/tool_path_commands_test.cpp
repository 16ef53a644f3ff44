// The tool's first commands, run as a program: crc32 against zlib, path
// forms, and the drive map report.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

using zvtest::ToolRun;

// Both texts are in shell syntax: args quotes its paths, and env holds assignments or an env
// command that apply to this one run.
ToolRun Tool(const std::string& args, const std::string& env = "") { return zvtest::RunTool(args, env); }

TEST(ToolPathCommands, Crc32OfFilesAsZlibComputesIt) {
  zvtest::ScratchDir dir;
  std::string data;
  // The i / 251 term keeps the bytes from repeating every 256: i = 0 gives 0, but i = 256 gives
  // 1792 + 1, which is 1 in the low byte.
  for (int i = 0; i < 200000; ++i) data += static_cast<char>(i * 7 + i / 251);
  zvtest::WriteHostFile(dir.host + "/a.bin", data);
  zvtest::WriteHostFile(dir.host + "/empty", "");
  char want[64], want_empty[64];
  std::snprintf(want, sizeof want, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  // With a null buffer zlib returns its starting value 0, so the empty file must show 00000000.
  std::snprintf(want_empty, sizeof want_empty, "%08lx", crc32(0, nullptr, 0));
  ToolRun r = Tool("crc32 '" + dir.host + "/a.bin' '" + dir.host + "/empty'");
  EXPECT_EQ(r.status, 0) << r.out;
  // One line for each file in argument order: eight hex digits, two spaces, the path as given.
  EXPECT_EQ(r.out,
            std::string(want) + "  " + dir.host + "/a.bin\n" + want_empty + "  " + dir.host + "/empty\n");
  // The missing file comes first, so the second file's line shows that the tool went on after the
  // failure, while the status still reports it.
  r = Tool("crc32 '" + dir.host + "/missing' '" + dir.host + "/empty'");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find(std::string(want_empty) + "  "), std::string::npos) << r.out;  // the others still done
  // A folder is not an empty file.
  r = Tool("crc32 '" + dir.host + "'");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_EQ(r.out.find(std::string(want_empty) + "  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cannot read"), std::string::npos) << r.out;
}

TEST(ToolPathCommands, PathForms) {
  // After C++ unescaping the entry reads F=/srv/mail=\\SRV\SYS: drive, host folder, network name.
  // The single quotes keep the shell from acting on the backslashes and the semicolon.
  std::string env = "ZVKBX_DRIVES='F=/srv/mail=\\\\SRV\\SYS;Z=/'";
  // The network name replaces F:, the "." part drops out and the closing backslash stays.
  ToolRun r = Tool("path net 'F:\\MAIL\\.\\POST\\'", env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\\\\SRV\\SYS\\MAIL\\POST\\\n");
  r = Tool("path dos 'F:\\A\\..\\B'", env);
  EXPECT_EQ(r.out, "F:\\B\n");
  // A SERVER/VOLUME:path name comes out in the \\server\volume\path form.
  r = Tool("path normalize 'SRV/SYS:MAIL'", env);
  EXPECT_EQ(r.out, "\\\\SRV\\SYS\\MAIL\n");
  r = Tool("path bogus x", env);
  EXPECT_NE(r.status, 0);
}

TEST(ToolPathCommands, DrivesReport) {
  // One entry with a network name, one without an equals sign, and one plain folder; the bad one
  // must not stop the third from being read.
  ToolRun r = Tool("drives", "ZVKBX_DRIVES='F=/srv/mail=\\\\SRV\\SYS;bad;C=/tmp/c'");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("F:  /srv/mail  remote \\\\SRV\\SYS\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("C:  /tmp/c\n"), std::string::npos) << r.out;
  // The network name is also listed by itself with its host folder, apart from the drive's line.
  EXPECT_NE(r.out.find("\\\\SRV\\SYS  /srv/mail\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ignored entry: bad"), std::string::npos) << r.out;
  // Removes the variable from the tool's environment, so a value set for the test program cannot
  // hide the default map.
  r = Tool("drives", "env -u ZVKBX_DRIVES");
  EXPECT_NE(r.out.find("Z:  /\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(ZVKBX_DRIVES unset: the default)"), std::string::npos) << r.out;
}

// The site report marks what a site file overrides, never prints a key's
// value, and fails when the file has lines it cannot use.
TEST(ToolPathCommands, SiteReport) {
  zvtest::ScratchDir dir;
  const std::string file = dir.host + "/site";
  zvtest::WriteHostFile(file, "coding.addend = 0x13572468\n");
  ToolRun r = Tool("site", "ZVKBX_SITE='" + file + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("coding.addend                      number site file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("coding.fixed_text                  text   default"), std::string::npos) << r.out;
  // Searching for the digits without 0x finds the value whether or not it is printed with a
  // prefix.
  EXPECT_EQ(r.out.find("13572468"), std::string::npos) << r.out;
  zvtest::WriteHostFile(file, "no.such.setting = 1\n");
  r = Tool("site", "ZVKBX_SITE='" + file + "'");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("1 line(s) of the site file ignored"), std::string::npos) << r.out;
}

}  // namespace
