// The delivery readers of a mailbox's small files on arbitrary contents;
// the first byte chooses:
//   0 a receipt: the header (a piece, 430 bytes) and the sender's receipt
//     record .pot (a piece, its plain bytes; coded as the mailbox codes it)
//     given to RecordReceipt. A record read whole is written back changed
//     in its flags and receipt time only.
//   1 the listings of a support folder: the two keys and up to three pairs
//     of a .zas (plain bytes, coded with the user's key) and a .osc (plain
//     bytes, coded as its .zas says) given to FindListing. The listing found
//     is one of them, and it is still there.
//   2 a pkbx.msg: its bytes (a piece) read as `notice show` reads them, then
//     a notice written into it by WriteMsgFileNotice. A file that read
//     whole ends, after the write, with that notice.
// The second byte holds flags (bit 0 of the receipt: the sender made local).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codedfile/coded_file.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "delivery/lan_notice.h"
#include "delivery/listing.h"
#include "delivery/receipt.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "notice_file.h"
#include "platform/posix/drive_map.h"
#include "platform/platform.h"
#include "coded_input.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
namespace cf = zv::codedfile;

constexpr std::uint32_t kUser = 0x2A;
std::string g_dir;
std::vector<std::uint8_t> g_ext;

const std::uint8_t* Coding() { return g_ext.data() + zv::config::kGemCodingStr.offset; }

