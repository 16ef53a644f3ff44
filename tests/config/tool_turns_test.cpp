// The tool's writers of the shared files of a post office take turns: many
// runs of zvkbx at once against one start-up folder lose nothing, a writer
// waits for a turn another writer holds and goes on when that writer dies,
// and one that does not get its turn in time changes nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/emi_file.h"
#include "config/gem_record.h"
#include "config_env.h"
#include "frame/session.h"
#include "platform/platform.h"
#include "writers/directory_writer.h"
#include "writers/registry_writer.h"
#include "writers/shared_files.h"
#include "support/processes.h"
#include "support/run_tool.h"
#include "support/test_env.h"
#include "users/address_directory.h"
#include "zvkbx/zvkbx.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWriters = 16;

std::string Hex8(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// The sample post office under F:, and the library's readers set up on its
// start-up folder as a program of the post office has them.
struct ToolTurns : ::testing::Test {
  zvtest::ScratchDir dir;
  std::vector<std::uint8_t> gem = std::vector<std::uint8_t>(zv::config::kExtGemSize, 0);
  std::string start = "F:\\po\\start\\";
  std::string Host(const std::string& name) { return dir.host + "/po/start/" + name; }

  zvtest::ToolRun Run(std::vector<std::string> args) { return zvtest::RunToolOnF(dir, std::move(args)); }
  std::vector<std::string> In(std::vector<std::string> args) {
    args.insert(args.end(), {"-C", start});
    return args;
  }
  // The tool started as a process of its own, its output thrown away.
  pid_t Start(const std::vector<std::string>& command) {
    std::vector<std::string> args = {"zvkbx", "--drives", "F=" + dir.host + ";Z=/"};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execv(std::getenv("ZVKBX_TOOL"), argv.data());
      _exit(127);
    }
    return pid;
  }
  void SetUp() override {
    if (!zvtest::HaveTool()) GTEST_SKIP() << "ZVKBX_TOOL not set";
    zvtest::ToolRun r = Run({"sample", dir.host + "/po"});
    ASSERT_EQ(r.status, 0) << r.out;
  }
  void UseStartFolder() {
    zv::frame::ResetSession();
    zv::frame::SetField(zv::frame::Session().SpousteciPath, start.c_str());
    zv::frame::Session().MailType = zv::config::kMailLAN;
    zv::config::Put(gem.data(), zv::config::kGemMailTypeCode, static_cast<std::uint8_t>(zv::config::kMailLAN));
    zv::frame::Session().extGEM = gem.data();
  }
  void TearDown() override { zv::frame::ResetSession(); }

  // The mailbox name under which `id` is listed, through the library.
  std::string MailboxOf(const std::string& id, bool ses) {
    unsigned char out[256] = {};
    int r = zvGetSUserName(out, zvtest::Short(id).data(), ses ? 1 : 0);
    return r == 0 ? zvtest::FromShort(out) : "(status " + std::to_string(r) + ")";
  }
  std::string GatewayName(const std::string& id, int directory) {
    std::uint8_t* block = nullptr;
    int r = zv::users::FindGatewayUser(id.c_str(), &block, directory);
    std::string name = r == 0 ? zvtest::FromShort(block) : "(status " + std::to_string(r) + ")";
    zvFreeMem(block);
    return name;
  }
};

