// zvkbx zas show FILE..., zas list FOLDER, adr show BASE, queue find ZASFILE,
// queue list, id next [FOLDER], changes show MAILBOX.
//
// Paths are given in the library's form (drive letters through the drive
// map; a host path such as /srv/mail/x is on the current drive, Z: by
// default). Coded files need the post office's coding string, from the
// configuration of the office root (-C).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "arguments.h"
#include "codedfile/coded_file.h"
#include "commands.h"
#include "config/ext_gem.h"
#include "config/gem_record.h"
#include "consign/address_file.h"
#include "consign/identifiers.h"
#include "consign/queues.h"
#include "consign/x400_address.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/traced_io.h"
#include "host_errors.h"
#include "json_output.h"
#include "key_choice.h"
#include "office_root.h"
#include "office_text.h"
#include "platform/platform.h"
#include "views.h"
#include "zas_json.h"

namespace zvtool {
namespace {

namespace consign = zv::consign;
namespace config = zv::config;
namespace frame = zv::frame;

// How the files are to be decoded.
struct KeyOptions {
  // --common and --user exclude each other, and with none of the three set ChooseKey goes by the
  // place of the file.
  bool common = false;  // key number 0
  std::string user;     // key number: a user identifier in hexadecimal
  bool plain = false;   // stored plain
};

// The parser keeps references to the members of k and writes them later, so k must outlive this
// call; AddConsignCommands passes static objects.
void AddKeyOptions(CLI::App* sub, KeyOptions& k) {
  auto* common =
      sub->add_flag("--common", k.common, "decode with the post office's common key (key number 0)");
  auto* user = sub->add_option("--user", k.user, "decode with the key of this user identifier (hexadecimal)")
                   ->transform(HexNumber());
  common->excludes(user);
  // --plain may stand beside either key option. ChooseKey tests it first, so no key is named then.
  sub->add_flag("--plain", k.plain, "the files are stored plain");
}

// Loads and installs the extended GEM record from the office root.
bool InstallGem() {
  std::string root;
  if (!InstallStartFolder("", &root)) return false;
  std::uint8_t* table = nullptr;
  std::uint16_t count = 0;
  std::uint8_t* ext = config::GetExtendedGEM(&table, &count);
  if (table) frame::TracedFree(table);
  if (!ext) {
    std::fprintf(stderr, "zvkbx: cannot read pkbx.emi in %s\n", PathText(root).c_str());
    return false;
  }
  frame::Session().extGEM = ext;
  return true;
}

// Key options into the session; the GEM record is needed for coded files.
bool ApplyKeys(const KeyOptions& k, std::uint8_t& commonKey) {
  // The common key is the starting value, also when no key option is given; ChooseKey may change
  // it later for a single file. With --user it becomes 0 and the identifier goes into the session,
  // where the library looks for the number of the key.
  commonKey = k.user.empty() ? 1 : 0;
  if (!k.user.empty()) frame::Session().UserID = frame::HexToNumber(k.user.c_str());
  // Plain files need no coding string, so they can be read without any post office. If an office
  // root was given all the same, its record is loaded and a failure to do so counts.
  if (k.plain && !OfficeRootGiven()) return true;
  return frame::Session().extGEM || InstallGem();
}

// Splits a path into its folder (with the backslash) and its name without
// the extension.
void SplitBase(const std::string& path, std::string& folder, std::string& name, const char* ext) {
  std::size_t cut = path.find_last_of("\\/");
  folder = cut == std::string::npos ? std::string(".\\") : path.substr(0, cut + 1);
  name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::size_t n = std::strlen(ext);
  if (name.size() > n && frame::CompareTextN(name.c_str() + name.size() - n, ext, n) == 0)
    name.resize(name.size() - n);
}

// Without a key option the key is chosen by where the file lies.
void ChooseKey(const std::string& file, const KeyOptions& k, std::uint8_t& commonKey, std::string& key) {
  // key is only the wording for error messages. What the reading uses is commonKey and, when that
  // is 0, the UserID of the session. ApplyKeys must have run before, since the second branch
  // relies on the values it set.
  if (k.plain) {
    key = "no key (stored plain)";
  } else if (k.common || !k.user.empty()) {
    key = commonKey ? "the common key" : "the key of user " + Hex8(frame::Session().UserID);
  } else {
    // The choice is made anew for each file, so one run can read headers that lie under different
    // keys. UserID is left alone for the common key, where it does not count.
    const KeyChoice c = KeyByLocation(file);
    commonKey = c.common ? 1 : 0;
    if (!c.common) frame::Session().UserID = c.owner;
    key = c.why;
  }
}

// 0, or kExitFailed when there is no header or it does not decode with
// the key.
int ReadHeader(const std::string& file, const KeyOptions& k, std::uint8_t& commonKey, ZAS& z) {
  // The order matters: the key must be settled before ReadZAS, which decodes with it while
  // reading. Callers may pass the name with or without the extension, as SplitBase removes it and
  // ReadZAS gets the bare name and the folder.
  std::string folder, name, key, why;
  SplitBase(file, folder, name, consign::kExtHeader);
  ChooseKey(file, k, commonKey, key);
  if (consign::ReadZAS(name.c_str(), z, commonKey, k.plain ? 1 : 0, folder.c_str()) != 0) {
    std::fprintf(stderr, "zvkbx: %s: no header or shorter than 430 bytes\n", PathText(folder + name + consign::kExtHeader).c_str());
    return kExitFailed;
  }
  // Decoding with the wrong key gives no read error, just meaningless bytes, so the contents are
  // examined afterwards. The message names the key that was tried and why, which tells the user
  // whether --user or --common is needed.
  if (!HeaderDecoded(z, why)) return Fail(WrongKeyText(file, why, key));
  return 0;
}

int RunZasShow(const std::vector<std::string>& files, const KeyOptions& k) {
  std::uint8_t commonKey;
  if (!ApplyKeys(k, commonKey)) return kExitFailed;
  int status = 0;
  nlohmann::json doc = nlohmann::json::array();
  // A file that cannot be read is reported and passed over; the others are still shown and the
  // command ends with status 3.
  for (const std::string& f : files) {
    ZAS z;
    // ChooseKey may overwrite the key flag it is given, so each file starts from a copy of what
    // the options said.
    std::uint8_t key = commonKey;
    if (int r = ReadHeader(f, k, key, z); r != 0) {
      status = r;
      continue;
    }
    if (WantJson()) {
      doc.push_back({{"file", f}, {"header", ZasJson(z)}});
      continue;
    }
    if (files.size() > 1) std::printf("== %s\n", f.c_str());
    ShowZas(z);
  }
  // Printed after the loop even if files failed, so the output is one valid array, empty when no
  // header could be read.
  if (WantJson()) PrintJson(doc);
  return status;
}

void ShowX400(const X400Address& a) {
  // Item 1 is taken from the first two bytes of the record, low byte first: the bytes 34 12 are
  // shown as 1234. Reading it bytewise keeps the result independent of the host's byte order.
  const auto* r = reinterpret_cast<const std::uint8_t*>(&a);
  std::printf("    item 1 %04X  item 2 %02X  item 22 %02X  selector %02X\n", frame::GetLE16(r), a.Item2,
              a.Item22, a.TailSelector);
  struct Field {
    const char* name;
    const unsigned char* s;
    std::size_t width;
  };
  // The items sit in arrays of differing widths, so each row carries its own and Shown gets it as
  // a bound. Items 11 to 14 are rows of one array, hence the plain 65. An item whose first byte is
  // zero counts as empty and is not printed.
  const Field fields[] = {
      {"item 3", a.Item3, sizeof a.Item3},    {"item 4", a.Item4, sizeof a.Item4},
      {"item 5", a.Item5, sizeof a.Item5},    {"item 6", a.Item6, sizeof a.Item6},
      {"item 7", a.Item7, sizeof a.Item7},    {"item 8", a.Item8, sizeof a.Item8},
      {"item 9", a.Item9, sizeof a.Item9},    {"item 10", a.Item10, sizeof a.Item10},
      {"item 11", a.Item11to14[0], 65},       {"item 12", a.Item11to14[1], 65},
      {"item 13", a.Item11to14[2], 65},       {"item 14", a.Item11to14[3], 65},
      {"item 15", a.Item15, sizeof a.Item15}, {"item 16", a.Item16, sizeof a.Item16},
      {"item 17", a.Item17, sizeof a.Item17}, {"item 18", a.Item18, sizeof a.Item18},
      {"item 19", a.Item19, sizeof a.Item19}, {"item 20", a.Item20, sizeof a.Item20},
      {"item 21", a.Item21, sizeof a.Item21}, {"item 23", a.Item23, sizeof a.Item23},
      {"item 24", a.Item24, sizeof a.Item24}, {"item 33", a.Item33, sizeof a.Item33},
      {"item 34", a.Item34, sizeof a.Item34}, {"item 35", a.Item35, sizeof a.Item35},
  };
  for (const Field& f : fields)
    if (f.s[0]) std::printf("    %-8s \"%s\"\n", f.name, Shown(f.s, f.width).c_str());
  // A pair is printed as soon as one half is filled, so a type without a value can still be seen.
  for (int k = 0; k < 4; ++k)
    if (a.Pairs[k].Type[0] || a.Pairs[k].Value[0])
      std::printf("    pair %d   \"%s\" = \"%s\"\n", k + 1, Shown(a.Pairs[k].Type).c_str(),
                  Shown(a.Pairs[k].Value).c_str());
  // The selector tells how the tail is to be read: nonzero means eleven texts, zero means a count
  // followed by raw bytes. Reading it the wrong way would print one form as the other, so the test
  // must come first.
  if (a.TailSelector) {
    for (int k = 0; k < 11; ++k)
      if (a.Tail.Strings[k][0])
        std::printf("    tail %-3d \"%s\"\n", k + 1, Shown(a.Tail.Strings[k]).c_str());
  } else if (a.Tail.Raw.Count) {
    std::printf("    tail     %u bytes:", a.Tail.Raw.Count);
    for (int i = 0; i < a.Tail.Raw.Count; ++i) std::printf(" %02X", a.Tail.Raw.Bytes[i]);
    std::printf("\n");
  }
}

// The records can be decoded only with the right key and the right coding type, so both are
// settled first, then the file is loaded, then header and body are read in turn until no further
// header comes.
int RunAdrShow(const std::string& base, const KeyOptions& k, bool fwd, int coding) {
  std::uint8_t commonKey;
  if (!ApplyKeys(k, commonKey)) return kExitFailed;
  std::string path = base + (fwd ? consign::kExtForwardAddress : consign::kExtAddress);
  // 255 is the type used for a plain file. It stays in force with --plain, so neither the header
  // nor --coding is consulted then.
  std::uint8_t type = k.plain ? 255 : 0;
  std::string key;
  ChooseKey(path, k, commonKey, key);
  if (!k.plain) {
    // A type given by hand makes the header unnecessary, which allows an address file to be read
    // when its header is missing or damaged.
    if (coding >= 0) {
      type = static_cast<std::uint8_t>(coding);
    } else {
      ZAS z;
      // The coding type of the addresses is kept in the consignment header, so that is read first,
      // under the same base name. If this fails, the second message points to the way round it.
      if (int r = ReadHeader(base + consign::kExtHeader, k, commonKey, z); r != 0) {
        std::fprintf(stderr, "zvkbx: give the coding type with --coding\n");
        return r;
      }
      type = z.KodovaniDopisu;
    }
  }
  // The key flag and the coding type are handed over as state and not as arguments of LoadAdrFile,
  // so both must be set before it is called.
  consign::SetFolderDeCodingKey(commonKey);
  frame::Session().DeCodingType = type;
  consign::AdrReadState st;
  char companion[frame::kPathSize];
  // The long names lie in a companion file beside the address file. Whether there is one is
  // settled before loading and stays in st, where the reading of the records finds it.
  st.hasCompanion = frame::FileExists(consign::CompanionPath(companion, path.c_str())) == 1;
  std::uint8_t r = consign::LoadAdrFile(path.c_str(), st);
  if (r != 0) {
    // The result is the error number, or 0xFF for a file cut short.
    std::fprintf(stderr, "zvkbx: %s: %s\n", PathText(path).c_str(),
                 r == consign::kAdrBadFile ? "shorter than its signature, or cut short" : HostReason(r, false).c_str());
    return kExitFailed;
  }
  const bool json = WantJson();
  nlohmann::json records = nlohmann::json::array();
  if (!json) std::printf("%s: %s format, coding type %u, %s\n", path.c_str(), st.newFormat ? "new" : "old", type,
              st.hasCompanion ? "with long names" : "no long-name file");
  // One buffer serves all the records and is overwritten by the next one, so whatever is kept must
  // be copied out within the same round.
  std::vector<std::uint8_t> body(consign::kAdrBodyBufferSize);
  std::uint16_t rtype, flags, length;
  int n = 0, status = 0;
  // Each header must be followed by one call for its body, even if the body is not shown, because
  // the records are read in sequence from st.
  while (consign::GetNextAddrHeader(st, rtype, flags, length) == 0) {
    std::uint8_t longName[256];
    if (consign::GetNextAddrInfo3(st, rtype, body.data(), longName) != 0) {
      std::fprintf(stderr, "zvkbx: %s: record %d: type %u, length %u: body or long name cannot be read\n",
                   PathText(path).c_str(), n, rtype, length);
      // After a broken record the place of the next one is not known, so the loop ends. The
      // records before it are still printed, and the status says that the list is incomplete.
      status = kExitFailed;
      break;
    }
    if (json) {
      // These fields exist for each type of record. Participants, MHS and Internet addresses add
      // their own below; a record of another type has just these in JSON.
      nlohmann::json rec = {{"type", rtype}, {"flags", flags}, {"sender", (flags & consign::kAdrFlagSender) != 0},
                            {"length", length}, {"long_name", FieldText(longName, 256)}};
      if (rtype == consign::kAdrParticipant) {
        UcastnikPosty p;
        // The bytes are copied into a proper object, since the buffer is a plain run of bytes and
        // promises no alignment for the structure.
        std::memcpy(&p, body.data(), sizeof p);
        rec["participant"] = ParticipantJson(p);
      } else if (rtype == consign::kAdrMhs || rtype == consign::kAdrInternet) {
        rec["address"] = FieldText(body.data(), 256);
      }
      records.push_back(rec);
      ++n;
      continue;
    }
    // The count n starts at 0, so the first record is number 0, and the same number appears in the
    // message about a body that cannot be read. The closing line gives the total: records 0 to 4
    // make 5 records.
    std::printf("record %d: type %u, flags %04X%s, length %u, long name \"%s\"\n", n, rtype, flags,
                (flags & consign::kAdrFlagSender) ? " (sender)" : "", length, Shown(longName, 256).c_str());
    switch (rtype) {
      case consign::kAdrParticipant: {
        UcastnikPosty p;
        std::memcpy(&p, body.data(), sizeof p);
        ShowParticipant("    participant", p);
        break;
      }
      case consign::kAdrX400: ShowX400(*reinterpret_cast<const X400Address*>(body.data())); break;
      case consign::kAdrMhs:
      case consign::kAdrInternet:
        std::printf("    %s address \"%s\"\n", rtype == consign::kAdrMhs ? "MHS" : "Internet",
                    Shown(body.data(), 256).c_str());
        break;
      default: std::printf("    no body of its own\n"); break;
    }
    ++n;
  }
  // Reached both after the last record and after a broken one, so the state is released in either
  // case.
  consign::ReleaseAdrState(st);
  if (json)
    PrintJson({{"file", path}, {"new_format", st.newFormat}, {"coding", type}, {"long_names", st.hasCompanion},
               {"records", records}});
  else
    std::printf("%d records\n", n);
  return status;
}

int RunQueueFind(const std::string& file, const KeyOptions& k) {
  // The queues need the gateway folder of the GEM record even for plain
  // headers.
  if (!InstallGem()) return kExitFailed;
  std::uint8_t commonKey;
  ApplyKeys(k, commonKey);
  ZAS z;
  if (int r = ReadHeader(file, k, commonKey, z); r != 0) return r;
  char folder[frame::kPathSize];
  consign::QueueTrail trail;
  consign::LocateInOutputQueue(folder, z, trail);
  if (WantJson()) {
    PrintJson({{"consignment", Hex8(z.CisloZasilky)},
               {"found", folder[0] != 0},
               {"folder", OutputText(folder)},
               {"step", trail.step},
               {"subfolder", OutputText(trail.subfolder)},
               {"parked", (z.Priznaky & ZAS_FLAG_PARKED) != 0}});
    return folder[0] ? 0 : kExitNegative;
  }
  std::printf("consignment %08X, addressee kind %s, post office \"%s\"%s\n", z.CisloZasilky,
              KindText(z.Adresat.DruhUcastnika).c_str(), Shown(z.Adresat.PostOffice).c_str(),
              (z.Priznaky & ZAS_FLAG_PARKED) ? ", parked" : "");
  // Names and paths come from files on the server: no byte of them reaches
  // the terminal unescaped.
  std::printf("gateway folder %s\n",
              ShownText(config::FolderPath(frame::Session().extGEM, config::Folder::kGateway), true).c_str());
  if (trail.subfolder[0])
    std::printf("subfolder name \"%s\" (%s)\n", ShownText(trail.subfolder).c_str(),
                trail.fromGem ? "configured or the post office" : "the default");
  if (trail.fromGem && trail.step != 6 && trail.step != 2)
    std::printf("stand-in gateway: %s\n", trail.alias[0] ? ShownText(trail.alias).c_str() : "none");
  const char* why = "";
  switch (trail.step) {
    case 2: why = folder[0] ? "parked, in the parked folder" : "parked, but not in the parked folder"; break;
    case 3: why = "in the subfolder of the default name or of the stand-in gateway"; break;
    case 4: why = "in some subfolder of the output queue"; break;
    case 5: why = folder[0] ? "directly in the output queue" : "in no folder of the output queue"; break;
    case 6: why = "in the subfolder of its name"; break;
  }
  std::printf("found: %s (out %d: %s)\n", folder[0] ? ShownText(folder, true).c_str() : "nowhere", trail.step, why);
  return folder[0] ? 0 : kExitNegative;
}

// Identifiers only from a counter that is there, or that is asked for:
// never from the clock, and never from a counter made by mistake in a
// folder that is not the post office's.
int RunIdNext(std::string office, int count, bool create) {
  if (office.empty()) {
    // The post office folder of the office root's configuration.
    if (!InstallGem()) return kExitFailed;
    office = config::FolderPath(frame::Session().extGEM, config::Folder::kPostOffice);
  }
  std::string why;
  if (!CheckFolder(office, why)) return Fail(why);
  const std::string counter = WithBackslash(office) + consign::kCounterFileName;
  zv::platform::FileStatus st;
  if (zv::platform::Stat(counter.c_str(), st) != 0) {
    if (zv::platform::Error() != zv::platform::kErrNoEnt)
      return Fail(PathText(counter) + ": " + HostReason(zv::platform::Error(), false));
    if (!create) return Fail("no counter " + PathText(counter) + " (give --create to start one)");
  } else if (st.is_dir) {
    return Fail(PathText(counter) + ": a folder, not a counter");
  }
  nlohmann::json ids = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    std::uint32_t number = 0;
    if (!consign::DrawIDInFolder(office.c_str(), create, number))
      return Fail("no identifier drawn from " + PathText(counter) + ": " + HostReason(zv::platform::Error(), false));
    char id[16];
    std::snprintf(id, sizeof id, "%08x", number);
    if (WantJson())
      ids.push_back(id);
    else
      std::printf("%s\n", id);
  }
  if (WantJson()) PrintJson({{"folder", OutputText(office)}, {"ids", ids}});
  return 0;
}

// The names in `folder` (Windows form, with its backslash) as the drive's
// checked search lists them: its files, or with `folders` its subfolders;
// links leading out of the mapped folder are left out.
std::vector<std::string> FilesIn(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  zv::platform::FindData fd;
  std::intptr_t h = zv::platform::FindFirst((folder + "*").c_str(), fd);
  if (h < 0) return names;
  do {
    const bool dir = (fd.attrib & zv::platform::kAttrSubdir) != 0;
    if (dir != folders || std::strcmp(fd.name, ".") == 0 || std::strcmp(fd.name, "..") == 0) continue;
    // A file that is no regular file (a pipe or a device) is not a header
    // to read: only its status is asked, of a name the search listed.
    std::string host;
    std::error_code ec;
    if (!folders && zv::platform::HostPath((folder + fd.name).c_str(), host) &&
        !std::filesystem::is_regular_file(host, ec))
      continue;
    names.push_back(fd.name);
  } while (zv::platform::FindNext(h, fd) == 0);
  zv::platform::FindClose(h);
  return names;
}

// The headers of one folder, in name order: one line (or JSON row) each,
// read with the key of the options or, without one, of the folder (which
// the caller has found to be one). Headers that cannot be read or decoded
// are said on standard error and make `status` a failure.
void ListHeaders(const std::string& win_folder, const std::string& label, const KeyOptions& k, std::uint8_t commonKey,
                 nlohmann::json& rows, int& status) {
  // Listed through the drive's checked calls: a link leading out of the
  // mapped folder is left out.
  std::vector<std::string> names;
  for (const std::string& name : FilesIn(win_folder, false))
    if (name.size() > 4 && frame::CompareTextN(name.c_str() + name.size() - 4, consign::kExtHeader, 4) == 0)
      names.push_back(name.substr(0, name.size() - 4));
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    ZAS z;
    std::uint8_t key = commonKey;
    if (int r = ReadHeader(win_folder + name + consign::kExtHeader, k, key, z); r != 0) {
      status = r;
      continue;
    }
    nlohmann::json row = ZasRowJson(z);
    if (!label.empty()) row["queue"] = label;
    if (WantJson())
      rows.push_back(row);
    else if (label.empty())
      std::printf("%s\n", ZasRowText(z).c_str());
    else
      std::printf("%-22s %s\n", label.c_str(), ZasRowText(z).c_str());
  }
}

