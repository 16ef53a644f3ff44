// Confirmation consignments: the header, the gateway routes with their
// gateway file and address files, the archive seam, and how a new
// consignment enters the output queue.
#include "archive/archive_receipt.h"
#include "delivery/confirmation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "codedfile/password_seal.h"
#include "consign/address_file.h"
#include "consign/identifiers.h"
#include "consign/zas_file.h"
#include "delivery/receipt.h"
#include "fixtures.h"
#include "support/processes.h"

namespace delivery = zv::delivery;
namespace consign = zv::consign;
using zvtest::Participant;

namespace {

// Sends confirmations of received consignments through the delivery code and checks the headers,
// gateway files and address files that appear in the output queue. A test prepares the confirmed
// consignment and, where needed, coded files in C:\in, makes the call, and then decodes what lies
// in C:\gate\vystupni. With direct delivery switched off the confirmation goes to the queue;
// otherwise a receipt confirmation goes to a replaceable archive function. The coding settings,
// mail type and archive function are shared state, so they are set before the calls that depend on
// them. The last tests cover names already taken, failing writes, and several processes using the
// queue at once.
struct AdrRecord {
  std::uint16_t type, flags;
  std::string body;  // the record body (an X.400 body as its 2821-byte record)
  std::string longName;
};

struct ConfirmationTest : zvtest::PostOfficeTest {
  // The confirmed consignment: from a sender of `kind` at BRNO, files in
  // C:\in coded with type 2 under the user's key.
  ZAS Confirmed(char kind, const std::string& office = "BRNO") { return zvtest::ConfirmedConsignment(kind, office); }
  // Writes an address file pair with `records` at the library path `base`
  // + ".adr"/".ad3", coding type 2 with key `key`.
  void WriteAdr(const std::string& base, const std::vector<AdrRecord>& records, std::uint32_t key) {
    // CreateAdrFile gets neither key nor coding type as an argument; both are taken from the state
    // set here, so these two lines must come first.
    zv::codedfile::SetCodingStr(GemCoding().data(), static_cast<std::int32_t>(key));
    zv::frame::Session().CodingType = 2;
    int adr, ad3;
    ASSERT_EQ(0, consign::CreateAdrFile((base + ".adr").c_str(), adr, ad3));
    for (const AdrRecord& r : records)
      ASSERT_EQ(0, consign::PutAddrInfo(adr, ad3, r.body.data(), r.type, r.flags, r.longName.c_str()));
    zv::codedfile::CodedClose(adr);
    zv::codedfile::CodedClose(ad3);
  }
  // The records of an address file pair, read with type 2 and key 0.
  std::vector<AdrRecord> ReadAdr(const std::string& path) {
    consign::SetFolderDeCodingKey(1);
    zv::frame::Session().DeCodingType = 2;
    consign::AdrReadState st;
    st.hasCompanion = true;
    std::vector<AdrRecord> out;
    // A file that cannot be loaded gives an empty list, so callers have to check the number of
    // records before they index.
    if (consign::LoadAdrFile(path.c_str(), st) != 0) return out;
    // One buffer of the largest body size serves the records in turn; each body is copied out
    // before the next is read.
    std::vector<std::uint8_t> body(consign::kAdrBodyBufferSize);
    std::uint16_t type, flags, length;
    // The header has to be read first, as its type decides how the body is read. Any nonzero
    // result ends the loop, so the end of the file and a read error look alike to the caller.
    while (consign::GetNextAddrHeader(st, type, flags, length) == 0) {
      std::uint8_t name[256];
      if (consign::GetNextAddrInfo3(st, type, body.data(), name) != 0) break;
      // Only the bytes that belong to the type are kept: the whole X.400 record, 71 bytes of a
      // participant, or a 256-byte text with its length byte. What an earlier, longer body left in
      // the buffer would otherwise upset the comparisons.
      std::size_t n = type == consign::kAdrX400 ? sizeof(X400Address) : type == 0 ? 71 : 256;
      out.push_back({type, flags, zvtest::Bytes(body.data(), n), zvtest::ShortText(name)});
    }
    // Reached from the break as well, so a state that was loaded is released in either case.
    consign::ReleaseAdrState(st);
    return out;
  }
  ZAS QueuedHeader(const std::string& name) { return ReadRecord("C:\\gate\\vystupni\\" + name, 0); }
};

std::string AddressText(const std::string& text) {
  std::string b(256, '\0');
  // The first byte holds the length, so a text may have at most 255 characters. "abc" gives 3, the
  // three letters and 252 zeros.
  b[0] = static_cast<char>(text.size());
  // As many bytes are replaced as are put in, so the string stays 256 bytes long.
  b.replace(1, text.size(), text);
  return b;
}

std::string X400Body(const std::string& item3) {
  X400Address a;
  // Clears the whole structure, because the tests compare bodies byte by byte.
  std::memset(&a, 0, sizeof a);
  zvtest::PutShort(a.Item3, item3);
  return zvtest::Bytes(&a, sizeof a);
}

TEST_F(ConfirmationTest, LocalSenderGetsAHeaderAlone) {
  // Without this the confirmation would go to the archive and the queue would stay empty.
  DirectDelivery(false);
  ZAS p = Confirmed('L', "praha");
  std::uint32_t before = consign::PackedNow();
  ASSERT_EQ(0, delivery::RecordReceipt(p, false, false, "C:\\in"));
  ASSERT_EQ(std::vector<std::string>{"00001001.zas"}, QueueFiles());
  ZAS got = QueuedHeader("00001001.zas");

  // The expected header is built in full and compared as bytes, so a value that turns up in a
  // field not set here fails the test too.
  ZAS want{};
  want.Odesilatel = Participant('L', "Jana", "0000002A", "PRAHA");
  want.Adresat = p.Odesilatel;
  // The confirmation goes back to the sender with all his data kept; only the kind changes, from L
  // to P.
  want.Adresat.DruhUcastnika = 'P';
  want.Vytvoreno = want.Vytvoreno2 = got.Vytvoreno;
  want.Priznaky = 0x0282;
  want.Potvrzeno = got.Potvrzeno;
  want.Preset1 = 0x00210000u;
  want.Preset2 = 0xEF9FBF7Du;
  zvtest::PutShort(want.Predmet, "receipt of message confirmed");
  want.RefVytvoreno = p.Vytvoreno;  // a local sender: the consignment itself
  want.CisloZasilky = 0x1001;
  want.RefCislo = p.CisloZasilky;
  want.RefCastArchivu = p.CastArchivu;
  want.Priznaky2 = 0x03;
  want.KodovaniDopisu = 2;
  EXPECT_EQ(zvtest::Bytes(&want, sizeof want), zvtest::Bytes(&got, sizeof got));
  // Both times in the expected header were copied from the result, so the comparison above cannot
  // judge them. These two checks do.
  EXPECT_LE(before, got.Potvrzeno);
  EXPECT_EQ(got.Vytvoreno, got.Potvrzeno);
}

TEST_F(ConfirmationTest, GatewayRoutesWithAndWithoutTheSendersAddress) {
  DirectDelivery(false);
  struct Row {
    char kind;
    const char* gateway;  // "" no route
    const char* ext;
    char letter;
    // The type of address record that the route looks for: 1 is an X.400 address, 2 an address
    // text.
    std::uint16_t type;
    bool with_record;
  };
  const Row rows[] = {
      {'X', "X.400", ".x40", 'X', 1, true},     {'X', "X.400", ".x40", 'X', 1, false},
      {'4', "X.400", ".x40", 'X', 1, true},     {'I', "Internet", ".mhs", 'I', 2, true},
      {'I', "Internet", ".mhs", 'I', 2, false}, {'M', "MHS", ".mhs", 'M', 2, true},
      {'M', "MHS", ".mhs", 'M', 2, false},      {'F', "", ".mhs", 'P', 2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(1, row.kind) + (row.with_record ? " with" : " without") + " the sender's record");
    // Each row starts with an empty queue, a reset counter and a new input folder, so its
    // confirmation is 00001001 again and no file of the row before is counted.
    std::filesystem::remove_all(queue);
    ResetCounter();
    std::filesystem::remove_all(dir.host + "/in");
    std::filesystem::create_directories(dir.host + "/in");
    // The last character is the row's kind, so a gateway file of another kind would not pass for
    // this one.
    std::string gatewayFile = std::string(3000, 'g') + row.kind;
    WriteCoded(std::string("C:\\in\\00000500") + row.ext, gatewayFile, 2, zvtest::kUser);
    std::string senderBody = row.type == 1 ? X400Body("CZ") : AddressText("sender@brno.cz");
    UcastnikPosty other = Participant('L', "Other", "00000009", "BRNO");
    // Neither of these may be taken for the sender: the first has another type, the second the
    // right type but not flag 1.
    std::vector<AdrRecord> records = {{0, 0, zvtest::Bytes(&other, 71), "Other"},
                                      {row.type, 0, senderBody, "not the sender"}};
    if (row.with_record) records.push_back({row.type, 1, senderBody, "Sender Long"});
    // A second record that would match, placed after the sender's: the first match must win. In
    // the rows without the sender's record it is taken off again below, as it would itself be
    // found.
    records.push_back({row.type, 1, row.type == 1 ? X400Body("XX") : AddressText("later@brno.cz"), "later"});
    if (!row.with_record) records.pop_back();
    WriteAdr("C:\\in\\00000500", records, zvtest::kUser);

    ZAS p = Confirmed(row.kind);
    ASSERT_EQ(0, delivery::ConfirmToSender(p, false, false, "C:\\in"));
    ZAS got = QueuedHeader("00001001.zas");
    // On a gateway route the gateway's name fills the post office, identifier and address of the
    // recipient. Kind F has no route and keeps the sender's own values there.
    std::string g = row.gateway[0] ? row.gateway : "BRNO";
    EXPECT_EQ(row.letter, got.Adresat.DruhUcastnika);
    EXPECT_EQ(g, zvtest::ShortText(got.Adresat.PostOffice));
    EXPECT_EQ(row.gateway[0] ? g : "00000007", zvtest::ShortText(got.Adresat.ParticipantID));
    EXPECT_EQ(row.gateway[0] ? g : "addr", zvtest::ShortText(got.Adresat.Address));
    EXPECT_EQ("Sender", zvtest::ShortText(got.Adresat.Name));
    // Not local: the reference the confirmed consignment carries.
    EXPECT_EQ(0x11u, got.RefVytvoreno);
    EXPECT_EQ(0x22u, got.RefCislo);
    EXPECT_EQ(3, got.RefCastArchivu);

    std::vector<std::string> files = {"00001001.zas"};
    if (row.gateway[0]) files.push_back(std::string("00001001") + row.ext);
    // When the sender's record is not found no address file is made at all, not even one with the
    // user's own address.
    if (row.gateway[0] && row.with_record) files.insert(files.begin(), {"00001001.ad3", "00001001.adr"});
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, QueueFiles());
    // For kind F the gateway file and address pair lay in C:\in as well, yet nothing but the
    // header may reach the queue.
    if (!row.gateway[0]) continue;
    // The source was coded under the user's key and the copy is read with key 0, so it must have
    // been coded anew on the way.
    EXPECT_EQ(gatewayFile, ReadCoded(std::string("C:\\gate\\vystupni\\00001001") + row.ext, 2, 0));
    if (!row.with_record) continue;
    auto adr = ReadAdr("C:\\gate\\vystupni\\00001001.adr");
    // The sender's address; the user's own follows on the Internet and MHS
    // routes (an empty text: the user has none), on the X.400 route only
    // when the user has an X.400 address.
    ASSERT_EQ(row.type == 1 ? 1u : 2u, adr.size());
    EXPECT_EQ(row.type, adr[0].type);
    // In the source this record had flag 1, the sender's. In the confirmation he is the recipient,
    // so the flag is cleared, and the user's own record carries it instead.
    EXPECT_EQ(0, adr[0].flags);
    EXPECT_EQ(senderBody, adr[0].body);
    EXPECT_EQ("Sender Long", adr[0].longName);
    if (adr.size() > 1) {
      EXPECT_EQ(row.type, adr[1].type);
      EXPECT_EQ(1, adr[1].flags);
      EXPECT_EQ(AddressText(""), adr[1].body);
      EXPECT_EQ("@praha.cz", adr[1].longName);
    }
  }
}

