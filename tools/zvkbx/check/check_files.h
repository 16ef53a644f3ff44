// Reading a live post office for `zvkbx check`: read-only, lock-free, and
// only through the platform's path resolution, which does not follow a
// link out of the mapped folders (such a name reads as missing; the check
// tells it apart and does not look behind it).
//
// Other programs keep writing while the check reads. A check of one subject
// (a consignment, a change log, a directory) is therefore a pass that
// records what it read; when the pass finds problems it is run again once.
// A second pass without problems means the first one met a writer midway;
// a second pass with problems over the same bytes is believed; one over
// other bytes, or one that saw a writer's lock, reports the subject as busy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check/check_report.h"

namespace zvtool::check {

// One entry of a folder listing.
struct Entry {
  std::string name;
  bool folder = false;
  std::uint32_t size = 0;
};
// The entries of `folder` (with its final backslash), "." and ".." left out;
// `ok` false when the folder cannot be listed. The platform's listing
// leaves out links that lead out of the post office; each of them is added
// to `r` as suspicious, and so is each FIFO, socket or device, which is
// left out too.
std::vector<Entry> List(Report& r, const std::string& folder, bool* ok = nullptr);
// One name of a folder as the folder search gives it.
struct NameOnDisk {
  std::string folder;  // Windows form, with its final backslash
  std::string name;    // as on disk
  bool is_folder = false;
};
// A folder by its device and file number.
using FolderId = std::pair<std::uint64_t, std::uint64_t>;
// The names in `folder` (Windows form, final backslash) as the folder
// search gives them, "." and ".." left out; none when `folder` is no folder
// or one already in `seen`, which it joins: a walk of a tree lists each
// folder once, also where links lead to it again.
std::vector<NameOnDisk> ListOnce(const std::string& folder, std::set<FolderId>& seen);
// A name in lower case (ASCII letters), for looking names up as the file
// server does, in any letter case; also the name a lower-case drive asks
// for.
std::string Folded(std::string name);
// Whether two names or paths are the same in any letter case, as the file
// server compares them.
bool SameText(const std::string& a, const std::string& b);
// Whether `path` (Windows form) leads to an existing folder.
bool IsFolder(const std::string& path);
// Whether `s` is 1 to 8 hexadecimal digits (a user's mailbox folder).
bool HexDigits(const std::string& s);
// Whether `id` is an S identifier (S, then not M): a named mailbox.
bool IsSIdentifier(const std::string& id);
// The key number of a mailbox's files: its folder name read as the owner's
// identifier, as the programs read a participant's identifier.
std::int32_t MailboxKey(const std::string& name);

// What a link leading out of the post office is reported with.
inline constexpr const char* kLeadsOut = "a link leading out of the post office; not followed";
// What a FIFO, socket or device (or a link to one) is reported with.
inline constexpr const char* kNotAFile = "neither a file nor a folder (a FIFO, socket or device); not read";

enum class Got { kFile, kMissing, kFolder, kOutside, kUnreadable, kTooLarge };
// The most the check reads of one file whole; no file of the system that
// is read whole comes near it. A larger file is not read (kTooLarge).
inline constexpr std::size_t kMostWhole = std::size_t{64} << 20;
// The finding's text for a file that is there but not read.
const char* NotReadText(Got g);

// Whether `path` names a link that leads out of the post office (the
// platform answers "missing" for it).
bool LeadsOutside(const std::string& path);

struct Pass {
  std::vector<Finding> findings;
  std::map<std::string, std::uint64_t> seen;  // what each file read held (a digest; 0 missing)
  bool writer = false;                        // a writer's lock was seen
  std::uint64_t files = 0, bytes = 0;
  void Add(const std::string& file, std::int64_t offset, Kind kind, const std::string& what) {
    findings.push_back({file, offset, kind, what});
  }
  // Reads the whole file into `bytes`, plainly. With `askLock`, asks first
  // whether another program holds a lock on it from its start to the end,
  // without locking (a writer at work, when one does). At most `most`
  // bytes are read: a longer file gives kTooLarge, unless `length` is
  // given, which then receives the file's length while `bytes` holds its
  // first `most` bytes. Memory follows `most`, never what the file claims.
  Got Read(const std::string& path, std::string& bytes, bool askLock = false, std::size_t most = kMostWhole,
           std::int64_t* length = nullptr);
  // The logical length of a file of coding type `type` (key number `key`)
  // from its status, without reading it (a block file: its final block).
  // False `why` when the coded store cannot open it.
  Got Measure(const std::string& path, std::uint8_t type, std::int32_t key, std::int64_t& length, std::string& why);
  // Reads it and decodes it as a file of coding type `type` under the key
  // number `key` (of the post office's coding string); false with
  // `why` when it does not decode.
  Got ReadCoded(const std::string& path, std::uint8_t type, std::int32_t key, std::string& plain, std::string& why);
};

// Runs the check `body` of one subject (named by `file` when it is busy)
// as described above and adds what it found to the report.
void RunChecked(Report& r, const std::string& file, const std::function<void(Pass&)>& body);

// The post office's coding string (a short string) from the session's
// extended GEM record, set once by the walker.
void SetCodingString(const std::uint8_t* gem);
// Decodes a whole-file image of coding type 0 under key number `key`.
void UnscrambleImage(std::string& data, std::int32_t key);

}  // namespace zvtool::check
