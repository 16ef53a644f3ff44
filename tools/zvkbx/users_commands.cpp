// zvkbx user check|id|name|add|list, zvkbx address x400|mhs|internet|set|list,
// zvkbx internet-config show: the user registry and the gateway address
// directories of the post office's start-up folder (-C).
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

#include "arguments.h"
#include "codedfile/password_seal.h"
#include "commands.h"
#include "config/gem_record.h"
#include "writers/directory_writer.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "host_errors.h"
#include "json_output.h"
#include "office_root.h"
#include "office_text.h"
#include "platform/platform.h"
#include "writers/registry_writer.h"
#include "users/address_directory.h"
#include "users/start_folder.h"
#include "users/user_registry.h"
#include "views.h"
#include "writers/whole_files.h"
#include "zvkbx/zvkbx.h"

namespace zvtool {
namespace {

namespace users = zv::users;
namespace config = zv::config;

// Options shared by the commands: the start-up folder and the few GEM
// fields the look-ups read.
struct Context {
  std::string folder;        // the office root, Windows form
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
  cmd->add_option("--mail-type", g_ctx.mail_type, "mail type of the post office: NET, LAN, SM, RM or RMV (default LAN)");
  cmd->add_option("--mhs-domain", g_ctx.mhs_domain, "the configuration's MHS domain");
  cmd->add_option("--post-office", g_ctx.post_office, "the configuration's post office folder");
}

// Sets up the session as a program of the post office would; 0, or the
// exit status after a message when an option does not fit.
int Setup() {
  int type = MailTypeNumber(g_ctx.mail_type);
  if (type < 0) {
    std::cerr << "zvkbx: unknown mail type " << g_ctx.mail_type << "\n";
    return kExitUsage;
  }
  if (!InstallStartFolder("", &g_ctx.folder)) return kExitFailed;
  zv::frame::SessionState& s = zv::frame::Session();
  s.MailType = static_cast<std::uint16_t>(type);
  config::Put(g_ctx.gem.data(), config::kGemMailTypeCode, static_cast<std::uint8_t>(type));
  config::PutText(g_ctx.gem.data(), config::kGemMHSDomain, g_ctx.mhs_domain);
  config::PutText(g_ctx.gem.data(), config::kGemPostovniAdresar, g_ctx.post_office);
  s.extGEM = g_ctx.gem.data();
  return 0;
}

std::vector<unsigned char> ToShort(const std::string& s) {
  std::vector<unsigned char> out(256);
  std::size_t n = s.size() > 255 ? 255 : s.size();
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out.data() + 1, s.data(), n);
  return out;
}

std::string FromShort(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// A text of a record in the post office's set, as the chosen form shows it.
std::string Shown8(const unsigned char* s) { return OutputText(FromShort(s)); }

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

// The string items of the record that are not empty, by item number,
// in UTF-8.
std::vector<std::pair<int, std::string>> X400ItemTexts(const X400Address& a) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&a);
  std::vector<X400Item> items = X400StringItems();
  std::sort(items.begin(), items.end(), [](const X400Item& x, const X400Item& y) { return x.number < y.number; });
  std::vector<std::pair<int, std::string>> out;
  for (const X400Item& it : items) {
    std::size_t n = p[it.offset] < it.width ? p[it.offset] : it.width - 1;
    if (n) out.push_back({it.number, OutputText(std::string(reinterpret_cast<const char*>(p + it.offset + 1), n))});
  }
  return out;
}

nlohmann::json X400Json(const X400Address& a) {
  nlohmann::json items = nlohmann::json::object();
  for (const auto& [number, text] : X400ItemTexts(a)) items[std::to_string(number)] = text;
  return {{"item1", a.Item1}, {"item2", a.Item2}, {"item22", a.Item22}, {"tail_selector", a.TailSelector},
          {"items", items}};
}

void PrintX400Items(const X400Address& a) {
  std::printf("item 1: %u\nitem 2: %u\nitem 22: %u\nitem 36 (tail selector): %u\n", a.Item1, a.Item2, a.Item22,
              a.TailSelector);
  for (const auto& [number, text] : X400ItemTexts(a)) std::printf("item %d: \"%s\"\n", number, text.c_str());
}