// An address file that damage cut short holds no sender's address: the
// confirmation goes without address files, as for a file without one. (A
// read the host refuses fails the confirmation instead; the fault table
// shows that.)
TEST_F(ConfirmationTest, ADamagedAddressFileSendsTheConfirmationWithoutAddress) {
  DirectDelivery(false);
  WriteCoded("C:\\in\\00000500.mhs", "gateway file", 2, zvtest::kUser);
  UcastnikPosty other = Participant('L', "Other", "00000009", "BRNO");
  // The sender's record is last and its body has 256 bytes, so the 100 bytes cut off below are all
  // his. The record before it stays whole.
  WriteAdr("C:\\in\\00000500",
           {{0, 0, zvtest::Bytes(&other, 71), "Other"}, {2, 1, AddressText("sender@brno.cz"), "Sender"}},
           zvtest::kUser);
  std::string whole = ReadCoded("C:\\in\\00000500.adr", 2, zvtest::kUser);
  // Keeps size() - 100 from wrapping round to a huge unsigned length.
  ASSERT_GT(whole.size(), 100u);
  // The shortened content is coded again with the same key, so the file decodes well and only its
  // length is wrong.
  WriteCoded("C:\\in\\00000500.adr", whole.substr(0, whole.size() - 100), 2, zvtest::kUser);
  ZAS p = Confirmed('I');
  ASSERT_EQ(0, delivery::ConfirmToSender(p, false, false, "C:\\in"));
  EXPECT_EQ((std::vector<std::string>{"00001001.mhs", "00001001.zas"}), QueueFiles());
}

