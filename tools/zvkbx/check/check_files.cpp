#include "check/check_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "codedfile/scrambler.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "frame/strings.h"
#include "frame/wait_lock.h"
#include "host_errors.h"
#include "platform/platform.h"
#include "views.h"

namespace zvtool::check {

namespace platform = zv::platform;
namespace cf = zv::codedfile;

namespace {

constexpr std::uint32_t kPiece = 1u << 20;
// Most files of a post office are smaller.
constexpr std::size_t kFirstRead = 8192;
constexpr std::uint32_t kCodedPiece = 65535;  // the coded store's largest read
// A writer met by the first pass usually finishes within this pause.
constexpr std::uint32_t kSecondLookMs = 10;

std::uint8_t g_coding[17] = {};
std::int32_t g_key = -1;

std::uint64_t Digest(const std::string& s) {
  return std::hash<std::string>{}(s) | 1;  // never 0, the mark of a missing file
}

void UseKey(std::int32_t key) {
  if (key == g_key) return;
  cf::SetDeCodingStr(g_coding, key);
  g_key = key;
}

struct Handle {
  int h;
  explicit Handle(int handle) : h(handle) {}
  ~Handle() {
    if (h >= 0) platform::Close(h);
  }
};

Got Missing(const std::string& path, int err) {
  if (err == platform::kErrNoEnt) return LeadsOutside(path) ? Got::kOutside : Got::kMissing;
  return Got::kUnreadable;
}

}  // namespace

std::vector<Entry> List(Report& r, const std::string& folder, bool* ok) {
  std::vector<Entry> out;
  platform::FindData fd;
  std::intptr_t h = platform::FindFirst((folder + "*").c_str(), fd);
  if (ok) *ok = h >= 0;
  if (h < 0) return out;
  std::set<std::string> names;
  do {
    if (std::strcmp(fd.name, ".") == 0 || std::strcmp(fd.name, "..") == 0) continue;
    out.push_back({fd.name, (fd.attrib & platform::kAttrSubdir) != 0, fd.size});
    names.insert(fd.name);
  } while (platform::FindNext(h, fd) == 0);
  platform::FindClose(h);
  // Links the listing left out: only their names are looked at. Names
  // that are neither files nor folders (FIFOs, sockets, devices, or links
  // to them) are reported and left out: the platform refuses to open them.
  std::string host;
  if (!platform::HostPath(folder.c_str(), host)) return out;
  std::error_code ec;
  std::set<std::string> special;
  for (std::filesystem::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code sec;
    if (!names.count(name)) {
      if (it->is_symlink(sec) && LeadsOutside(folder + name)) r.Add(folder + name, -1, Kind::kSuspicious, kLeadsOut);
    } else if (const auto type = it->status(sec).type(); !sec && type != std::filesystem::file_type::regular &&
                                                          type != std::filesystem::file_type::directory) {
      special.insert(name);
      r.Add(folder + name, -1, Kind::kSuspicious, kNotAFile);
    }
  }
  if (!special.empty())
    out.erase(std::remove_if(out.begin(), out.end(), [&](const Entry& e) { return special.count(e.name) > 0; }),
              out.end());
  return out;
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && zv::frame::CompareTextN(a.c_str(), b.c_str(), a.size()) == 0;
}

std::vector<NameOnDisk> ListOnce(const std::string& folder, std::set<FolderId>& seen) {
  std::vector<NameOnDisk> entries;
  platform::FileStatus st;
  if (platform::Stat(folder.c_str(), st) != 0 || !st.is_dir) return entries;
  if (!seen.insert({st.device, st.file_number}).second) return entries;
  platform::FindData d;
  const std::intptr_t s = platform::FindFirst((folder + "*").c_str(), d);
  if (s < 0) return entries;
  do {
    if (std::strcmp(d.name, ".") == 0 || std::strcmp(d.name, "..") == 0) continue;
    entries.push_back({folder, d.name, (d.attrib & platform::kAttrSubdir) != 0});
  } while (platform::FindNext(s, d) == 0);
  platform::FindClose(s);
  return entries;
}

bool IsFolder(const std::string& path) {
  platform::FileStatus st;
  return platform::Stat(path.c_str(), st) == 0 && st.is_dir;
}

bool HexDigits(const std::string& s) {
  if (s.empty() || s.size() > 8) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsSIdentifier(const std::string& id) {
  std::uint8_t s[256];
  return zv::frame::StartsSNotM(zv::frame::strC2Pascal(s, id.c_str())) != 0;
}

std::int32_t MailboxKey(const std::string& name) {
  std::uint8_t field[9] = {};
  std::size_t n = std::min<std::size_t>(name.size(), 8);
  field[0] = static_cast<std::uint8_t>(n);
  std::memcpy(field + 1, name.data(), n);
  return static_cast<std::int32_t>(zv::consign::ParticipantNumber(field));
}

std::string Folded(std::string name) {
  for (char& c : name) c = zv::frame::LowerChar(c);
  return name;
}

bool LeadsOutside(const std::string& path) {
  std::string host;
  if (!platform::HostPath(path.c_str(), host)) return false;
  std::error_code ec;
  std::filesystem::path sofar;
  for (const auto& part : std::filesystem::path(host)) {
    sofar /= part;
    if (std::filesystem::is_symlink(sofar, ec)) return true;
  }
  return false;
}

const char* NotReadText(Got g) {
  switch (g) {
    case Got::kOutside: return kLeadsOut;
    case Got::kFolder: return "a folder, not a file";
    case Got::kTooLarge: return "larger than 64 MiB, more than any file of its kind holds; not read";
    default: return "cannot be read";
  }
}

namespace {

Got OpenFailed(Pass& p, const std::string& path) {
  p.seen[path] = 0;
  const int err = platform::Error();
  // The platform refuses to open a folder as a file.
  if (err == platform::kErrAccess && IsFolder(path)) return Got::kFolder;
  return Missing(path, err);
}

}  // namespace

Got Pass::Read(const std::string& path, std::string& out, bool askLock, std::size_t most, std::int64_t* length) {
  out.clear();
  NoteReading(path);
  Handle f(platform::Open(path.c_str(), platform::kOpenRead | platform::kOpenBinary));
  if (f.h < 0) return OpenFailed(*this, path);
  if (askLock) writer = platform::LockedFrom(f.h, 0, zv::frame::kLockToTheEnd) >= 0 || writer;
  const std::int64_t size = platform::Size(f.h);
  if (length) *length = size;
  if (size > static_cast<std::int64_t>(most) && !length) {
    seen[path] = static_cast<std::uint64_t>(size);
    return Got::kTooLarge;
  }
  // The length is the status's; the reading stops at `most` whatever the
  // file turns out to hold.
  std::size_t got = 0;
  out.resize(std::min<std::size_t>(most, kFirstRead));
  for (;;) {
    if (got == out.size()) {
      if (got >= most) break;
      out.resize(std::min(most, out.size() * 2));
    }
    std::uint32_t want = static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - got, kPiece));
    int n = platform::Read(f.h, out.data() + got, want);
    if (n < 0) return Got::kUnreadable;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  seen[path] = Digest(out) ^ static_cast<std::uint64_t>(size) << 1;
  ++files;
  bytes += got;
  return Got::kFile;
}

Got Pass::Measure(const std::string& path, std::uint8_t type, std::int32_t key, std::int64_t& length,
                  std::string& why) {
  why.clear();
  length = 0;
  NoteReading(path);
  platform::FileStatus st;
  {
    Handle f(platform::Open(path.c_str(), platform::kOpenRead | platform::kOpenBinary));
    if (f.h < 0) return OpenFailed(*this, path);
    if (platform::FStat(f.h, st) != 0) return Got::kUnreadable;
  }
  seen[path] = (static_cast<std::uint64_t>(st.size) << 20 ^ static_cast<std::uint64_t>(st.mtime)) | 1;
  ++files;
  length = st.size;
  if (!cf::IsUsableType(type)) {
    why = "coding type " + std::to_string(type) + " is none of the system's";
    return Got::kFile;
  }
  if (cf::IsStreamType(type) || type == cf::kTypePlain) return Got::kFile;
  UseKey(key);
  int h = cf::CodedOpen(0, type, path.c_str(), cf::kFlagsRead);
  if (h < 0) {
    why = "cannot be opened through the coded file store";
    return Got::kFile;
  }
  length = cf::CodedSize(h);
  cf::CodedClose(h);
  return Got::kFile;
}

Got Pass::ReadCoded(const std::string& path, std::uint8_t type, std::int32_t key, std::string& plain,
                    std::string& why) {
  Got g = Read(path, plain);
  if (g != Got::kFile) return g;
  why.clear();
  if (!cf::IsUsableType(type)) {
    why = "coding type " + std::to_string(type) + " is none of the system's";
    return g;
  }
  if (type == cf::kTypePlain) return g;
  UseKey(key);
  if (cf::IsStreamType(type)) {
    const cf::KeySet& set = cf::DeCodingSet();
    const std::uint8_t* s = type == cf::kTypeScramble ? set.BuiltStr : set.MixedStr;
    if (s[0] != 0)
      cf::UnscrambleBytes(reinterpret_cast<std::uint8_t*>(plain.data()), static_cast<std::uint32_t>(plain.size()), 0, s);
    return g;
  }
  // Block files: the coded store knows their final block.
  int h = cf::CodedOpen(0, type, path.c_str(), cf::kFlagsRead);
  if (h < 0) {
    why = "cannot be opened through the coded file store";
    return g;
  }
  plain.clear();
  char buf[kCodedPiece];
  for (;;) {
    std::int32_t n = cf::CodedRead(h, buf, sizeof buf);
    if (n < 0) {
      why = "does not decode as a block file (DES, coding type " + std::to_string(type) + ")";
      break;
    }
    if (n == 0) break;
    plain.append(buf, static_cast<std::size_t>(n));
    if (plain.size() > kMostWhole) break;  // grown since it was read plainly
  }
  cf::CodedClose(h);
  return g;
}

void RunChecked(Report& r, const std::string& file, const std::function<void(Pass&)>& body) {
  Pass first;
  body(first);
  r.files += first.files;
  r.bytes += first.bytes;
  if (first.findings.empty()) return;
  platform::SleepMs(kSecondLookMs);
  Pass second;
  body(second);
  if (second.findings.empty()) return;
  if (first.writer || second.writer || first.seen != second.seen) {
    r.Add(file, -1, Kind::kBusy, "changed while it was read, twice (a writer at work); last seen: " +
                                     second.findings.front().what);
    return;
  }
  r.findings.insert(r.findings.end(), second.findings.begin(), second.findings.end());
}

void SetCodingString(const std::uint8_t* gem) {
  namespace config = zv::config;
  std::memset(g_coding, 0, sizeof g_coding);
  std::size_t n = config::Length(gem, config::kGemCodingStr);
  g_coding[0] = static_cast<std::uint8_t>(n);
  std::memcpy(g_coding + 1, config::ShortAt(gem, config::kGemCodingStr) + 1, n);
  g_key = -1;
}

void UnscrambleImage(std::string& data, std::int32_t key) {
  UseKey(key);
  const std::uint8_t* s = cf::DeCodingSet().BuiltStr;
  if (s[0] != 0)
    cf::UnscrambleBytes(reinterpret_cast<std::uint8_t*>(data.data()), static_cast<std::uint32_t>(data.size()), 0, s);
}

}  // namespace zvtool::check