// "N=TEXT" for a string item into the record.
bool SetX400Item(X400Address& a, const std::string& spec, std::string& error) {
  std::size_t eq = spec.find('=');
  int number = eq == std::string::npos ? 0 : std::atoi(spec.substr(0, eq).c_str());
  for (const X400Item& it : X400StringItems()) {
    if (it.number != number) continue;
    std::string text = OfficeTextArgument(spec.substr(eq + 1), "--item");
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
  std::uint32_t id = 0;
  ParseHexId(id_text, id);
  int r = zvIsUserInMail(id);
  static const char* const kText[] = {"pkbx.usr cannot be read whole", "pkbx.usr missing", "registered",
                                      "not registered"};
  if (WantJson())
    PrintJson({{"user", Hex8(id)}, {"registered", r == 0}, {"result", r}, {"status", kText[r + 2]}});
  else
    std::printf("%08X: %s (%d)\n", id, kText[r + 2], r);
  return r == 0 ? 0 : r == 1 ? kExitNegative : kExitFailed;
}

int RunUserId(const std::string& name, bool acc) {
  unsigned char out[256] = {};
  int r = zvGetSUserID(ToShort(OfficeTextArgument(name, "NAME")).data(), out, acc ? 0 : 1);
  const char* file = users::SUserFile(!acc);
  if (WantJson()) {
    nlohmann::json doc = {{"name", name}, {"file", file}, {"found", r == 0}, {"status", SUserStatus(r)}};
    if (r == 0) {
      doc["id"] = Shown8(out);
      doc["full_name"] = OutputText(zv::frame::Session().UserFullName);
    }
    PrintJson(doc);
  } else if (r != 0) {
    std::printf("%s: %s in %s (%d)\n", name.c_str(), SUserStatus(r), file, r);
  } else {
    std::printf("%s  %s\n", Shown8(out).c_str(), OutputText(zv::frame::Session().UserFullName).c_str());
  }
  return r == 0 ? 0 : r == users::kSUserNotFound ? kExitNegative : kExitFailed;
}

int RunUserName(const std::string& id) {
  unsigned char out[256] = {};
  const bool found = zvGetUserName(out, ToShort(id).data());
  if (WantJson()) {
    nlohmann::json doc = {{"id", id}, {"found", found}};
    if (found) doc["name"] = Shown8(out);
    PrintJson(doc);
  } else if (!found) {
    std::printf("%s: no name found\n", id.c_str());
  } else {
    std::printf("%s\n", Shown8(out).c_str());
  }
  return found ? 0 : kExitNegative;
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
  const std::string text = OfficeTextArgument(g_add.text, "--text");
  const std::string mailbox = OfficeTextArgument(g_add.mailbox, "--mailbox");
  const std::string full_name = OfficeTextArgument(g_add.full_name, "--full-name");
  // What does not fit is refused before anything is written.
  const SUserEntry entry{mailbox, g_add.id, full_name};
  if (!UsrTextFits(text, error) || (!mailbox.empty() && !SUserFits(entry, error))) return Usage(error);
  if (ParseHexId(g_add.id, number)) {
    bool added = false;
    if (!AddToUserList(g_ctx.folder, number, text, added, error)) return Fail(error);
    std::printf("%08X %s pkbx.usr\n", number, added ? "added to" : "already in");
  } else if (mailbox.empty()) {
    std::cerr << "zvkbx: " << g_add.id << " is no user identifier of pkbx.usr; give --mailbox to list it\n";
    return kExitUsage;
  }
  if (mailbox.empty()) return 0;
  bool ses = g_add.file.empty() ? zv::frame::StartsSNotM(ToShort(g_add.id).data()) != 0 : g_add.file == "ses";
  if (!PutSUser(g_ctx.folder, ses, entry, error)) return Fail(error);
  std::printf("%s %s listed in %s\n", OutputText(mailbox).c_str(), g_add.id.c_str(), users::SUserFile(ses));
  return 0;
}

// The identifiers of pkbx.usr (the sealed text of a record is left
// unread: it is not shown) and the entries of pkbx.ses and pkbx.acc.
int RunUserList() {
  std::string bytes, error;
  const FileRead usr = ReadWholeFile(g_ctx.folder + users::kUserListFile, bytes);
  if (usr == FileRead::kFailed) return Fail(PathText(g_ctx.folder + users::kUserListFile) + ": cannot be read");
  std::vector<std::string> registered;
  for (std::size_t at = 0; at + users::kUsrRecordSize <= bytes.size(); at += users::kUsrRecordSize) {
    std::uint8_t id[256] = {};
    std::memcpy(id, bytes.data() + at + users::kUsrSealedID.offset, users::kUsrSealedID.width);
    zv::codedfile::UnscrambleText(id);
    registered.push_back(OutputText(FromShort(id)));
  }
  const bool partial = bytes.size() % users::kUsrRecordSize != 0;
  nlohmann::json doc = {{"pkbx.usr", registered}};
  if (!WantJson()) {
    std::printf("pkbx.usr: %s\n", usr == FileRead::kMissing ? "missing" : (std::to_string(registered.size()) + " users").c_str());
    for (const std::string& id : registered) std::printf("  %s\n", id.c_str());
  }
  if (partial) std::fprintf(stderr, "zvkbx: %s ends in a partial record\n", PathText(g_ctx.folder + users::kUserListFile).c_str());
  int status = partial ? kExitFailed : 0;
  for (bool ses : {true, false}) {
    const std::string path = g_ctx.folder + users::SUserFile(ses);
    std::vector<SUserEntry> entries;
    const FileRead r = ReadWholeFile(path, bytes);
    if (r == FileRead::kRead && !ParseSUserFile(bytes, entries)) {
      std::fprintf(stderr, "zvkbx: %s: the header, signature or size is wrong\n", PathText(path).c_str());
      status = kExitFailed;
    } else if (r == FileRead::kFailed) {
      std::fprintf(stderr, "zvkbx: %s: cannot be read\n", PathText(path).c_str());
      status = kExitFailed;
    }
    nlohmann::json list = nlohmann::json::array();
    if (!WantJson())
      std::printf("%s: %s\n", users::SUserFile(ses),
                  r == FileRead::kMissing ? "missing" : (std::to_string(entries.size()) + " mailboxes").c_str());
    for (const SUserEntry& e : entries) {
      const std::string name = OutputText(e.name), full = OutputText(e.full_name);
      const std::string id = OutputText(e.id);
      list.push_back({{"id", id}, {"name", name}, {"full_name", full}});
      if (!WantJson()) std::printf("  %-8s  %-30s  %s\n", id.c_str(), name.c_str(), full.c_str());
    }
    doc[users::SUserFile(ses)] = list;
  }
  if (WantJson()) PrintJson(doc);
  return status;
}

// ---- address ---------------------------------------------------------------

// 0 for a record found, kExitFailed when the directory cannot be read
// (`result` of the reader), kExitNegative for no record.
int DirectoryExit(bool found, int result) {
  if (found) return 0;
  return result == users::kDirBadFile || result == users::kDirNoMemory ? kExitFailed : kExitNegative;
}

int RunAddress(const std::string& kind, const std::string& id, bool raw) {
  auto sid = ToShort(id);
  unsigned char out[256];
  if (kind == "x400") {
    X400Address* block = nullptr;
    int r = zvGetUserX400Address(sid.data(), &block);
    if (WantJson()) {
      nlohmann::json doc = {{"user", id}, {"kind", kind}, {"status", DirectoryStatus(r)}, {"result", r}};
      if (block) doc["record"] = X400Json(*block);
      PrintJson(doc);
    } else {
      std::printf("X.400 address of %s: %s (%d)\n", id.c_str(), DirectoryStatus(r), r);
      if (block) PrintX400Items(*block);
      if (block && raw) HexDump(reinterpret_cast<const std::uint8_t*>(block), sizeof(X400Address));
    }
    const int exit_status = DirectoryExit(block != nullptr, r);
    zvFreeMem(block);
    return exit_status;
  }
  bool mhs = kind == "mhs";
  zvkbxGatewayUserRecord* r = nullptr;
  int status = mhs ? zvGetLocalMHSUserName(sid.data(), &r) : zvGetLocalInternetUserName(sid.data(), &r);
  const std::string address =
      Shown8(mhs ? zvGetUserMHSAddress(sid.data(), out) : zvGetUserInternetAddress(sid.data(), out));
  const char* second = mhs ? "comment" : "address";
  if (WantJson()) {
    nlohmann::json doc = {{"user", id}, {"kind", kind}, {"address", address}, {"status", DirectoryStatus(status)},
                          {"result", status}};
    if (r) doc["record"] = {{"name", Shown8(r->name)}, {second, Shown8(r->address)}};
    PrintJson(doc);
  } else {
    std::printf("%s address of %s: \"%s\"\n", mhs ? "MHS" : "Internet", id.c_str(), address.c_str());
    std::printf("record: %s (%d)\n", DirectoryStatus(status), status);
    if (r) std::printf("name: \"%s\"\n%s: \"%s\"\n", Shown8(r->name).c_str(), second, Shown8(r->address).c_str());
    if (r && raw) HexDump(reinterpret_cast<const std::uint8_t*>(r), sizeof *r);
  }
  const int exit_status = DirectoryExit(r != nullptr, status);
  zvFreeMem(r);
  return exit_status;
}

// Every entry of a directory's index with what its data file holds for it.
int RunAddressList(const std::string& kind) {
  const Directory d = kind == "x400" ? Directory::kX400 : kind == "mhs" ? Directory::kMhs : Directory::kInternet;
  const users::DirectoryFiles& files = FilesOf(d);
  std::string index, data;
  const std::string index_path = g_ctx.folder + files.index, data_path = g_ctx.folder + files.data;
  const FileRead ri = ReadWholeFile(index_path, index);
  if (ri == FileRead::kFailed) return Fail(PathText(index_path) + ": cannot be read");
  const FileRead rd = ReadWholeFile(data_path, data);
  if (rd == FileRead::kFailed) return Fail(PathText(data_path) + ": cannot be read");
  if (ri == FileRead::kMissing) {
    if (WantJson())
      PrintJson({{"kind", kind}, {"index", files.index}, {"entries", nlohmann::json::array()}});
    else
      std::printf("%s: missing, no entries\n", files.index);
    return 0;
  }
  const auto* ip = reinterpret_cast<const std::uint8_t*>(index.data());
  if (index.size() < users::kDirIndexHeaderSize)
    return Fail(PathText(index_path) + ": shorter than its header");
  const std::size_t count = config::Get(ip, users::kDirIndexCount);
  if (users::kDirIndexHeaderSize + count * users::kDirIndexEntrySize > index.size())
    return Fail(PathText(index_path) + ": " + std::to_string(count) + " entries announced, the file is cut short");
  nlohmann::json entries = nlohmann::json::array();
  int status = 0;
  if (!WantJson()) std::printf("%s: %zu entries\n", files.index, count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = ip + users::kDirIndexHeaderSize + i * users::kDirIndexEntrySize;
    const std::string user = OutputText(config::Text(e, users::kDirIndexUser));
    const std::uint32_t offset = config::Get(e, users::kDirIndexOffset);
    nlohmann::json entry = {{"user", user}, {"offset", offset}};
    std::string line;
    if (static_cast<std::uint64_t>(offset) + files.entry_size > data.size()) {
      entry["fault"] = "beyond the data file";
      line = "beyond the data file";
      status = kExitFailed;
    } else if (d == Directory::kX400) {
      X400Address a;
      std::memcpy(&a, data.data() + offset, sizeof a);
      entry["record"] = X400Json(a);
      for (const auto& [number, text] : X400ItemTexts(a)) line += "  " + std::to_string(number) + "=" + text;
    } else {
      const auto* g = reinterpret_cast<const std::uint8_t*>(data.data() + offset);
      const std::string name = OutputText(config::Text(g, users::kGatewayUserName));
      const std::string text = OutputText(config::Text(g, users::kGatewayUserAddress));
      entry["name"] = name;
      entry[d == Directory::kMhs ? "comment" : "address"] = text;
      line = name + "  " + text;
    }
    entries.push_back(entry);
    if (!WantJson()) std::printf("  %-8s  %s\n", user.c_str(), line.c_str());
  }
  if (WantJson()) PrintJson({{"kind", kind}, {"index", files.index}, {"entries", entries}});
  return status;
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
      std::string image;
      if (!ReadInputFile(g_set.record, image, error)) return Fail(error);
      if (image.size() != sizeof(X400Address)) {
        std::cerr << "zvkbx: " << g_set.record << " must hold one " << sizeof(X400Address)
                  << "-byte X.400 address record\n";
        return kExitUsage;
      }
      std::memcpy(&a, image.data(), sizeof a);
    }
    for (const std::string& spec : g_set.items)
      if (!SetX400Item(a, spec, error)) {
        std::cerr << "zvkbx: " << error << "\n";
        return kExitUsage;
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
    const std::string name = OfficeTextArgument(g_set.name, "--name");
    const std::string text = OfficeTextArgument(g_set.text, kind == "mhs" ? "--comment" : "--address");
    if (name.size() > 8 || text.size() > 128) {
      std::cerr << "zvkbx: a name has up to 8 characters, an address or comment up to 128\n";
      return kExitUsage;
    }
    entry = GatewayUserRecordBytes(name, text);
  }
  if (!DirectoryUserFits(g_set.id, error)) return Usage(error);
  if (!EditDirectoryEntry(g_ctx.folder, d, g_set.id, edit, error)) return Fail(error);
  std::printf("%s: entry of %s written\n", FilesOf(d).data, g_set.id.c_str());
  return 0;
}

