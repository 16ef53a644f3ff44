// zvkbx sample [DIR]: provisions a small post office in a host folder with
// the writers of the tool and the library's coded file store, then shows
// what the library's readers make of it (with --json, as one document).
//
// The post office PRAHA under DIR (host folders):
//   start/     start-up folder: pkbx.emi, pskbx.ini, the user registry
//              (pkbx.usr, pkbx.acc, pkbx.ses) and the Internet directory
//              (pkbx.xii, pkbx.xia)
//   post/      post office folder: pkbx.lzs and the mailboxes of the users
//              0000002a (Jana Novakova) and 00000007 (Petr Svoboda)
//   boxes/     mailbox folder: the mailbox of the S identifier SEKR01
//   gate/      mail server folder: prackom/, nezaraz/, vystupni/odstaven/
//              and the Internet gateway's subfolder vystupni/internet.1/
//   archive/, x400in/, x400out/, mhs/, teletext/, inetx/: the other folders
// Two consignments from Jana: one in Petr's mailbox, coded with Petr's key,
// with a change record in his change log; one to an Internet addressee in
// the output queue, coded with the common key.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "changelog/change_log.h"
#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "commands.h"
#include "config/gem_record.h"
#include "consign/identifiers.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "writers/directory_writer.h"
#include "writers/emi_writer.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "json_output.h"
#include "office_text.h"
#include "platform/platform.h"
#include "writers/registry_writer.h"
#include "sample/sample_extras.h"
#include "sample/sample_lifecycle.h"
#include "office_root.h"
#include "views.h"
#include "writers/whole_files.h"
#include "zas_json.h"
#include "zvkbx/zvkbx.h"

