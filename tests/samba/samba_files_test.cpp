// Files across the server: what an SMB client writes, the library reads on
// the server's folder as written, and what the library writes there, the
// client reads back byte for byte. And whether a caching client would see
// the library's writes at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_env.h"
#include "archive/archive_volume.h"
#include "archive/archiving.h"
#include "changelog/change_log.h"
#include "config/emi_file.h"
#include "consign/identifiers.h"
#include "consign/zas_file.h"
#include "delivery/fixtures.h"
#include "delivery/receipt.h"
#include "writers/emi_writer.h"
#include "frame/traced_io.h"
#include "platform/posix/drive_map.h"
#include "platform/platform.h"
#include "writers/registry_writer.h"
#include "samba_env.h"
#include "users/user_registry.h"

using sambatest::Share;
using sambatest::SmbClient;

namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Copies every file under the host folder `from` through the client, in
// the upper-case names a DOS-era workstation gives them.
void Upload(SmbClient& client, const std::string& from) {
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = Upper(fs::relative(it->path(), from).string());
    if (it->is_directory()) {
      ASSERT_TRUE(client.Mkdir(rel)) << rel << ": " << client.last_answer;
    } else {
      ASSERT_TRUE(client.Put(rel, zvtest::ReadHostFile(it->path().string())))
          << rel << ": " << client.last_answer;
    }
  }
}

// The client's copy of a file of the share equals the host's bytes; the
// client may name it in another letter case.
void ExpectSameThroughTheClient(SmbClient& client, const std::string& rel, const std::string& asked = "") {
  std::string through;
  ASSERT_TRUE(client.Get(asked.empty() ? rel : asked, through)) << rel << ": " << client.last_answer;
  std::string host = zvtest::ReadHostFile(Share() + "/" + rel);
  EXPECT_FALSE(host.empty()) << rel;
  EXPECT_EQ(sambatest::Hex(host), sambatest::Hex(through)) << rel;
}

struct Freed {
  void operator()(std::uint8_t* p) const { zv::frame::TracedFree(p); }
};

