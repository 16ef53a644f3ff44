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

#include <cstdint>
#include <functional>
#include <map>
#include <string>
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
// to `r` as suspicious.
std::vector<Entry> List(Report& r, const std::string& folder, bool* ok = nullptr);
// A name in lower case (ASCII letters), for looking names up as the file
// server does, in any letter case.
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

enum class Got { kFile, kMissing, kFolder, kOutside, kUnreadable };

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
  // without locking (a writer at work, when one does).
  Got Read(const std::string& path, std::string& bytes, bool askLock = false);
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
