// Writers killed with SIGKILL at random moments: the identifier counter,
// the change log and header rewrites, several processes at once, each
// writer noting in a file of its own what the library acknowledged. After
// the killing the library's readers must read every file, and nothing
// acknowledged may be lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "changelog/change_log.h"
#include "consign/identifiers.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "platform/platform.h"
#include "support/test_env.h"

namespace {

enum Kind { kCounter, kLog, kHeader, kKinds };
constexpr int kWritersPerKind = 2;
constexpr int kKills = 45;
static_assert(kKills < 256, "a change writer's starts are counted in one byte of its message identifiers");

struct KilledWriters : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"C=" + dir.host + ";Z=/"};
  std::string win = "C:\\box";
  std::string host = dir.host + "/box";
  void SetUp() override {
    mkdir(host.c_str(), 0777);
    std::string b(4, '\0');
    zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(b.data()), 1000);
    zvtest::WriteHostFile(host + "/pkbx.lzs", b);
    for (int w = 0; w < kWritersPerKind; ++w) ASSERT_EQ(0, WriteHeader(w, 0));
  }
  std::string Acks(int kind, int w) const { return host + "/ack" + std::to_string(kind) + std::to_string(w); }
  std::string HeaderName(int w) const { return "0012ab3" + std::to_string(w); }

  // The header of writer w holds `seq` in its subject field.
  int WriteHeader(int w, std::uint32_t seq) {
    ZAS z;
    std::memset(&z, 0, sizeof z);
    z.Predmet[0] = 4;
    zv::frame::PutLE32(z.Predmet + 1, seq);
    std::uint8_t image[zv::consign::kZasSize];
    // Written as a plain folder keeps its headers.
    std::memcpy(image, &z, sizeof image);
    std::string path = win + "\\" + HeaderName(w) + ".zas";
    return zv::platform::ReplaceWholeFile(path.c_str(), image, sizeof image);
  }

  static void Ack(const std::string& file, std::uint32_t v) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    std::uint8_t b[4];
    zv::frame::PutLE32(b, v);
    if (fd < 0 || ::write(fd, b, 4) != 4) _exit(3);
    ::close(fd);
  }
  static std::vector<std::uint32_t> ReadAcks(const std::string& file) {
    std::string b = zvtest::HostFileExists(file) ? zvtest::ReadHostFile(file) : std::string();
    std::vector<std::uint32_t> out;
    for (std::size_t at = 0; at + 4 <= b.size(); at += 4)
      out.push_back(zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(b.data()) + at));
    return out;
  }

  // A writer of `kind` that runs until it is killed; a writer started again
  // goes on from what its predecessor acknowledged. A change record its
  // predecessor wrote but did not live to acknowledge stays in the log, so
  // each start of a change writer (`start`) has message identifiers of its own.
  void Writer(int kind, int w, int start) {
    std::vector<std::uint32_t> done = ReadAcks(Acks(kind, w));
    std::uint32_t seq = done.empty() ? 0 : done.back();
    for (;;) {
      // Past any value the killed predecessor may have had in flight.
      seq += 2;
      if (kind == kCounter) {
        Ack(Acks(kind, w), zv::consign::GetIDInFolder(win.c_str()));
      } else if (kind == kLog) {
        std::uint32_t message = static_cast<std::uint32_t>(w) << 24 | static_cast<std::uint32_t>(start) << 16 | (seq & 0xFFFF);
        if (zv::changelog::LogMailboxChange(win.c_str(), message, 1, 0) == 0) Ack(Acks(kind, w), message);
      } else if (WriteHeader(w, seq) == 0) {
        Ack(Acks(kind, w), seq);
      }
    }
  }

  pid_t Start(int kind, int w, int start) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      Writer(kind, w, start);
      _exit(0);
    }
    return pid;
  }
};