TEST(SambaFiles, AClientsPostOfficeIsReadAsWritten) {
  ASSERT_EQ("", sambatest::ServerProblem());
  sambatest::ClearShare();
  // The client's files, made on a folder of its own: a consignment with its
  // letter, address file, list of attached files and the files, coded with
  // the post office's common key, and the configuration and registry.
  archivetest::ArchiveEnv stage;
  constexpr std::uint32_t kConsignment = 0x4D2;
  std::map<std::string, archivetest::Bytes> members = archivetest::MakeConsignment(stage, kConsignment);
  std::string header = zvtest::ReadHostFile(stage.HostBase(kConsignment) + ".zas");
  ASSERT_EQ(430u, header.size());
  // Headers in the queues are coded with the common key, as the companions.
  stage.Companion(kConsignment, "zas", archivetest::Bytes(header.begin(), header.end()));
  ASSERT_NE(header, zvtest::ReadHostFile(stage.HostBase(kConsignment) + ".zas"));

  zvtool::EmiSource emi = zvtool::NewEmiSource(zv::config::kMailLAN);
  zv::config::PutText(emi.gem.data(), zv::config::kGemPostOfficeName, "PRAHA");
  zv::config::PutText(emi.gem.data(), zv::config::kGemCodingStr, "KLIC1234ABCDEFGH");
  emi.rights = {{0x1111, 0x0004}, {0x2222, 0x0001}};
  fs::create_directories(stage.dir.host + "/start");
  std::vector<std::uint8_t> emi_file = zvtool::BuildEmiFile(emi);
  zvtest::WriteHostFile(stage.dir.host + "/start/pkbx.emi", std::string(emi_file.begin(), emi_file.end()));
  zvtest::WriteHostFile(stage.dir.host + "/start/pkbx.usr", zvtool::UsrRecordBytes(0x1111, "Jan Novak"));
  zvtest::WriteHostFile(
      stage.dir.host + "/start/pkbx.ses",
      zvtool::SUserFileBytes({{"Novak", "S0000005", "Jan Novak"}, {"Dvorak", "S0000006", "Eva"}}));

  fs::remove(stage.archive);  // the library makes the archive folder
  SmbClient client;
  ASSERT_EQ("ready", client.first_line);
  ASSERT_NO_FATAL_FAILURE(Upload(client, stage.dir.host));
  ASSERT_TRUE(zvtest::HostFileExists(Share() + "/QUEUE/000004D2.ZAS"));

  // The library on the server's folder.
  struct Reset {
    ~Reset() { zv::frame::ResetSession(); }
  } reset;
  zv::platform::SetDriveMap("C=" + Share() + ";Z=/");
  std::strcpy(zv::frame::Session().SpousteciPath, "C:\\start\\");
  std::vector<std::uint8_t> gem(zv::config::kGemSize, 0xEE);
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  ASSERT_EQ(0, zv::config::ReadEMIFile(gem.data(), &table, &count, false, ""));
  std::unique_ptr<std::uint8_t, Freed> owned(table);
  EXPECT_EQ("PRAHA", zv::config::View(gem.data(), zv::config::kGemPostOfficeName));
  EXPECT_EQ("KLIC1234ABCDEFGH", zv::config::View(gem.data(), zv::config::kGemCodingStr));
  ASSERT_EQ(2, count);
  EXPECT_EQ(0x2222u, zv::config::RightsEntryUser(table, 1));

  EXPECT_EQ(0, zv::users::IsUserInMail(0x1111));
  EXPECT_EQ(1, zv::users::IsUserInMail(0x2222));
  std::vector<unsigned char> id(256, 0);
  ASSERT_EQ(zv::users::kSUserFound, zv::users::GetSUserID(zvtest::Short("dvorak").data(), id.data(), true));
  EXPECT_EQ("S0000006", zvtest::FromShort(id.data()));

  ZAS z;
  ASSERT_EQ(0, zv::consign::ReadZAS("000004d2", z, 1, 0, "C:\\queue"));
  EXPECT_EQ(header, zvtest::Bytes(&z, sizeof z));

  // Archiving reads every file of the consignment through the coded store:
  // the volume holds them as the client wrote them.
  ASSERT_EQ(zv::archive::kArchiveDone,
            zv::archive::ArchiveConsignment(z, "C:\\queue\\000004d2", 2, 2, false, nullptr, false, nullptr));
  std::string month = "arch/1999/12/";
  archivetest::VolumeReport volume = archivetest::CheckVolume(
      Share() + "/" + month + "08.dat", Share() + "/" + month + "08.ind", archivetest::kDay);
  EXPECT_EQ("", volume.Faults());
  // The archived header is the record with its volume part recorded.
  members["000004D2.ZAS"] = archivetest::Bytes(reinterpret_cast<const unsigned char*>(&z),
                                               reinterpret_cast<const unsigned char*>(&z) + sizeof z);
  std::map<std::string, archivetest::Bytes> archived;
  for (const auto& m : volume.members) archived[m.name] = m.data;
  EXPECT_EQ(members.size(), archived.size());
  for (const auto& [name, bytes] : members) EXPECT_TRUE(archived[name] == bytes) << name;

  // The volume the library wrote, through the client.
  ExpectSameThroughTheClient(client, month + "08.dat", Upper(month + "08.dat"));
  ExpectSameThroughTheClient(client, month + "08.ind", Upper(month + "08.ind"));
}

// A link inside the share that leads out of it is followed neither by the
// server (wide links = no) nor by the library (the drive map keeps paths
// inside the mapped folder).
TEST(SambaFiles, LinksOutOfTheShareLeadNowhere) {
  ASSERT_EQ("", sambatest::ServerProblem());
  sambatest::ClearShare();
  zvtest::ScratchDir outside;
  zvtest::WriteHostFile(outside.host + "/pkbx.lzs", "1234");
  fs::create_directory_symlink(outside.host, Share() + "/post");
  fs::create_directory(Share() + "/box");
  fs::create_symlink("../post", Share() + "/box/up");
  SmbClient client;
  std::string bytes;
  EXPECT_FALSE(client.Get("post/pkbx.lzs", bytes)) << client.last_answer;
  EXPECT_FALSE(client.Get("box/up/pkbx.lzs", bytes)) << client.last_answer;
  zvtest::MappedDrives drives("P=" + Share() + ";Z=/");
  int h = zv::platform::Open("P:\\post\\pkbx.lzs", zv::platform::kOpenRead);
  EXPECT_LT(h, 0);
  if (h >= 0) zv::platform::Close(h);
  // Links that stay inside are followed by both.
  fs::create_directory(Share() + "/real");
  zvtest::WriteHostFile(Share() + "/real/pkbx.lzs", "5678");
  fs::create_directory_symlink("real", Share() + "/inside");
  EXPECT_TRUE(client.Get("inside/pkbx.lzs", bytes)) << client.last_answer;
  EXPECT_EQ("5678", bytes);
  h = zv::platform::Open("P:\\inside\\pkbx.lzs", zv::platform::kOpenRead);
  EXPECT_GE(h, 0);
  if (h >= 0) zv::platform::Close(h);
}

