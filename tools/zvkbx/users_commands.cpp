// zvkbx user check|id|name|add, zvkbx address x400|mhs|internet|set,
// zvkbx internet-config show: the user registry and the gateway address
// directories of a start-up folder.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "config/gem_record.h"
#include "directory_writer.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "platform/platform.h"
#include "registry_writer.h"
#include "users/address_directory.h"
#include "users/start_folder.h"
#include "users/user_registry.h"
#include "views.h"
#include "zvkbx/zvkbx.h"

namespace zvtool {
namespace {

namespace users = zv::users;
namespace config = zv::config;

// Options shared by the commands: the start-up folder and the few GEM
// fields the look-ups read.
struct Context {
  std::string folder;        // Windows form; the current folder when empty
  std::string mail_type = "LAN";
  std::string mhs_domain;
  std::string post_office;
  std::vector<std::uint8_t> gem = std::vector<std::uint8_t>(config::kExtGemSize, 0);
};
Context g_ctx;

int MailTypeNumber(const std::string& name) {
  static const char* const kNames[] = {"NET", "LAN", "SM", "RM", "RMV"};
  for (int i = 0; i < 5; ++i)
    if (strcasecmp(name.c_str(), kNames[i]) == 0 || name == std::to_string(i)) return i;
  return -1;
}

void AddContextOptions(CLI::App* cmd) {
  cmd->add_option("--folder", g_ctx.folder, "start-up folder holding the files (Windows form; default: current folder)");
  cmd->add_option("--mail-type", g_ctx.mail_type, "mail type of the post office: NET, LAN, SM, RM or RMV (default LAN)");
  cmd->add_option("--mhs-domain", g_ctx.mhs_domain, "the configuration's MHS domain");
  cmd->add_option("--post-office", g_ctx.post_office, "the configuration's post office folder");
}

// Sets up the session as a program of the post office would; false (with
// a message) when an option does not fit.
bool Setup() {
  if (g_ctx.folder.empty()) {
    char cwd[260];
    if (!zv::platform::CurrentDirectory(cwd, sizeof cwd)) {
      std::cerr << "zvkbx: the current folder is not on a mapped drive; give --folder\n";
      return false;
    }
    g_ctx.folder = cwd;
  }
  if (g_ctx.folder.back() != '\\') g_ctx.folder += '\\';
  if (g_ctx.folder.size() > 259) {
    std::cerr << "zvkbx: folder too long\n";
    return false;
  }
  int type = MailTypeNumber(g_ctx.mail_type);
  if (type < 0) {
    std::cerr << "zvkbx: unknown mail type " << g_ctx.mail_type << "\n";
    return false;
  }
  zv::frame::SessionState& s = zv::frame::Session();
  zv::frame::SetField(s.SpousteciPath, g_ctx.folder.c_str());
  s.MailType = static_cast<std::uint16_t>(type);
  config::Put(g_ctx.gem.data(), config::kGemMailTypeCode, static_cast<std::uint8_t>(type));
  config::PutText(g_ctx.gem.data(), config::kGemMHSDomain, g_ctx.mhs_domain);
  config::PutText(g_ctx.gem.data(), config::kGemPostovniAdresar, g_ctx.post_office);
  s.extGEM = g_ctx.gem.data();
  return true;
}

std::vector<unsigned char> ToShort(const std::string& s) {
  std::vector<unsigned char> out(256);
  std::size_t n = s.size() > 255 ? 255 : s.size();
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out.data() + 1, s.data(), n);
  return out;
}

std::string FromShort(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

bool ParseUserID(const std::string& text, std::uint32_t& id) {
  if (text.empty() || text.size() > 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  id = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

// Offsets in the first column, 16 bytes a line; runs of zero lines are
// left out.
void HexDump(const std::uint8_t* p, std::size_t n) {
  bool skipped = false;
  for (std::size_t at = 0; at < n; at += 16) {
    std::size_t len = n - at < 16 ? n - at : 16;
    bool zero = true;
    for (std::size_t i = 0; i < len; ++i) zero = zero && p[at + i] == 0;
    if (zero) {
      if (!skipped) std::printf("  *\n");
      skipped = true;
      continue;
    }
    skipped = false;
    std::printf("  %04zx ", at);
    for (std::size_t i = 0; i < len; ++i) std::printf(" %02x", p[at + i]);
    std::printf("%*s  ", static_cast<int>(3 * (16 - len)), "");
    for (std::size_t i = 0; i < len; ++i) std::putchar(p[at + i] >= 32 && p[at + i] < 127 ? p[at + i] : '.');
    std::printf("\n");
  }
}

const char* DirectoryStatus(int status) {
  switch (status) {
    case users::kDirFound: return "found";
    case users::kDirNoFile: return "a file of the directory is missing";
    case users::kDirNotFound: return "not in the index";
    case users::kDirBadFile: return "a file of the directory has a wrong size or is cut short";
    case users::kDirNoMemory: return "no memory";
  }
  return "?";
}

const char* SUserStatus(int status) {
  switch (status) {
    case users::kSUserFound: return "found";
    case users::kSUserNotFound: return "not found";
    case users::kSUserNoFile: return "the file cannot be opened";
    case users::kSUserShortRead: return "the file is cut short";
    case users::kSUserBadFile: return "the header or the size of the file is wrong";
  }
  return "?";
}

// The string items of an X.400 address record, by item number.
struct X400Item {
  int number;
  std::size_t offset;
  std::size_t width;
};

std::vector<X400Item> X400StringItems() {
  std::vector<X400Item> items = {
      {3, offsetof(X400Address, Item3), 17},    {4, offsetof(X400Address, Item4), 129},
      {5, offsetof(X400Address, Item5), 33},    {6, offsetof(X400Address, Item6), 129},
      {7, offsetof(X400Address, Item7), 81},    {8, offsetof(X400Address, Item8), 33},
      {9, offsetof(X400Address, Item9), 17},    {10, offsetof(X400Address, Item10), 17},
      {15, offsetof(X400Address, Item15), 129}, {16, offsetof(X400Address, Item16), 17},
      {17, offsetof(X400Address, Item17), 17},  {18, offsetof(X400Address, Item18), 4},
      {19, offsetof(X400Address, Item19), 17},  {20, offsetof(X400Address, Item20), 33},
      {21, offsetof(X400Address, Item21), 25},  {23, offsetof(X400Address, Item23), 16},
      {24, offsetof(X400Address, Item24), 41},  {33, offsetof(X400Address, Item33), 17},
      {34, offsetof(X400Address, Item34), 4},   {35, offsetof(X400Address, Item35), 17},
  };
  for (int i = 0; i < 4; ++i)
    items.push_back({11 + i, offsetof(X400Address, Item11to14) + 65 * static_cast<std::size_t>(i), 65});
  for (int k = 0; k < 4; ++k) {
    std::size_t pair = offsetof(X400Address, Pairs) + sizeof(X400AddressPair) * static_cast<std::size_t>(k);
    items.push_back({25 + 2 * k, pair + offsetof(X400AddressPair, Type), 17});
    items.push_back({26 + 2 * k, pair + offsetof(X400AddressPair, Value), 256});
  }
  return items;
}

void PrintX400Items(const X400Address& a) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&a);
  std::printf("item 1: %u\nitem 2: %u\nitem 22: %u\nitem 36 (tail selector): %u\n", a.Item1, a.Item2, a.Item22,
              a.TailSelector);
  std::vector<X400Item> items = X400StringItems();
  std::sort(items.begin(), items.end(), [](const X400Item& x, const X400Item& y) { return x.number < y.number; });
  for (const X400Item& it : items) {
    std::size_t n = p[it.offset] < it.width ? p[it.offset] : it.width - 1;
    if (n) std::printf("item %d: \"%.*s\"\n", it.number, static_cast<int>(n), p + it.offset + 1);
  }
}

// "N=TEXT" for a string item into the record.
bool SetX400Item(X400Address& a, const std::string& spec, std::string& error) {
  std::size_t eq = spec.find('=');
  int number = eq == std::string::npos ? 0 : std::atoi(spec.substr(0, eq).c_str());
  for (const X400Item& it : X400StringItems()) {
    if (it.number != number) continue;
    std::string text = spec.substr(eq + 1);
    if (text.size() >= it.width) {
      error = "item " + std::to_string(number) + " holds up to " + std::to_string(it.width - 1) + " characters";
      return false;
    }
    auto* p = reinterpret_cast<std::uint8_t*>(&a) + it.offset;
    std::memset(p, 0, it.width);
    p[0] = static_cast<std::uint8_t>(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    return true;
  }
  error = "no string item " + spec.substr(0, eq);
  return false;
}

// ---- user ------------------------------------------------------------------

int RunUserCheck(const std::string& id_text) {
  std::uint32_t id;
  if (!ParseUserID(id_text, id)) {
    std::cerr << "zvkbx: a user identifier is 1 to 8 hexadecimal digits\n";
    return kExitFailed;
  }
  int r = zvIsUserInMail(id);
  static const char* const kText[] = {"pkbx.usr cannot be read whole", "pkbx.usr missing", "registered",
                                      "not registered"};
  std::printf("%08X: %s (%d)\n", id, kText[r + 2], r);
  return r == 0 ? 0 : kExitFailed;
}

int RunUserId(const std::string& name, bool acc) {
  unsigned char out[256] = {};
  int r = zvGetSUserID(ToShort(name).data(), out, acc ? 0 : 1);
  if (r != 0) {
    std::printf("%s: %s in %s (%d)\n", name.c_str(), SUserStatus(r), users::SUserFile(!acc), r);
    return kExitFailed;
  }
  std::printf("%s  %s\n", FromShort(out).c_str(), zv::frame::Session().UserFullName);
  return 0;
}

int RunUserName(const std::string& id) {
  unsigned char out[256] = {};
  if (!zvGetUserName(out, ToShort(id).data())) {
    std::printf("%s: no name found\n", id.c_str());
    return kExitFailed;
  }
  std::printf("%s\n", FromShort(out).c_str());
  return 0;
}

struct UserAdd {
  std::string id;
  std::string text;
  std::string mailbox;
  std::string full_name;
  std::string file;  // ses, acc or empty: by the identifier
} g_add;

int RunUserAdd() {
  std::string error;
  std::uint32_t number;
  if (ParseUserID(g_add.id, number)) {
    bool added = false;
    if (!AddToUserList(g_ctx.folder, number, g_add.text, added, error)) return FailNotDone(error);
    std::printf("%08X %s pkbx.usr\n", number, added ? "added to" : "already in");
  } else if (g_add.mailbox.empty()) {
    std::cerr << "zvkbx: " << g_add.id << " is no user identifier of pkbx.usr; give --mailbox to list it\n";
    return kExitFailed;
  }
  if (g_add.mailbox.empty()) return 0;
  bool ses = g_add.file.empty() ? zv::frame::StartsSNotM(ToShort(g_add.id).data()) != 0 : g_add.file == "ses";
  if (!PutSUser(g_ctx.folder, ses, {g_add.mailbox, g_add.id, g_add.full_name}, error)) return FailNotDone(error);
  std::printf("%s %s listed in %s\n", g_add.mailbox.c_str(), g_add.id.c_str(), users::SUserFile(ses));
  return 0;
}

// ---- address ---------------------------------------------------------------

void PrintGatewayRecord(const zvkbxGatewayUserRecord* r, const char* second) {
  std::printf("name: \"%s\"\n%s: \"%s\"\n", FromShort(r->name).c_str(), second, FromShort(r->address).c_str());
}

int RunAddress(const std::string& kind, const std::string& id, bool raw) {
  auto sid = ToShort(id);
  unsigned char out[256];
  if (kind == "x400") {
    X400Address* block = nullptr;
    int r = zvGetUserX400Address(sid.data(), &block);
    std::printf("X.400 address of %s: %s (%d)\n", id.c_str(), DirectoryStatus(r), r);
    if (!block) return kExitFailed;
    PrintX400Items(*block);
    if (raw) HexDump(reinterpret_cast<const std::uint8_t*>(block), sizeof(X400Address));
    zvFreeMem(block);
    return 0;
  }
  bool mhs = kind == "mhs";
  zvkbxGatewayUserRecord* r = nullptr;
  int status = mhs ? zvGetLocalMHSUserName(sid.data(), &r) : zvGetLocalInternetUserName(sid.data(), &r);
  std::printf("%s address of %s: \"%s\"\n", mhs ? "MHS" : "Internet", id.c_str(),
              FromShort(mhs ? zvGetUserMHSAddress(sid.data(), out) : zvGetUserInternetAddress(sid.data(), out)).c_str());
  std::printf("record: %s (%d)\n", DirectoryStatus(status), status);
  if (!r) return kExitFailed;
  PrintGatewayRecord(r, mhs ? "comment" : "address");
  if (raw) HexDump(reinterpret_cast<const std::uint8_t*>(r), sizeof *r);
  zvFreeMem(r);
  return 0;
}

struct AddressSet {
  std::string id;
  std::string name;
  std::string text;    // MHS comment or Internet address
  std::string record;  // host file with a 2821-byte X.400 image
  std::vector<std::string> items;  // "N=TEXT"
} g_set;

int RunAddressSet(const std::string& kind) {
  std::string error;
  std::string entry;
  Directory d;
  EntryEdit edit = [&entry](std::string& e, std::string&) {
    e = entry;
    return true;
  };
  if (kind == "x400") {
    d = Directory::kX400;
    X400Address a{};
    if (!g_set.record.empty()) {
      std::ifstream f(g_set.record, std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      std::string image = ss.str();
      if (!f || image.size() != sizeof(X400Address)) {
        std::cerr << "zvkbx: " << g_set.record << " must hold one " << sizeof(X400Address)
                  << "-byte X.400 address record\n";
        return kExitFailed;
      }
      std::memcpy(&a, image.data(), sizeof a);
    }
    for (const std::string& spec : g_set.items)
      if (!SetX400Item(a, spec, error)) {
        std::cerr << "zvkbx: " << error << "\n";
        return kExitFailed;
      }
    entry.assign(reinterpret_cast<const char*>(&a), sizeof a);
    // Items given alone change the user's present record, read in the
    // writer's turn.
    if (g_set.record.empty())
      edit = [](std::string& e, std::string& why) {
        X400Address present{};
        if (e.size() == sizeof present) std::memcpy(&present, e.data(), sizeof present);
        for (const std::string& spec : g_set.items)
          if (!SetX400Item(present, spec, why)) return false;
        e.assign(reinterpret_cast<const char*>(&present), sizeof present);
        return true;
      };
  } else {
    d = kind == "mhs" ? Directory::kMhs : Directory::kInternet;
    if (g_set.name.size() > 8 || g_set.text.size() > 128) {
      std::cerr << "zvkbx: a name has up to 8 characters, an address or comment up to 128\n";
      return kExitFailed;
    }
    entry = GatewayUserRecordBytes(g_set.name, g_set.text);
  }
  if (!EditDirectoryEntry(g_ctx.folder, d, g_set.id, edit, error)) return FailNotDone(error);
  std::printf("%s: entry of %s written\n", FilesOf(d).data, g_set.id.c_str());
  return 0;
}

int RunMhsName(const std::string& name) {
  std::string error;
  if (!PutMhsName(g_ctx.folder, name, error)) return FailNotDone(error);
  std::printf("pkbx.xmd: %s\n", name.c_str());
  return 0;
}

// ---- internet-config -------------------------------------------------------

int RunInternetConfigShow() {
  void* block = nullptr;
  int r = zvReadInternetConfig(&block);
  if (r != 0) {
    std::printf("pkbx.int: %s (%d)\n", r == 1 ? "cannot be read whole" : "no memory", r);
    return kExitFailed;
  }
  auto* c = static_cast<const std::uint8_t*>(block);
  bool is_default = zv::users::LookAtStartFile(users::kInternetConfigFile) == zv::users::StartEntry::kMissing;
  std::printf("pkbx.int%s\n", is_default ? ": missing, the default record" : "");
  for (std::uint32_t at : users::kInternetConfigTexts)
    std::printf("text at %u: \"%s\"%s\n", at, FromShort(c + at).c_str(), at == users::kInternetDomain ? "  (domain)" : "");
  HexDump(c, ZVKBX_INTERNET_CONFIG_SIZE);
  zvFreeMem(block);
  return 0;
}

template <typename F>
void Run(CLI::App* cmd, F f) {
  cmd->callback([f] { std::exit(Setup() ? f() : kExitFailed); });
}

}  // namespace

void AddUsersCommands(CLI::App& app) {
  static std::string id, name;
  static bool acc = false, raw = false;

  auto* user = app.add_subcommand("user", "the user registry: pkbx.usr, pkbx.ses, pkbx.acc");
  user->require_subcommand(1);
  auto* check = user->add_subcommand("check", "is the user identifier registered in pkbx.usr");
  check->add_option("ID", id, "user identifier, hexadecimal")->required();
  AddContextOptions(check);
  Run(check, [] { return RunUserCheck(id); });
  auto* uid = user->add_subcommand("id", "mailbox identifier of a mailbox name (pkbx.ses)");
  uid->add_option("NAME", name, "mailbox name")->required();
  uid->add_flag("--acc", acc, "look in pkbx.acc instead of pkbx.ses");
  AddContextOptions(uid);
  Run(uid, [] { return RunUserId(name, acc); });
  auto* uname = user->add_subcommand("name", "name of a user identifier (files or NetWare)");
  uname->add_option("ID", id, "user or mailbox identifier")->required();
  AddContextOptions(uname);
  Run(uname, [] { return RunUserName(id); });
  auto* add = user->add_subcommand("add", "register a user in pkbx.usr and list a mailbox in pkbx.ses or pkbx.acc");
  add->add_option("ID", g_add.id, "user identifier (hexadecimal for pkbx.usr) or mailbox identifier")->required();
  add->add_option("--text", g_add.text, "first text of the pkbx.usr record (up to 48 characters)");
  add->add_option("--mailbox", g_add.mailbox, "mailbox name to list under the identifier");
  add->add_option("--full-name", g_add.full_name, "full name of the mailbox");
  add->add_option("--file", g_add.file, "ses or acc (default: pkbx.ses for S identifiers)")
      ->check(CLI::IsMember({"ses", "acc"}));
  AddContextOptions(add);
  Run(add, [] { return RunUserAdd(); });

  auto* address = app.add_subcommand("address", "the gateway address directories");
  address->require_subcommand(1);
  for (const char* kind : {"x400", "mhs", "internet"}) {
    std::string k = kind;
    auto* show = address->add_subcommand(k, "the user's " + k + " address: composed text and record");
    show->add_option("ID", id, "user identifier")->required();
    show->add_flag("--raw", raw, "also dump the record's bytes");
    AddContextOptions(show);
    Run(show, [k] { return RunAddress(k, id, raw); });
  }
  auto* set = address->add_subcommand("set", "write a directory entry");
  set->require_subcommand(1);
  auto* sx = set->add_subcommand("x400", "the user's X.400 address record");
  sx->add_option("ID", g_set.id, "user identifier")->required();
  sx->add_option("--record", g_set.record, "host file with a 2821-byte record to start from (default: the user's present record, else a blank one)");
  sx->add_option("--item", g_set.items, "string item N=TEXT (3-21, 23-35), may repeat");
  AddContextOptions(sx);
  Run(sx, [] { return RunAddressSet("x400"); });
  auto* sm = set->add_subcommand("mhs", "the user's MHS name");
  sm->add_option("ID", g_set.id, "user identifier")->required();
  sm->add_option("--name", g_set.name, "name at the MHS gateway (up to 8 characters)")->required();
  sm->add_option("--comment", g_set.text, "comment shown after the address");
  AddContextOptions(sm);
  Run(sm, [] { return RunAddressSet("mhs"); });
  auto* si = set->add_subcommand("internet", "the user's Internet address");
  si->add_option("ID", g_set.id, "user identifier")->required();
  si->add_option("--address", g_set.text, "address, without @domain to take the domain of pkbx.int")->required();
  si->add_option("--name", g_set.name, "name at the gateway");
  AddContextOptions(si);
  Run(si, [] { return RunAddressSet("internet"); });
  auto* sn = set->add_subcommand("mhs-name", "the post office's MHS name (pkbx.xmd)");
  sn->add_option("NAME", name, "up to 8 characters")->required();
  AddContextOptions(sn);
  Run(sn, [] { return RunMhsName(name); });

  auto* icfg = app.add_subcommand("internet-config", "the Internet gateway configuration pkbx.int");
  icfg->require_subcommand(1);
  auto* ishow = icfg->add_subcommand("show", "the record as the library hands it over");
  AddContextOptions(ishow);
  Run(ishow, [] { return RunInternetConfigShow(); });
}

}  // namespace zvtool
