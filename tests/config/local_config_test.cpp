// Local settings of the support folder: the code page from pkbx.ini and
// the reading of pkbx.lek.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "config/local_config.h"
#include "config_env.h"
#include "frame/byte_order.h"

namespace {

using namespace zv::config;

// Builds images of pkbx.ini in memory and checks what GetActualCodePage and GetLokalEMKonfig make
// of them and of pkbx.lek. The fixture must set SupportPath before any read, since both functions
// look in that folder; the tests then put files there and call the library. An image is
// zero-filled, and each field is written only when the size has room for it, so even a length of 0
// or 1 stays within the buffer. The version is a length byte at offset 2 followed by its text,
// without a terminator.
std::string Settings(std::size_t size, std::uint16_t length_field, const char* version, std::uint16_t cp,
                     std::uint16_t setting) {
  std::string f(size, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(f.data());
  if (size >= 2) zv::frame::PutLE16(p, length_field);
  if (size >= 7) {
    p[2] = static_cast<std::uint8_t>(std::strlen(version));
    std::memcpy(p + 3, version, std::strlen(version));
  }
  if (size >= 571) zv::frame::PutLE16(p + 569, cp);
  if (size >= 577) zv::frame::PutLE16(p + 575, setting);
  return f;
}

class LocalConfig : public ::testing::Test {
 protected:
  zvtest::ConfigEnv env;
  void SetUp() override {
    env.MakeDir("support");
    std::strcpy(zv::frame::Session().SupportPath, "C:\\support\\");
  }
  std::pair<int, int> CodePage() {
    // Neither preset value is one a row expects, so an output that the call leaves unwritten shows
    // as 43690 instead of passing for the default {2, 0}.
    std::uint16_t cp = 0xAAAA, setting = 0xAAAA;
    GetActualCodePage(&cp, &setting);
    return {cp, setting};
  }
};

TEST_F(LocalConfig, CodePageCases) {
  struct Row {
    const char* name;
    std::string file;  // empty: no file
    std::pair<int, int> want;
  } rows[] = {
      {"no pkbx.ini", "", {2, 0}},
      {"686 bytes, field says 591", Settings(686, 591, "2.00", 4, 9), {2, 0}},
      {"1.00, 577 bytes, code page 3", Settings(577, 577, "1.00", 3, 7), {3, 7}},
      {"2.00, 686 bytes", Settings(686, 686, "2.00", 4, 1), {4, 1}},
      {"2.00, 591 bytes", Settings(591, 591, "2.00", 1, 0), {1, 0}},
      {"2.00, 595 bytes", Settings(595, 595, "2.00", 0, 5), {0, 5}},
      {"longer than 686", Settings(700, 700, "2.00", 4, 1), {2, 0}},
      {"unknown version", Settings(686, 686, "3.00", 4, 1), {2, 0}},
      {"version longer than its field", Settings(686, 686, "2.000", 4, 1), {2, 0}},
  };
  for (const Row& r : rows) {
    // Removing the file first keeps one row's settings from reaching the next, and gives the row
    // with an empty string a folder without pkbx.ini.
    std::filesystem::remove(env.Host("support/pkbx.ini"));
    if (!r.file.empty()) env.Put("support/pkbx.ini", r.file);
    EXPECT_EQ(CodePage(), r.want) << r.name;
  }
}

TEST_F(LocalConfig, EveryInvalidLength) {
  const std::set<std::size_t> valid = {577, 591, 595, 686};
  // The length field agrees with the file size at each step, so only the size itself can cause the
  // default. For example, 590 bytes give {2, 0} and 591 give {4, 3}.
  for (std::size_t n = 0; n <= 700; ++n) {
    env.Put("support/pkbx.ini", Settings(n, static_cast<std::uint16_t>(n), "2.00", 4, 3));
    auto got = CodePage();
    auto want = valid.count(n) ? std::pair<int, int>{4, 3} : std::pair<int, int>{2, 0};
    ASSERT_EQ(got, want) << "file of " << n << " bytes";
  }
}

TEST_F(LocalConfig, LekFile) {
  env.Put("support/pkbx.ini", Settings(686, 686, "2.00", 4, 1));
  env.ClearTrace();
  EXPECT_EQ(CodePage(), (std::pair<int, int>{4, 1}));
  EXPECT_EQ(env.Trace(), "No LEK.\n");

  env.Put("support/pkbx.lek", std::string(100, 'x'));
  env.ClearTrace();
  // Starting from true proves that the failed read clears the flag. The caller frees what is
  // returned, after a failure too.
  bool read = true;
  zv::frame::TracedFree(GetLokalEMKonfig(false, &read));
  EXPECT_FALSE(read);
  EXPECT_EQ(env.Trace(), "") << "the short read is logged only when asked";
  zv::frame::TracedFree(GetLokalEMKonfig(true, &read));
  EXPECT_EQ(env.Trace(), "GetLokalEMKonfig: chyba pri cteni souboru C:\\support\\pkbx.lek\n");

  env.Put("support/pkbx.lek", std::string(kLekSize, 'L'));
  std::uint8_t* rec = GetLokalEMKonfig(true, &read);
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(read);
  // The last byte shows that the record was filled to its end.
  EXPECT_EQ(rec[kLekSize - 1], 'L');
  zv::frame::TracedFree(rec);
}

}  // namespace