int RunZasList(const std::string& folder, const KeyOptions& k) {
  std::uint8_t commonKey;
  if (!ApplyKeys(k, commonKey)) return kExitFailed;
  std::string why;
  // ListHeaders joins the folder and the name without a separator, so the backslash must be there
  // before the call.
  const std::string dir = WithBackslash(folder);
  if (!CheckFolder(dir, why)) return Fail(why);
  nlohmann::json rows = nlohmann::json::array();
  int status = 0;
  // Headers that fail are counted through status, so the rows that could be read are still printed
  // and the command ends with 3.
  ListHeaders(dir, "", k, commonKey, rows, status);
  if (WantJson()) PrintJson({{"folder", folder}, {"consignments", rows}});
  return status;
}

// The work queue, the unsorted folder, the output queue and each of its
// subfolders (the parked folder among them), with the common key.
int RunQueueList() {
  if (!InstallGem()) return kExitFailed;
  const std::string gate = config::FolderPath(frame::Session().extGEM, config::Folder::kGateway);
  if (gate.empty()) return Fail("the post office has no mail server folder");
  std::vector<std::string> queues = {consign::kWorkQueueName, consign::kUnsortedName, consign::kOutputQueueName};
  std::vector<std::string> subs;
  for (const std::string& name : FilesIn(gate + consign::kOutputQueueName + "\\", true))
    subs.push_back(std::string(consign::kOutputQueueName) + "\\" + name);
  std::sort(subs.begin(), subs.end());
  queues.insert(queues.end(), subs.begin(), subs.end());
  nlohmann::json rows = nlohmann::json::array();
  int status = 0;
  for (const std::string& q : queues) {
    const std::string dir = gate + q + "\\";
    std::string why;
    if (!CheckFolder(dir, why)) {
      status = Fail(why);
      continue;
    }
    ListHeaders(dir, q, KeyOptions{}, 1, rows, status);
  }
  if (WantJson()) PrintJson({{"gateway_folder", OutputText(gate)}, {"consignments", rows}});
  return status;
}

}  // namespace

