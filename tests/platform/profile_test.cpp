// The profile (INI) reader: a table of files, sections, keys and buffers.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/test_env.h"

namespace zv::platform {
namespace {

// Writes one INI file into a scratch folder mapped as F:, asks ReadProfileString for section and
// key pairs, and compares both the text and the returned length. One test walks a table of lookups
// over that single file; the other covers files that are not there and a buffer of size zero.
// Output buffers marked with '#' show which bytes the reader left alone.
struct ProfileFixture : ::testing::Test {
  // drives is built from dir.host, so dir has to stay declared first; destruction runs in reverse
  // and ends drives before dir.
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"F=" + dir.host + ";Z=/"};
};

TEST_F(ProfileFixture, TableOfCases) {
  // The text mixes CRLF with bare LF and ends without either. The file is created in upper case
  // but read as f:\pskbx.ini, so every row also relies on the path ignoring letter case.
  zvtest::WriteHostFile(dir.host + "/PSKBX.INI",
                        "; comment line=not a key\r\n"
                        "[Winpaths]\r\n"
                        "PostOffice=F:\\MAIL\\POST\\\r\n"
                        "  Mailboxes  =  F:\\MAIL\\BOX  \r\n"
                        "Quoted=\"  F:\\MAIL\\Q  \"\r\n"
                        "Single='x'\r\n"
                        "Mismatched=\"x'\r\n"
                        "OneQuote=\"\r\n"
                        "Empty=\r\n"
                        "Equals=a=b\r\n"
                        "Trailing=value ; not a comment\r\n"
                        "PostOffice=second\r\n"
                        "NoEquals\r\n"
                        "\r\n"
                        "[ Other ]\r\n"
                        "Key=other\n"
                        "[winpaths]\n"
                        "Late=from the second section\n"
                        "[Last]\n"
                        "Tail=no line end");
  struct Row {
    const char* section;
    const char* key;
    const char* def;
    // Has to stay below 300, the length of out, because the loop reads out[size].
    std::uint32_t size;
    // Its length is also the expected return value, which leaves out the terminating zero: size 5
    // holds F:\M and returns 4.
    const char* want;
  } rows[] = {
      {"Winpaths", "PostOffice", "", 260, "F:\\MAIL\\POST\\"},
      {"WINPATHS", "postoffice", "", 260, "F:\\MAIL\\POST\\"},  // names ignore case; first key counts
      {"winpaths", "Mailboxes", "", 260, "F:\\MAIL\\BOX"},      // blanks around '=' and the value
      {"winpaths", "Quoted", "", 260, "  F:\\MAIL\\Q  "},       // one pair of quotes removed
      {"winpaths", "Single", "", 260, "x"},
      {"winpaths", "Mismatched", "", 260, "\"x'"},
      {"winpaths", "OneQuote", "", 260, "\""},
      {"winpaths", "Empty", "def", 260, ""},  // present but empty: not the default
      {"winpaths", "Equals", "", 260, "a=b"},
      {"winpaths", "Trailing", "", 260, "value ; not a comment"},
      {"winpaths", "NoEquals", "def", 260, "def"},
      {"winpaths", "Late", "def", 260, "def"},  // only the first section of a name counts
      {"winpaths", "Key", "def", 260, "def"},   // key of another section
      {"Other", "Key", "", 260, "other"},       // blanks inside the brackets
      {"Last", "Tail", "", 260, "no line end"},
      {"Missing", "Key", "fallback", 260, "fallback"},
      {"winpaths", "Missing", "  fallback  ", 260, "  fallback"},  // the default loses trailing blanks
      {"winpaths", "Missing", nullptr, 260, ""},
      {"winpaths", "PostOffice", "", 5, "F:\\M"},  // cut to the buffer
      {"winpaths", "PostOffice", "", 1, ""},
      {"winpaths", "Missing", "longdefault", 4, "lon"},
      {"", "Key", "def", 260, "def"},
  };
  for (const Row& r : rows) {
    char out[300];
    std::fill(std::begin(out), std::end(out), '#');
    std::uint32_t n = ReadProfileString(r.section, r.key, r.def, out, r.size, "f:\\pskbx.ini");
    EXPECT_STREQ(out, r.want) << "row [" << r.section << "] " << r.key << " size " << r.size;
    EXPECT_EQ(n, std::string(r.want).size()) << "row [" << r.section << "] " << r.key;
    // This is the first byte the reader does not own. With size 1 the terminator takes out[0], and
    // out[1] must still be '#'.
    EXPECT_EQ(out[r.size], '#') << "row [" << r.section << "] " << r.key << ": written past the buffer";
  }
}

TEST_F(ProfileFixture, MissingFileGivesTheDefault) {
  char out[64];
  EXPECT_EQ(ReadProfileString("Winpaths", "PostOffice", "C:\\", out, sizeof out, "F:\\none.ini"), 3u);
  EXPECT_STREQ(out, "C:\\");
  // Q: is not in the drive map, which must end like a missing file: the default is copied and its
  // length returned.
  EXPECT_EQ(ReadProfileString("Winpaths", "PostOffice", "d", out, sizeof out, "Q:\\unmapped.ini"), 1u);
  EXPECT_STREQ(out, "d");
  // Size 0 leaves no room even for a terminator, so the call must return 0 and keep this mark.
  out[0] = '#';
  EXPECT_EQ(ReadProfileString("Winpaths", "PostOffice", "d", out, 0, "F:\\none.ini"), 0u);
  EXPECT_EQ(out[0], '#');
}

}  // namespace
}  // namespace zv::platform