// Sixteen processes, each running the tool twice: a user and a mailbox in
// pkbx.usr and pkbx.acc or pkbx.ses, then an address in one of the three
// directories. Every user, mailbox and address is there afterwards, with
// the sample's own, and every file has the size its count gives.
TEST_F(ToolTurns, SixteenWritersAtOnceLoseNothing) {
  auto id = [](int i) { return Hex8(0x100u + static_cast<unsigned>(i)); };
  auto sid = [](int i) { return "S1" + std::to_string(i); };
  const int done = zvtest::RunInChildren(kWriters, [&](int i) {
    const bool s = i % 4 == 3;
    zvtest::ToolRun r = s ? Run(In({"user", "add", sid(i), "--mailbox", "SBOX" + std::to_string(i)}))
                          : Run(In({"user", "add", id(i), "--mailbox", "BOX" + std::to_string(i), "--full-name",
                                    "User " + std::to_string(i)}));
    if (r.status != 0) return 10 + r.status;
    switch (i % 4) {
      case 0: r = Run(In({"address", "set", "internet", id(i), "--address", "u" + std::to_string(i) + "@example.org",
                          "--name", "I" + std::to_string(i)})); break;
      case 1: r = Run(In({"address", "set", "mhs", id(i), "--name", "M" + std::to_string(i)})); break;
      case 2: r = Run(In({"address", "set", "x400", id(i), "--item", "3=CZ" + std::to_string(i)})); break;
      default: r = Run(In({"address", "set", "internet", sid(i), "--address", "s" + std::to_string(i) + "@x.org",
                           "--name", "S" + std::to_string(i)})); break;
    }
    return r.status == 0 ? 0 : 20 + r.status;
  });
  EXPECT_EQ(done, kWriters);

  zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
  UseStartFolder();
  EXPECT_EQ(0, zvIsUserInMail(0x2A)) << "the sample's Jana Novakova";
  EXPECT_EQ(0, zvIsUserInMail(0x07)) << "the sample's Petr Svoboda";
  EXPECT_EQ("NOVAKOVA", MailboxOf("0000002A", false));
  EXPECT_EQ("SEKRETARIAT", MailboxOf("SEKR01", true));
  EXPECT_EQ("NOVAKOVA", GatewayName("0000002A", zv::users::kInternetDirectory));
  int users = 2, acc = 2, ses = 1, internet = 1, mhs = 0, x400 = 0;
  for (int i = 0; i < kWriters; ++i) {
    SCOPED_TRACE("writer " + std::to_string(i));
    if (i % 4 == 3) {
      EXPECT_EQ("SBOX" + std::to_string(i), MailboxOf(sid(i), true));
      EXPECT_EQ("S" + std::to_string(i), GatewayName(sid(i), zv::users::kInternetDirectory));
      ++ses, ++internet;
      continue;
    }
    EXPECT_EQ(0, zvIsUserInMail(0x100u + static_cast<unsigned>(i)));
    EXPECT_EQ("BOX" + std::to_string(i), MailboxOf(id(i), false));
    ++users, ++acc;
    if (i % 4 == 0) {
      EXPECT_EQ("I" + std::to_string(i), GatewayName(id(i), zv::users::kInternetDirectory));
      ++internet;
    } else if (i % 4 == 1) {
      EXPECT_EQ("M" + std::to_string(i), GatewayName(id(i), zv::users::kMhsDirectory));
      ++mhs;
    } else {
      X400Address* a = nullptr;
      ASSERT_EQ(0, zv::users::FindX400Address(id(i).c_str(), &a));
      EXPECT_EQ("CZ" + std::to_string(i), zvtest::FromShort(a->Item3));
      zvFreeMem(a);
      ++x400;
    }
  }
  // Nothing else in the files: no entry written twice, no lost bytes.
  EXPECT_EQ(fs::file_size(Host("pkbx.usr")), 256u * users);
  EXPECT_EQ(fs::file_size(Host("pkbx.acc")), 122u + 72u * acc);
  EXPECT_EQ(fs::file_size(Host("pkbx.ses")), 122u + 72u * ses);
  EXPECT_EQ(fs::file_size(Host("pkbx.xii")), 28u + 13u * internet);
  EXPECT_EQ(fs::file_size(Host("pkbx.xia")), 138u * internet);
  EXPECT_EQ(fs::file_size(Host("pkbx.xmi")), 28u + 13u * mhs);
  EXPECT_EQ(fs::file_size(Host("pkbx.xma")), 138u * mhs);
  EXPECT_EQ(fs::file_size(Host("pkbx.x4i")), 28u + 13u * x400);
  EXPECT_EQ(fs::file_size(Host("pkbx.x4a")), 2821u * x400);
  for (const auto& e : fs::directory_iterator(dir.host + "/po/start"))
    EXPECT_NE(e.path().filename().string().rfind("~zv", 0), 0u) << "scratch file " << e.path();
}

