// The delivery's writers: consignments left in the output queue (the
// confirmations and the notice consignment), the notice in a mailbox's
// message file, the rewritten header, the receipt record, the re-coding
// copy and the letter template. A queue is read as the mail server reads
// it: every header whole (430 bytes) under the name of its identifier, every
// companion beside its header; a scratch file left there shows.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "consign/address_file.h"
#include "delivery/coded_copy.h"
#include "delivery/confirmation.h"
#include "delivery/fixtures.h"
#include "delivery/lan_notice.h"
#include "delivery/letter_info.h"
#include "delivery/receipt.h"
#include "writer_rows.h"
#include "zvkbx/delivery.h"

namespace zvfaults {
namespace {

namespace delivery = zv::delivery;
using zvtest::Participant;
using zvtest::WriterBox;
using zvtest::WriterOutcome;
using zvtest::WriterRow;

// The delivery tests' post office, set up for one run.
struct PostOffice : zvtest::PostOfficeTest {
  PostOffice() { SetUp(); }
  ~PostOffice() override { TearDown(); }
  void TestBody() override {}
};

PostOffice& Office(WriterBox& box) { return *static_cast<PostOffice*>(box.env.get()); }

PostOffice& NewOffice(WriterBox& box, bool direct) {
  auto po = std::make_shared<PostOffice>();
  box.env = po;
  po->DirectDelivery(direct);
  return *po;
}

// ---- the output queue ------------------------------------------------------

// Every consignment of the queue: "header" and its subject, then the
// extensions and sizes of its companions; the identifier left out. Files
// that belong to no whole header are named as they are.
std::string QueueText(PostOffice& po, std::vector<std::uint32_t>* ids = nullptr) {
  std::vector<std::string> names = po.QueueFiles();
  std::string text;
  for (const std::string& n : names) {
    if (n.size() != 12 || n.compare(8, 4, ".zas") != 0) continue;
    std::string b = po.ReadCoded("C:\\gate\\vystupni\\" + n, 0, 0);
    ZAS z;
    if (b.size() != sizeof z) {
      text += n + " a header of " + std::to_string(b.size()) + " bytes\n";
      continue;
    }
    std::memcpy(&z, b.data(), sizeof z);
    char stem[16];
    std::snprintf(stem, sizeof stem, "%08x", static_cast<unsigned>(z.CisloZasilky));
    if (n.compare(0, 8, stem) != 0) text += n + " named for another identifier ";
    if (ids) ids->push_back(z.CisloZasilky);
    text += "header '" + zvtest::ShortText(z.Predmet) + "'";
    for (const std::string& c : names)
      if (c != n && c.compare(0, 9, n, 0, 9) == 0)
        text += " " + c.substr(9) + ":" + std::to_string(std::filesystem::file_size(po.queue + "/" + c));
    text += "\n";
  }
  for (const std::string& n : names) {
    bool companion = std::find_if(names.begin(), names.end(), [&](const std::string& h) {
                       return h.size() == 12 && h.compare(8, 4, ".zas") == 0 && n.compare(0, 9, h, 0, 9) == 0;
                     }) != names.end();
    if (!companion) text += "stray " + n + "\n";
  }
  return text;
}

// Runs `op` and hands back the identifiers of the consignments it queued.
WriterOutcome Queued(WriterBox& box, const std::function<bool()>& op) {
  std::vector<std::uint32_t> before, after;
  QueueText(Office(box), &before);
  WriterOutcome o;
  o.ok = op();
  QueueText(Office(box), &after);
  for (std::uint32_t id : after)
    if (std::find(before.begin(), before.end(), id) == before.end()) o.handed.push_back(id);
  return o;
}

ZAS Confirmed(char kind, const std::string& office = "BRNO") { return zvtest::ConfirmedConsignment(kind, office); }

std::string AddressText(const std::string& text) {
  std::string b(256, '\0');
  b[0] = static_cast<char>(text.size());
  b.replace(1, text.size(), text);
  return b;
}

// A sender of the Internet gateway: its gateway file and an address file
// naming its address.
void InternetSender(WriterBox& box) {
  PostOffice& po = NewOffice(box, false);
  po.WriteCoded("C:\\in\\00000500.mhs", std::string(3000, 'g'), 2, zvtest::kUser);
  zv::codedfile::SetCodingStr(po.GemCoding().data(), static_cast<std::int32_t>(zvtest::kUser));
  zv::frame::Session().CodingType = 2;
  int adr = -1, ad3 = -1;
  if (zv::consign::CreateAdrFile("C:\\in\\00000500.adr", adr, ad3) != 0) return;
  std::string body = AddressText("sender@brno.cz");
  zv::consign::PutAddrInfo(adr, ad3, body.data(), zv::consign::kAdrMhs, 1, "Sender Long");
  zv::codedfile::CodedClose(adr);
  zv::codedfile::CodedClose(ad3);
}

WriterRow QueueRow(const std::string& name, std::function<void(WriterBox&)> prepare,
                   std::function<bool()> op) {
  WriterRow row;
  row.name = name;
  row.whole = true;
  row.prepare = std::move(prepare);
  row.run = [op](WriterBox& box) { return Queued(box, op); };
  row.read = [](WriterBox& box) { return QueueText(Office(box)); };
  // A confirmation with its gateway and address files makes some 340 host
  // calls, one alone some 110: every call up to 80, then every fourth.
  row.dense = 80;
  row.stride = 4;
  return row;
}

// ---- the message file --------------------------------------------------------

const char* kMailbox = "/post/0000002a";

// The notices of pkbx.msg in `mailbox` without their times, or where they
// break off.
std::string Notices(PostOffice& po, const std::string& mailbox = kMailbox) {
  std::string path = po.dir.host + mailbox + "/pkbx.msg";
  if (!zvtest::HostFileExists(path)) return "no message file";
  std::string raw = zvtest::ReadHostFile(path), text;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
  std::string out = "notices";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = static_cast<unsigned char>(text[i]);
    if (i + 1 + n > text.size() || n < 8 || text.compare(i + 6, 3, " : ") != 0)
      return out + " and a broken one at " + std::to_string(i);
    out += " '" + text.substr(i + 9, n - 8) + "'";
    i += n + 1;
  }
  return out;
}

void MessageFile(WriterBox& box) {
  PostOffice& po = NewOffice(box, true);
  std::filesystem::create_directories(po.dir.host + kMailbox);
  // Changed just now: the next notice is appended.
  std::string old = "10:00 : the first";
  zvtest::WriteHostFile(po.dir.host + kMailbox + "/pkbx.msg", std::string(1, static_cast<char>(old.size())) + old);
}

// ---- records in mailboxes -------------------------------------------------------

// A header in the user's mailbox, its status bits to be set.
ZAS MailboxHeader() {
  ZAS r = Confirmed('L', "PRAHA");
  r.Priznaky = 0x8001;
  return r;
}

std::string RecordText(PostOffice& po, const std::string& path, std::uint32_t key, std::uint8_t type = 0) {
  std::string b = po.ReadCoded(path, type, key);
  if (b == "<missing>") return "missing";
  if (b.size() != sizeof(ZAS)) return "a record of " + std::to_string(b.size()) + " bytes";
  ZAS z;
  std::memcpy(&z, b.data(), sizeof z);
  char text[64];
  std::snprintf(text, sizeof text, "record %08x flags %04x %s", static_cast<unsigned>(z.CisloZasilky), z.Priznaky,
                z.Potvrzeno ? "confirmed" : "not confirmed");
  return text;
}

// The changes logged in a mailbox, as many as there are.
std::string LogText(const std::string& host_folder) {
  std::string b = zvtest::ReadHostFile(host_folder + "/changes.cha");
  return std::to_string(b.size() / 16) + " changes" + (b.size() % 16 ? " and a broken one" : "");
}

const char* kHeaderPath = "C:\\box\\0000002A\\00000500.zas";
const char* kPotPath = "C:\\post\\00000007\\00000500.pot";

// The rewritten header, then what follows it: the change logged and the
// confirmation queued, each of them whole or not there (the result speaks
// for the header alone).
std::string HeaderBitsText(WriterBox& box) {
  PostOffice& po = Office(box);
  return RecordText(po, kHeaderPath, zvtest::kUser) + "\n" + LogText(po.dir.host + "/box/0000002A") + "\n" +
         QueueText(po);
}

std::string ReceiptText(WriterBox& box) {
  PostOffice& po = Office(box);
  return "pot: " + RecordText(po, kPotPath, 7) + "\nlog: " + LogText(po.dir.host + "/post/00000007") +
         "\nmsg: " + Notices(po, "/post/00000007");
}

// What a run that reported success leaves: the record as after a clean run,
// the rest of the files whole, whether or not they were written.
std::function<std::string(WriterBox&, const WriterOutcome&)> RecordThenWhole(const WriterRow& row) {
  return [row](WriterBox& box, const WriterOutcome&) {
    std::string now = row.read(box);
    std::string rest = now.substr(now.find('\n'));
    bool broken = rest.find("broken") != std::string::npos || rest.find("stray") != std::string::npos ||
                  rest.find(" bytes") != std::string::npos || rest.find("another identifier") != std::string::npos;
    return box.clean.substr(0, box.clean.find('\n')) +
           (broken ? std::string("\nsomething damaged after the record") : rest);
  };
}

WriterRow HeaderBitsRow() {
  WriterRow row;
  row.name = "zvZapisNastaveniKtehoBituDoZASu";
  row.whole = true;
  row.prepare = [](WriterBox& box) {
    PostOffice& po = NewOffice(box, false);
    std::filesystem::create_directories(po.dir.host + "/box/0000002A");
    po.WriteRecord(kHeaderPath, MailboxHeader(), zvtest::kUser);
  };
  row.run = [](WriterBox&) {
    ZAS r = MailboxHeader();
    WriterOutcome o;
    o.ok = zvZapisNastaveniKtehoBituDoZASu(0x02, &r, 0, 0, zvtest::Short("C:\\box\\0000002A").data()) == 0;
    return o;
  };
  row.read = HeaderBitsText;
  row.after = RecordThenWhole(row);
  // Some 200 host calls, most of them the confirmation's: every call up to
  // 80, then every fourth.
  row.dense = 80;
  row.stride = 4;
  return row;
}

WriterRow ReceiptRow() {
  WriterRow row;
  row.name = "RecordReceipt (.pot)";
  row.whole = true;
  row.prepare = [](WriterBox& box) {
    PostOffice& po = NewOffice(box, true);
    std::filesystem::create_directories(po.dir.host + "/post/00000007");
    ZAS pot = Confirmed('L', "PRAHA");
    pot.Odesilatel = Participant('L', "Petr", "00000007", "PRAHA");
    pot.Priznaky = 0x0001;
    po.WriteRecord(kPotPath, pot, 7);
  };
  row.run = [](WriterBox&) {
    ZAS p = Confirmed('L', "PRAHA");
    p.Odesilatel = Participant('L', "Petr", "00000007", "PRAHA");
    p.Priznaky = ZAS_FLAG_NOTICE;
    WriterOutcome o;
    o.ok = delivery::RecordReceipt(p, false, false, "C:\\box\\0000002A") == 0;
    return o;
  };
  row.read = ReceiptText;
  row.after = RecordThenWhole(row);
  // The record is rewritten in place: a close that fails after the whole
  // record was written reports a failure over the record as after.
  row.each_file = true;
  return row;
}

// ---- the re-coding copy and the letter template ---------------------------------

const std::string kCopied = [] {
  std::string s;
  for (int i = 0; i < 40000; ++i) s += static_cast<char>(i * 7);
  return s;
}();

WriterRow CopyRow() {
  WriterRow row;
  row.name = "CopyCodedFile";
  row.whole = true;
  row.prepare = [](WriterBox& box) { NewOffice(box, true).WriteCoded("C:\\in\\a.x40", kCopied, 2, 5); };
  row.run = [](WriterBox& box) {
    PostOffice& po = Office(box);
    zv::codedfile::SetDeCodingStr(po.GemCoding().data(), 5);
    zv::codedfile::SetCodingStr(po.GemCoding().data(), 7);
    zv::frame::Session().DeCodingType = 2;
    zv::frame::Session().CodingType = 0;
    WriterOutcome o;
    o.ok = delivery::CopyCodedFile("C:\\gate\\a.x40", "C:\\in\\a.x40") == delivery::kCopyDone;
    return o;
  };
  row.read = [](WriterBox& box) {
    std::string got = Office(box).ReadCoded("C:\\gate\\a.x40", 0, 7);
    return got == kCopied ? std::string("the copy") : got == "<missing>" ? got : "a copy of " + std::to_string(got.size());
  };
  return row;
}

WriterRow TemplateRow() {
  WriterRow row;
  row.name = "zvZapisKodovaniDopisu";
  row.whole = true;
  row.prepare = [](WriterBox& box) {
    PostOffice& po = NewOffice(box, true);
    ZAS t{};
    t.KodovaniDopisu = 1;
    po.WriteRecord("C:\\support\\pkbx.zas", t, zvtest::kUser);
  };
  row.run = [](WriterBox& box) {
    zv::codedfile::SetCodingStr(Office(box).GemCoding().data(), static_cast<std::int32_t>(zvtest::kUser));
    WriterOutcome o;
    o.ok = zvZapisKodovaniDopisu() == 0;
    return o;
  };
  row.read = [](WriterBox& box) {
    std::string b = Office(box).ReadCoded("C:\\support\\pkbx.zas", 0, zvtest::kUser);
    return b.size() == sizeof(ZAS) ? "template, letters coded " + std::to_string(static_cast<unsigned char>(b[429]))
                                   : "a template of " + std::to_string(b.size()) + " bytes";
  };
  return row;
}

}  // namespace

