// Every writer of the library run again and again with the Nth host call
// failing (EIO, ENOSPC, a short write), for N = 1, 2, ... until it
// completes without reaching the fault; what is checked after each run is
// said at RunUnderFaults (support/fault_injection.h). New writers join by
// adding a row: how to lay out the files before, the operation, and how
// the library's readers see the files it touches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "changelog/change_log.h"
#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "consign/address_file.h"
#include "consign/identifiers.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "platform/platform.h"
#include "support/fault_injection.h"
#include "support/test_env.h"
#include "writer_rows.h"
#include "zvkbx/codedfile.h"
#include "zvkbx/frame.h"

namespace {

namespace cf = zv::codedfile;

using Box = zvtest::WriterBox;
using Outcome = zvtest::WriterOutcome;
using WriterRow = zvtest::WriterRow;

// Zero-padded to eight digits, so equal values give equal text: 1001 becomes "000003e9". The
// expected text "index 00000001" in the rows below depends on this width.
std::string Le32Text(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(v));
  return b;
}

void WriteLe32(const std::string& host_path, std::uint32_t v) {
  std::string b(4, '\0');
  zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(b.data()), v);
  zvtest::WriteHostFile(host_path, b);
}

// ---- identifier counter ----------------------------------------------------

Outcome DrawId(Box& box) {
  // The identifier goes into `handed` whatever its source; only `ok` tells a counter draw from a
  // clock identifier. The row for a new counter builds its expected text from handed[0], since no
  // starting value is laid out there.
  Outcome o;
  std::uint32_t id = zv::consign::GetIDInFolder(box.win.c_str());
  o.handed.push_back(id);
  // Drawn from the counter when the counter now holds it; otherwise it was
  // a clock identifier and the counter must be as before.
  std::string b = zvtest::ReadHostFile(box.Host("pkbx.lzs"));
  // The size is tested first, so GetLE32 never reads past the end of a short file.
  o.ok = b.size() == 4 && zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(b.data())) == id;
  return o;
}

// Each state of the file gets a text of its own. After a draw from 1000 it reads "counter
// 000003e9"; bytes beyond the fourth add " and more", so an overlong file cannot pass for a good
// one.
std::string ReadCounter(Box& box) {
  if (!zvtest::HostFileExists(box.Host("pkbx.lzs"))) return "no counter";
  std::string b = zvtest::ReadHostFile(box.Host("pkbx.lzs"));
  if (b.size() < 4) return "short counter";  // repaired by the next draw
  return "counter " + Le32Text(zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(b.data()))) +
         (b.size() == 4 ? "" : " and more");
}

// ---- change log --------------------------------------------------------------

void WriteLog(Box& box, std::uint32_t first, int n, bool index) {
  // Lays out n records of 16 bytes numbered from `first`, with message identifiers from 0x100 up,
  // none of which is the 0xABCD that LogChange adds. For first 1 and n 32 that is 512 bytes.
  std::string b(16 * n, '\0');
  for (int i = 0; i < n; ++i)
    zv::changelog::EncodeRecord(reinterpret_cast<std::uint8_t*>(b.data()) + 16 * i,
                                zv::changelog::ChangeRecord{first + i, 0x2B8C6A21u, 0x100u + i, 3, 0});
  if (n > 0) zvtest::WriteHostFile(box.Host("changes.cha"), b);
  // The index holds the number of the last record, not a count: first 1 and n 10 give 10.
  if (index) WriteLe32(box.Host("changes.loc"), first + n - 1);
}

Outcome LogChange(Box& box) {
  Outcome o;
  // The change type 16 shows up in ReadLog as hexadecimal 10, hence "1:abcd:10" as the expected
  // record of a new mailbox.
  o.ok = zv::changelog::LogMailboxChange(box.win.c_str(), 0xABCD, 16, 0) == 0;
  if (o.ok) {
    // The call's result is used only as a status, so the number given to the change is read back
    // from the index.
    std::string b = zvtest::ReadHostFile(box.Host("changes.loc"));
    if (b.size() == 4) o.handed.push_back(zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(b.data())));
  }
  return o;
}