TEST_F(ConfirmationTest, PlainFilesAndTheCommonKey) {
  DirectDelivery(false);
  WriteCoded("C:\\in\\00000500.x40", "plain gateway file", 255, 0);
  ZAS p = Confirmed('X');
  // The source is plain and the folder is given with its final backslash, but the copy in the
  // queue must still be coded with type 2.
  ASSERT_EQ(0, delivery::ConfirmToSender(p, true, true, "C:\\in\\"));
  EXPECT_EQ("plain gateway file", ReadCoded("C:\\gate\\vystupni\\00001001.x40", 2, 0));
}

TEST_F(ConfirmationTest, RemoteMailTypesCarryTheSealedPassword) {
  DirectDelivery(false);
  zv::frame::SetField(zv::frame::Session().RMUserPassword, "tajne heslo");
  for (int type : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(type);
    // The queue is emptied but the counter is not reset, so the file name differs from round to
    // round and is taken from the folder below.
    std::filesystem::remove_all(queue);
    zv::frame::Session().MailType = static_cast<std::uint16_t>(type);
    ASSERT_EQ(0, delivery::ConfirmToSender(Confirmed('L'), false, false, "C:\\in"));
    auto names = QueueFiles();
    ASSERT_EQ(1u, names.size());
    ZAS got = QueuedHeader(names[0]);
    if (type >= 3) {
      unsigned char out[256];
      // The unsealing is given the whole header, not just the password field.
      zv::codedfile::UnsealPassword(reinterpret_cast<const std::uint8_t*>(&got), out);
      EXPECT_EQ("tajne heslo", zvtest::ShortText(out));
    } else {
      // For types 0 to 2 the field must be all zeros, so no password goes out where none is
      // wanted.
      EXPECT_EQ(std::string(71, '\0'), zvtest::Bytes(&got.Heslo, 71));
    }
  }
}

