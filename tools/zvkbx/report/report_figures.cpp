/*
 * Collects the figures of a post office into one Figures value and turns that value into a JSON
 * document. Gather runs the check first, then loads the GEM record of the start-up folder and
 * hands the same Figures from helper to helper, each filling its own part. The registry has to
 * come before the mailboxes, because it fills the map of owners they look their names up in. The
 * Gather helpers return no status: what cannot be read is left out or counted apart. FiguresJson
 * works from the finished Figures alone and reads no files.
 */
#include "report/report_figures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "archive/archive_reader.h"
#include "changelog/change_log.h"
#include "check/check_files.h"
#include "codedfile/password_seal.h"
#include "config/emi_file.h"
#include "config/gem_record.h"
#include "consign/identifiers.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "delivery/letter_info.h"
#include "delivery/listing.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/times.h"
#include "office_text.h"
#include "platform/platform.h"
#include "users/address_directory.h"
#include "users/user_registry.h"
#include "views.h"
#include "writers/registry_writer.h"
#include "zas_json.h"
#include "zvkbx/frame.h"

namespace zvtool::report {

namespace config = zv::config;
namespace consign = zv::consign;
namespace frame = zv::frame;
namespace platform = zv::platform;
namespace users = zv::users;
using check::Entry;
using check::Got;
using check::Pass;

namespace {

// The text of one folder of the record with a final backslash, ready to have a name appended. A
// folder that is not set stays empty, because the callers test for an empty text to skip it.
std::string Folder(const std::uint8_t* ext, config::Folder which) {
  const std::string path = config::FolderText(ext, which);
  return path.empty() ? path : WithBackslash(path);
}

// Folds with the library's own UpperChar. Identifiers pass through here before they are used as
// map keys, so "ab" in a file and "AB" on disk meet.
std::string Upper(std::string s) {
  for (char& c : s) c = frame::UpperChar(c);
  return s;
}

// The entries of a folder, "." and ".." left out. The platform's listing
// leaves out links that lead out of the post office; the check names
// them, the figures only pass them by.
std::vector<Entry> Listing(const std::string& folder) {
  std::vector<Entry> out;
  platform::FindData fd;
  const std::intptr_t h = platform::FindFirst((folder + "*").c_str(), fd);
  // A folder that cannot be listed gives the same empty result as an empty one.
  if (h < 0) return out;
  do {
    if (std::strcmp(fd.name, ".") == 0 || std::strcmp(fd.name, "..") == 0) continue;
    out.push_back({fd.name, (fd.attrib & platform::kAttrSubdir) != 0, fd.size});
  } while (platform::FindNext(h, fd) == 0);
  platform::FindClose(h);
  return out;
}

// Up to `count` bytes of a file from `at` (negative: that far before its
// end) into `out`; false when it cannot be opened or read. Bounded reads:
// a file claims nothing here.
bool ReadPiece(const std::string& path, std::int64_t at, std::size_t count, std::string& out) {
  out.clear();
  const int h = platform::Open(path.c_str(), platform::kOpenRead | platform::kOpenBinary);
  if (h < 0) return false;
  bool ok = true;
  // A negative `at` is turned into an offset from the start: -10 in a file of 100 bytes becomes
  // 90. A file shorter than the distance asked for fails instead of being read from its start.
  if (at < 0) {
    platform::FileStatus st;
    ok = platform::FStat(h, st) == 0 && !st.is_dir && st.size + at >= 0;
    at = ok ? st.size + at : 0;
  }
  if (ok && at > 0) ok = platform::Seek(h, at, platform::kSeekSet) == at;
  out.resize(count);
  std::size_t got = 0;
  // A read may give fewer bytes than asked, so it is repeated until the count is reached or the
  // file ends. The end of the file is no failure: the result is true with a shorter `out`, and
  // callers that need a whole record must test the size.
  while (ok && got < count) {
    const int n = platform::Read(h, out.data() + got, static_cast<std::uint32_t>(count - got));
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  platform::Close(h);
  out.resize(got);
  return ok;
}

// What a folder of consignments holds: its headers decoded with the
// folder's key (letter templates and listings left out, as the check
// does), and the bytes of every file of a header's base name.
struct Held {
  std::uint64_t bytes = 0;
  std::vector<ZAS> headers;     // the headers read whole
  std::uint64_t undecoded = 0;  // cut or unreadable headers
};

// Works in two passes over one listing. The first adds up the sizes by base name and notes the
// names; the second picks the headers. They cannot be one pass, since a header may be listed
// before the other files of its consignment. `path` must end with a backslash, and subfolders are
// not entered.
Held ReadFolder(const std::string& path, std::int32_t key, bool mailbox) {
  Held held;
  const std::vector<Entry> listing = Listing(path);
  std::map<std::string, std::uint64_t> bytesOfStem;
  std::set<std::string> names;
  for (const Entry& e : listing) {
    if (e.folder) continue;
    const std::string folded = check::Folded(e.name);
    names.insert(folded);
    // The base name ends at the first dot, so "abc.x" with 10 bytes and "abc.y" with 20 give 30
    // for "abc".
    bytesOfStem[folded.substr(0, folded.find('.'))] += e.size;
  }
  std::string raw;
  for (const Entry& e : listing) {
    // The length test comes first because the last four characters are cut off below, and a base
    // name must be left over.
    if (e.folder || e.name.size() <= 4) continue;
    const std::string folded = check::Folded(e.name);
    if (folded.compare(folded.size() - 4, 4, consign::kExtHeader) != 0) continue;
    const std::string stem = folded.substr(0, folded.size() - 4);
    // In a mailbox, a header with a listing of the same base name beside it is left out, as is the
    // letter template. Neither adds to the bytes or to the counts.
    if (mailbox && (folded == zv::delivery::kLetterTemplateName ||
                    names.count(stem + "." + zv::delivery::kListingExt)))
      continue;
    // The bytes are added before the header is read, so a consignment with a damaged header still
    // counts with its full size.
    held.bytes += bytesOfStem[stem];
    if (!ReadPiece(path + e.name, 0, consign::kZasSize, raw) || raw.size() < consign::kZasSize) {
      ++held.undecoded;
      continue;
    }
    // The image is unscrambled in place with the folder's key and must be so before it is copied
    // into the structure, whose fields would otherwise be meaningless.
    check::UnscrambleImage(raw, key);
    held.headers.emplace_back();
    std::memcpy(&held.headers.back(), raw.data(), sizeof(ZAS));
  }
  return held;
}

// Adds the figures of one queue folder. Headers that could not be read count as consignments and
// as undated, but they have no age and so appear in no bucket and never as stuck.
void GatherQueue(Figures& f, const std::string& queue, const std::string& path) {
  QueueFigures q;
  q.queue = queue;
  q.path = FromOfficeText(path);
  const Held held = ReadFolder(path, 0, false);
  q.bytes = held.bytes;
  q.consignments = held.headers.size() + held.undecoded;
  q.undated = held.undecoded;
  for (const ZAS& z : held.headers) {
    // A header with no time of creation gets the same -1 as one whose time cannot be converted,
    // and both are counted as undated.
    const std::time_t made = z.Vytvoreno ? frame::PackedToTime(z.Vytvoreno) : -1;
    if (made == -1) {
      ++q.undated;
      continue;
    }
    // The packed values are compared by the times they stand for; the packed form itself is what
    // is kept. Zero means that none has been taken yet.
    if (!q.oldest || frame::PackedToTime(q.oldest) > made) q.oldest = z.Vytvoreno;
    if (!q.newest || frame::PackedToTime(q.newest) < made) q.newest = z.Vytvoreno;
    // Whole hours, rounded down: 5400 seconds are 1 hour. A time of creation later than now gives
    // 0, not a negative age.
    const std::int64_t hours = f.now > made ? (f.now - made) / 3600 : 0;
    std::size_t bucket = 0;
    while (bucket + 1 < kAgeBucketCount && hours >= kAgeBucketHours[bucket + 1]) ++bucket;
    ++q.ages[bucket];
    // The limit itself counts: with a limit of 24, a consignment of 24 full hours is stuck and one
    // of 23 is not. This is separate from the buckets, whose bounds do not depend on the option.
    if (hours >= f.options.stuckHours) ++q.stuck;
  }
  f.queues.push_back(q);
}

// Adds the figures of one mailbox folder. The folder's name serves twice: it gives the key for the
// headers and, in upper case, the entry in `owners`. Without such an entry the owner stays empty.
void GatherMailbox(Figures& f, const std::string& path, const std::string& name,
                   const std::map<std::string, std::string>& owners) {
  MailboxFigures m;
  m.path = FromOfficeText(path);
  m.id = FromOfficeText(name);
  if (auto it = owners.find(Upper(name)); it != owners.end()) m.owner = it->second;
  const Held held = ReadFolder(path, check::MailboxKey(name), true);
  m.consignments = held.headers.size() + held.undecoded;
  m.bytes = held.bytes;
  // Adds 1 for each header with the read bit clear. Headers that could not be read are in the
  // count of consignments but not in this one.
  for (const ZAS& z : held.headers) m.unread += (z.Priznaky & kReadBit) == 0;
  // The last whole record: a torn one at the end is left out.
  const std::string cha = path + zv::changelog::kRecordFileName;
  // The division drops a torn tail: three whole records and a few bytes more give the start of the
  // third. The test for at least one whole record keeps the offset from going negative, which
  // ReadPiece would take as a distance from the end.
  platform::FileStatus st;
  std::string record;
  if (platform::Stat(cha.c_str(), st) == 0 && !st.is_dir && st.size >= zv::changelog::kRecordSize &&
      ReadPiece(cha, st.size / zv::changelog::kRecordSize * zv::changelog::kRecordSize - zv::changelog::kRecordSize,
                zv::changelog::kRecordSize, record) &&
      record.size() == zv::changelog::kRecordSize) {
    const auto* r = reinterpret_cast<const std::uint8_t*>(record.data());
    m.changed = true;
    // The record starts with three little-endian numbers of 4 bytes, at 0, 4 and 8, followed by
    // one of 2 bytes at 12.
    m.changeId = frame::GetLE32(r);
    m.changeTime = frame::GetLE32(r + 4);
    m.changeMessage = frame::GetLE32(r + 8);
    m.change = frame::GetLE16(r + 12);
  }
  f.mailboxes.push_back(m);
}

// The identifiers of pkbx.usr, unsealed; records that do not unseal to
// hexadecimal digits are left out (the check reports them).
std::set<std::uint32_t> RegisteredUsers(const std::string& start, std::uint64_t& records) {
  // `records` counts the whole records by the file's size, while the set holds just the
  // identifiers that could be read, once each. The two can therefore differ. A missing file gives
  // 0 and an empty set.
  std::set<std::uint32_t> out;
  Pass pass;
  std::string b;
  records = 0;
  if (pass.Read(start + users::kUserListFile, b) != Got::kFile) return out;
  records = b.size() / users::kUsrRecordSize;
  for (std::size_t at = 0; at + users::kUsrRecordSize <= b.size(); at += users::kUsrRecordSize) {
    std::uint8_t id[9];
    std::memcpy(id, b.data() + at + users::kUsrSealedID.offset, sizeof id);
    // The field is a length byte and up to 8 characters. A greater length would reach past the 9
    // bytes copied, so it is refused before anything uses it.
    if (id[0] > 8) continue;
    zv::codedfile::UnscrambleText(id);
    const std::string text(reinterpret_cast<const char*>(id + 1), id[0]);
    // The set holds numbers, not texts, so the case of the digits does not matter: "0000001A" and
    // "0000001a" are both 26.
    if (check::HexDigits(text)) out.insert(frame::HexToNumber(text.c_str()));
  }
  return out;
}

// The entries of one of the two user files, chosen by `ses`. A file that is not there gives an
// empty list, the same as a file without entries.
std::vector<SUserEntry> SUserEntries(const std::string& start, bool ses) {
  std::vector<SUserEntry> entries;
  Pass pass;
  std::string b;
  if (pass.Read(start + users::SUserFile(ses), b) == Got::kFile) ParseSUserFile(b, entries);
  return entries;
}

// Takes the count from the header of the index file and does not count the entries themselves. A
// missing file, or one too short for the header, gives 0.
std::uint64_t DirectoryEntries(const std::string& start, const users::DirectoryFiles& d) {
  Pass pass;
  std::string b;
  if (pass.Read(start + d.index, b) != Got::kFile || b.size() < users::kDirIndexHeaderSize) return 0;
  return config::Get(reinterpret_cast<const std::uint8_t*>(b.data()), users::kDirIndexCount);
}

// Packs the local date into a DOS date word: the years since 1980 from bit 9 up, the month from
// bit 5, the day below. The first day of 1980 is 0 + 32 + 1 = 33, so 0 is free to mean no date.
// Seven bits for the year end at 1980 + 127 = 2107.
std::uint16_t DateWordOf(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  return static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// The day `back` days before the day of `now`, as a DOS date word (0
// outside the DOS calendar). Noon, so that a change of summer time never
// moves the day.
std::uint16_t DayBefore(std::time_t now, int back) {
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_hour = 12;
  tm.tm_min = tm.tm_sec = 0;
  // The day of the month may drop to 0 or below; mktime carries it into the month before. Day 1
  // less 2 is -1, the last day but one of the previous month.
  tm.tm_mday -= back;
  // Lets mktime find out whether summer time holds on the new day, instead of keeping the setting
  // of `now`.
  tm.tm_isdst = -1;
  return DateWordOf(std::mktime(&tm));
}

// Fills one row for each day of the span, oldest first, and adds the archive volumes to the row of
// their date. The rows are made before the folder is looked at, so an office without an archive
// still shows its days, with zeros.
void GatherArchive(Figures& f, const std::string& folder) {
  std::map<std::uint16_t, DayFigures*> byDate;
  // With 3 days asked for, `back` runs 2, 1, 0: the span ends with today and includes it.
  for (int back = f.options.days - 1; back >= 0; --back) {
    const std::uint16_t date = DayBefore(f.now, back);
    if (!date || byDate.count(date)) continue;
    f.days.push_back({date, 0, 0, 0, 0});
  }
  // The map points into the vector, so it is filled after the last push_back; a vector that grows
  // later would move its elements and leave the pointers dangling.
  for (DayFigures& d : f.days) byDate[d.date] = &d;
  if (folder.empty()) return;
  consign::SetFolderDeCodingKey(1);
  for (const archive::VolumeFiles& files : archive::AllVolumes(folder)) {
    auto it = byDate.find(files.date);
    // Volumes of other days are just counted; they are not opened, which keeps the work bound to
    // the span.
    if (it == byDate.end()) {
      ++f.volumesOutside;
      continue;
    }
    DayFigures& d = *it->second;
    // The part is counted before it is opened, so one that cannot be opened still shows, without
    // members.
    ++d.parts;
    archive::Volume v;
    std::string why;
    if (!archive::OpenVolume(files, v, why) || v.index < 0 || v.data < 0) continue;
    for (const archive::Entry& e : archive::ReadIndex(v, archive::SettledIndexEnd(v))) {
      // Index entries that carry an identifier are not counted as members.
      if (e.identifier) continue;
      ++d.members;
      archive::MemberHeader h;
      // The member has been counted already; when its header cannot be read, its sizes are missing
      // from both sums, so the ratio stays one of like with like.
      if (!archive::ReadMemberHeader(v, e.offset, h)) continue;
      d.before += h.original;
      d.after += h.stored;
    }
  }
}

// Counts the registered users and directory entries, then compares users with mailbox folders in
// both directions, once for each kind of mailbox. It also fills `owners`, which GatherMailbox
// needs later. The two listings come from the caller, so the folders are not read again.
void GatherRegistry(Figures& f, const std::string& start, const std::string& post, const std::string& boxes,
                    const std::vector<Entry>& inPost, const std::vector<Entry>& inBoxes,
                    std::map<std::string, std::string>& owners) {
  const std::set<std::uint32_t> registered = RegisteredUsers(start, f.users);
  const std::vector<SUserEntry> acc = SUserEntries(start, false), ses = SUserEntries(start, true);
  f.accEntries = acc.size();
  f.sesEntries = ses.size();
  // Keyed by number, as the registered users are, so the name can be found from the identifier's
  // value.
  std::map<std::uint32_t, std::string> accName;
  for (const SUserEntry& e : acc) {
    const std::string name = FromOfficeText(e.full_name.empty() ? e.name : e.full_name);
    // emplace keeps an entry that is there already. The ACC entries are added first, so their name
    // wins over a SES entry with the same identifier.
    owners.emplace(Upper(e.id), name);
    if (check::HexDigits(e.id)) accName.emplace(frame::HexToNumber(e.id.c_str()), name);
  }
  std::map<std::string, std::string> sesName;
  for (const SUserEntry& e : ses) {
    const std::string name = FromOfficeText(e.full_name.empty() ? e.name : e.full_name);
    owners.emplace(Upper(e.id), name);
    sesName.emplace(Upper(e.id), name);
  }
  f.x400 = DirectoryEntries(start, users::kX400Directory);
  f.mhs = DirectoryEntries(start, users::kGatewayDirectories[users::kMhsDirectory]);
  f.internet = DirectoryEntries(start, users::kGatewayDirectories[users::kInternetDirectory]);

  std::set<std::uint32_t> withBox;
  if (!post.empty())
    for (const Entry& e : inPost) {
      // Only folders named by a plain hexadecimal identifier are mailboxes here; the registry's
      // texts and the folder names are then compared as numbers.
      if (!e.folder || !check::HexDigits(e.name) || check::IsSIdentifier(e.name)) continue;
      const std::uint32_t user = frame::HexToNumber(e.name.c_str());
      withBox.insert(user);
      // User 1 is exempt here and in the loop below, so neither a mailbox without a record nor a
      // record without a mailbox is reported for it.
      if (user != 1 && !registered.count(user)) f.mailboxWithoutUser.push_back({Hex8(user), FromOfficeText(post + e.name + "\\")});
    }
  for (std::uint32_t u : registered)
    if (u != 1 && !withBox.count(u)) {
      auto it = accName.find(u);
      f.withoutMailbox.push_back({Hex8(u), it == accName.end() ? "" : it->second});
    }
  // The second comparison needs a mailbox folder of its own. When it is the post folder again, its
  // folders have been compared above and would be reported a second time by other rules.
  if (boxes.empty() || check::SameText(boxes, post)) return;
  // These mailboxes are matched by name in upper case, not by number, since any folder name is
  // accepted here.
  std::set<std::string> named;
  for (const Entry& e : inBoxes) {
    if (!e.folder) continue;
    named.insert(Upper(e.name));
    if (!sesName.count(Upper(e.name)))
      f.mailboxWithoutUser.push_back({FromOfficeText(e.name), FromOfficeText(boxes + e.name + "\\")});
  }
  for (const auto& [id, name] : sesName)
    if (!named.count(id)) f.withoutMailbox.push_back({FromOfficeText(id), name});
}

// Reads the counter of identifiers. The path is set even when the file is missing or shorter than
// 4 bytes; `counter` alone tells whether the value was read.
void GatherCounter(Figures& f, const std::string& post) {
  if (post.empty()) return;
  const std::string path = post + consign::kCounterFileName;
  f.counterPath = FromOfficeText(path);
  Pass pass;
  std::string b;
  if (pass.Read(path, b) != Got::kFile || b.size() < 4) return;
  f.counter = true;
  f.counterValue = frame::GetLE32(reinterpret_cast<const std::uint8_t*>(b.data()));
  platform::FileStatus st;
  if (platform::Stat(path.c_str(), st) == 0) f.counterMoved = st.mtime;
}

// The major number is in the upper 16 bits, the other two in a byte each: 0x00010203 gives
// "1.2.3".
std::string VersionText(std::uint32_t v) {
  return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

}  // namespace

// Local time as text. Zero means that no time was set and gives an empty text, which TimeOrNull
// turns into null in the document.
std::string TimeText(std::time_t t) {
  if (t == 0) return "";
  std::tm tm{};
  localtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
  return out;
}

// The size after as a share of the size before, rounded to three decimals: 3000 bytes stored as
// 1000 give 0.333. With nothing before there is no ratio, and -1 says so; a true ratio is never
// negative.
double Ratio(std::uint64_t before, std::uint64_t after) {
  if (before == 0) return -1;
  return std::round(static_cast<double>(after) / static_cast<double>(before) * 1000.0) / 1000.0;
}

// Three decimals in every case, so 0.5 is "0.500"; the -1 of Ratio becomes an empty text.
std::string RatioText(double ratio) {
  if (ratio < 0) return "";
  char out[32];
  std::snprintf(out, sizeof out, "%.3f", ratio);
  return out;
}

// Runs the check, then gathers the figures with a progress of its own. It can return early, when
// the check could not work or the GEM record does not load; `gathered` is then false, and the
// time, the library version and the check's result are set all the same. Either progress function
// reports on its own part of the work.
Figures Gather(const std::string& start, const Options& options, const check::Progress& checkProgress,
               const check::Progress& figuresProgress) {
  Figures f;
  f.options = options;
  f.now = std::time(nullptr);
  f.library = VersionText(zvkbxVersion());
  f.health = check::CheckOffice(start, checkProgress);
  f.start = FromOfficeText(f.health.start);
  if (!f.health.unable.empty()) return f;
  const std::string root = WithBackslash(f.health.start);
  // Owns the record that `ext` points into and takes it out of the session when it is destroyed,
  // so it must live until the last helper has run.
  LoadedExt loaded;
  if (!LoadExt(root, loaded)) return f;
  f.gathered = true;
  const std::uint8_t* ext = loaded.ext;
  check::SetCodingString(ext);
  f.name = FromOfficeText(config::Text(ext, config::kGemPostOfficeName));
  const int mailType = config::Get(ext, config::kGemMailTypeCode);
  // A code outside the table of five is shown as its number. The names in the table may be padded,
  // hence the trimming of spaces that follows.
  f.mailType = mailType >= 0 && mailType < 5 ? std::string(config::kMailTypeCodes[mailType]) : std::to_string(mailType);
  while (!f.mailType.empty() && f.mailType.back() == ' ') f.mailType.pop_back();
  for (const config::FolderInfo& fi : config::kFolders)
    f.folders.emplace_back(fi.english_key, FromOfficeText(config::Text(ext, fi.path)));

  const std::string post = Folder(ext, config::Folder::kPostOffice);
  const std::string boxes = Folder(ext, config::Folder::kMailboxes);
  const std::string gate = Folder(ext, config::Folder::kGateway);
  // False when the mailbox folder is unset or the same as the post folder; its folders would
  // otherwise be listed, and each mailbox counted, twice.
  const bool ownBoxes = !boxes.empty() && !check::SameText(boxes, post);
  const std::vector<Entry> inPost = post.empty() ? std::vector<Entry>{} : Listing(post);
  const std::vector<Entry> inBoxes = ownBoxes ? Listing(boxes) : std::vector<Entry>{};
  std::map<std::string, std::string> owners;
  // Must run before the steps below: it fills `owners`, and a mailbox read earlier would get no
  // owner.
  GatherRegistry(f, root, post, boxes, inPost, inBoxes, owners);

  // The folders to read, each one step of the progress; the archive and
  // the counter one more.
  struct Step {
    std::string path, name, queue;  // queue empty: a mailbox
  };
  // The whole list is built before any folder is read, so that the total of the progress is known
  // from the first call.
  std::vector<Step> steps;
  for (const Entry& e : inPost)
    if (e.folder && check::HexDigits(e.name) && !check::IsSIdentifier(e.name))
      steps.push_back({post + e.name + "\\", e.name, ""});
  for (const Entry& e : inBoxes)
    if (e.folder) steps.push_back({boxes + e.name + "\\", e.name, ""});
  if (!gate.empty()) {
    for (auto [name, queue] : {std::pair{consign::kWorkQueueName, "work queue"},
                               std::pair{consign::kUnsortedName, "unsorted"}})
      if (check::IsFolder(gate + name + "\\")) steps.push_back({gate + name + "\\", name, queue});
    const std::string out = gate + consign::kOutputQueueName + "\\";
    if (check::IsFolder(out)) {
      steps.push_back({out, consign::kOutputQueueName, "output queue"});
      // Each folder inside the output queue is a queue of its own. ReadFolder passes over
      // subfolders, so nothing in them is counted again with the output queue itself.
      for (const Entry& e : Listing(out)) {
        if (!e.folder) continue;
        const bool parked = check::SameText(e.name, consign::kParkedName);
        steps.push_back({out + e.name + "\\", e.name, parked ? "parked" : "output queue: " + FromOfficeText(e.name)});
      }
    }
  }
  const std::size_t total = steps.size() + 1;
  // The progress function may be empty and is tested before each call. With 4 folders it gets 0 of
  // 5, then 1 to 4 as they are finished, and 5 of 5 after the archive and the counter.
  if (figuresProgress) figuresProgress(0, total);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].queue.empty())
      GatherMailbox(f, steps[i].path, steps[i].name, owners);
    else
      GatherQueue(f, steps[i].queue, steps[i].path);
    if (figuresProgress) figuresProgress(i + 1, total);
  }
  GatherArchive(f, Folder(ext, config::Folder::kArchive));
  GatherCounter(f, post);
  if (figuresProgress) figuresProgress(total, total);
  return f;
}

// ---- the document ----------------------------------------------------------

namespace {

using Json = nlohmann::ordered_json;

Json TimeOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

// Builds the document from the figures; the ordered form of the JSON type keeps the members in the
// order they are added here. All sections are written even when the figures were not gathered, so
// a reader has to look at "gathered" to tell a true zero from one never filled in.
Json FiguresJson(const Figures& f) {
  Json doc;
  Json office;
  office["start"] = f.start;
  office["name"] = f.name;
  office["mail_type"] = f.mailType;
  // Made an object from the start, so that without folders it is written as {} and not as null.
  // The lists below are made arrays for the same reason.
  Json folders = Json::object();
  for (const auto& [key, path] : f.folders) folders[key] = path;
  office["folders"] = folders;
  office["library"] = f.library;
  office["time"] = TimeText(f.now);
  doc["office"] = office;
  doc["health"] = check::ReportJson(f.health);
  doc["gathered"] = f.gathered;

  Json queues;
  queues["stuck_hours"] = f.options.stuckHours;
  Json buckets = Json::array();
  for (const char* b : kAgeBucketNames) buckets.push_back(b);
  queues["age_buckets"] = buckets;
  // The braces set the sums to zero; each queue then adds its ages bucket by bucket, so the totals
  // cover the same consignments as the queues do.
  std::array<std::uint64_t, kAgeBucketCount> totals{};
  Json list = Json::array();
  for (const QueueFigures& q : f.queues) {
    Json one;
    one["queue"] = q.queue;
    one["path"] = q.path;
    one["consignments"] = q.consignments;
    one["bytes"] = q.bytes;
    one["oldest"] = TimeOrNull(DateText(q.oldest));
    one["newest"] = TimeOrNull(DateText(q.newest));
    one["stuck"] = q.stuck;
    one["undated"] = q.undated;
    one["ages"] = q.ages;
    for (std::size_t i = 0; i < kAgeBucketCount; ++i) totals[i] += q.ages[i];
    list.push_back(one);
  }
  queues["folders"] = list;
  queues["ages"] = totals;
  doc["queues"] = queues;

  Json boxes = Json::array();
  for (const MailboxFigures& m : f.mailboxes) {
    Json one;
    one["path"] = m.path;
    one["id"] = m.id;
    one["owner"] = m.owner;
    one["consignments"] = m.consignments;
    one["bytes"] = m.bytes;
    one["unread"] = m.unread;
    if (m.changed)
      one["last_change"] = {{"change_id", m.changeId},
                            {"change", m.change},
                            {"message", Hex8(m.changeMessage)},
                            {"time", TimeOrNull(DateText(m.changeTime))}};
    else
      one["last_change"] = nullptr;
    boxes.push_back(one);
  }
  doc["mailboxes"] = boxes;

  Json archiveDoc;
  archiveDoc["span_days"] = f.options.days;
  Json days = Json::array();
  for (const DayFigures& d : f.days) {
    // A day without members has no ratio; the -1 is turned into null here and does not reach the
    // document.
    const double ratio = Ratio(d.before, d.after);
    days.push_back({{"day", archive::DayText(d.date)},
                    {"parts", d.parts},
                    {"members", d.members},
                    {"bytes_before", d.before},
                    {"bytes_after", d.after},
                    {"ratio", ratio < 0 ? Json(nullptr) : Json(ratio)}});
  }
  archiveDoc["days"] = days;
  archiveDoc["volumes_outside_span"] = f.volumesOutside;
  doc["archive"] = archiveDoc;

  // Both lists have the same shape but name their second member differently: a user's name in one,
  // a folder's path in the other.
  auto entries = [](const std::vector<RegistryEntry>& list, const char* second) {
    Json out = Json::array();
    for (const RegistryEntry& e : list) out.push_back({{"id", e.id}, {second, e.name}});
    return out;
  };
  doc["users"] = {{"registered", f.users},
                  {"acc_entries", f.accEntries},
                  {"ses_entries", f.sesEntries},
                  {"x400_addresses", f.x400},
                  {"mhs_addresses", f.mhs},
                  {"internet_addresses", f.internet},
                  {"without_mailbox", entries(f.withoutMailbox, "name")},
                  {"mailboxes_without_user", entries(f.mailboxWithoutUser, "path")}};
  Json ids;
  // A null path means that the office has no post folder; a path with a null value means that the
  // counter file could not be read.
  ids["counter"] = f.counterPath.empty() ? Json(nullptr) : Json(f.counterPath);
  ids["value"] = f.counter ? Json(f.counterValue) : Json(nullptr);
  ids["hex"] = f.counter ? Json(Hex8(f.counterValue)) : Json(nullptr);
  ids["moved"] = TimeOrNull(TimeText(f.counterMoved));
  doc["identifiers"] = ids;
  return doc;
}

}  // namespace zvtool::report