// The plain bytes of a coded file (type, key), at most 64 KiB.
std::string ReadCoded(const char* path, std::uint8_t type, std::int32_t key) {
  cf::SetDeCodingStr(Coding(), key);
  int h = cf::CodedOpen(0, type, path, cf::kFlagsRead);
  if (h < 0) return {};
  std::vector<char> buf(65536);
  const std::int32_t n = cf::CodedRead(h, buf.data(), static_cast<std::uint32_t>(buf.size()));
  cf::CodedClose(h);
  return std::string(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

void Receipt(fuzzenv::Pieces& in, std::uint8_t flags) {
  const std::uint8_t* piece;
  std::size_t n;
  ZAS p{};
  if (in.Next(piece, n)) std::memcpy(&p, piece, n < sizeof p ? n : sizeof p);
  if (flags & 1) {
    std::memcpy(p.Odesilatel.PostOffice, "\x05PRAHA", 6);
    std::memcpy(p.Odesilatel.ParticipantID, "\x08" "0000002A", 9);
  }
  char base[zv::consign::kBaseNameSize];
  zv::consign::ConsignmentBaseName(base, p);
  const std::string pot = std::string("C:\\post\\0000002a\\") + base + ".pot";
  std::string before;
  const bool have = in.Next(piece, n);
  if (have) {
    fuzzenv::PutCoded(pot, g_dir + "/post/0000002a/" + base + ".pot", 0, Coding(), kUser, piece, n);
    before.assign(reinterpret_cast<const char*>(piece), n);
  }
  const int r = zv::delivery::RecordReceipt(p, false, false, "C:\\in");
  const bool direct = std::memcmp(p.Odesilatel.PostOffice, "\x05PRAHA", 6) == 0 &&
                      std::memcmp(p.Odesilatel.ParticipantID, "\x08" "0000002A", 9) == 0;
  if (direct && have) {
    const std::string after = ReadCoded(pot.c_str(), 0, kUser);
    if (before.size() < sizeof(ZAS)) {
      if (r == 0 || after != before) __builtin_trap();  // nothing to mark: refused, unchanged
    } else if (r == 0) {
      // Only the flags and the receipt time change.
      std::string want = before;
      ZAS rec;
      std::memcpy(&rec, want.data(), sizeof rec);
      rec.Priznaky |= zv::delivery::kReceivedFlags;
      std::memcpy(&want[0], &rec, sizeof rec);
      if (after.size() != want.size() || after.compare(0, 228, want, 0, 228) != 0 ||
          after.compare(232, std::string::npos, want, 232, std::string::npos) != 0)
        __builtin_trap();
    }
  }
  fs::remove(g_dir + "/post/0000002a/" + base + ".pot");
}

void Listings(fuzzenv::Pieces& in) {
  const std::uint8_t* piece;
  std::size_t n;
  std::uint8_t keys[2][256] = {};
  for (auto& key : keys)
    if (in.Next(piece, n)) {
      key[0] = static_cast<std::uint8_t>(n > 12 ? 12 : n);
      std::memcpy(key + 1, piece, key[0]);
    }
  std::vector<std::string> bases;
  for (int i = 0; i < 3 && in.left > 0; ++i) {
    const std::string base = "l" + std::to_string(i);
    bases.push_back(base);
    std::uint8_t type = 0;
    if (in.Next(piece, n)) {
      fuzzenv::PutCoded("C:\\sup\\" + base + ".zas", g_dir + "/sup/" + base + ".zas", 0, Coding(), kUser, piece, n);
      if (n >= sizeof(ZAS)) type = piece[offsetof(ZAS, KodovaniDopisu)];
    }
    if (in.Next(piece, n)) {
      if (cf::IsUsableType(type))
        fuzzenv::PutCoded("C:\\sup\\" + base + ".osc", g_dir + "/sup/" + base + ".osc", type, Coding(), kUser, piece, n);
      else
        fuzzenv::PutFile(g_dir + "/sup/" + base + ".osc", piece, n);
    }
  }
  zv::delivery::ListingFound found;
  const bool got = zv::delivery::FindListing(keys[0], keys[1], found);
  if (got) {
    bool known = false;
    for (const std::string& b : bases) known |= found.name == b;
    if (!known || !fs::exists(g_dir + "/sup/" + found.name + ".osc") || !fs::exists(g_dir + "/sup/" + found.name + ".zas"))
      __builtin_trap();
  }
  for (const auto& e : fs::directory_iterator(g_dir + "/sup")) fs::remove(e.path());
}

void Notices(fuzzenv::Pieces& in) {
  const std::uint8_t* piece;
  std::size_t n;
  const std::string file = g_dir + "/post/0000002a/pkbx.msg";
  std::string before;
  if (in.Next(piece, n)) {
    fuzzenv::PutFile(file, piece, n);
    before.assign(reinterpret_cast<const char*>(piece), n);
  } else {
    fs::remove(file);
  }
  bool cut = false;
  zvtool::ParseNoticeFile(before, cut);
  // The message: what is left of the input, without zero bytes, at most 100.
  std::string message;
  for (std::size_t i = 0; i < in.left && message.size() < 100; ++i)
    if (in.at[i]) message += static_cast<char>(in.at[i]);
  if (zv::delivery::WriteMsgFileNotice(kUser, message.c_str()) != 1) __builtin_trap();
  std::string after;
  if (!zv::platform::ReadHostFile(file.c_str(), after)) __builtin_trap();
  const bool wasWhole = !cut;
  std::vector<zvtool::Notice> now = zvtool::ParseNoticeFile(after, cut);
  // Appended to whole notices, or the file started afresh: either way the
  // new notice is the last one, whole.
  if (wasWhole && (cut || now.empty() || now.back().message != message)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace config = zv::config;
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("delivery");
    for (const char* d : {"/post/0000002a", "/boxes", "/sup", "/in", "/gate"}) fs::create_directories(g_dir + d);
    zv::platform::SetDriveMap("C=" + g_dir + ";Z=/");
    g_ext.assign(config::kExtGemSize, 0);
    config::PutText(g_ext.data(), config::kGemPostOfficeName, "PRAHA");
    config::PutText(g_ext.data(), config::kGemCodingStr, "ABCDEFGH12345678");
    config::SetFolder(g_ext.data(), config::Folder::kPostOffice, "C:\\post\\");
    config::SetFolder(g_ext.data(), config::Folder::kMailboxes, "C:\\boxes\\");
    config::SetFolder(g_ext.data(), config::Folder::kGateway, "C:\\gate\\");
    return true;
  }();
  (void)ready;
  if (size < 2 || size > 0x10000) return 0;
  zv::frame::ResetSession();
  zv::codedfile::ResetKeySets();
  zv::frame::SessionState& s = zv::frame::Session();
  s.extGEM = g_ext.data();
  s.UserID = kUser;
  s.MailType = config::kMailLAN;
  std::strcpy(s.SupportPath, "C:\\sup\\");
  fuzzenv::Pieces in{data + 2, size - 2};
  switch (data[0] % 3) {
    case 0: Receipt(in, data[1]); break;
    case 1: Listings(in); break;
    default: Notices(in); break;
  }
  // What the writers left: the confirmations of the output queue, the
  // sender's notices and change log.
  fs::remove_all(g_dir + "/gate");
  fs::create_directories(g_dir + "/gate");
  for (const char* f : {"/post/0000002a/changes.cha", "/post/0000002a/changes.loc"}) fs::remove(g_dir + f);
  return 0;
}