int RunMhsName(const std::string& name) {
  std::string error;
  const std::string internal = OfficeTextArgument(name, "NAME");
  if (!MhsNameFits(internal, error)) return Usage(error);
  if (!PutMhsName(g_ctx.folder, internal, error)) return Fail(error);
  std::printf("pkbx.xmd: %s\n", name.c_str());
  return 0;
}

// ---- internet-config -------------------------------------------------------

int RunInternetConfigShow() {
  void* block = nullptr;
  int r = zvReadInternetConfig(&block);
  if (r != 0) return Fail(std::string("pkbx.int: ") + (r == 1 ? "cannot be read whole" : "no memory"));
  auto* c = static_cast<const std::uint8_t*>(block);
  bool is_default = zv::users::LookAtStartFile(users::kInternetConfigFile) == zv::users::StartEntry::kMissing;
  if (WantJson()) {
    nlohmann::json texts = nlohmann::json::array();
    for (std::uint32_t at : users::kInternetConfigTexts)
      texts.push_back({{"offset", at}, {"text", Shown8(c + at)}});
    PrintJson({{"file", users::kInternetConfigFile},
               {"default", is_default},
               {"size", ZVKBX_INTERNET_CONFIG_SIZE},
               {"domain", Shown8(c + users::kInternetDomain)},
               {"texts", texts}});
  } else {
    std::printf("pkbx.int%s\n", is_default ? ": missing, the default record" : "");
    for (std::uint32_t at : users::kInternetConfigTexts)
      std::printf("text at %u: \"%s\"%s\n", at, Shown8(c + at).c_str(), at == users::kInternetDomain ? "  (domain)" : "");
    HexDump(c, ZVKBX_INTERNET_CONFIG_SIZE);
  }
  zvFreeMem(block);
  return 0;
}

