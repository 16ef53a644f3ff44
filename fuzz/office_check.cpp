// `zvkbx check` over a small post office PRAHA whose files the input fills.
// The configuration is sound (pkbx.emi and pskbx.ini with the post office,
// mailbox, archive and mail server folders); the input gives, as pieces
// (16-bit length, bytes; 0xFFFF: the file is missing), in order:
//   pkbx.usr, pkbx.ses, pkbx.acc of the start-up folder;
//   a consignment in the mailbox of user 2A: its header (plain bytes, coded
//   with the owner's key; the files take the header's base name), letter,
//   address file and long names (coded as the header says), receipt record;
//   the mailbox's changes.cha, changes.loc and pkbx.msg;
//   the post office's pkbx.lzs;
//   a header in the output queue of the Internet gateway (common key);
//   the index and the data file of a day of the archive (after sound
//   volume headers, coded as volumes are).
// The check must end with a report, whatever the files hold, and write
// nothing.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "check/check_office.h"
#include "check/check_report.h"
#include "codedfile/coded_file.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "frame/session.h"
#include "platform/posix/drive_map.h"
#include "writers/emi_writer.h"
#include "coded_input.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr char kCoding[] = "ABCDEFGH12345678";
std::string g_dir;
std::uint8_t g_coding[17];

void Host(const std::string& rel, const std::uint8_t* data, std::size_t size) { fuzzenv::PutFile(g_dir + rel, data, size); }

// A file of the office as `rel` (a host path below the drive): coded with
// `type` under `key` when the type holds data, else as it is.
void Coded(const std::string& rel, std::uint8_t type, std::int32_t key, const std::uint8_t* data, std::size_t size,
           std::size_t plain = 0) {
  std::string win = "C:" + rel;
  for (char& c : win)
    if (c == '/') c = '\\';
  if (zv::codedfile::IsUsableType(type))
    fuzzenv::PutCoded(win, g_dir + rel, type, g_coding, key, data, size, plain);
  else
    Host(rel, data, size);
}

void MakeOffice() {
  using namespace zvtool;
  EmiSource s = NewEmiSource(zv::config::kMailLAN);
  zv::config::PutText(s.gem.data(), zv::config::kGemCodingStr, kCoding);
  zv::config::PutText(s.gem.data(), zv::config::kGemPostOfficeName, "PRAHA");
  FolderPaths ini;
  std::string why;
  const std::pair<int, const char*> folders[] = {{0, "C:\\post\\"}, {1, "C:\\boxes\\"}, {2, "C:\\archive\\"},
                                                 {3, "C:\\gate\\"}};
  for (const auto& [which, path] : folders)
    if (!SetNewFolder(s, ini, which, path, why)) std::abort();
  const std::vector<std::uint8_t> emi = BuildEmiFile(s);
  Host("/start/pkbx.emi", emi.data(), emi.size());
  const std::string text = BuildFolderIni(ini);
  Host("/start/pskbx.ini", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  g_coding[0] = 16;
  std::memcpy(g_coding + 1, kCoding, 16);
}

// The piece as a file, or the file removed.
template <typename Put>
void Piece(fuzzenv::Pieces& in, const std::string& rel, Put put) {
  const std::uint8_t* data;
  std::size_t n;
  fs::remove(g_dir + rel);
  if (in.Next(data, n)) put(data, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    g_dir = fuzzenv::ScratchFolder("office");
    fs::create_directories(g_dir + "/start");
    zv::platform::SetDriveMap("C=" + g_dir + ";Z=/");
    return true;
  }();
  (void)ready;
  if (size > 0x20000) return 0;
  // Emptied, not replaced (the drive map holds the folder of C:), but for
  // the configuration, written once.
  static bool made = false;
  for (const auto& e : fs::directory_iterator(g_dir))
    if (e.path().filename() != "start") fs::remove_all(e.path());
  for (const auto& e : fs::directory_iterator(g_dir + "/start"))
    if (e.path().filename() != "pkbx.emi" && e.path().filename() != "pskbx.ini") fs::remove_all(e.path());
  for (const char* d : {"/start", "/post/0000002a", "/boxes", "/archive/1999/12", "/gate/vystupni/internet.1"})
    fs::create_directories(g_dir + d);
  if (!made) MakeOffice();
  made = true;
  zv::frame::ResetSession();
  zv::codedfile::ResetKeySets();
  fuzzenv::Pieces in{data, size};
  for (const char* f : {"/start/pkbx.usr", "/start/pkbx.ses", "/start/pkbx.acc"})
    Piece(in, f, [&](const std::uint8_t* d, std::size_t n) { Host(f, d, n); });

  // The consignment: its files take the header's name and coding.
  const std::uint8_t* header;
  std::size_t n;
  std::string base = "0012ab34";
  std::uint8_t type = 0;
  if (in.Next(header, n)) {
    if (n >= sizeof(ZAS)) {
      ZAS z;
      std::memcpy(&z, header, sizeof z);
      char name[zv::consign::kBaseNameSize];
      base = zv::consign::ConsignmentBaseName(name, z);
      type = z.KodovaniDopisu;
    }
    Coded("/post/0000002a/" + base + ".zas", 0, 0x2A, header, n);
  }
  for (const char* ext : {".dop", ".adr", ".ad3"}) {
    const std::string rel = "/post/0000002a/" + base + ext;
    Piece(in, rel, [&](const std::uint8_t* d, std::size_t k) { Coded(rel, type, 0x2A, d, k); });
  }
  Piece(in, "/post/0000002a/" + base + ".pot",
        [&](const std::uint8_t* d, std::size_t k) { Coded("/post/0000002a/" + base + ".pot", 0, 0x2A, d, k); });
  for (const char* f : {"/post/0000002a/changes.cha", "/post/0000002a/changes.loc", "/post/0000002a/pkbx.msg",
                        "/post/pkbx.lzs"})
    Piece(in, f, [&](const std::uint8_t* d, std::size_t k) { Host(f, d, k); });
  Piece(in, "/gate/vystupni/internet.1/00000001.zas",
        [&](const std::uint8_t* d, std::size_t k) { Coded("/gate/vystupni/internet.1/00000001.zas", 0, 0, d, k); });
  for (const char* kind : {"ind", "dat"}) {
    const std::string rel = std::string("/archive/1999/12/08.") + kind;
    Piece(in, rel, [&](const std::uint8_t* d, std::size_t k) {
      std::vector<std::uint8_t> bytes = {8, 'Q', 'U', 'O', 'R', 'V', 'A', 'N', static_cast<std::uint8_t>(kind[0] == 'i' ? 'I' : 'A'), 0, 0x88, 0x27};
      bytes.insert(bytes.end(), d, d + k);
      Coded(rel, 0, 0, bytes.data(), bytes.size(), 12);
    });
  }

  zvtool::check::Report r = zvtool::check::CheckOffice("C:\\start\\");
  if (!r.unable.empty()) __builtin_trap();  // the configuration is sound
  for (const zvtool::check::Finding& f : r.findings)
    if (f.file.empty() || f.what.empty()) __builtin_trap();
  return 0;
}
