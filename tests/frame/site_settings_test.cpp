// The value syntax of the site file.
#include "frame/site_settings.h"

#include <gtest/gtest.h>

#include "frame/trace.h"
#include "support/test_env.h"

#include <cstdio>
#include <string>
#include <vector>

namespace zv::site {
namespace {

TEST(SiteSettings, ValueSyntaxTable) {
  struct Row {
    const char* text;
    Kind kind;
    bool ok;
    std::uint32_t number;
    std::string bytes;
  } rows[] = {
      {"42", Kind::kNumber, true, 42, ""},        {"010", Kind::kNumber, true, 10, ""},  // decimal, not octal
      {"0x2A", Kind::kNumber, true, 42, ""},      {"0XffffFFFF", Kind::kNumber, true, 0xFFFFFFFF, ""},
      {" 7 ", Kind::kNumber, true, 7, ""},        {"4294967296", Kind::kNumber, false, 0, ""},
      {"-1", Kind::kNumber, false, 0, ""},        {"+1", Kind::kNumber, false, 0, ""},
      {"0x", Kind::kNumber, false, 0, ""},        {"12a", Kind::kNumber, false, 0, ""},
      {"", Kind::kNumber, false, 0, ""},          {"hex:0A1b2C", Kind::kBytes, true, 0, "\x0a\x1b\x2c"},
      {"hex:", Kind::kBytes, true, 0, ""},        {"hex:0", Kind::kBytes, false, 0, ""},
      {"hex:zz", Kind::kBytes, false, 0, ""},     {"0A1B", Kind::kBytes, false, 0, ""},
      {"\"text\"", Kind::kText, true, 0, "text"}, {"\"a\\\\b\\\"c\\x41\"", Kind::kText, true, 0, "a\\b\"cA"},
      {"\"\\x4\"", Kind::kText, false, 0, ""},    {"\"a\"b\"", Kind::kText, false, 0, ""},
      {"\"open", Kind::kText, false, 0, ""},      {"\"\\q\"", Kind::kText, false, 0, ""},
  };
  for (const Row& r : rows) {
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;
    bool ok = ParseValue(r.text, r.kind, number, bytes);
    EXPECT_EQ(ok, r.ok) << "row '" << r.text << "'";
    if (!ok || !r.ok) continue;
    EXPECT_EQ(number, r.number) << "row '" << r.text << "'";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), r.bytes) << "row '" << r.text << "'";
  }
}

// Every built-in default reads as its kind, and a site file overrides a
// setting, reports what it cannot read and leaves the rest at the default.
TEST(SiteSettings, DefaultsReadAndASiteFileOverrides) {
  for (const Constant& c : Constants()) {
    std::uint32_t number = 0;
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ParseValue(c.default_value, c.kind, number, bytes)) << c.name << " = " << c.default_value;
  }
  ASSERT_FALSE(Constants().empty());
  const Constant* number = nullptr;
  for (const Constant& c : Constants())
    if (c.kind == Kind::kNumber && !number) number = &c;
  ASSERT_NE(number, nullptr);
  std::uint32_t builtin = 0;
  std::vector<std::uint8_t> unused;
  ParseValue(number->default_value, Kind::kNumber, builtin, unused);

  zvtest::ScratchDir dir;
  const std::string file = dir.host + "/site";
  zvtest::WriteHostFile(file, std::string("# site file\r\n") + number->name + " = 0x1234\r\nno.such = 1\n" +
                                  number->name + "x = 2\n");
  EXPECT_EQ(Reload(file.c_str()), 2);
  EXPECT_EQ(Number(number->name), 0x1234u);
  EXPECT_EQ(Number("no.such"), 0u);  // unknown names read as zero, never throw
  EXPECT_EQ(Reload(""), 0);
  EXPECT_EQ(Number(number->name), builtin);
}

// A line that is ignored is traced by its number and name: the value may be
// a key of the site, and a bare key without a name is not traced at all.
TEST(SiteSettings, IgnoredLinesTraceNoValue) {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives("C=" + dir.host + ";Z=/");
  zvtest::WriteHostFile(dir.host + "/zv32kbx.err", "");
  frame::AttachTracing();
  const std::string file = dir.host + "/site";
  zvtest::WriteHostFile(file, "# keys\ncoding.adend = 0x13572468\nemi.key_mask = hex:C0FFEE1\n"
                              "hex:BADC0DE5\n");
  EXPECT_EQ(Reload(file.c_str()), 3);
  std::string trace = zvtest::ReadHostFile(dir.host + "/zv32kbx.err");
  std::remove((dir.host + "/zv32kbx.err").c_str());
  frame::AttachTracing();
  Reload("");
  EXPECT_NE(trace.find("Site setting ignored: line 2, coding.adend\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Site setting ignored: line 3, emi.key_mask\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Site setting ignored: line 4, (no '=')\r\n"), std::string::npos) << trace;
  for (const char* secret : {"13572468", "C0FFEE", "BADC0DE"})
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in " << trace;
}

}  // namespace
}  // namespace zv::site