void AddConsignCommands(CLI::App& app) {
  // One object for each subcommand that reads coded files, so the options of one never show up in
  // another. The variables are static because parser and callbacks use them after this function
  // has ended.
  static KeyOptions zasKeys, adrKeys, queueKeys, listKeys;
  static std::vector<std::string> zasFiles;
  static std::string adrBase, queueFile, office, mailbox, listFolder;
  static bool adrFwd = false;
  // -1 means that no coding type was given and the one in the header is used. A single identifier
  // is drawn unless --count says otherwise.
  static int adrCoding = -1, idCount = 1;
  static bool idCreate = false;

  auto* zas = app.add_subcommand("zas", "consignment headers");
  zas->require_subcommand(1);
  auto* zasShow = zas->add_subcommand("show", "every field of each consignment header");
  zasShow->add_option("FILE", zasFiles, "header files (.zas)")->required();
  AddKeyOptions(zasShow, zasKeys);
  zasShow->callback([] { std::exit(RunZasShow(zasFiles, zasKeys)); });
  auto* zasList = zas->add_subcommand("list", "one line for each consignment header of a folder");
  zasList->add_option("FOLDER", listFolder, "the folder (Windows form)")->required();
  AddKeyOptions(zasList, listKeys);
  zasList->callback([] { std::exit(RunZasList(listFolder, listKeys)); });

  auto* adr = app.add_subcommand("adr", "address files");
  adr->require_subcommand(1);
  auto* adrShow = adr->add_subcommand("show", "the records of a consignment's address file");
  adrShow->add_option("BASE", adrBase, "folder and base name of the consignment, without extension")
      ->required();
  AddKeyOptions(adrShow, adrKeys);
  adrShow->add_flag("--fwd", adrFwd, "the address file of the forwarded consignment (.afr)");
  adrShow->add_option("--coding", adrCoding, "coding type of the address file (default: the header's)");
  adrShow->callback([] { std::exit(RunAdrShow(adrBase, adrKeys, adrFwd, adrCoding)); });

  auto* queue = app.add_subcommand("queue", "queue folders");
  queue->require_subcommand(1);
  auto* find = queue->add_subcommand("find", "which output-queue folder holds a consignment, and why");
  find->add_option("ZASFILE", queueFile, "the consignment's header file")->required();
  AddKeyOptions(find, queueKeys);
  find->callback([] { std::exit(RunQueueFind(queueFile, queueKeys)); });
  auto* qlist = queue->add_subcommand("list", "every consignment of the work, unsorted and output queues: identifier, created, addressee, subject");
  // This command takes no key options, since it covers many folders at once.
  qlist->callback([] { std::exit(RunQueueList()); });

  auto* id = app.add_subcommand("id", "consignment identifiers");
  id->require_subcommand(1);
  auto* next = id->add_subcommand("next", "draw identifiers from the post office's counter (pkbx.lzs)");
  next->add_option("FOLDER", office, "the folder of the counter (default: the post office folder of the configuration)");
  // The lower bound of 1 means that a successful run draws at least one identifier.
  next->add_option("--count", idCount, "how many to draw")->check(CLI::Range(1, 1000000));
  next->add_flag("--create", idCreate, "start a counter pkbx.lzs when the folder has none");
  next->callback([] { std::exit(RunIdNext(office, idCount, idCreate)); });

  auto* changes = app.add_subcommand("changes", "mailbox change logs");
  changes->require_subcommand(1);
  auto* show = changes->add_subcommand("show", "the change index and the change records of a mailbox");
  show->add_option("MAILBOX", mailbox, "the mailbox folder")->required();
  show->callback([] {
    std::string why;
    // The check runs first and fills why, which Fail needs. Either branch yields the exit status.
    std::exit(CheckFolder(mailbox, why) ? ShowChangeLog(mailbox) : Fail(why));
  });
}

}  // namespace zvtool