std::vector<WriterRow> DeliveryRows() {
  WriterRow notice;
  notice.name = "WriteMsgFileNotice";
  notice.whole = true;
  notice.prepare = MessageFile;
  // The result says only that the mailbox is there: a notice that did not
  // get into the file counts as the failure here.
  notice.run = [](WriterBox& box) {
    delivery::WriteMsgFileNotice(zvtest::kUser, "Hi");
    WriterOutcome o;
    o.ok = Notices(Office(box)) == "notices 'the first' 'Hi'";
    return o;
  };
  notice.read = [](WriterBox& box) { return Notices(Office(box)); };
  return {
      QueueRow("ConfirmToSender (Internet route)", InternetSender,
               [] { return delivery::ConfirmToSender(Confirmed('I'), false, false, "C:\\in") == 0; }),
      QueueRow("SendReceiptConfirmation", [](WriterBox& box) { NewOffice(box, false); },
               [] { return delivery::SendReceiptConfirmation(Confirmed('L')) == 0; }),
      QueueRow("QueueNoticeConsignment", [](WriterBox& box) { NewOffice(box, false); },
               [] { return delivery::QueueNoticeConsignment(zvtest::kUser, "A notice") == 1; }),
      notice,
      HeaderBitsRow(),
      ReceiptRow(),
      CopyRow(),
      TemplateRow(),
  };
}

}  // namespace zvfaults