TEST_F(KilledWriters, EveryFileReadsAndNothingAcknowledgedIsLost) {
  unsigned seed = static_cast<unsigned>(std::time(nullptr));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<pid_t> pids(kKinds * kWritersPerKind);
  std::vector<int> starts(pids.size(), 0);
  for (int i = 0; i < static_cast<int>(pids.size()); ++i) pids[i] = Start(i / kWritersPerKind, i % kWritersPerKind, 0);
  int log_kills = 0;
  for (int k = 0; k < kKills; ++k) {
    usleep(1000 + random() % 15000);
    int i = static_cast<int>(random() % pids.size());
    ::kill(pids[i], SIGKILL);
    int status = 0;
    ::waitpid(pids[i], &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer " << i << " stopped on its own: " << status;
    if (i / kWritersPerKind == kLog) ++log_kills;
    pids[i] = Start(i / kWritersPerKind, i % kWritersPerKind, ++starts[i]);
  }
  for (std::size_t i = 0; i < pids.size(); ++i) {
    ::kill(pids[i], SIGKILL);
    ::waitpid(pids[i], nullptr, 0);
    if (i / kWritersPerKind == kLog) ++log_kills;
  }

  // Counter: every identifier acknowledged once, none above the counter.
  std::set<std::uint32_t> ids;
  std::size_t acked = 0;
  for (int w = 0; w < kWritersPerKind; ++w)
    for (std::uint32_t id : ReadAcks(Acks(kCounter, w))) {
      ++acked;
      ids.insert(id);
    }
  EXPECT_EQ(acked, ids.size()) << "an identifier handed out twice";
  EXPECT_GT(acked, 0u);
  std::string counter = zvtest::ReadHostFile(host + "/pkbx.lzs");
  ASSERT_EQ(4u, counter.size());
  std::uint32_t held = zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(counter.data()));
  for (std::uint32_t id : ids)
    if (id < 0x10000000u) {
      EXPECT_LE(id, held) << "identifier " << id << " acknowledged, counter " << held;
    }
  std::uint32_t next = zv::consign::GetIDInFolder(win.c_str());
  EXPECT_EQ(held + 1, next);
  EXPECT_EQ(0u, ids.count(next));

  // Change log: the index names the last whole record, the records count
  // up one by one, and every acknowledged change was counted.
  int index = -1;
  std::uint32_t last = 0;
  ASSERT_EQ(0, zv::changelog::OpenChangeIndex((win + "\\changes.loc").c_str(), index, last));
  zv::platform::Close(index);
  std::string rec = zvtest::ReadHostFile(host + "/changes.cha");
  ASSERT_EQ(0u, rec.size() % 16);
  ASSERT_GT(rec.size(), 0u);
  std::set<std::uint32_t> messages;
  std::uint32_t last_record = 0;
  for (std::size_t at = 0; at < rec.size(); at += 16) {
    auto r = zv::changelog::DecodeRecord(reinterpret_cast<const std::uint8_t*>(rec.data()) + at);
    if (at > 0) {
      EXPECT_EQ(last_record + 1, r.ChangeID) << "record " << at / 16;
    }
    last_record = r.ChangeID;
    EXPECT_TRUE(messages.insert(r.MessageID).second) << "message " << r.MessageID << " twice";
  }
  // A writer killed between its two writes leaves one record ahead.
  EXPECT_TRUE(last_record == last || last_record == last + 1) << last_record << " after index " << last;
  std::size_t changes = 0;
  for (int w = 0; w < kWritersPerKind; ++w) changes += ReadAcks(Acks(kLog, w)).size();
  EXPECT_LE(changes, last) << "acknowledged changes not counted";
  EXPECT_LE(last, changes + log_kills) << "more changes counted than were made";
  // Each writer's newest record is its last acknowledged change or the one
  // it had in flight when it was killed.
  for (int w = 0; w < kWritersPerKind; ++w) {
    std::vector<std::uint32_t> mine = ReadAcks(Acks(kLog, w));
    if (mine.empty()) continue;
    std::uint32_t newest_mine = 0;
    for (std::uint32_t m : messages)
      if (m >> 24 == static_cast<std::uint32_t>(w) && m > newest_mine) newest_mine = m;
    if (newest_mine != 0) {
      EXPECT_GE(newest_mine, mine.back()) << "writer " << w;
    }
  }
  ASSERT_EQ(0, zv::changelog::LogMailboxChange(win.c_str(), 0xFEED, 1, 0));
  rec = zvtest::ReadHostFile(host + "/changes.cha");
  auto newest = zv::changelog::DecodeRecord(reinterpret_cast<const std::uint8_t*>(rec.data()) + rec.size() - 16);
  EXPECT_EQ(last + 1, newest.ChangeID);
  EXPECT_EQ(0xFEEDu, newest.MessageID);

  // Headers: each reads whole, holding the last version acknowledged or
  // the one its killed writer had in flight.
  for (int w = 0; w < kWritersPerKind; ++w) {
    ZAS z;
    ASSERT_EQ(0, zv::consign::ReadZAS(HeaderName(w).c_str(), z, 1, 1, win.c_str())) << "header " << w;
    std::vector<std::uint32_t> seqs = ReadAcks(Acks(kHeader, w));
    std::uint32_t seq = zv::frame::GetLE32(z.Predmet + 1);
    std::uint32_t want = seqs.empty() ? 0 : seqs.back();
    EXPECT_TRUE(seq == want || seq == want + 2) << "header " << w << " holds " << seq << ", acknowledged " << want;
  }
  // Only scratch files were left beside them, named so that no scan for
  // headers takes them.
  zv::platform::FindData found;
  std::intptr_t search = zv::platform::FindFirst((win + "\\*.zas").c_str(), found);
  int headers = 0;
  for (int more = search > 0 ? 0 : -1; more == 0; more = zv::platform::FindNext(search, found)) ++headers;
  if (search > 0) zv::platform::FindClose(search);
  EXPECT_EQ(kWritersPerKind, headers);
}

}  // namespace