// The two configuration files are written in one turn: however many
// writers replace them at once, pkbx.emi and pskbx.ini come from the same
// one.
TEST_F(ToolTurns, TheConfigurationFilesStayAPair) {
  fs::create_directories(dir.host + "/cfg");
  const int done = zvtest::RunInChildren(kWriters, [&](int i) {
    const std::string post = "F:\\post" + std::to_string(i) + "\\";
    return Run({"-C", "F:\\cfg", "emi", "init", "--force", "--set-folder", "PostOfficeFolder=" + post}).status;
  });
  EXPECT_EQ(done, kWriters);
  zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
  std::vector<std::uint8_t> emi(zv::config::kGemSize, 0);
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  ASSERT_EQ(0, zv::config::ReadEMIFile(emi.data(), &table, &count, false, "F:\\cfg\\"));
  zvFreeMem(table);
  char ini[260] = {};
  zv::platform::ReadProfileString("winpaths", "PostOfficeFolder", "", ini, sizeof ini, "F:\\cfg\\pskbx.ini");
  EXPECT_EQ(zv::config::Text(emi.data(), zv::config::kGemPostovniAdresar), std::string(ini));
  EXPECT_EQ(0u, std::string(ini).rfind("F:\\post", 0)) << ini;
}

// Writers killed at random moments, while others go on: every file still
// reads, with nothing in it twice, and every writer that finished has its
// user and mailbox in the files.
TEST_F(ToolTurns, WritersKilledAtRandomLoseNothingThatWasDone) {
  unsigned seed = static_cast<unsigned>(std::time(nullptr));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  struct Writer {
    pid_t pid;
    unsigned id;
  };
  std::vector<Writer> running;
  std::set<unsigned> done;
  unsigned next = 0x400;
  auto start_one = [&] {
    const unsigned id = next++;
    running.push_back({Start(In({"user", "add", Hex8(id), "--mailbox", "K" + Hex8(id)})), id});
  };
  // Reaps writer i (waiting when `wait`); true when it is gone.
  auto reap = [&](std::size_t i, bool wait) {
    int status = 0;
    if (waitpid(running[i].pid, &status, wait ? 0 : WNOHANG) != running[i].pid) return false;
    if (WIFEXITED(status)) {
      EXPECT_EQ(0, WEXITSTATUS(status)) << "writer of " << Hex8(running[i].id);
      if (WEXITSTATUS(status) == 0) done.insert(running[i].id);
    }
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  };
  for (int i = 0; i < 6; ++i) start_one();
  for (int kills = 0; kills < 30;) {
    usleep(static_cast<useconds_t>(random() % 3000));
    for (std::size_t i = running.size(); i-- > 0;)
      if (reap(i, false)) start_one();
    const std::size_t victim = random() % running.size();
    ::kill(running[victim].pid, SIGKILL);
    reap(victim, true);
    start_one();
    ++kills;
  }
  while (!running.empty()) reap(running.size() - 1, true);
  ASSERT_FALSE(done.empty());

  zvtest::ToolRun r = Run(In({"user", "add", "00000999", "--mailbox", "AFTER"}));
  EXPECT_EQ(0, r.status) << "no turn is left taken by a killed writer: " << r.out;
  zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
  UseStartFolder();
  std::size_t users = 3, listed = 3;  // the sample's two, AFTER
  for (unsigned id = 0x400; id < next; ++id) {
    SCOPED_TRACE(Hex8(id));
    const int registered = zvIsUserInMail(id);
    ASSERT_TRUE(registered == 0 || registered == 1) << "pkbx.usr does not read: " << registered;
    unsigned char name[256] = {};
    const int found = zvGetSUserName(name, zvtest::Short(Hex8(id)).data(), 0);
    ASSERT_TRUE(found == 0 || found == 1) << "pkbx.acc does not read: " << found;
    if (done.count(id)) {
      EXPECT_EQ(0, registered) << "a finished writer's user is missing";
      EXPECT_EQ(0, found) << "a finished writer's mailbox is missing";
    }
    users += registered == 0;
    listed += found == 0;
  }
  EXPECT_EQ(0, zvIsUserInMail(0x2A));
  EXPECT_EQ("SVOBODA", MailboxOf("00000007", false));
  EXPECT_EQ(fs::file_size(Host("pkbx.usr")), 256u * users);
  EXPECT_EQ(fs::file_size(Host("pkbx.acc")), 122u + 72u * listed);
}