namespace zvtool {
namespace {

namespace fs = std::filesystem;
namespace cf = zv::codedfile;
namespace config = zv::config;
namespace consign = zv::consign;
namespace frame = zv::frame;

constexpr const char* kPostOfficeName = "PRAHA";

// Host subfolders of DIR, in the order of the folder table.
constexpr const char* kFolderNames[config::kFolderCount] = {"post",   "boxes", "archive",  "gate", "x400in",
                                                            "x400out", "mhs",  "teletext", "inetx"};
// The queue folders the mail server expects under the gateway folder.
constexpr const char* kQueueFolders[] = {"gate/prackom", "gate/nezaraz", "gate/vystupni/odstaven",
                                         "gate/vystupni/internet.1"};

struct SampleUser {
  std::uint32_t id;          // 0 for a named mailbox without a pkbx.usr entry
  const char* mailbox_id;    // "%08lX" of id, or an S identifier
  const char* mailbox;       // mailbox name
  const char* full_name;
};
constexpr SampleUser kJana{0x2A, "0000002A", "NOVAKOVA", "Jana Novakova"};
constexpr SampleUser kPetr{0x07, "00000007", "SVOBODA", "Petr Svoboda"};
constexpr SampleUser kSekretariat{0, "SEKR01", "SEKRETARIAT", "Sekretariat"};
constexpr const SampleUser* kUsers[] = {&kJana, &kPetr, &kSekretariat};
constexpr const char* kJanaInternet = "jana.novakova@praha.example";

// A change code of the tool's own, for a consignment it put into a
// mailbox; the library gives the codes of its callers no meaning.
constexpr std::uint16_t kChangeDelivered = 1;
// The two words every new header carries.
constexpr std::uint32_t kPreset1 = 0x00210000u;
constexpr std::uint32_t kPreset2 = 0xEF9FBF7Du;

// The library maps Windows paths to host paths, not back; the one host
// path it does report in Windows form is the current folder, through the
// drive whose host folder is its longest prefix. So the tool steps into the
// folder to learn its name, and steps back.
bool WindowsFormOf(const fs::path& host_dir, std::string& win) {
  std::error_code ec;
  const fs::path back = fs::current_path(ec);
  if (ec) return false;
  fs::current_path(host_dir, ec);
  if (ec) return false;
  char cwd[frame::kPathSize];
  const bool mapped = zv::platform::CurrentDirectory(cwd, sizeof cwd);
  fs::current_path(back, ec);
  if (!mapped) return false;
  win = WithBackslash(cwd);
  return true;
}

// DIR made ready: created when missing, or a fresh folder under the
// temporary folder when not given; an existing folder with entries only
// with `force`.
bool PrepareDir(const std::string& given, bool force, fs::path& dir, std::string& error) {
  std::error_code ec;
  if (given.empty()) {
    std::string pattern = (fs::temp_directory_path(ec) / "zvkbx-sample-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
      error = "cannot create a folder under the temporary folder";
      return false;
    }
    dir = pattern;
    return true;
  }
  dir = fs::absolute(given, ec).lexically_normal();
  if (!ec && fs::is_directory(dir, ec)) {
    const bool empty = fs::is_empty(dir, ec);
    if (ec) {
      error = "cannot read " + dir.string() + ": " + ec.message();
      return false;
    }
    if (!empty && !force) {
      error = dir.string() + " is not empty (use --force to write the sample into it)";
      return false;
    }
  }
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    error = "cannot create " + dir.string() + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

std::string MailboxName(std::uint32_t id) {
  char name[consign::kBaseNameSize];
  std::snprintf(name, sizeof name, "%08lx", static_cast<unsigned long>(id));
  return name;
}

UcastnikPosty Participant(char kind, const char* name, const char* office, const char* id, const char* address) {
  UcastnikPosty p;
  std::memset(&p, 0, sizeof p);
  p.DruhUcastnika = static_cast<unsigned char>(kind);
  frame::strC2Pascal(p.Name, name);
  frame::strC2Pascal(p.PostOffice, office);
  frame::strC2Pascal(p.ParticipantID, id);
  frame::strC2Pascal(p.Address, address);
  return p;
}

ZAS NewHeader(std::uint32_t id, const UcastnikPosty& to, const char* subject) {
  ZAS z;
  std::memset(&z, 0, sizeof z);
  z.Odesilatel = Participant('L', kJana.full_name, kPostOfficeName, kJana.mailbox_id, "");
  z.Adresat = to;
  z.Vytvoreno = z.Vytvoreno2 = z.RefVytvoreno = consign::PackedNow();
  z.Preset1 = kPreset1;
  z.Preset2 = kPreset2;
  frame::strC2Pascal(z.Predmet, subject);
  z.CisloZasilky = z.RefCislo = id;
  z.KodovaniDopisu = cf::kTypeScramble;
  return z;
}

// Writes the header into `folder` with coding type 0 and the GEM coding
// string under `key_number` (0 for the post office's folders, the user's
// identifier for a user's mailbox), as the readers expect it.
bool WriteHeader(const std::string& folder, const ZAS& zas, std::int32_t key_number, std::string& error) {
  std::uint8_t coding[256] = {};
  const std::uint8_t* ext = frame::Session().extGEM;
  std::size_t n = config::Length(ext, config::kGemCodingStr);
  coding[0] = static_cast<std::uint8_t>(n);
  std::memcpy(coding + 1, config::ShortAt(ext, config::kGemCodingStr) + 1, n);
  cf::SetCodingStr(coding, key_number);
  frame::Session().CodingType = cf::kTypeScramble;
  char base[consign::kBaseNameSize];
  char path[frame::kPathSize];
  if (!consign::FolderFile(path, folder.c_str(), consign::ConsignmentBaseName(base, zas), consign::kExtHeader)) {
    error = "path too long in " + folder;
    return false;
  }
  return WriteCodedFile(path, cf::kTypeScramble, &zas, consign::kZasSize, error);
}

struct Sample {
  fs::path host;                 // DIR
  std::string win;               // DIR in Windows form, with a backslash
  std::string start;             // the start-up folder
  std::string folders[config::kFolderCount];
  std::string petr_mailbox;      // Windows form, with a backslash
  std::uint32_t ids[2] = {};     // drawn from pkbx.lzs
  ZAS to_petr{}, to_internet{};
};

bool WriteConfiguration(Sample& s, std::string& error) {
  EmiSource src = NewEmiSource(config::kMailLAN);
  std::uint8_t* g = src.gem.data();
  config::PutText(g, config::kGemCodingStr, RandomCodingString());
  config::PutText(g, config::kGemPostOfficeName, kPostOfficeName);
  src.rights.push_back({kJana.id, config::kDefaultRights});
  FolderPaths ini;
  for (int i = 0; i < config::kFolderCount; ++i)
    if (!SetNewFolder(src, ini, i, s.folders[i], error)) return false;
  // A post office already there keeps its coding string, so that its
  // earlier files still read.
  std::size_t size = 0;
  return WriteConfigurationFiles(s.start, src, ini, ExistingEmi::kKeepCodingString, size, error);
}

// Mailboxes of S identifiers are listed in pkbx.ses, the others in pkbx.acc.
bool IsSIdentifier(const char* id) {
  std::uint8_t s[256];
  return frame::StartsSNotM(frame::strC2Pascal(s, id)) != 0;
}

bool WriteUsers(const Sample& s, std::string& error) {
  for (const SampleUser* u : kUsers) {
    bool added = false;
    if (u->id && !AddToUserList(s.start, u->id, u->full_name, added, error)) return false;
    if (!PutSUser(s.start, IsSIdentifier(u->mailbox_id), {u->mailbox, u->mailbox_id, u->full_name}, error))
      return false;
  }
  return PutDirectoryEntry(s.start, Directory::kInternet, kJana.mailbox_id,
                           GatewayUserRecordBytes(kJana.mailbox, kJanaInternet), error);
}

bool WriteConsignments(Sample& s, std::string& error) {
  const std::string post = s.folders[static_cast<int>(config::Folder::kPostOffice)];
  for (std::uint32_t& id : s.ids) id = consign::GetIDInFolder(post.c_str());
  s.to_petr = NewHeader(s.ids[0], Participant('L', kPetr.full_name, kPostOfficeName, kPetr.mailbox_id, ""),
                        "Meeting on Monday");
  s.to_internet = NewHeader(s.ids[1], Participant('I', "Eva Dvorakova", "INTERNET", "", "eva@example.org"),
                            "Price list");
  const std::string queue = s.folders[static_cast<int>(config::Folder::kGateway)] + "vystupni\\internet.1\\";
  if (!WriteHeader(s.petr_mailbox, s.to_petr, static_cast<std::int32_t>(kPetr.id), error) ||
      !WriteHeader(queue, s.to_internet, 0, error))
    return false;
  int r = zv::changelog::LogMailboxChange(s.petr_mailbox.c_str(), s.ids[0], kChangeDelivered, 0);
  if (r != zv::changelog::kDone) error = "the change log of " + s.petr_mailbox + " refused the record (" +
                                         std::to_string(r) + ")";
  return r == zv::changelog::kDone;
}

std::string ShortText(const std::uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The users as the library finds them; into `json` when given, else printed.
void ShowUsers(nlohmann::json* json) {
  if (!json) {
    std::printf("\n== users (pkbx.usr, pkbx.acc, pkbx.ses, pkbx.xii)\n");
    std::printf("  %-12s %-10s %-15s %-13s %s\n", "mailbox", "identifier", "full name", "name of id", "pkbx.usr");
  }
  nlohmann::json list = nlohmann::json::array();
  for (const SampleUser* u : kUsers) {
    std::uint8_t name[256], id[256] = {}, back[256] = {};
    frame::strC2Pascal(name, u->mailbox);
    std::string registered = "-";
    if (u->id) registered = zvIsUserInMail(u->id) == 0 ? "registered" : "NOT registered";
    const bool ses = IsSIdentifier(u->mailbox_id);
    const char* file = ses ? "pkbx.ses" : "pkbx.acc";
    int r = zvGetSUserID(name, id, ses ? 1 : 0);
    nlohmann::json row = {{"mailbox", u->mailbox}, {"file", file}, {"found", r == 0}};
    if (u->id) row["registered"] = registered == "registered";
    if (r != 0) {
      row["result"] = r;
      if (json)
        list.push_back(row);
      else
        std::printf("  %-12s not found in %s (%d)\n", u->mailbox, file, r);
      continue;
    }
    const std::string full = frame::Session().UserFullName;
    const bool named = zvGetUserName(back, id);
    if (json) {
      row["identifier"] = OutputText(ShortText(id));
      row["full_name"] = OutputText(full);
      row["name_of_identifier"] = named ? nlohmann::json(OutputText(ShortText(back))) : nlohmann::json(nullptr);
      list.push_back(row);
    } else {
      std::printf("  %-12s %-10s %-15s %-13s %s\n", u->mailbox, ShortText(id).c_str(), full.c_str(),
                  named ? ShortText(back).c_str() : "(none)", registered.c_str());
    }
  }
  std::uint8_t id[256], out[256];
  frame::strC2Pascal(id, kJana.mailbox_id);
  const std::string internet = ShortText(zvGetUserInternetAddress(id, out));
  if (json)
    *json = {{"users", list}, {"internet_address", {{"identifier", kJana.mailbox_id}, {"address", OutputText(internet)}}}};
  else
    std::printf("  Internet address of %s: %s\n", kJana.mailbox_id, internet.c_str());
}

void ShowIdentifiers(const Sample& s, nlohmann::json* json) {
  const std::string post = s.folders[static_cast<int>(config::Folder::kPostOffice)];
  const std::string file = post + consign::kCounterFileName;
  std::uint8_t counter[4] = {};
  int h = zv::platform::Open(file.c_str(), zv::platform::kOpenRead | zv::platform::kOpenBinary);
  bool have = h >= 0 && zv::platform::Read(h, counter, 4) == 4;
  if (h >= 0) zv::platform::Close(h);
  if (json) {
    *json = {{"file", file}, {"drawn", {Hex8(s.ids[0]), Hex8(s.ids[1])}},
             {"counter", have ? nlohmann::json(Hex8(frame::GetLE32(counter))) : nlohmann::json(nullptr)}};
    return;
  }
  std::printf("\n== identifiers (%s)\n", file.c_str());
  std::printf("  drawn %08x and %08x; the counter holds ", s.ids[0], s.ids[1]);
  if (have)
    std::printf("%08x\n", frame::GetLE32(counter));
  else
    std::printf("nothing readable\n");
}

// Asks the queues for the folder of message `type`, reads the header there
// and compares it with what was written; into `json` when given, else
// printed. False when it is not found or differs.
bool ShowHeader(const ZAS& written, std::uint8_t type, const char* what, nlohmann::json* json) {
  char folder[frame::kPathSize];
  std::uint8_t common = 0, plain = 0;
  char base[consign::kBaseNameSize];
  consign::ConsignmentBaseName(base, written);
  nlohmann::json doc = {{"file", std::string(base) + ".zas"}, {"message_type", type}, {"where", what}};
  if (!json) std::printf("  %s.zas, message type %u (%s)\n", base, type, what);
  if (consign::GetAdrByMessageType(folder, common, plain, type, &written, nullptr) != 0 || !folder[0]) {
    doc["found"] = false;
    if (json)
      *json = doc;
    else
      std::printf("    not found\n");
    return false;
  }
  const std::uint32_t owner = frame::Session().UserID;
  char key[32];
  std::snprintf(key, sizeof key, "key of user %08X", owner);
  doc["found"] = true;
  doc["folder"] = OutputText(folder);
  doc["key"] = plain ? "plain" : common ? "common" : "user";
  if (!plain && !common) doc["key_user"] = Hex8(owner);
  if (!json) std::printf("    %-18s %s  (%s)\n", "folder", folder, plain ? "plain" : common ? "common key" : key);
  ZAS z;
  const bool read = consign::ReadZAS(base, z, common, plain, folder) == 0;
  const bool same = read && std::memcmp(&z, &written, sizeof z) == 0;
  if (json) {
    doc["read"] = read;
    doc["header"] = read ? ZasJson(z) : nlohmann::json(nullptr);
    doc["as_written"] = same;
    *json = doc;
    return same;
  }
  if (!read) {
    std::printf("    the header cannot be read\n");
    return false;
  }
  std::printf("    ");
  ShowParticipant("Odesilatel", z.Odesilatel);
  std::printf("    ");
  ShowParticipant("Adresat", z.Adresat);
  std::printf("    %-18s \"%s\"\n", "Predmet", Shown(z.Predmet).c_str());
  std::printf("    %-18s %s\n", "Vytvoreno", When(z.Vytvoreno).c_str());
  std::printf("    %-18s %s\n", "read back", same ? "430 bytes, as written" : "DIFFERS from what was written");
  return same;
}

// The lines of a text of the lifecycle, one string each.
nlohmann::json Lines(const char* text) {
  nlohmann::json out = nlohmann::json::array();
  for (const char* line = text; *line;) {
    const char* end = std::strchr(line, '\n');
    const std::size_t n = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
    out.push_back(std::string(line, n));
    line += n + (end ? 1 : 0);
  }
  return out;
}

// A lifecycle report that appends each step to the JSON array `context`.
void LifecycleToJson(const LifecycleStep* step, void* context) {
  nlohmann::json changes = nlohmann::json::array();
  for (std::size_t k = 0; k < step->change_count; ++k) {
    const LifecycleChange& c = step->changes[k];
    changes.push_back({{"kind", std::string(1, c.kind)}, {"path", c.path}, {"size", c.size}});
  }
  static_cast<nlohmann::json*>(context)->push_back({{"number", step->number},
                                                    {"program", step->program},
                                                    {"calls", Lines(step->calls)},
                                                    {"changes", changes},
                                                    {"problems", Lines(step->problems)}});
}

// The files the sample writes, below DIR, besides the extras.
constexpr const char* kWritten[] = {"start\\pkbx.emi", "start\\pskbx.ini", "start\\pkbx.usr", "start\\pkbx.acc",
                                    "start\\pkbx.ses", "start\\pkbx.xii",  "start\\pkbx.xia", "post\\pkbx.lzs"};

int RunSample(const std::string& given, bool force) {
  Sample s;
  std::string error;
  if (!PrepareDir(given, force, s.host, error)) return Fail(error);
  if (!WindowsFormOf(s.host, s.win)) return Fail(s.host.string() + " is on no mapped drive (see zvkbx drives)");
  std::vector<std::string> made(std::begin(kFolderNames), std::end(kFolderNames));
  made.insert(made.end(), std::begin(kQueueFolders), std::end(kQueueFolders));
  made.insert(made.end(), {"start", "post/" + MailboxName(kJana.id), "post/" + MailboxName(kPetr.id),
                           std::string("boxes/") + kSekretariat.mailbox_id});
  for (const std::string& sub : made) {
    std::error_code ec;
    fs::create_directories(s.host / sub, ec);
    if (ec) return Fail("cannot create " + (s.host / sub).string() + ": " + ec.message());
  }
  for (int i = 0; i < config::kFolderCount; ++i) s.folders[i] = s.win + kFolderNames[i] + "\\";
  const std::string post = s.folders[static_cast<int>(config::Folder::kPostOffice)];
  s.start = s.win + "start\\";
  s.petr_mailbox = post + MailboxName(kPetr.id) + "\\";

  LoadedExt loaded;
  if (!WriteConfiguration(s, error)) return Fail(error);
  if (!LoadExt(s.start, loaded)) return kExitFailed;
  if (!WriteUsers(s, error) || !WriteConsignments(s, error)) return Fail(error);
  if (!WriteSampleExtras(s.win, error)) return Fail(error);

  const bool json = WantJson();
  nlohmann::json doc = {{"post_office", kPostOfficeName},
                        {"folder", s.host.string()},
                        {"folder_windows", OutputText(s.win)},
                        {"written", kWritten}};
  if (!json) {
    std::printf("sample post office %s in %s (%s)\n", kPostOfficeName, s.host.string().c_str(), s.win.c_str());
    std::printf("wrote start\\pkbx.emi, pskbx.ini, pkbx.usr, pkbx.acc, pkbx.ses, pkbx.xii, pkbx.xia; post\\pkbx.lzs;\n"
                "  two consignment headers; a change record in Petr Svoboda's mailbox\n");
    std::printf("\n== EMI file (%spkbx.emi)\n", s.start.c_str());
  }
  EmiView view;
  if (!ReadEmiView(s.start, false, view)) return kExitFailed;
  if (json) {
    doc["emi"] = EmiViewJson(view);
    doc["folders"] = FoldersJson(loaded.ext);
  } else {
    PrintEmiView(view, false);
    std::printf("\n== folders (%spskbx.ini)\n", s.start.c_str());
    PrintFolders(loaded.ext);
  }
  ShowUsers(json ? &doc["users"] : nullptr);
  ShowIdentifiers(s, json ? &doc["identifiers"] : nullptr);

  if (!json) std::printf("\n== consignment headers\n");
  frame::Session().UserID = kPetr.id;
  frame::SetField(frame::Session().SupportPath, s.petr_mailbox.c_str());
  nlohmann::json headers[2];
  bool ok = ShowHeader(s.to_petr, consign::kTypeSupport, "the support folder: Petr Svoboda's mailbox",
                       json ? &headers[0] : nullptr);
  ok = ShowHeader(s.to_internet, consign::kTypeOutputQueue, "the output queue", json ? &headers[1] : nullptr) && ok;

  if (json) {
    doc["headers"] = {headers[0], headers[1]};
    ok = ChangeLogJson(s.petr_mailbox, doc["change_log"]) && ok;
  } else {
    std::printf("\n== change log of Petr Svoboda's mailbox\n");
    ok = ShowChangeLog(s.petr_mailbox) == 0 && ok;
    std::printf("\n== the life of a consignment, through the exports\n");
  }
  const std::string host = s.host.string();
  const LifecycleOffice office{host.c_str(), s.win.c_str(), "start\\"};
  nlohmann::json steps = nlohmann::json::array();
  const int troubled = json ? LifecycleRun(&office, LifecycleToJson, &steps) : LifecycleRun(&office, LifecyclePrint, stdout);
  if (json) {
    doc["lifecycle"] = {{"steps", steps}, {"steps_with_problems", troubled}, {"started", troubled >= 0}};
    doc["ok"] = ok && troubled == 0;
    PrintJson(doc);
  } else {
    std::printf("\n%s\n", troubled == 0 ? "every step changed the files it should, and only those"
                                         : "the lifecycle went wrong (see PROBLEM)");
  }
  return ok && troubled == 0 ? 0 : kExitFailed;
}

}  // namespace

void AddSampleCommands(CLI::App& app) {
  static std::string dir;
  static bool force = false;
  auto* sample = app.add_subcommand("sample", "create a small sample post office and show what the library reads from it");
  sample->add_option("DIR", dir, "host folder to create it in (default: a new folder under $TMPDIR or /tmp)");
  sample->add_flag("--force", force, "write into a folder that is not empty (files of the sample are replaced)");
  sample->callback([] { std::exit(RunSample(dir, force)); });
}

}  // namespace zvtool
