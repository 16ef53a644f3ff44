// Folder configuration: pskbx.ini as real INI files are written, the GEM
// defaults, the check of unreachable folders, normalisation and the log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/folders.h"
#include "config_env.h"

namespace {

using namespace zv::config;

// Checks how nine folder paths get from pskbx.ini into the configuration record. Each fixture test
// starts with a fresh ConfigEnv, a cleared record and the LAN mail type, then creates directories
// and an INI text as its case needs. Load reads the INI and the GEM defaults into the record and
// then checks the stored folders against the disk, and F reads the outcome back. The last test
// needs no fixture and calls NormalizeFolder directly on character buffers.
class Folders : public ::testing::Test {
 protected:
  zvtest::ConfigEnv env;
  std::vector<std::uint8_t> ext = zvtest::ClearedExt();
  void SetUp() override {
    env.MakeDir("start");
    std::strcpy(zv::frame::Session().SpousteciPath, "C:\\start\\");
    Put(ext.data(), kGemMailTypeCode, kMailLAN);
  }
  std::string F(Folder f) { return FolderText(ext.data(), f); }
  void Ini(const std::string& text) { env.Put("start/pskbx.ini", text); }
  // The order matters: the read fills the record, and the check then judges what it finds there.
  // Some tests call this twice to see how a changed default or a deleted INI affects the same
  // record.
  void Load() {
    ReadFolderConfiguration(ext.data(), "C:\\start\\");
    CheckUxConfiguration(ext.data());
  }
};

TEST_F(Folders, IniWithTheQuirksOfRealFiles) {
  // All nine directories must exist, because the check in Load would otherwise replace or empty
  // the values taken from the INI. "mhs" is created in lower case while the INI says MHS, and the
  // path still counts as reachable.
  for (const char* d : {"post", "boxes", "arch", "gate", "x4in", "x4out", "mhs", "tele", "inet"}) env.MakeDir(d);
  // The first PostOfficeFolder stands outside [WinPaths] and must be ignored. Section and key
  // names match in any case, blanks around key and value are dropped, and so are the quotes.
  Ini("; written by hand\r\n"
      "[other]\r\nPostOfficeFolder=C:\\wrong\r\n"
      "[WinPaths]\r\n"
      "  postofficefolder   =   C:\\post  \r\n"
      "PostOfficeFolder=C:\\second\r\n"                 // a duplicate: the first counts
      "AdresarSeSchrankami = \"C:\\boxes\"\r\n"        // Czech key only, quoted
      "ArchiveFolder=\r\n"                              // empty: falls through
      "AdresarSArchivem=C:\\arch\r\n"
      "MailServerFolder=C:\\gate\\\r\n"
      "# comment line\r\n"
      "X400InFolder=C:\\x4in\r\nAdresarX400Out=C:\\x4out\r\nMHSFolder=c:\\MHS\r\n"
      "TeletextFolder=C:\\tele\\.\\\r\nInternetExchangeFolder=C:\\inet\r\n");
  Load();
  // Each expected path ends in exactly one backslash, whether the INI value had one or not. Drive
  // letter and case stay as written, so c:\MHS becomes c:\MHS\.
  struct Row {
    Folder f;
    const char* want;
  } rows[] = {
      {Folder::kPostOffice, "C:\\post\\"},  {Folder::kMailboxes, "C:\\boxes\\"}, {Folder::kArchive, "C:\\arch\\"},
      {Folder::kGateway, "C:\\gate\\"},     {Folder::kX400In, "C:\\x4in\\"},     {Folder::kX400Out, "C:\\x4out\\"},
      {Folder::kMHS, "c:\\MHS\\"},          {Folder::kTeletext, "C:\\tele\\"},   {Folder::kInternetExchange, "C:\\inet\\"},
  };
  for (const Row& r : rows) EXPECT_EQ(F(r.f), r.want) << FolderOf(r.f).english_key;
}

TEST_F(Folders, GemDefaultsFillWhatTheIniLacks) {
  env.MakeDir("gate");
  PutText(ext.data(), kGemAdresarSGate, "C:\\gate");
  PutText(ext.data(), kGemPostovniAdresar, "C:\\po");
  Ini("[winpaths]\nMailServerFolder=\n");
  Load();
  EXPECT_EQ(F(Folder::kGateway), "C:\\gate\\") << "empty key: the GEM default, normalised";
  EXPECT_EQ(F(Folder::kPostOffice), "C:\\po\\") << "equals its default: kept though it does not exist";
  EXPECT_EQ(F(Folder::kX400In), "") << "not a main folder: stays empty";
  std::filesystem::remove(env.Host("start/pskbx.ini"));
  Load();
  EXPECT_EQ(F(Folder::kGateway), "C:\\gate\\") << "no INI file at all";
}

TEST_F(Folders, UnreachableFoldersReplacedOrEmptied) {
  env.MakeDir("arch");
  PutText(ext.data(), kGemAdresarSArchivem, "C:\\arch\\");
  PutText(ext.data(), kGemAdresarSGate, "C:\\nogate");
  // None of these three folders exists on disk, so each value has to go through the check. The
  // gateway differs from its default in case, which shows in the result which of the two texts was
  // stored.
  Ini("[winpaths]\nArchiveFolder=C:\\missing\nInternetExchangeFolder=C:\\noinet\nMailServerFolder=C:\\NOGATE\n");
  Load();
  EXPECT_EQ(F(Folder::kArchive), "C:\\arch\\") << "unreachable and not the default: the default";
  EXPECT_EQ(F(Folder::kInternetExchange), "") << "unreachable Internet exchange folder";
  // The comparison is made with the normalised folder, so the default
  // without its backslash differs and the unreachable folder is replaced
  // by the default as stored, normalised again.
  EXPECT_EQ(F(Folder::kGateway), "C:\\nogate\\");
  // With its backslash the default now matches the normalised INI value, so the second Load takes
  // the other branch and keeps the folder.
  PutText(ext.data(), kGemAdresarSGate, "C:\\NOGATE\\");
  Load();
  EXPECT_EQ(F(Folder::kGateway), "C:\\NOGATE\\") << "equal to the default ignoring case: kept";
}

TEST_F(Folders, RmTypesIgnoreTheIniFile) {
  // Overrides the LAN type from SetUp; it must happen before Load, as the type decides whether the
  // INI counts.
  Put(ext.data(), kGemMailTypeCode, kMailRMV);
  PutText(ext.data(), kGemAdresarSMHS, "C:\\gem-mhs");
  PutText(ext.data(), kGemAdresarSGate, "C:\\gem-gate");
  // C:\start does exist, so an empty Internet exchange folder below can only mean that the INI
  // value was not used, not that the check emptied it.
  Ini("[winpaths]\nMHSFolder=C:\\ini-mhs\nMailServerFolder=C:\\ini-gate\nInternetExchangeFolder=C:\\start\n");
  Load();
  EXPECT_EQ(F(Folder::kMHS), "C:\\gem-mhs\\");
  EXPECT_EQ(F(Folder::kGateway), "C:\\gem-gate\\") << "not checked for the RM types";
  EXPECT_EQ(F(Folder::kInternetExchange), "");
}

TEST_F(Folders, LongValuesAreCutToTheField) {
  std::string longpath = "C:\\" + std::string(300, 'a');
  Ini("[winpaths]\nTeletextFolder=" + longpath + "\n");
  // Only the read is run here, since the check would go on to judge this folder, which does not
  // exist. The 303 characters are cut to 259, leaving the last byte of the 260-byte field for the
  // terminating zero.
  ReadFolderConfiguration(ext.data(), "C:\\start\\");
  EXPECT_EQ(F(Folder::kTeletext).size(), 259u);
  EXPECT_EQ(ext[FolderOf(Folder::kTeletext).path.offset + 259], 0);
}

TEST_F(Folders, TraceLines) {
  env.MakeDir("po");
  Ini("[winpaths]\nPostOfficeFolder=C:\\po\n");
  env.ClearTrace();
  ReadFolderConfiguration(ext.data(), "C:\\start\\");
  std::string got = env.Trace();
  // Empty main folders are normalised against the current folder; the
  // tests run on drive Z: (the host root), so only the drive is checked.
  std::string want = "Reading configuration from 'C:\\start\\pskbx.ini':\nPostovniAdresar: 'C:\\po\\'\n";
  // Compares only the beginning, and stops the test on a mismatch because the later lines would be
  // meaningless then.
  ASSERT_EQ(got.substr(0, want.size()), want) << got;
  EXPECT_NE(got.find("AdresarSeSchrankami: 'Z:\\"), std::string::npos) << got;
  EXPECT_NE(got.find("InternetExchangeAdresar: ''\n-------------------------\n"), std::string::npos) << got;
  env.ClearTrace();
  CheckUxConfiguration(ext.data());
  got = env.Trace();
  EXPECT_EQ(got.rfind("CheckUxConfiguration:\n-------------------------\nPostovniAdresar: 'C:\\po\\'\n", 0), 0u) << got;
  // The last 26 characters are the 25 dashes and their newline.
  EXPECT_EQ(got.substr(got.size() - 26), "-------------------------\n");
}

TEST(FolderNormalising, NormalizeFolder) {
  struct Row {
    const char *in, *want;
  } rows[] = {
      {"c:\\a\\.\\b\\..\\c", "c:\\a\\c\\"},
      {"c:\\a\\", "c:\\a\\"},
      {"\\\\SRV\\SYS\\MAIL", "\\\\SRV\\SYS\\MAIL\\"},
      {"SRV/SYS:MAIL", "\\\\SRV\\SYS\\MAIL\\"},
  };
  for (const Row& r : rows) {
    // The path is rewritten in place and can grow: the 12 characters of SRV/SYS:MAIL become 15.
    // The buffer therefore has the full field size of 260 bytes.
    char buf[260];
    std::strcpy(buf, r.in);
    EXPECT_STREQ(NormalizeFolder(buf), r.want) << r.in;
  }
  char full[260];
  std::memset(full, 'b', 259);
  std::memcpy(full, "c:\\", 3);
  full[259] = '\0';
  NormalizeFolder(full);
  EXPECT_EQ(std::strlen(full), 259u) << "no room for the backslash: the path stays within its field";
}

}  // namespace