// The delivery tests' post office, on the server's folder.
struct SambaOffice : zvtest::PostOfficeTest {
  void SetUp() override {
    ASSERT_EQ("", sambatest::ServerProblem());
    sambatest::ClearShare();
    PostOfficeTest::SetUp();
    for (const char* d : {"post", "box/jana", "gate", "support", "start", "in"})
      fs::create_directories(Share() + "/" + d);
    fs::copy_file(dir.host + "/post/pkbx.lzs", Share() + "/post/pkbx.lzs");
    zv::platform::SetDriveMap("C=" + Share() + ";Z=/");
    queue = Share() + "/gate/vystupni";
  }
};

TEST_F(SambaOffice, TheLibrarysFilesReadBackThroughTheClient) {
  SmbClient client;
  ASSERT_EQ("ready", client.first_line);

  std::uint32_t id = zv::consign::GetID(ext.data());
  EXPECT_EQ(zvtest::kCounter + 1, id);
  ExpectSameThroughTheClient(client, "post/pkbx.lzs");
  std::string counter, index;
  ASSERT_TRUE(client.Get("post/pkbx.lzs", counter));
  EXPECT_EQ(std::string("\x01\x10\x00\x00", 4), counter);

  ASSERT_EQ(0, zv::changelog::LogMailboxChange("C:\\box\\jana", id, zv::changelog::kChangeReceipt, 0));
  ExpectSameThroughTheClient(client, "box/jana/changes.loc");
  ExpectSameThroughTheClient(client, "box/jana/changes.cha");
  ASSERT_TRUE(client.Get("box/jana/changes.loc", index));
  EXPECT_EQ(std::string("\x01\x00\x00\x00", 4), index);
  std::string record;
  ASSERT_TRUE(client.Get("box/jana/changes.cha", record));
  ASSERT_EQ(16u, record.size());
  zv::changelog::ChangeRecord r =
      zv::changelog::DecodeRecord(reinterpret_cast<const std::uint8_t*>(record.data()));
  EXPECT_EQ(1u, r.ChangeID);
  EXPECT_EQ(id, r.MessageID);
  EXPECT_EQ(16, r.Change);
  EXPECT_EQ(0, r.Extra);

  // A confirmation consignment in the output queue.
  DirectDelivery(false);
  ZAS p = zvtest::ConfirmedConsignment('L', "praha");
  ASSERT_EQ(0, zv::delivery::RecordReceipt(p, false, false, "C:\\in"));
  ASSERT_EQ(std::vector<std::string>{"00001002.zas"}, QueueFiles());
  ExpectSameThroughTheClient(client, "gate/vystupni/00001002.zas");
  ZAS got = ReadRecord("C:\\gate\\vystupni\\00001002.zas", 0);
  EXPECT_EQ("receipt of message confirmed", zvtest::ShortText(got.Predmet));
  EXPECT_EQ(0x1002u, got.CisloZasilky);
}

// A client that may cache a file (a batch oplock or a lease) reads its own
// copy and learns of changes only when the server breaks the oplock. Samba
// breaks it for other SMB clients, not for programs writing the folder on
// the server: the share of the post office grants none.
TEST_F(SambaOffice, CachingClientsAndTheLibrarysWrites) {
  struct Row {
    const char* share;
    const char* caching;
    std::string granted;  // the client's answer to the open
  };
  const Row rows[] = {
      {"cached", "batch", "ok 9"},
      {"cached", "lease", "ok 255 7"},  // read, handle and write caching
      {"post", "batch", "ok 0"},
      {"post", "lease", "ok 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.share) + " " + row.caching);
    ResetCounter();
    fs::copy_file(dir.host + "/post/pkbx.lzs", Share() + "/post/pkbx.lzs",
                  fs::copy_options::overwrite_existing);
    SmbClient client(row.share);
    client.Open("a", "post/pkbx.lzs", row.caching);
    ASSERT_EQ(row.granted, client.last_answer);
    std::string before, after;
    ASSERT_TRUE(client.Read("a", 0, 4, before));
    std::uint32_t id = zv::consign::GetID(ext.data());
    ASSERT_EQ(zvtest::kCounter + 1, id);
    ASSERT_TRUE(client.Read("a", 0, 4, after));
    EXPECT_EQ(std::string("\x00\x10\x00\x00", 4), before);
    EXPECT_EQ(std::string("\x01\x10\x00\x00", 4), after);
    EXPECT_EQ("ok 0", client.Ask("breaks")) << "the server told the client nothing of the library's write";
    ASSERT_TRUE(client.Close("a"));
  }
}

}  // namespace