const ZAS* g_archived = nullptr;
int g_archive_calls = 0;
int FakeArchive(const ZAS& r) {
  // Keeps the address so that the test can tell that its own record was passed on and not a copy.
  // It is valid only while that record lives.
  g_archived = &r;
  ++g_archive_calls;
  // SendReceiptConfirmation must return 0 all the same: this 1 is not handed on to its caller.
  return 1;
}

TEST_F(ConfirmationTest, ReceiptConfirmationGoesToTheArchiveWithDirectDelivery) {
  g_archive_calls = 0;
  delivery::SetArchiveReceiptFn(FakeArchive);
  ZAS r = Confirmed('L', "BRNO");
  EXPECT_EQ(0, delivery::SendReceiptConfirmation(r));
  EXPECT_EQ(1, g_archive_calls);
  EXPECT_EQ(&r, g_archived);
  EXPECT_TRUE(QueueFiles().empty());
  // The function is shared by the whole process, so it is put back for later tests; setting null
  // restores the default, as the next line checks.
  delivery::SetArchiveReceiptFn(nullptr);
  EXPECT_EQ(&zv::archive::RecordReceiptInArchive, delivery::GetArchiveReceiptFn());
}

TEST_F(ConfirmationTest, ReceiptConfirmationInTheQueue) {
  DirectDelivery(false);
  g_archive_calls = 0;
  delivery::SetArchiveReceiptFn(FakeArchive);
  struct Row {
    const char* office;
    bool itself;  // the reference is the consignment itself, else the one it carries
  };
  // The reverse of RecordReceipt, where a sender at praha was answered with a reference to the
  // consignment itself. Here the user's own office or an empty one gives the carried reference,
  // and BRNO the consignment itself.
  const Row rows[] = {{"PRAHA", false}, {"", false}, {"BRNO", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.office);
    std::filesystem::remove_all(queue);
    ZAS r = Confirmed('L', row.office);
    // Cleared, so that the 0x02 expected below must have been set by the call.
    r.Priznaky2 = 0;
    ASSERT_EQ(0, delivery::SendReceiptConfirmation(r));
    auto names = QueueFiles();
    ASSERT_EQ(1u, names.size());
    ZAS got = QueuedHeader(names[0]);
    // This confirmation is addressed to the consignment's recipient, not to its sender as with
    // ConfirmToSender.
    UcastnikPosty to = r.Adresat;
    to.DruhUcastnika = 'P';
    EXPECT_EQ(zvtest::Bytes(&to, 71), zvtest::Bytes(&got.Adresat, 71));
    EXPECT_EQ(0x0080, got.Priznaky);
    EXPECT_EQ(0x02, got.Priznaky2);
    EXPECT_EQ(2, got.KodovaniDopisu);
    EXPECT_EQ("receipt of message confirmed", zvtest::ShortText(got.Predmet));
    EXPECT_EQ(row.itself ? r.Vytvoreno : r.RefVytvoreno, got.RefVytvoreno);
    EXPECT_EQ(row.itself ? r.CisloZasilky : r.RefCislo, got.RefCislo);
    EXPECT_EQ(row.itself ? r.CastArchivu : r.RefCastArchivu, got.RefCastArchivu);
  }
  // The fake was installed all along; with direct delivery off it must not be called.
  EXPECT_EQ(0, g_archive_calls);
  delivery::SetArchiveReceiptFn(nullptr);
}