template <typename F>
void Run(CLI::App* cmd, F f) {
  cmd->callback([f] {
    const int setup = Setup();
    std::exit(setup != 0 ? setup : f());
  });
}

}  // namespace

void AddUsersCommands(CLI::App& app) {
  static std::string id, name, kind;
  static bool acc = false, raw = false;

  auto* user = app.add_subcommand("user", "the user registry: pkbx.usr, pkbx.ses, pkbx.acc");
  user->require_subcommand(1);
  auto* check = user->add_subcommand("check", "is the user identifier registered in pkbx.usr");
  check->add_option("ID", id, "user identifier, hexadecimal")->required()->transform(HexNumber());
  AddContextOptions(check);
  Run(check, [] { return RunUserCheck(id); });
  auto* uid = user->add_subcommand("id", "mailbox identifier of a mailbox name (pkbx.ses)");
  uid->add_option("NAME", name, "mailbox name")->required();
  uid->add_flag("--acc", acc, "look in pkbx.acc instead of pkbx.ses");
  AddContextOptions(uid);
  Run(uid, [] { return RunUserId(name, acc); });
  auto* uname = user->add_subcommand("name", "name of a user identifier (files or NetWare)");
  uname->add_option("ID", id, "user or mailbox identifier")->required()->transform(UserIdText());
  AddContextOptions(uname);
  Run(uname, [] { return RunUserName(id); });
  auto* add = user->add_subcommand("add", "register a user in pkbx.usr and list a mailbox in pkbx.ses or pkbx.acc");
  add->add_option("ID", g_add.id, "user identifier (hexadecimal for pkbx.usr) or mailbox identifier")
      ->required()
      ->transform(UserIdText());
  add->add_option("--text", g_add.text, "first text of the pkbx.usr record (up to 48 characters)");
  add->add_option("--mailbox", g_add.mailbox, "mailbox name to list under the identifier");
  add->add_option("--full-name", g_add.full_name, "full name of the mailbox");
  add->add_option("--file", g_add.file, "ses or acc (default: pkbx.ses for S identifiers)")
      ->check(CLI::IsMember({"ses", "acc"}));
  AddContextOptions(add);
  Run(add, [] { return RunUserAdd(); });
  auto* list = user->add_subcommand("list", "the users of pkbx.usr and the mailboxes of pkbx.ses and pkbx.acc");
  AddContextOptions(list);
  Run(list, [] { return RunUserList(); });

  auto* address = app.add_subcommand("address", "the gateway address directories");
  address->require_subcommand(1);
  for (const char* k : {"x400", "mhs", "internet"}) {
    std::string kindName = k;
    auto* show = address->add_subcommand(kindName, "the user's " + kindName + " address: composed text and record");
    show->add_option("ID", id, "user identifier")->required()->transform(UserIdText());
    show->add_flag("--raw", raw, "also dump the record's bytes");
    AddContextOptions(show);
    Run(show, [kindName] { return RunAddress(kindName, id, raw); });
  }
  auto* alist = address->add_subcommand("list", "every entry of a directory: x400, mhs or internet");
  alist->add_option("KIND", kind, "x400, mhs or internet")->required()->check(CLI::IsMember({"x400", "mhs", "internet"}));
  AddContextOptions(alist);
  Run(alist, [] { return RunAddressList(kind); });
  auto* set = address->add_subcommand("set", "write a directory entry");
  set->require_subcommand(1);
  auto* sx = set->add_subcommand("x400", "the user's X.400 address record");
  sx->add_option("ID", g_set.id, "user identifier")->required()->transform(UserIdText());
  sx->add_option("--record", g_set.record, "host file (- for standard input) with a 2821-byte record to start from (default: the user's present record, else a blank one)");
  sx->add_option("--item", g_set.items, "string item N=TEXT (3-21, 23-35), may repeat");
  AddContextOptions(sx);
  Run(sx, [] { return RunAddressSet("x400"); });
  auto* sm = set->add_subcommand("mhs", "the user's MHS name");
  sm->add_option("ID", g_set.id, "user identifier")->required()->transform(UserIdText());
  sm->add_option("--name", g_set.name, "name at the MHS gateway (up to 8 characters)")->required();
  sm->add_option("--comment", g_set.text, "comment shown after the address");
  AddContextOptions(sm);
  Run(sm, [] { return RunAddressSet("mhs"); });
  auto* si = set->add_subcommand("internet", "the user's Internet address");
  si->add_option("ID", g_set.id, "user identifier")->required()->transform(UserIdText());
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