// The index and the records (without their times) as a client reads them.
std::string ReadLog(Box& box) {
  std::string text = "index ";
  std::string idx = zvtest::ReadHostFile(box.Host("changes.loc"));
  text += idx.size() >= 4 ? Le32Text(zv::frame::GetLE32(reinterpret_cast<const std::uint8_t*>(idx.data())))
                          : "empty";
  text += "; records";
  std::string rec = zvtest::ReadHostFile(box.Host("changes.cha"));
  // Only whole records are decoded; a remainder is reported after the loop. A file of 40 bytes
  // gives two records and " and a broken record".
  for (std::size_t at = 0; at + 16 <= rec.size(); at += 16) {
    auto r = zv::changelog::DecodeRecord(reinterpret_cast<const std::uint8_t*>(rec.data()) + at);
    char b[48];
    std::snprintf(b, sizeof b, " %x:%x:%x", static_cast<unsigned>(r.ChangeID), static_cast<unsigned>(r.MessageID),
                  r.Change);
    text += b;
  }
  if (rec.size() % 16) text += " and a broken record";
  return text;
}

// ---- coded files and untyped files -------------------------------------------

const std::string kPayload = [] {
  // 300 bytes of A to Z repeated, ending in N. WriteUntyped writes it in steps of 100 bytes, so
  // its length must stay a multiple of 100 or the last step would read past the end.
  std::string s;
  for (int i = 0; i < 300; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}();

void SetKeys(std::uint8_t type) {
  // The first byte is the length, 10, followed by that many characters; the rest of the 17 bytes
  // are zero. Coding and decoding get the same string, so that what a writer codes can be read
  // back.
  static const std::uint8_t kCoding[17] = {10, 'k', 'l', 'i', 'c', ' ', 'p', 'o', 's', 't', 'y'};
  cf::SetCodingStr(kCoding, 0);
  cf::SetDeCodingStr(kCoding, 0);
  zv::frame::Session().CodingType = type;
  zv::frame::Session().DeCodingType = type;
}

// The logical bytes of a coded file, or "missing".
std::string ReadCoded(const std::string& win, std::uint8_t type) {
  // No keys are set here: the file is read with those left by the writer's SetKeys, and `type`
  // must be the one it was written with.
  int h = cf::CodedOpen(0, type, win.c_str(), cf::kFlagsRead);
  if (h < 0) return "missing";
  std::string out;
  char buf[4096];
  for (;;) {
    std::int32_t n = cf::CodedRead(h, buf, sizeof buf);
    // The end of the file and a read error both end the loop, so a damaged file shows as shorter
    // text, not as a separate state.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  cf::CodedClose(h);
  return out;
}

Outcome WriteCoded(Box& box, std::uint8_t type) {
  SetKeys(type);
  Outcome o;
  int h = cf::CodedOpen(1, type, box.Win("letter.dop").c_str(), cf::kFlagsWriteCreateTruncate);
  if (h < 0) return o;
  // In pieces that cross the block boundaries, as a letter is written.
  bool all = true;
  // 300 bytes make eight pieces of 37 and a last one of 4. A failed piece is only noted and the
  // loop goes on, so the close is reached in every case once the file is open.
  for (std::size_t at = 0; at < kPayload.size(); at += 37) {
    std::size_t n = std::min<std::size_t>(37, kPayload.size() - at);
    if (cf::CodedWriteKeep(h, kPayload.data() + at, static_cast<std::uint32_t>(n)) != static_cast<std::int32_t>(n))
      all = false;
  }
  // The close stands first in the condition so that it runs even after a failed write; the other
  // way round, && would skip it and leave the handle open.
  o.ok = cf::CodedClose(h) == 0 && all;
  return o;
}

// The file variable handed by address to zvRewrite1, zvBlockWrite2 and zvClose1. The name must
// start at byte 72, after the 4 of the handle and the 68 of `rest`; the assertion below holds the
// layout to that.
struct FileVar {
  std::int32_t handle;
  std::uint8_t rest[68];
  char name[260];
  std::uint8_t tail[64];
};
static_assert(offsetof(FileVar, name) == 72);

Outcome WriteUntyped(Box& box) {
  // zvRewrite1 is given no coding type, so the session's is set here, to the one the row later
  // reads the file with.
  SetKeys(cf::kTypeDes2);
  Outcome o;
  FileVar f{};
  std::snprintf(f.name, sizeof f.name, "%s", box.Win("own.dat").c_str());
  zvRewrite1(&f, 1);
  if (zvIOResult() != 0) return o;
  std::uint32_t done = 0;
  bool all = true;
  for (std::size_t at = 0; at < kPayload.size(); at += 100) {
    zvBlockWrite2(&f, kPayload.data() + at, 100, &done);
    if (done != 100) all = false;
  }
  // As in WriteCoded, the close comes before `all` so that it is not skipped after a short write.
  o.ok = zvClose1(&f) == 0 && all;
  return o;
}

// ---- whole-file replacement and headers --------------------------------------

Outcome Replace(Box& box) {
  Outcome o;
  // 14 is the length of the text with its CR and LF, without the terminating zero.
  o.ok = zv::platform::ReplaceWholeFile(box.Win("pskbx.ini").c_str(), "new contents\r\n", 14) == 0;
  return o;
}

// A consignment header coded as the library codes headers (type 0, common
// key of a session without a GEM coding string), its image taken from a
// scratch file.
std::string CodedHeader(Box& box, char subject) {
  ZAS z;
  std::memset(&z, 0, sizeof z);
  // The subject is a length byte followed by its characters; ReadHeader shows the single character
  // at index 1.
  z.Predmet[0] = 1;
  z.Predmet[1] = static_cast<unsigned char>(subject);
  zv::frame::PutLE32(reinterpret_cast<std::uint8_t*>(&z) + offsetof(ZAS, CisloZasilky), 0x12AB34);
  static const std::uint8_t kNoCoding[17] = {};
  cf::SetCodingStr(kNoCoding, 0);
  std::string scratch = box.win + "\\h.tmp";
  int h = cf::CodedOpen(1, cf::kTypeScramble, scratch.c_str(), cf::kFlagsWriteCreateTruncate);
  cf::CodedWriteKeep(h, &z, sizeof z);
  cf::CodedClose(h);
  std::string image = zvtest::ReadHostFile(box.Host("h.tmp"));
  // The scratch file is removed so that the box holds no file besides those the row lays out.
  std::remove(box.Host("h.tmp").c_str());
  return image;
}

Outcome RewriteHeader(Box& box) {
  Outcome o;
  // The image was coded beforehand, when the row was prepared, so the operation under test is the
  // replacement alone and not the coding.
  o.ok = zv::platform::ReplaceWholeFile(box.Win("0012ab34.zas").c_str(), box.data.data(), box.data.size()) == 0;
  return o;
}

std::string ReadHeader(Box& box) {
  ZAS z;
  if (zv::consign::ReadZAS("0012ab34", z, 1, 0, box.win.c_str()) != 0) return "no header";
  return std::string("header ") + static_cast<char>(z.Predmet[1]);
}

// ---- address file and its companion ------------------------------------------

Outcome WriteAddresses(Box& box) {
  SetKeys(cf::kTypeDes);
  Outcome o;
  int adr = -1, ad3 = -1;
  // One call opens both files, and both handles have to be closed below.
  if (zv::consign::CreateAdrFile(box.Win("0012ab34.adr").c_str(), adr, ad3) != 0) return o;
  UcastnikPosty p;
  std::memset(&p, 0, sizeof p);
  p.Name[0] = 4;
  std::memcpy(p.Name + 1, "Jana", 4);
  // Both records carry the same short name "Jana"; they differ in the long name, which is what
  // ReadAddresses lists. If the first fails, the second is not tried.
  bool all = zv::consign::PutAddrInfo(adr, ad3, &p, 0, 1, "Jana Novakova") == 0 &&
             zv::consign::PutAddrInfo(adr, ad3, &p, 0, 1, "Petr Novak") == 0;
  bool closed = cf::CodedClose(adr) == 0;
  // CodedClose is called before `closed` is looked at, so the companion is closed even when
  // closing the address file failed.
  closed = cf::CodedClose(ad3) == 0 && closed;
  o.ok = all && closed;
  return o;
}

std::string ReadAddresses(Box& box) {
  zv::consign::AdrReadState st;
  st.hasCompanion = true;
  if (zv::consign::LoadAdrFile(box.Win("0012ab34.adr").c_str(), st) != 0) {
    // The state is released after a failed load too, as it is at the normal end.
    zv::consign::ReleaseAdrState(st);
    return "no address file";
  }
  std::string text = "addresses";
  std::uint16_t type, flags, length;
  // Each record is read in two steps, header and then body; the header's type is passed on to the
  // second call. Any nonzero result for a header ends the list.
  while (zv::consign::GetNextAddrHeader(st, type, flags, length) == 0) {
    std::uint8_t body[zv::consign::kAdrBodyBufferSize];
    std::uint8_t longName[256];
    if (zv::consign::GetNextAddrInfo3(st, type, body, longName) != 0) {
      text += " and a broken record";
      break;
    }
    // The long name starts with its length byte: "Petr Novak" has 10 in longName[0] and its text
    // from index 1.
    text += " " + std::string(reinterpret_cast<char*>(longName + 1), longName[0]);
  }
  zv::consign::ReleaseAdrState(st);
  return text;
}

std::vector<WriterRow> LibraryRows() {
  // The fields of a row in order: name, the flag `whole`, layout before, operation, reader, and a
  // function giving the text expected afterwards, or nullptr where the row names none. The reader
  // must give different text for states that matter, because states are compared as text.
  return {
      {"counter (GetID)", true, [](Box& b) { WriteLe32(b.Host("pkbx.lzs"), 1000); }, DrawId, ReadCounter,
       nullptr},
      {"new counter (GetID)", true, [](Box&) {}, DrawId, ReadCounter,
       [](Box&, const Outcome& o) { return "counter " + Le32Text(o.handed.empty() ? 0 : o.handed[0]); }},
      {"change log of 10 records", true, [](Box& b) { WriteLog(b, 1, 10, true); }, LogChange, ReadLog, nullptr},
      {"change log of a new mailbox", true, [](Box&) {}, LogChange, ReadLog,
       [](Box&, const Outcome&) { return std::string("index 00000001; records 1:abcd:10"); }},
      {"full change log", true, [](Box& b) { WriteLog(b, 1, 32, true); }, LogChange, ReadLog, nullptr},
      {"coded file close (DES)", false, [](Box&) {}, [](Box& b) { return WriteCoded(b, cf::kTypeDes); },
       [](Box& b) { return ReadCoded(b.Win("letter.dop"), cf::kTypeDes); },
       nullptr},
      {"coded file close (scrambled)", false, [](Box&) {}, [](Box& b) { return WriteCoded(b, cf::kTypeScramble); },
       [](Box& b) { return ReadCoded(b.Win("letter.dop"), cf::kTypeScramble); },
       nullptr},
      {"untyped-file writes", false, [](Box&) {}, WriteUntyped,
       [](Box& b) { return ReadCoded(b.Win("own.dat"), cf::kTypeDes2); },
       nullptr},
      {"address file and companion", false, [](Box&) {}, WriteAddresses, ReadAddresses,
       [](Box&, const Outcome&) { return std::string("addresses Jana Novakova Petr Novak"); }},
      {"ReplaceFile", true, [](Box& b) { zvtest::WriteHostFile(b.Host("pskbx.ini"), "old\r\n"); }, Replace,
       [](Box& b) {
         // A missing file gets a word of its own, so that it is not taken for an empty one.
         return zvtest::HostFileExists(b.Host("pskbx.ini")) ? zvtest::ReadHostFile(b.Host("pskbx.ini"))
                                                            : std::string("missing");
       },
       [](Box&, const Outcome&) { return std::string("new contents\r\n"); }},
      {"header rewrite", true,
       [](Box& b) {
         // The old header A goes to disk, while the new header B waits in box.data for
         // RewriteHeader.
         zvtest::WriteHostFile(b.Host("0012ab34.zas"), CodedHeader(b, 'A'));
         b.data = CodedHeader(b, 'B');
       },
       RewriteHeader, ReadHeader, [](Box&, const Outcome&) { return std::string("header B"); }},
  };
}

// The table: the library's writers, the tool's (a Linux program: not on
// Windows), the archive's and the delivery's.
std::vector<WriterRow> Rows() {
  std::vector<WriterRow> rows = LibraryRows();
#ifdef _WIN32
  // The parts are plain function pointers of one signature, so either list heads the same loop. On
  // Windows ToolRows is not referred to at all, so the tool's sources need not be linked there.
  for (auto part : {zvfaults::ArchiveRows, zvfaults::DeliveryRows})
#else
  for (auto part : {zvfaults::ToolRows, zvfaults::ArchiveRows, zvfaults::DeliveryRows})
#endif
    for (WriterRow& row : part()) rows.push_back(std::move(row));
  return rows;
}

TEST(Writers, EveryWriterSurvivesEveryFailingHostCall) {
  for (const WriterRow& row : Rows()) {
    auto start = std::chrono::steady_clock::now();
    // Nothing is asserted in this loop: the checks are made inside RunUnderFaults, and its return
    // value is only printed.
    long runs = zvtest::RunUnderFaults(row);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-56s %5ld runs %6lld ms\n", row.name.c_str(), runs, static_cast<long long>(ms));
  }
}

}  // namespace

namespace zvfaults {

std::string TreeText(const std::string& host_root) {
  std::string text;
  // std::hash is only sure to give the same value within one run of the program, so these texts
  // may be compared with each other but not stored as expected values.
  for (const auto& [path, bytes] : zvtest::ReadTree(host_root))
    text += path + " " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes)) + "\n";
  return text;
}

}  // namespace zvfaults