TEST_F(ConfirmationTest, ATakenNameIsNeverReplaced) {
  DirectDelivery(false);
  struct Row {
    const char* name;
    const char* foreign;  // a file of another consignment under the first identifier
  };
  const Row rows[] = {{"header taken", "00001001.zas"}, {"gateway file taken", "00001001.x40"},
                      {"address file taken", "00001001.ad3"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(queue);
    std::filesystem::create_directories(queue);
    ResetCounter();
    // As long as a real header, 430 bytes, so its size does not show it to be foreign.
    const std::string foreign(430, 'F');
    zvtest::WriteHostFile(queue + "/" + row.foreign, foreign);
    WriteCoded("C:\\in\\00000500.x40", "gateway", 2, zvtest::kUser);
    WriteAdr("C:\\in\\00000500", {{1, 1, X400Body("CZ"), "Sender"}}, zvtest::kUser);
    ASSERT_EQ(0, delivery::ConfirmToSender(Confirmed('X'), false, false, "C:\\in"));
    // One taken name rules out the whole identifier. With only 00001001.ad3 present, all four
    // files must still move to 00001002, and nothing else may be left under 00001001.
    std::vector<std::string> want = {"00001002.ad3", "00001002.adr", "00001002.x40", "00001002.zas", row.foreign};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, QueueFiles());
    EXPECT_EQ(foreign, zvtest::ReadHostFile(queue + "/" + row.foreign));
    // The number inside the header has to follow the change of name, or it would point to the
    // foreign consignment.
    EXPECT_EQ(0x1002u, QueuedHeader("00001002.zas").CisloZasilky);
    EXPECT_EQ("gateway", ReadCoded("C:\\gate\\vystupni\\00001002.x40", 2, 0));
  }
}