// A writer waits while another holds the turn, and takes it when the
// holder is killed: the system drops the lock of a dead holder.
TEST_F(ToolTurns, AWriterWaitsForTheTurnAndGoesOnWhenItsHolderDies) {
  zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
  zvtest::LockHolder holder(start + "pkbx.usr");
  ASSERT_TRUE(holder.locked);
  const std::string usr = zvtest::ReadHostFile(Host("pkbx.usr"));
  std::fflush(nullptr);
  const pid_t writer = Start(In({"user", "add", "00000300", "--mailbox", "LATE"}));
  // The writer has come to the file and is trying its lock; meanwhile it
  // has changed nothing.
  const fs::path fds = "/proc/" + std::to_string(writer) + "/fd";
  bool trying = false;
  for (int look = 0; look < 10000 && !trying; ++look) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator(fds, ec))
      trying = trying || fs::read_symlink(fd.path(), ec) == fs::path(Host("pkbx.usr"));
    if (!trying) usleep(500);
  }
  EXPECT_TRUE(trying) << "the writer never opened pkbx.usr";
  int status = 0;
  EXPECT_EQ(0, waitpid(writer, &status, WNOHANG)) << "the writer did not wait for the turn";
  EXPECT_EQ(usr, zvtest::ReadHostFile(Host("pkbx.usr")));
  ::kill(holder.pid, SIGKILL);
  holder.Release();
  ASSERT_EQ(writer, waitpid(writer, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  UseStartFolder();
  EXPECT_EQ(0, zvIsUserInMail(0x300));
  EXPECT_EQ(0, zvIsUserInMail(0x2A));
}

// A writer that does not get its turn in time says so and changes nothing,
// also where it had to create the file it waited for.
TEST_F(ToolTurns, AWriterWithoutATurnChangesNothing) {
  zvtest::MappedDrives drives("F=" + dir.host + ";Z=/");
  UseStartFolder();
  zvtool::SetTurnAttempts(20);
  const std::string acc = zvtest::ReadHostFile(Host("pkbx.acc"));
  {
    zvtest::LockHolder holder(start + "pkbx.acc");
    ASSERT_TRUE(holder.locked);
    std::string error;
    EXPECT_FALSE(zvtool::PutSUser(start, false, {"LATE", "00000300", "Late"}, error));
    EXPECT_NE(error.find("pkbx.acc is busy"), std::string::npos) << error;
    EXPECT_NE(error.find("nothing was changed"), std::string::npos) << error;
  }
  EXPECT_EQ(acc, zvtest::ReadHostFile(Host("pkbx.acc")));
  // The first file of a pair, the MHS data file, is created for the turn
  // on the pair and removed again when the index is not had.
  zvtest::WriteHostFile(Host("pkbx.xmi"), std::string(28, '\0'));
  {
    zvtest::LockHolder holder(start + "pkbx.xmi");
    ASSERT_TRUE(holder.locked);
    std::string error;
    EXPECT_FALSE(zvtool::PutDirectoryEntry(start, zvtool::Directory::kMhs, "00000300",
                                           zvtool::GatewayUserRecordBytes("late", ""), error));
    EXPECT_NE(error.find("pkbx.xmi is busy"), std::string::npos) << error;
  }
  EXPECT_FALSE(fs::exists(Host("pkbx.xma")));
  EXPECT_EQ(std::string(28, '\0'), zvtest::ReadHostFile(Host("pkbx.xmi")));
  zvtool::SetTurnAttempts(0);
  std::string error;
  EXPECT_TRUE(zvtool::PutSUser(start, false, {"LATE", "00000300", "Late"}, error)) << error;
  EXPECT_EQ("LATE", MailboxOf("00000300", false));
  EXPECT_EQ("NOVAKOVA", MailboxOf("0000002A", false));
}

}  // namespace
