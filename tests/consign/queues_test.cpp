// Queue directories: which folder holds a consignment, and why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/gem_record.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "support/processes.h"
#include "support/test_env.h"

using namespace zv::consign;
namespace config = zv::config;

namespace {

ZAS MakeZas(std::uint32_t cislo, char kind, const std::string& office, std::uint16_t priznaky = 0) {
  ZAS z;
  std::memset(&z, 0, sizeof z);
  z.CisloZasilky = cislo;
  z.Adresat.DruhUcastnika = static_cast<unsigned char>(kind);
  z.Adresat.PostOffice[0] = static_cast<unsigned char>(office.size());
  std::memcpy(z.Adresat.PostOffice + 1, office.data(), office.size());
  z.Priznaky = priznaky;
  return z;
}

struct QueueTest : ::testing::Test {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives{"C=" + dir.host + ";Z=/"};
  zvtest::TraceCapture trace{dir.host};
  std::vector<std::uint8_t> ext = std::vector<std::uint8_t>(config::kExtGemSize, 0);
  std::string q = dir.host + "/gate/vystupni";  // host form of the output queue

  void SetUp() override {
    config::SetFolder(ext.data(), config::Folder::kGateway, "C:\\gate\\");
    // The session keeps a bare pointer into the vector, so the vector must not be resized during a
    // test. Later changes to folders or the queue name are written into the same buffer and are
    // seen at once. TearDown clears the pointer before the vector is destroyed.
    zv::frame::Session().extGEM = ext.data();
    std::filesystem::create_directories(q);
  }
  void TearDown() override { zv::frame::Session().extGEM = nullptr; }
  // Puts the header of consignment `cislo` into the host folder `sub` (under
  // the scratch folder), creating it.
  void Header(const std::string& sub, std::uint32_t cislo) {
    std::filesystem::create_directories(dir.host + "/" + sub);
    // Room for eight characters and the terminator.
    char base[9];
    ConsignmentBaseName(base, cislo, 0);
    // The content is all zeros and does not carry the consignment number, so a search can only
    // recognise the header by its file name.
    zvtest::WriteHostFile(dir.host + "/" + sub + "/" + base + ".zas", std::string(430, '\0'));
  }
  // A gateway output description of kind `kind` in the gateway folder,
  // standing for `target` when the kind is 4.
  void Gateway(const std::string& name, std::uint16_t kind, const std::string& target = "") {
    std::string b(1639, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    // The kind is a little-endian 16-bit number at offset 76, and the target is a text at 1416
    // behind its length byte. Target "B" puts 1 at 1416 and 'B' at 1417; an empty target leaves a
    // zero length.
    zv::frame::PutLE16(p + 76, kind);
    p[1416] = static_cast<std::uint8_t>(target.size());
    std::memcpy(p + 1417, target.data(), target.size());
    zvtest::WriteHostFile(dir.host + "/gate/" + name + ".gou", b);
  }
};

TEST_F(QueueTest, FolderOfTheOutputQueue) {
  struct Row {
    const char* name;
    char kind;
    const char* office;
    std::uint16_t priznaky;
    std::vector<const char*> headers;  // folders holding the header, under the scratch folder
    const char* internet_queue;         // InternetQueueName of the GEM record
    const char* want;                   // folder found
    int line;                           // the "out N" line
  };
  // A parked consignment is looked for in odstaven only, so a header lying directly in the queue
  // does not count. ALIAS stands for B and leads to folder b. LOOP1 and LOOP2 stand for each other
  // and give no name, so the header is found by trying the other subfolders, as for a recipient
  // with no folder of its own. Two folders hold the header in the default Internet row, and
  // internet.001 has to win over smtp2.
  const Row rows[] = {
      {"directly in the output queue", 'L', "PRAHA", 0, {"gate/vystupni"}, "", "C:\\gate\\vystupni\\", 5},
      {"parked and missing from the parked folder", 'L', "PRAHA", ZAS_FLAG_PARKED, {"gate/vystupni"}, "", "", 2},
      {"parked", 'L', "PRAHA", ZAS_FLAG_PARKED, {"gate/vystupni/odstaven"}, "", "C:\\gate\\vystupni\\odstaven\\", 2},
      {"default Internet queue name", 'I', "", 0, {"gate/vystupni/internet.001", "gate/vystupni/smtp2"}, "",
       "C:\\gate\\vystupni\\internet.001\\", 3},
      {"configured Internet queue name", 'I', "", 0, {"gate/vystupni/smtp"}, "smtp", "C:\\gate\\vystupni\\smtp\\", 6},
      {"Internet queue name of 40 characters", 'I', "", 0, {"gate/vystupni/iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"},
       "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", "C:\\gate\\vystupni\\iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii\\", 6},
      {"post office subfolder", 'L', "BRNO", 0, {"gate/vystupni/brno"}, "", "C:\\gate\\vystupni\\brno\\", 6},
      {"post office naming a stand-in gateway", 'L', "ALIAS", 0, {"gate/vystupni/b"}, "", "C:\\gate\\vystupni\\b\\", 3},
      {"stand-in gateways in a loop", 'L', "LOOP1", 0, {"gate/vystupni/other"}, "", "C:\\gate\\vystupni\\other\\", 4},
      {"unrelated subfolder only", 'F', "", 0, {"gate/vystupni/other"}, "", "C:\\gate\\vystupni\\other\\", 4},
      {"nowhere", 'Z', "", 0, {"gate/prackom"}, "", "", 5},
      {"post office that leaves the queue", 'L', "..\\..", 0, {"gate"}, "", "", 5},
      {"post office with a drive", 'L', "C:", 0, {"gate/vystupni/c"}, "", "C:\\gate\\vystupni\\c\\", 4},
  };
  Gateway("alias", 4, "B");
  Gateway("b", 1);
  Gateway("loop1", 4, "LOOP2");
  Gateway("loop2", 4, "LOOP1");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Headers left by the previous row would be found by this one. The gateway descriptions lie
    // one level higher and survive, which is why they are written once before the loop.
    std::filesystem::remove_all(q);
    std::filesystem::remove_all(dir.host + "/gate/prackom");
    std::filesystem::create_directories(q);
    for (const char* h : row.headers) Header(h, 0x0012AB34u);
    config::PutText(ext.data(), config::kGemInternetQueueName, row.internet_queue);
    trace.Clear();
    ZAS zas = MakeZas(0x0012AB34u, row.kind, row.office, row.priznaky);
    char folder[260];
    // Filling the buffer makes an untouched result visible: where nothing is found, the call
    // itself must write the empty string.
    std::memset(folder, 'x', sizeof folder);
    GetDirectoryOfMessageInQueue(folder, zas);
    EXPECT_STREQ(row.want, folder);
    char in[128], out[64];
    std::snprintf(in, sizeof in, "* GetDirectoryOfMessageInQueue in for 0012AB34, P->Adresat.DruhUcastnika=%c\n",
                  row.kind);
    std::snprintf(out, sizeof out, "* GetDirectoryOfMessageInQueue out %d 0012AB34\n", row.line);
    // Comparing the whole text also proves that the search logs one line on entry and one on exit,
    // and nothing between them.
    EXPECT_EQ(std::string(in) + out, trace.Text());
  }
}

TEST_F(QueueTest, StandInGateways) {
  struct Row {
    const char* name;
    const char* want;
  };
  Gateway("a", 4, "B");
  Gateway("b", 4, "C");
  Gateway("c", 2);
  Gateway("self", 4, "SELF");
  Gateway("dots", 4, "..");
  Gateway("abcdefghijk", 1);
  // "A" leads to B and then to C, and the result keeps the spelling of the last description, while
  // "c" stands for itself and comes back as it was asked for. The files have lower-case names, so
  // the lookup does not depend on case. A name without a description gives an empty result, as a
  // loop does.
  const Row rows[] = {
      {"c", "c"},
      {"A", "C"},          // through two descriptions
      {"missing", ""},
      {"self", ""},        // a loop
      {"dots", ""},        // a target that would leave the folder
      {"abcdefghijk", "abcdefghijk"},  // 11 characters
      {"abcdefghijkl", ""},            // 12: no gateway name
      {"", ""},
  };
  for (const Row& row : rows) {
    char out[kGatewayNameSize];
    std::memset(out, 'x', sizeof out);
    ResolveGatewayAlias(out, row.name);
    EXPECT_STREQ(row.want, out) << row.name;
  }
}

TEST_F(QueueTest, MessageTypes) {
  std::strcpy(zv::frame::Session().SupportPath, "C:\\support\\");
  std::vector<std::uint8_t> record(256, 0);
  // The 5 is the length of "C:\in", stored without a terminator from offset 83. Type 2 returns
  // this folder with the missing backslash added.
  record[82] = 5;
  std::memcpy(&record[83], "C:\\in", 5);
  struct Row {
    int type;
    const char* gateway;  // the gateway folder as set
    const char* want;
    int result;
    std::uint8_t commonKey, plain;
  };
  // An unsupported type returns 118 with an empty folder, but type 5 without a gateway folder
  // returns 0 and an empty folder too, so a result of 0 alone does not mean that there is a
  // folder. The common key flag is 0 for type 0 only, and the plain flag is 1 for type 2 only.
  // Both flags are set even when the call fails.
  const Row rows[] = {
      {0, "C:\\gate\\", "C:\\support\\", 0, 0, 0},
      {1, "C:\\gate\\", "C:\\gate\\nezaraz\\", 0, 1, 0},
      {1, "C:\\gate", "C:\\gate\\nezaraz\\", 0, 1, 0},  // set without its backslash
      {2, "C:\\gate\\", "C:\\in\\", 0, 1, 1},
      {3, "C:\\gate\\", "", 118, 1, 0},
      {5, "C:\\gate\\", "C:\\gate\\prackom\\", 0, 1, 0},
      {6, "C:\\gate", "C:\\gate\\vystupni\\odstaven\\", 0, 1, 0},
      {7, "C:\\gate\\", "", 118, 1, 0},
      {255, "C:\\gate\\", "", 118, 1, 0},
      {5, "", "", 0, 1, 0},  // no gateway folder: found nowhere
  };
  for (const Row& row : rows) {
    config::SetFolder(ext.data(), config::Folder::kGateway, row.gateway);
    trace.Clear();
    char folder[260];
    // No row expects 9, so a flag that the call leaves unwritten fails the comparison.
    std::uint8_t ck = 9, pl = 9;
    // No consignment header is passed, hence the number 00000000 in the trace. Type 4 cannot work
    // without one and has its own test.
    int r = GetAdrByMessageType(folder, ck, pl, static_cast<std::uint8_t>(row.type), nullptr, record.data());
    std::string tag = "type " + std::to_string(row.type) + " gateway " + row.gateway;
    EXPECT_EQ(row.result, r) << tag;
    EXPECT_STREQ(row.want, folder) << tag;
    EXPECT_EQ(row.commonKey, ck) << tag;
    EXPECT_EQ(row.plain, pl) << tag;
    std::string end = row.result ? "* GetAdrByMessageType out bad end for 00000000\n"
                                 : "* GetAdrByMessageType out o.k. for 00000000\n";
    EXPECT_EQ("* GetAdrByMessageType in for 00000000\n" + end, trace.Text()) << tag;
  }
}

TEST_F(QueueTest, OutputQueueNeedsTheHeader) {
  char folder[260];
  std::uint8_t ck, pl;
  // Type 4 without a header stops at once: unlike the other types that return 118, it leaves no
  // closing line in the trace.
  EXPECT_EQ(118, GetAdrByMessageType(folder, ck, pl, 4, nullptr, nullptr));
  EXPECT_EQ("* GetAdrByMessageType in for 00000000\n", trace.Text()) << "no further line";
  Header("gate/vystupni", 0x77);
  ZAS zas = MakeZas(0x77, 'L', "PRAHA");
  trace.Clear();
  // With a header, type 4 hands the work to the queue search, whose two lines appear between its
  // own. Exit 5 is also what the search logs when it finds nothing, so the folder has to be
  // checked as well.
  EXPECT_EQ(0, GetAdrByMessageType(folder, ck, pl, 4, &zas, nullptr));
  EXPECT_STREQ("C:\\gate\\vystupni\\", folder);
  EXPECT_EQ(1, ck);
  EXPECT_EQ(0, pl);
  EXPECT_EQ(
      "* GetAdrByMessageType in for 00000077\n"
      "* GetDirectoryOfMessageInQueue in for 00000077, P->Adresat.DruhUcastnika=L\n"
      "* GetDirectoryOfMessageInQueue out 5 00000077\n"
      "* GetAdrByMessageType out o.k. for 00000077\n",
      trace.Text());
}

TEST_F(QueueTest, SubfolderSearchTakesFoldersHoldingTheHeader) {
  // A file named like a subfolder, and a subfolder without the header, are
  // passed over.
  zvtest::WriteHostFile(q + "/mail.txt", "");
  std::filesystem::create_directories(q + "/mail.1");
  Header("gate/vystupni/mail.2", 0x55);
  ZAS zas = MakeZas(0x55, 'L', "");
  char found[260];
  // The result is the bare name of the subfolder, without the queue path in front of it.
  EXPECT_EQ(1, FindQueueSubfolder("C:\\gate\\vystupni\\", "mail", found, zas));
  EXPECT_STREQ("mail.2", found);
  EXPECT_EQ(0, FindQueueSubfolder("C:\\gate\\vystupni\\", "post", found, zas));
  // A queue folder that does not exist counts as nothing found, not as an error.
  EXPECT_EQ(0, FindQueueSubfolder("C:\\nowhere\\", "*", found, zas));
}

}  // namespace
