/*
 * Finds the folder in which a consignment of a given message type lies, and tells the caller which
 * key and coding apply there. Most types map straight to a folder built from a configured path.
 * For the output queue the consignment itself is searched for, from the queue folder through the
 * addressee's subfolder and the gateway behind it to any subfolder, and a folder counts only when
 * it holds the consignment's header. A search without a result gives an empty folder text, not an
 * error status.
 */
#include "consign/queues.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/gateway_info.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"

namespace zv::consign {
namespace {

// Joins parts into `out` (kPathSize bytes), each part after the first
// preceded by exactly one backslash, and ends it with a backslash. Empty
// when the base is empty or the result would not fit.
void QueueFolder(char* out, const std::string& base, std::initializer_list<const char*> names) {
  out[0] = '\0';
  if (base.empty()) return;
  std::string path = base;
  for (const char* name : names) {
    if (path.back() != '\\') path += '\\';
    path += name;
  }
  if (path.back() != '\\') path += '\\';
  // A path of exactly kPathSize characters is refused too, because the closing zero needs a byte.
  if (path.size() >= frame::kPathSize) return;
  std::memcpy(out, path.c_str(), path.size() + 1);
}

std::string GatewayPath() {
  const std::uint8_t* ext = frame::Session().extGEM;
  return ext ? config::FolderText(ext, config::Folder::kGateway) : std::string();
}

// The output queue, with a backslash; empty without a gateway path.
std::string OutputQueue() {
  char q[frame::kPathSize];
  QueueFolder(q, GatewayPath(), {kOutputQueueName});
  return q;
}

// True when `folder` holds the consignment's header as a file.
bool HoldsHeader(const std::string& folder, const ZAS& zas) {
  char base[kBaseNameSize];
  char path[frame::kPathSize];
  ConsignmentBaseName(base, zas);
  return FolderFile(path, folder.c_str(), base, kExtHeader) && frame::FileExists(path);
}

// The queue subfolder name of the addressee's kind from the GEM record; the
// default name when the field is empty (`fromGem` false), or the addressee's
// post office for the other kinds.
std::string SubfolderName(const ZAS& zas, bool& fromGem) {
  const std::uint8_t* ext = frame::Session().extGEM;
  config::ShortField field{0, 0};
  const char* fallback = nullptr;
  switch (zas.Adresat.DruhUcastnika) {
    case 'F':
      field = config::kGemFaxQueueName, fallback = "fax";
      break;
    case 'I':
      field = config::kGemInternetQueueName, fallback = "internet";
      break;
    case 'M':
      field = config::kGemMHSQueueName, fallback = "mhs";
      break;
    case 'Z':
      field = config::kGemZmodemQueueName, fallback = "zmodem";
      break;
    default: {
      // The name comes from the header here, yet fromGem is set: it makes LocateInOutputQueue
      // search for the office name itself and then resolve it as a gateway alias. A default name
      // such as "fax" skips both steps.
      fromGem = true;
      char office[sizeof zas.Adresat.PostOffice];
      frame::ShortToCField(office, sizeof office, zas.Adresat.PostOffice);
      return office;
    }
  }
  std::string name = ext ? config::Text(ext, field) : std::string();
  fromGem = !name.empty();
  return fromGem ? name : fallback;
}

// The subfolder of the output queue `q` named `name` that holds the
// consignment, as a folder path; empty when none does. A name that is not a
// plain folder name (a header field or description of another program) is
// not looked for.
std::string FindIn(const std::string& q, const std::string& name, const ZAS& zas) {
  if (!IsPlainFolderName(name.c_str())) return {};
  char found[frame::kPathSize];
  if (!FindQueueSubfolder(q.c_str(), name.c_str(), found, zas)) return {};
  char folder[frame::kPathSize];
  QueueFolder(folder, q, {found});
  return folder;
}

}  // namespace

bool IsPlainFolderName(const char* name) {
  // Wildcards are not refused, and the last search of LocateInOutputQueue relies on that when it
  // passes "*". Two dots are refused anywhere, so "a..b" fails as well as "..".
  return name[0] != '\0' && std::strpbrk(name, "\\/:") == nullptr && std::strstr(name, "..") == nullptr;
}

int FindQueueSubfolder(const char* queueFolder, const char* pattern, char* found, const ZAS& zas) {
  found[0] = '\0';
  char mask[frame::kPathSize];
  // queueFolder must end with a backslash, as nothing is put between the two parts. The pattern
  // "fax" gives fax.*, so subfolders that share the name but differ in extension are candidates,
  // and the header decides among them.
  int n = std::snprintf(mask, sizeof mask, "%s%s.*", queueFolder, pattern);
  // A cut mask could match other folders, so it counts as nothing found.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof mask) return 0;
  frame::FindState fs;
  if (frame::TracedFindFirst(mask, fs) != 0) return 0;
  do {
    const char* entry = fs.name;
    // These entries stand for the queue itself and its parent, not for subfolders. In this loop
    // `continue` goes to the condition below, which fetches the next entry.
    if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
    std::string sub = std::string(queueFolder) + entry;
    if (!frame::DirExists(sub.c_str()) || !HoldsHeader(sub, zas)) continue;
    frame::CopyText(found, entry, frame::kPathSize);
    frame::TracedFindClose(fs);
    return 1;
  } while (frame::TracedFindNext(fs) == 0);
  return 0;
}

void ResolveGatewayAlias(char* out, const char* name) {
  out[0] = '\0';
  const std::uint8_t* ext = frame::Session().extGEM;
  std::string n = name;
  std::vector<std::string> visited;
  for (;;) {
    // Checked on every round, because a target read from gateway information becomes the next name
    // to look up. An empty target also ends here, with `out` still empty.
    if (n.size() >= kGatewayNameSize || !IsPlainFolderName(n.c_str())) return;
    for (const std::string& v : visited)
      if (frame::CompareTextN(v.c_str(), n.c_str(), kGatewayNameSize) == 0) return;  // a loop
    std::uint8_t* info = config::GetGatewayInfo(n.c_str(), ext);
    if (!info) return;
    bool standIn = config::Get(info, config::kGiKind) == config::kGatewayKindStandIn;
    // The target is copied out before the block it lies in is freed.
    std::string target = standIn ? config::Text(info, config::kGiTarget) : std::string();
    frame::TracedFree(info);
    if (!standIn) {
      frame::CopyText(out, n.c_str(), kGatewayNameSize);
      return;
    }
    visited.push_back(n);
    n = target;
  }
}

void GetDirectoryOfMessageInQueue(char* folder, const ZAS& zas) {
  QueueTrail trail;
  LocateInOutputQueue(folder, zas, trail);
}

void LocateInOutputQueue(char* folder, const ZAS& zas, QueueTrail& trail) {
  const std::uint32_t id = CisloZasilkyOf(zas);
  frame::TraceLine(4, "* GetDirectoryOfMessageInQueue in for %8.8X, P->Adresat.DruhUcastnika=%c\n",
                   static_cast<unsigned>(id), zas.Adresat.DruhUcastnika);
  folder[0] = '\0';
  const std::string q = OutputQueue();
  // The number goes to both the trail and the trace: 2 parked, 6 the name from SubfolderName, 3
  // the alias or default name, 4 any subfolder. As 5 means either the queue itself or no result, a
  // caller must also look at the folder text.
  auto give = [&](const std::string& f, int line) {
    frame::CopyText(folder, f.c_str(), frame::kPathSize);
    trail.step = line;
    frame::TraceLine(4, "* GetDirectoryOfMessageInQueue out %d %8.8X\n", line, static_cast<unsigned>(id));
  };
  if (q.empty()) {
    give("", 5);
    return;
  }
  // For a parked consignment only the parked folder is tried; when the header is not there the
  // result is empty and the other places are not searched.
  if (zas.Priznaky & ZAS_FLAG_PARKED) {
    char parked[frame::kPathSize];
    QueueFolder(parked, q, {kParkedName});
    give(parked[0] && HoldsHeader(parked, zas) ? parked : "", 2);
    return;
  }
  if (HoldsHeader(q, zas)) {
    give(q, 5);
    return;
  }
  bool fromGem = false;
  std::string s = SubfolderName(zas, fromGem);
  // The trail keeps the name even when no folder is found under it.
  frame::CopyText(trail.subfolder, s.c_str(), sizeof trail.subfolder);
  trail.fromGem = fromGem;
  if (fromGem) {
    std::string f = FindIn(q, s, zas);
    if (!f.empty()) {
      give(f, 6);
      return;
    }
    char alias[kGatewayNameSize];
    ResolveGatewayAlias(alias, s.c_str());
    frame::CopyText(trail.alias, alias, sizeof trail.alias);
    // An unresolved alias is empty, which skips the next search and leads straight to the one over
    // all subfolders.
    s = alias;
  }
  if (!s.empty()) {
    std::string f = FindIn(q, s, zas);
    if (!f.empty()) {
      give(f, 3);
      return;
    }
  }
  std::string f = FindIn(q, "*", zas);
  give(f, f.empty() ? 5 : 4);
}

int GetAdrByMessageType(char* folder, std::uint8_t& commonKey, std::uint8_t& plain, std::uint8_t type,
                        const ZAS* zas, const void* queueRecord) {
  const unsigned id = zas ? static_cast<unsigned>(CisloZasilkyOf(*zas)) : 0u;
  frame::TraceLine(4, "* GetAdrByMessageType in for %8.8X\n", id);
  // The common key and coded content are the default; the support folder turns off the first and a
  // caller's folder sets plain.
  commonKey = 1;
  plain = 0;
  folder[0] = '\0';
  switch (type) {
    case kTypeSupport:
      commonKey = 0;
      frame::CopyText(folder, frame::Session().SupportPath, frame::kPathSize);
      break;
    case kTypeUnsorted:
      QueueFolder(folder, GatewayPath(), {kUnsortedName});
      break;
    case kTypeCallerFolder: {
      if (!queueRecord) {
        frame::TraceLine(4, "* GetAdrByMessageType out bad end for %8.8X\n", id);
        return kTypeNotAccepted;
      }
      char text[256];
      // The buffer takes the longest short string, 255 characters, and the closing zero.
      frame::ShortToC(text, static_cast<const std::uint8_t*>(queueRecord) + kQueueRecordFolder);
      QueueFolder(folder, text, {});
      plain = 1;
      break;
    }
    case kTypeOutputQueue:
      if (!zas) return kTypeNotAccepted;
      // The status is 0 even when the consignment is not found. The caller then gets an empty
      // folder and notices only when it looks for a file there.
      GetDirectoryOfMessageInQueue(folder, *zas);
      break;
    case kTypeWorkQueue:
      QueueFolder(folder, GatewayPath(), {kWorkQueueName});
      break;
    case kTypeParked:
      QueueFolder(folder, GatewayPath(), {kOutputQueueName, kParkedName});
      break;
    default:
      frame::TraceLine(4, "* GetAdrByMessageType out bad end for %8.8X\n", id);
      return kTypeNotAccepted;
  }
  frame::TraceLine(4, "* GetAdrByMessageType out o.k. for %8.8X\n", id);
  return 0;
}

}  // namespace zv::consign