#ifdef _WIN32
// Plays a disk that fills up within the header: the write of 430 bytes stores 100 and reports
// success with that count, and the attempt at the remaining 330 fails. Writes of other lengths go
// through, so the other files can be written.
BOOL WINAPI HeaderCutShort(HANDLE h, LPCVOID buf, DWORD n, LPDWORD done, LPOVERLAPPED o) {
  if (n == 430) return ::WriteFile(h, buf, 100, done, o);
  if (n == 330) {
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return ::WriteFile(h, buf, n, done, o);
}
#endif

TEST_F(ConfirmationTest, AShortHeaderWriteIsAFailureAndLeavesNothing) {
  DirectDelivery(false);
  WriteCoded("C:\\in\\00000500.x40", "gateway", 2, zvtest::kUser);
  WriteAdr("C:\\in\\00000500", {{1, 1, X400Body("CZ"), "Sender"}}, zvtest::kUser);
  // The disk fills up in the middle of the header.
#ifdef _WIN32
  zv::platform::HostCalls().write_file = HeaderCutShort;
#else
  zv::platform::HostCalls().write = [](int fd, const void* buf, size_t n) -> ssize_t {
    // A short count is a legal result of write, so the caller must compare it with the length
    // asked for and not only look for -1.
    if (n == 430) return ::write(fd, buf, 100);
    if (n == 330) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, buf, n);
  };
#endif
  EXPECT_EQ(22, delivery::ConfirmToSender(Confirmed('X'), false, false, "C:\\in"));
  EXPECT_EQ(22, delivery::SendReceiptConfirmation(Confirmed('L')));
  // The gateway and address files of the first call must be gone as well, not just the cut header.
  EXPECT_TRUE(QueueFiles().empty());
}

TEST_F(ConfirmationTest, AnOutputQueueThatCannotBeMadeIsAFailure) {
  DirectDelivery(false);
  // A file in the place of the queue folder makes it impossible to create the folder.
  zvtest::WriteHostFile(dir.host + "/gate/vystupni", "a file, not a folder");
  EXPECT_EQ(22, delivery::ConfirmToSender(Confirmed('L'), false, false, "C:\\in"));
  EXPECT_EQ(22, delivery::SendReceiptConfirmation(Confirmed('L')));
}

TEST_F(ConfirmationTest, AScannerNeverSeesAHeaderCutShort) {
  DirectDelivery(false);
  std::filesystem::create_directories(queue);
  constexpr int kWriters = 8, kEach = 20;
  const std::string q = queue;
  // Children 0 to 7 write and child 8 scans at the same time. The exit codes tell failures apart:
  // 1 a confirmation failed, 2 a header was not whole, 3 the time ran out. Only children that
  // return 0 are counted.
  int ok = zvtest::RunInChildren(kWriters + 1, [&](int i) {
    if (i < kWriters) {
      for (int k = 0; k < kEach; ++k)
        if (delivery::SendReceiptConfirmation(Confirmed('L', "BRNO")) != 0) return 1;
      return 0;
    }
    // The scanner: every header it finds must be whole, until all are there
    // (or a bound of time passes, which fails).
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      int whole = 0;
      // With an error code, a folder that cannot be opened gives a round without files instead of
      // an exception.
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(q, ec)) {
        // Only names ending in .zas promise a whole header; a file under another name may still be
        // in the making.
        if (e.path().extension() != ".zas") continue;
        std::string b;
        FILE* f = std::fopen(e.path().string().c_str(), "rb");
        if (!f) continue;  // not there any more
        // Larger than a header, so that a file longer than 430 bytes is noticed as well as a short
        // one.
        char buf[512];
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        if (n != 430) return 2;
        ++whole;
      }
      if (whole == kWriters * kEach) return 0;
    }
    return 3;
  });
  EXPECT_EQ(kWriters + 1, ok);
  std::set<std::string> names;
  for (const std::string& n : QueueFiles()) names.insert(n);
  // If two writers had used the same name, one header would have replaced the other and fewer than
  // 8 * 20 = 160 would remain.
  EXPECT_EQ(static_cast<std::size_t>(kWriters * kEach), names.size());
}

}  // namespace
