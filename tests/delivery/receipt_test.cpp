// Receipts: the direct receipt into the sender's receipt record with its
// notice, the way through a confirmation, and the rewrite of a header with
// new status bits (also when its writer is killed).
#include "delivery/receipt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <random>
#include <string>

#include "changelog/change_log.h"
#include "consign/identifiers.h"
#include "consign/zas_file.h"
#include "delivery/confirmation.h"
#include "fixtures.h"
#include "frame/strings.h"
#include "frame/times.h"
#include "users/netware.h"

namespace delivery = zv::delivery;
using zvtest::Participant;

namespace {

// Sends receipts through RecordReceipt and rewrites headers through SetHeaderBits, then reads back
// what they left on disk. A receipt for a local sender marks the .pot record in the sender's
// mailbox, appends to changes.cha and, for some senders, leaves a notice in pkbx.msg; for another
// post office a confirmation goes to the output queue instead. SetHeaderBits replaces the header
// in the reader's folder, logs the change and then confirms in its turn. Received builds the
// incoming header on which both halves rest, and the files are named after its number or, when
// that is 0, its time.
struct ReceiptTest : zvtest::PostOfficeTest {
  ZAS Received(const std::string& id, const std::string& office = "PRAHA") {
    ZAS p{};
    p.Odesilatel = Participant('L', "Petr", id, office);
    p.Adresat = Participant('L', "Jana", "0000002A", "PRAHA");
    p.CisloZasilky = 0x500;
    p.Vytvoreno = 0x2B8C6A21u;
    p.Priznaky = ZAS_FLAG_NOTICE;
    zvtest::PutShort(p.Predmet, "Pozdrav");
    return p;
  }
  // The receipt record the sending client left in the sender's mailbox.
  ZAS Pot() {
    // The record repeats the fields of the received header, so that after a receipt just the flags
    // and the time of confirmation may differ.
    ZAS r = Received("00000007");
    r.Priznaky = 0x0001;
    r.Potvrzeno = 0;
    return r;
  }
  std::vector<zv::changelog::ChangeRecord> Changes(const std::string& host_folder) {
    std::string b = zvtest::ReadHostFile(host_folder + "/changes.cha");
    std::vector<zv::changelog::ChangeRecord> out;
    // Records are 16 bytes long. A shorter rest at the end is not decoded: 40 bytes would give two
    // records.
    for (std::size_t i = 0; i + 16 <= b.size(); i += 16)
      out.push_back(zv::changelog::DecodeRecord(reinterpret_cast<const std::uint8_t*>(b.data()) + i));
    return out;
  }
};

TEST_F(ReceiptTest, DirectReceiptMarksTheRecordLogsAndTellsTheSender) {
  std::filesystem::create_directories(dir.host + "/post/00000007");
  WriteRecord("C:\\post\\00000007\\00000500.pot", Pot(), 7);
  // The lower bound for the time of confirmation, taken before the call. That time cannot be
  // foretold, so it is copied into the expected record below and checked by this bound alone.
  std::uint32_t before = zv::consign::PackedNow();
  ASSERT_EQ(0, delivery::RecordReceipt(Received("00000007"), false, false, "C:\\box\\0000002A"));
  ZAS got = ReadRecord("C:\\post\\00000007\\00000500.pot", 7);
  ZAS want = Pot();
  // The 0x0001 the record had, with bits 0x0100 and 0x0008 added by the receipt.
  want.Priznaky = 0x0109;
  want.Potvrzeno = got.Potvrzeno;
  EXPECT_EQ(zvtest::Bytes(&want, 430), zvtest::Bytes(&got, 430));
  EXPECT_LE(before, got.Potvrzeno);
  auto changes = Changes(dir.host + "/post/00000007");
  ASSERT_EQ(1u, changes.size());
  EXPECT_EQ(0x500u, changes[0].MessageID);
  EXPECT_EQ(16, changes[0].Change);
  std::string msg = zvtest::ReadHostFile(dir.host + "/post/00000007/pkbx.msg");
  // The first six characters of the notice are not compared.
  EXPECT_EQ(" : Jana has just confirmed reception of message 'Pozdrav'", msg.substr(6));
  EXPECT_TRUE(QueueFiles().empty());
}

TEST_F(ReceiptTest, WhichMailboxAndWhoIsTold) {
  struct Row {
    const char* name;
    const char* id;
    const char* office;
    bool pot;                // a receipt record exists
    const char* folder;      // the sender's mailbox (host, under the scratch folder)
    bool marked;             // the receipt record is marked
    bool notice;             // pkbx.msg written in the notice folder
    const char* notice_box;  // mailbox folder of the notice
    bool queued;             // a confirmation went to the output queue
  };
  const Row rows[] = {
      {"no receipt record", "00000007", "PRAHA", false, "post/00000007", false, true, "post/00000007", false},
      {"post office in other letter case", "00000007", "praha", true, "post/00000007", true, true, "post/00000007",
       false},
      {"S identifier", "S1234567", "PRAHA", true, "box/S1234567", true, false, "", false},
      {"S and M: an ordinary user", "SM00000A", "PRAHA", true, "post/SM00000A", true, false, "", false},
      {"longer post office name", "00000007", "PRAHAX", true, "post/00000007", false, false, "", true},
      {"shorter post office name", "00000007", "PRAH", true, "post/00000007", false, false, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts from empty folders and an empty queue, since a log, a notice or a
    // confirmation of the row before would pass for its own.
    std::filesystem::remove_all(dir.host + "/post");
    std::filesystem::remove_all(dir.host + "/box");
    std::filesystem::remove_all(queue);
    std::filesystem::create_directories(dir.host + "/" + row.folder);
    std::filesystem::create_directories(dir.host + "/post/00000007");
    ResetCounter();
    // The record is coded under the number its identifier reads as in hexadecimal, so "00000007"
    // gives the key 7 that the other tests write out.
    std::uint32_t key = zv::frame::HexToNumber(row.id);
    // Turns the host folder into its path on drive C: by replacing its one slash, so
    // "post/00000007" becomes C:\post\00000007\00000500.pot.
    std::string win = "C:\\" + std::string(row.folder).replace(std::string(row.folder).find('/'), 1, "\\") +
                      "\\00000500.pot";
    if (row.pot) WriteRecord(win, Pot(), key);
    ASSERT_EQ(0, delivery::RecordReceipt(Received(row.id, row.office), false, false, "C:\\box\\0000002A"));
    if (row.pot) {
      EXPECT_EQ(row.marked ? 0x0109 : 0x0001, ReadRecord(win, key).Priznaky);
    }
    EXPECT_EQ(row.marked, zvtest::HostFileExists(dir.host + "/" + row.folder + "/changes.cha"));
    EXPECT_EQ(row.notice, row.notice_box[0] && zvtest::HostFileExists(dir.host + "/" + row.notice_box + "/pkbx.msg"));
    EXPECT_EQ(row.queued, !QueueFiles().empty());
  }
}

// An office name of the full eight characters: a sender's name of the same
// letters whose length byte says one more (running into the next field) is
// another office's.
TEST_F(ReceiptTest, AnOfficeNameLongerThanItsFieldIsNotLocal) {
  zv::config::PutText(ext.data(), zv::config::kGemPostOfficeName, "PRAHA001");
  std::filesystem::create_directories(dir.host + "/post/00000007");
  WriteRecord("C:\\post\\00000007\\00000500.pot", Pot(), 7);
  ZAS p = Received("00000007", "praha001");
  EXPECT_TRUE(zv::consign::IsLocalSender(p.Odesilatel));
  p.Odesilatel.PostOffice[0] = 9;
  EXPECT_FALSE(zv::consign::IsLocalSender(p.Odesilatel));
  // With the office taken for a foreign one, the receipt still succeeds, but the local record
  // keeps its 0x0001 and a confirmation is queued.
  ASSERT_EQ(0, delivery::RecordReceipt(p, false, false, "C:\\in"));
  EXPECT_EQ(0x0001, ReadRecord("C:\\post\\00000007\\00000500.pot", 7).Priznaky);
  EXPECT_FALSE(QueueFiles().empty());
}

TEST_F(ReceiptTest, IdentifierZeroNamesTheRecordByItsTime) {
  std::filesystem::create_directories(dir.host + "/post/00000007");
  WriteRecord("C:\\post\\00000007\\2b8c6a21.pot", Pot(), 7);
  ZAS p = Received("00000007");
  // Without a number the file name comes from the time of creation, 0x2B8C6A21, as eight
  // lower-case hexadecimal digits.
  p.CisloZasilky = 0;
  ASSERT_EQ(0, delivery::RecordReceipt(p, false, false, "C:\\in"));
  EXPECT_EQ(0x0109, ReadRecord("C:\\post\\00000007\\2b8c6a21.pot", 7).Priznaky);
}

TEST_F(ReceiptTest, AnIdentifierThatNamesNoMailboxIsRefused) {
  // The identifier becomes a folder name under the mailbox root, so one that is empty or holds a
  // separator, a colon or two dots in a row is refused before a path is built from it.
  for (const char* id : {"", "..", "..\\x", "a\\b", "a/b", "C:x", "x..y"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(22, delivery::RecordReceipt(Received(id), false, false, "C:\\in"));
  }
  ZAS p = Received("0000007");
  p.Odesilatel.ParticipantID[0] = 12;  // a length beyond the field
  EXPECT_EQ(22, delivery::RecordReceipt(p, false, false, "C:\\in"));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.host))
    if (e.is_regular_file()) left.push_back(e.path().filename().string());
  // The one file in the whole tree is the one that was there before, so a refusal leaves no
  // record, log, notice or confirmation behind.
  EXPECT_EQ(std::vector<std::string>{"pkbx.lzs"}, left);
}

TEST_F(ReceiptTest, AShortReceiptRecordIsAFailure) {
  std::filesystem::create_directories(dir.host + "/post/00000007");
  // One byte short of the 430 of a full record. The call fails before the log and the notice, so
  // neither may exist afterwards.
  zvtest::WriteHostFile(dir.host + "/post/00000007/00000500.pot", std::string(429, '\0'));
  EXPECT_EQ(22, delivery::RecordReceipt(Received("00000007"), false, false, "C:\\in"));
  EXPECT_FALSE(zvtest::HostFileExists(dir.host + "/post/00000007/changes.cha"));
  EXPECT_FALSE(zvtest::HostFileExists(dir.host + "/post/00000007/pkbx.msg"));
}

// The broadcast service is a plain function without a context argument, so what it receives is
// kept in globals for the test to read.
std::uint32_t g_broadcast_id;
std::string g_broadcast_text;
std::int32_t ZVKBX_CALL RecordBroadcast(std::uint32_t id, const char* text) {
  g_broadcast_id = id;
  g_broadcast_text = text;
  return 0;
}
TEST_F(ReceiptTest, NetMailTypeBroadcastsInSevenBits) {
  zvkbxNetWareServices services{};
  services.BroadcastByID = RecordBroadcast;
  zv::users::InstallNetWare(&services);
  zv::frame::Session().MailType = zv::config::kMailNET;
  std::filesystem::create_directories(dir.host + "/post/0000000B");
  ZAS p = Received("0000000B");
  zvtest::PutShort(p.Adresat.Name, "Ji\xFD\xA1");  // internal code page: r and i with diacritics
  ASSERT_EQ(0, delivery::RecordReceipt(p, false, false, "C:\\in"));
  zv::users::InstallNetWare(nullptr);
  // The receiver of the broadcast is the sender's identifier read as hexadecimal: "0000000B" is
  // 0x0B. The broadcast takes the place of pkbx.msg, which must not appear.
  EXPECT_EQ(0x0Bu, g_broadcast_id);
  EXPECT_EQ("Jiri has just confirmed reception of message 'Pozdrav'", g_broadcast_text);
  EXPECT_FALSE(zvtest::HostFileExists(dir.host + "/post/0000000B/pkbx.msg"));
}

struct HeaderBitsTest : ReceiptTest {
  ZAS Header() {
    ZAS r = Received("00000007");
    // Bit 15 is set to show that SetHeaderBits clears it, and bit 0 to show that bits already
    // there are kept.
    r.Priznaky = 0x8001;
    return r;
  }
  std::time_t MTime(const std::string& host) {
    struct stat st;
    // A missing file gives 0, which does not match the time the test expects.
    return ::stat(host.c_str(), &st) == 0 ? st.st_mtime : 0;
  }
};

TEST_F(HeaderBitsTest, RewritesTheHeaderLogsAndConfirms) {
  // With direct delivery off, the confirmation ends up in the output queue, where it can be
  // counted.
  DirectDelivery(false);
  struct Row {
    const char* name;
    std::uint8_t mask;
    std::uint32_t cislo;
    bool noUserKey, coding255;
    const char* folder;
    const char* file;
    std::uint32_t key;
    std::uint8_t type;
  };
  const Row rows[] = {
      {"mask 0", 0, 0x500, false, false, "C:\\box\\0000002A", "00000500.zas", zvtest::kUser, 0},
      {"new bits, folder with backslash", 0x30, 0x500, false, false, "C:\\box\\0000002A\\", "00000500.zas",
       zvtest::kUser, 0},
      {"identifier 0", 0x02, 0, true, false, "C:\\box\\0000002A", "2b8c6a21.zas", 0, 0},
      {"plain", 0x02, 0x500, false, true, "C:\\box\\0000002A", "00000500.zas", 0, 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(dir.host + "/box");
    std::filesystem::remove_all(queue);
    std::filesystem::create_directories(dir.host + "/box/0000002A");
    ZAS r = Header();
    r.CisloZasilky = row.cislo;
    // Joins folder and file with exactly one backslash, as one row passes its folder with a
    // backslash at the end and must reach the same file.
    std::string path = std::string(row.folder) + (row.folder[std::strlen(row.folder) - 1] == '\\' ? "" : "\\") + row.file;
    WriteRecord(path, r, row.key, row.type);
    ASSERT_EQ(0, delivery::SetHeaderBits(row.mask, r, row.noUserKey, row.coding255, row.folder));
    // For the mask 0x30, 0x8001 becomes 0x0031. The mask 0 also rewrites the file, since bit 15
    // goes.
    EXPECT_EQ(0x0001 | row.mask, r.Priznaky);  // bit 15 cleared in the caller's record too
    ZAS got = ReadRecord(path, row.key, row.type);
    EXPECT_EQ(zvtest::Bytes(&r, 430), zvtest::Bytes(&got, 430));
    // The new file carries the time of creation from the header, not the moment of the rewrite.
    EXPECT_EQ(zv::frame::PackedToTime(0x2B8C6A21u), MTime(dir.host + "/box/0000002A/" + row.file));
    auto changes = Changes(dir.host + "/box/0000002A");
    ASSERT_EQ(1u, changes.size());
    // The log keeps the number as it stands, 0 included, although the file is then named by its
    // time.
    EXPECT_EQ(row.cislo, changes[0].MessageID);
    EXPECT_EQ(4, changes[0].Change);
    EXPECT_EQ(1u, QueueFiles().size());  // the confirmation
  }
}

TEST_F(HeaderBitsTest, ABitAlreadySetWritesNothingAndAFailedWriteKeepsTheOldHeader) {
  std::filesystem::create_directories(dir.host + "/box/0000002A");
  const std::string old = "the old header";
  zvtest::WriteHostFile(dir.host + "/box/0000002A/00000500.zas", old);
  ZAS r = Header();
  // Of 0x81 the bit 0x01 is already in 0x8001. That one bit is enough to make the call do nothing:
  // 0x80 is not added and bit 15 stays.
  EXPECT_EQ(0, delivery::SetHeaderBits(0x81, r, false, false, "C:\\box\\0000002A"));
  EXPECT_EQ(0x8001, r.Priznaky);
  EXPECT_EQ(old, zvtest::ReadHostFile(dir.host + "/box/0000002A/00000500.zas"));
  EXPECT_FALSE(zvtest::HostFileExists(dir.host + "/box/0000002A/changes.cha"));

  // From here writes fail until RestoreHostCalls, which comes before the checks so that they work
  // with the real calls again.
  zvtest::FillDiskAt(0);
  EXPECT_EQ(25, delivery::SetHeaderBits(0x02, r, false, false, "C:\\box\\0000002A"));
  zvtest::RestoreHostCalls();
  EXPECT_EQ(0x02, r.Priznaky & 0x02);  // the caller's record carries the bit
  EXPECT_EQ(old, zvtest::ReadHostFile(dir.host + "/box/0000002A/00000500.zas"));
  // Each failing call takes a new bit, because r keeps the bits of the failed calls before it.
  // With 0x02 again the call would find the bit set and return 0 without trying to write.
  EXPECT_EQ(25, delivery::SetHeaderBits(0x04, r, false, false, "C:\\box\\missing"));
  EXPECT_EQ(25, delivery::SetHeaderBits(0x08, r, false, false, ""));
}

int g_archive_calls = 0;
TEST_F(HeaderBitsTest, WithDirectDeliveryTheArchivedCopyIsMarked) {
  std::filesystem::create_directories(dir.host + "/box/0000002A");
  g_archive_calls = 0;
  delivery::SetArchiveReceiptFn([](const ZAS& r) {
    // The right number counts 1 and a wrong one 100, so the total of 1 proves both a single call
    // and the right record.
    g_archive_calls += r.CisloZasilky == 0x500 ? 1 : 100;
    return 1;
  });
  ZAS r = Header();
  EXPECT_EQ(0, delivery::SetHeaderBits(0x02, r, false, false, "C:\\box\\0000002A"));
  delivery::SetArchiveReceiptFn(nullptr);
  EXPECT_EQ(1, g_archive_calls);
  EXPECT_TRUE(QueueFiles().empty());
}

#ifndef _WIN32
// The writer is forked and killed with SIGKILL (the Windows build has the
// killed writers of the fault tests, which stay on POSIX as well).
TEST_F(HeaderBitsTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewHeader) {
  // Direct delivery on, no archive: each round only rewrites and logs.
  std::filesystem::create_directories(dir.host + "/box/0000002A");
  const std::string host = dir.host + "/box/0000002A/00000500.zas";
  ZAS a = Header(), b = Header();
  a.Priznaky = 0x0001;
  b.Priznaky = 0x0003;
  zvtest::PutShort(b.Predmet, "a subject of another length, so that a mix shows");
  WriteRecord("C:\\box\\0000002A\\00000500.zas", a, zvtest::kUser);
  std::mt19937 random(12345);
  for (int round = 0; round < 40; ++round) {
    // The child gets a copy of the stdio buffers, so output still waiting in them could appear
    // twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // The child never leaves this loop, so it cannot run on into the rest of the test; the kill
      // ends it.
      for (int i = 0;; ++i) {
        // Starts with b, as the file holds a at first. With the mask 0 there is no bit that could
        // be set already, so every call really writes.
        ZAS w = (i % 2) ? a : b;
        delivery::SetHeaderBits(0, w, false, false, "C:\\box\\0000002A");
      }
    }
    // Must come before the kill: a failed fork returns -1, and kill with -1 signals every process
    // it may reach.
    ASSERT_GT(pid, 0);
    // Waits 200 to 3199 microseconds, so that the kill falls at changing points of a rewrite. The
    // fixed seed repeats the same series of waits in each run.
    usleep(200 + random() % 3000);
    kill(pid, SIGKILL);
    int status;
    // Once the child is reaped it can no longer write, so the header read next is its final state.
    waitpid(pid, &status, 0);
    ZAS got = ReadRecord("C:\\box\\0000002A\\00000500.zas", zvtest::kUser);
    // All 430 bytes must equal one of the two headers; a torn or mixed file matches neither. The
    // next round goes on from whichever was left.
    bool old_or_new = std::memcmp(&got, &a, 430) == 0 || std::memcmp(&got, &b, 430) == 0;
    ASSERT_TRUE(old_or_new) << "round " << round;
  }
}

#endif

}  // namespace
