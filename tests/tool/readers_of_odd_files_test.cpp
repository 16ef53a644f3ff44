// Files that are not regular files where a data file is expected: a FIFO in
// place of a header, an attached file, a receipt record, a listing or a
// day's index, and a link to a device in place of a change log. Every
// command that reads them answers at once (the FIFO has no writer: a
// command that opened it to read would wait for ever); each runs under an
// alarm, so that one that blocks fails its row instead of hanging the
// suite. Run on the default map (Z=/), where the host's /dev is inside the
// drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kGuardSeconds = 30;

// The host path of the first file of `folder` whose name ends in `ext`
// (lower case) and whose stem has eight characters.
std::string FirstWith(const std::string& folder, const std::string& ext) {
  std::string first;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.size() == 8 + ext.size() && name.compare(8, ext.size(), ext) == 0 && (first.empty() || name < first))
      first = name;
  }
  return first.empty() ? "" : folder + "/" + first;
}

std::string Stem(const std::string& path) { return fs::path(path).stem().string(); }

struct OddFiles : ::testing::Test {
  zvtest::ScratchDir dir;
  std::string office, pristine;
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    office = dir.host + "/po";
    pristine = dir.host + "/sample";
    // Its configuration names its folders by full paths: the copy is kept
    // aside and put back under the same name.
    zvtest::ToolRun s = zvtest::RunToolGuarded({"sample", office}, kGuardSeconds);
    ASSERT_EQ(s.status, 0) << s.out;
    fs::copy(office, pristine, fs::copy_options::recursive);
  }
  // Puts a FIFO in the place of `path`.
  static void Fifo(const std::string& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << path;
  }
};

TEST_F(OddFiles, EveryReaderAnswersAtOnce) {
  const std::string jana = office + "/post/0000002a", petr = office + "/post/00000007";
  const std::string pot = FirstWith(jana, ".pot");
  ASSERT_FALSE(pot.empty());
  const std::string id = Stem(pot);
  const std::string header = petr + "/" + id + ".zas";
  ASSERT_TRUE(fs::exists(header)) << header;
  const std::string listing = FirstWith(petr, ".osc");
  ASSERT_FALSE(listing.empty());
  std::string index;
  for (const auto& e : fs::recursive_directory_iterator(office + "/archive"))
    if (e.path().extension() == ".ind") index = e.path().string();
  ASSERT_FALSE(index.empty());
  // 2027/01/03.ind -> 2027-01-03
  const fs::path ip(index);
  const std::string day = ip.parent_path().parent_path().filename().string() + "-" +
                          ip.parent_path().filename().string() + "-" + ip.stem().string().substr(0, 2);
  const std::string start = office + "/start";
  const std::vector<std::string> check = {"-C", start, "check"};

  struct Row {
    const char* what;
    std::string special;          // made a FIFO; a link to /dev/zero when it ends in "changes.cha"
    std::vector<std::string> args;
    std::vector<int> statuses;    // the exits allowed
    std::string says;             // in the output, when not empty
  } rows[] = {
      {"check, header", header, check, {1}, id + ".zas"},
      {"check, attached file", petr + "/" + id + ".!!!", check, {1}, id + ".!!!"},
      {"check, receipt record", pot, check, {1}, id + ".pot"},
      {"check, listing", listing, check, {1}, fs::path(listing).filename().string()},
      {"check, change log on /dev/zero", petr + "/changes.cha", check, {1}, "changes.cha"},
      {"check, day's index", index, check, {1}, fs::path(index).filename().string()},
      {"archive ls", index, {"-C", start, "archive", "ls", day}, {0, 1, 3}, ""},
      {"archive verify", index, {"-C", start, "archive", "verify", day}, {1, 3}, ""},
      {"archive find", index, {"-C", start, "archive", "find", id}, {1, 3}, ""},
      {"receipt, the sender's receipt record", pot, {"-C", start, "receipt", header, petr}, {0, 3}, ""},
      {"listing find", listing,
       {"-C", start, "listing", "find", "DORUCENE", id, "--support", petr, "--user", "7"}, {0, 1, 3}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A fresh copy of the office for each row: one special file per run.
    fs::remove_all(office);
    fs::copy(pristine, office, fs::copy_options::recursive);
    if (fs::path(r.special).filename() == "changes.cha") {
      fs::remove(r.special);
      fs::create_symlink("/dev/zero", r.special);
    } else {
      Fifo(r.special);
    }
    zvtest::ToolRun t = zvtest::RunToolGuarded(r.args, kGuardSeconds);
    bool allowed = false;
    for (int st : r.statuses) allowed = allowed || t.status == st;
    EXPECT_TRUE(allowed) << r.what << ": exit " << t.status << "\n" << t.out;
    if (!r.says.empty()) {
      EXPECT_NE(t.out.find(r.says), std::string::npos) << r.what << ":\n" << t.out;
    }
  }
}

// Files whose length claims 4 GiB (sparse: a few KiB on the disk) where
// the check expects a letter, a list of attached files, an attached file and
// a header: the check asks their status, reads no more of any than its kind
// can hold, and finishes in an address space far smaller than any of them.
// (The sanitizers reserve more address space than any limit leaves.)

TEST_F(OddFiles, FilesClaimingGibibytesCostNoMemory) {
  if (!ZV_ADDRESS_LIMITS) GTEST_SKIP() << "address space limits do not work with the sanitizers";
  const std::string petr = office + "/post/00000007";
  const std::string pot = FirstWith(office + "/post/0000002a", ".pot");
  ASSERT_FALSE(pot.empty());
  const std::string id = Stem(pot);
  constexpr std::uintmax_t k4G = std::uintmax_t{4} << 30;
  for (const char* ext : {".dop", ".sou", ".!!!", ".!!#"}) fs::resize_file(petr + "/" + id + ext, k4G);
  // A stray header beside them, 4 GiB long.
  fs::copy_file(petr + "/" + id + ".zas", petr + "/00abcdef.zas");
  fs::resize_file(petr + "/00abcdef.zas", k4G);
  zvtest::ToolRun t =
      zvtest::RunToolGuarded({"-C", office + "/start", "check"}, kGuardSeconds, std::uint64_t{512} << 20);
  EXPECT_EQ(t.status, 1) << t.out;
  EXPECT_NE(t.out.find("00abcdef.zas"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("4294967296 bytes, more than the 430 of a header"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("out of memory"), std::string::npos) << t.out;
}

}  // namespace
