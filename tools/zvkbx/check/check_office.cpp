/*
 * Checks one post office from its start-up folder and returns the findings in a Report.
 * CheckOffice drives the work: it proves that a configuration file can be read, loads the
 * configuration, and then hands one Office object from check to check. The order matters, because
 * the Office collects what later checks compare against: the existing folders first, then the
 * registered users, then the mailbox identifiers. Most files are judged inside a RunChecked body,
 * which may run twice, so a body that fills the Office empties its part first. Archive volumes
 * have a two-pass loop of their own, and the progress total is counted beforehand by Subjects,
 * which has to mirror the calls of Tick.
 */
#include "check/check_office.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "check/check_consign.h"
#include "check/check_files.h"
#include "check/lower_case_names.h"
#include "codedfile/password_seal.h"
#include "config/emi_file.h"
#include "config/folders.h"
#include "config/gateway_info.h"
#include "config/gem_record.h"
#include "consign/identifiers.h"
#include "consign/queues.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/traced_io.h"
#include "platform/platform.h"
#include "users/address_directory.h"
#include "users/user_registry.h"
#include "views.h"

namespace zvtool::check {

namespace config = zv::config;
namespace consign = zv::consign;
namespace frame = zv::frame;
namespace platform = zv::platform;
namespace users = zv::users;

namespace {

constexpr std::size_t kMostStandIns = 64;

// What the checks share during one run. It keeps a reference to the report, which must therefore
// outlive it.
struct Office {
  explicit Office(Report& report, const std::string& folder) : r(report), start(folder) {}
  Report& r;
  std::string start;                      // with its final backslash
  // Null until CheckOffice has loaded the configuration; CheckFolders and the chain walk in
  // CheckGateways need it.
  const std::uint8_t* ext = nullptr;
  // Filled by CheckFolders. An entry is empty when the folder is not set or does not exist, and
  // the later checks take that as the sign to skip it.
  std::string folder[config::kFolderCount];  // as the programs use them, with a final backslash or empty
  std::set<std::uint32_t> users;          // pkbx.usr
  // Tells an empty user list from one that was not read. Without it, a missing pkbx.usr would make
  // the mailboxes and directory entries of all users look unregistered.
  bool haveUsers = false;
  std::set<std::string> ses, acc;         // mailbox identifiers, upper case
  const Progress* progress = nullptr;
  std::size_t done = 0, total = 0;        // subjects, for the progress
  void Tick() {
    ++done;
    // The pointer is set before the first Tick; the test here is whether the caller supplied a
    // function at all.
    if (*progress) (*progress)(done, total);
  }
};

std::string MailboxFolderName(std::uint32_t user) {
  char name[consign::kBaseNameSize];
  return consign::ConsignmentBaseName(name, user, 0);
}

std::string Upper(std::string s) {
  for (char& c : s) c = frame::UpperChar(c);
  return s;
}

// Takes the text of a length-prefixed field whose width includes the length byte. An overlong
// length is cut to the field: with width 9, a length byte of 8 gives 8 characters and one of 200
// also gives 8, so the copy stays inside the field.
std::string ShortText(const std::uint8_t* s, std::size_t width) {
  std::size_t n = s[0] < width ? s[0] : width - 1;
  return std::string(reinterpret_cast<const char*>(s + 1), n);
}

// The problem of a file that is not there to be read, when it must be.
void NotReadable(Pass& p, const std::string& path, Got g, Kind missing, const std::string& why) {
  // Must not be called with kFile, which would fall through to the last branch. The caller chooses
  // the kind for a missing file, since absence weighs differently from file to file; a file that
  // is unreadable or too large ends as "cannot be read".
  if (g == Got::kOutside)
    p.Add(path, -1, Kind::kSuspicious, kLeadsOut);
  else if (g == Got::kMissing)
    p.Add(path, -1, missing, "missing: " + why);
  else
    p.Add(path, -1, Kind::kDamaged, g == Got::kFolder ? "a folder, not a file" : "cannot be read");
}

// ---- configuration ---------------------------------------------------------

std::string EmiFault(const std::string& b) {
  // Names the first reason that fits, for an image ReadEMIFile has already called invalid. The
  // size test has to come first, because the comparisons below start at offsets up to 13 and
  // std::string::compare throws when its start lies past the end.
  const std::string header = config::kEmiHeader;
  if (b.size() < 20) return "cut: " + std::to_string(b.size()) + " bytes, shorter than the header";
  // The header constant holds the name in its first 8 characters and the version in the next 4, so
  // the two are compared separately and an unexpected version gets its own message.
  if (b.compare(1, 8, header, 0, 8) != 0) return "not an EMI file: no \"PKBX.EMI\" at offset 1";
  if (b.compare(9, 4, header, 8, 4) != 0) return "format version " + b.substr(9, 4) + ", not 2.00";
  bool known = false;
  for (const auto& code : config::kMailTypeCodes) known = known || b.compare(13, 3, code) == 0;
  if (!known) return "unknown mail type code \"" + b.substr(13, 3) + "\"";
  const std::uint32_t length = frame::GetLE32(reinterpret_cast<const std::uint8_t*>(b.data()) + config::kEmiLengthOffset);
  if (length != b.size())
    return "its length field says " + std::to_string(length) + " bytes, the file has " + std::to_string(b.size());
  // Reached by elimination: header, mail type and length all agree, so what made the reader refuse
  // the file must lie in the parts behind them.
  return "cut: the GEM record or the rights table is incomplete";
}

// pkbx.emi and pkbx.emy. False when neither can be read: nothing else can
// be checked then.
bool CheckEmi(Office& o) {
  bool usable = false;
  RunChecked(o.r, o.start + config::kEmiFileName, [&](Pass& p) {
    // A second pass must judge anew; a success left over from the first would hide that the file
    // has since become unreadable.
    usable = false;
    bool emiGood = false;
    // The main file is tried before the fallback, and both are examined even when the first is
    // good, so damage in the fallback shows before it is needed.
    for (bool emy : {false, true}) {
      const std::string path = o.start + (emy ? config::kEmyFileName : config::kEmiFileName);
      std::string bytes;
      Got g = p.Read(path, bytes);
      // Absence is no finding yet: whether it matters depends on the other file and is settled
      // after the loop.
      if (g == Got::kMissing) continue;
      if (g != Got::kFile) {
        NotReadable(p, path, g, Kind::kDamaged, "");
        continue;
      }
      std::vector<std::uint8_t> gem(config::kGemSize, 0);
      std::uint8_t* table = nullptr;
      std::uint16_t count = 0;
      // The session's MailType is put back after the call, so that trying both files leaves the
      // session as it was.
      const int mailType = frame::Session().MailType;
      // Opens the file again by itself. The pass's own read above is still needed: it tells the
      // ways of not being readable apart, and its bytes let EmiFault explain a refusal.
      int res = config::ReadEMIFile(gem.data(), &table, &count, emy, o.start.c_str());
      frame::Session().MailType = mailType;
      frame::TracedFree(table);
      if (res == 0) {
        usable = true;
        emiGood = emiGood || !emy;
      } else {
        p.Add(path, -1, Kind::kDamaged, res == config::kEmiInvalid ? EmiFault(bytes) : "cannot be read");
      }
    }
    // Holds when only the fallback loaded and nothing else was found, which means pkbx.emi is
    // absent. A damaged pkbx.emi already has its finding, and when neither file loads the caller
    // gives up with a message of its own.
    if (usable && !emiGood && p.findings.empty())
      p.Add(o.start + config::kEmiFileName, -1, Kind::kSuspicious,
            "missing: the programs read the fallback pkbx.emy instead");
  });
  return usable;
}

// Works in two steps: the folders written in the ini file are compared with what is really in use,
// then the folders in use are tested and stored for the later checks. The second step runs for
// every mail type, the first not for the RM types.
void CheckFolders(Office& o) {
  const std::string ini = o.start + config::kFolderIniName;
  const bool rm = config::IsRMType(config::Get(o.ext, config::kGemMailTypeCode));
  if (!rm) {
    RunChecked(o.r, ini, [&](Pass& p) {
      // The bytes themselves are not examined; the read establishes that the file is there and
      // records it for the comparison of passes. The values come through ReadProfileString.
      std::string bytes;
      Got g = p.Read(ini, bytes);
      if (g != Got::kFile) {
        if (g == Got::kMissing)
          p.Add(ini, -1, Kind::kSuspicious, "missing: every folder is the EMI file's default");
        else
          NotReadable(p, ini, g, Kind::kSuspicious, "");
        return;
      }
      for (int i = 0; i < config::kFolderCount; ++i) {
        const config::FolderInfo& f = config::kFolders[i];
        char value[frame::kPathSize] = {};
        // The English key is asked first and the Czech one only when it gives nothing; the key
        // that answered is kept for the message.
        const char* key = f.english_key;
        platform::ReadProfileString("winpaths", key, "", value, sizeof value, ini.c_str());
        if (!value[0]) {
          key = f.czech_key;
          platform::ReadProfileString("winpaths", key, "", value, sizeof value, ini.c_str());
        }
        // With neither key set there is no entry to judge.
        if (!value[0]) continue;
        char normal[frame::kPathSize];
        // Normalizing works on a copy, so that the finding can quote the value as it is written in
        // the file.
        frame::CopyText(normal, value);
        config::NormalizeFolder(normal);
        if (IsFolder(normal)) continue;
        const std::string used = config::FolderText(o.ext, static_cast<config::Folder>(i));
        const bool out = LeadsOutside(normal);
        p.Add(ini, -1, out ? Kind::kSuspicious : Kind::kInconsistent,
              std::string(key) + " names " + value + (out ? ", a link leading out of the post office" : ", which is no folder") +
                  "; the programs use " + (used.empty() ? std::string("none") : used));
      }
    });
  }
  for (int i = 0; i < config::kFolderCount; ++i) {
    std::string path = config::FolderText(o.ext, static_cast<config::Folder>(i));
    if (path.empty()) continue;
    path = WithBackslash(path);
    // Only a folder that exists is stored. A missing one is reported once here and stays empty,
    // which keeps the later checks from reporting it again.
    if (IsFolder(path)) {
      o.folder[i] = path;
      continue;
    }
    // A missing main folder contradicts the configuration, while a missing one of the others is
    // merely suspicious. A link leading out is suspicious for both.
    const bool main = i < config::kMainFolderCount;
    o.r.Add(path, -1, LeadsOutside(path) ? Kind::kSuspicious : main ? Kind::kInconsistent : Kind::kSuspicious,
            LeadsOutside(path) ? kLeadsOut
                               : std::string("missing: the ") + config::kFolders[i].english_key + " of the post office");
  }
}

// ---- the user registry -----------------------------------------------------

void CheckUserList(Office& o) {
  const std::string path = o.start + users::kUserListFile;
  RunChecked(o.r, path, [&](Pass& p) {
    // Both are reset for a second pass; otherwise every user met in the first pass would be
    // reported as listed twice.
    o.users.clear();
    o.haveUsers = false;
    std::string b;
    Got g = p.Read(path, b);
    // The list may be absent. haveUsers stays false and the comparisons with registered users are
    // left out.
    if (g == Got::kMissing) return;
    if (g != Got::kFile) return NotReadable(p, path, g, Kind::kDamaged, "");
    o.haveUsers = true;
    // Rounds down to whole records. With records of 256 bytes, a file of 600 bytes gives 512: two
    // records are checked and the remaining 88 bytes are reported as torn.
    const std::size_t whole = b.size() / users::kUsrRecordSize * users::kUsrRecordSize;
    if (whole != b.size())
      p.Add(path, static_cast<std::int64_t>(whole), Kind::kDamaged,
            "torn record: " + std::to_string(b.size() - whole) + " of 256 bytes");
    for (std::size_t at = 0; at < whole; at += users::kUsrRecordSize) {
      // A copy, because the identifier is unsealed in place and the image should stay as read.
      std::uint8_t id[9];
      std::memcpy(id, b.data() + at + users::kUsrSealedID.offset, sizeof id);
      // Tested before unsealing, so only a text that fits the nine copied bytes goes on. A record
      // skipped here adds no user, so its mailbox may be reported as unregistered as well.
      if (id[0] > 8) {
        p.Add(path, static_cast<std::int64_t>(at + users::kUsrSealedID.offset), Kind::kDamaged,
              "record " + std::to_string(at / users::kUsrRecordSize) + ": the user identifier's length byte is " +
                  std::to_string(id[0]));
        continue;
      }
      zv::codedfile::UnscrambleText(id);
      const std::string text = ShortText(id, sizeof id);
      // HexDigits also refuses an empty text and more than 8 digits, so what passes fits the
      // 32-bit number made from it.
      if (!HexDigits(text)) {
        p.Add(path, static_cast<std::int64_t>(at + users::kUsrSealedID.offset), Kind::kDamaged,
              "record " + std::to_string(at / users::kUsrRecordSize) + ": the user identifier unseals to \"" + text +
                  "\", not hexadecimal digits");
        continue;
      }
      const std::uint32_t user = frame::HexToNumber(text.c_str());
      if (!o.users.insert(user).second)
        p.Add(path, static_cast<std::int64_t>(at), Kind::kSuspicious, "user " + Hex8(user) + " is listed twice");
    }
  });
}

// Checks pkbx.ses or pkbx.acc, which share one format, and collects the identifiers for the
// mailbox checks. For pkbx.acc it has to run after CheckUserList, because it looks the owners up
// among the registered users.
void CheckSUserFile(Office& o, bool ses) {
  const std::string path = o.start + users::SUserFile(ses);
  std::set<std::string>& ids = ses ? o.ses : o.acc;
  RunChecked(o.r, path, [&](Pass& p) {
    ids.clear();
    std::string b;
    Got g = p.Read(path, b);
    if (g == Got::kMissing) return;
    if (g != Got::kFile) return NotReadable(p, path, g, Kind::kDamaged, "");
    const auto* d = reinterpret_cast<const std::uint8_t*>(b.data());
    // The header must be complete before any field of it is read through the pointer above.
    if (b.size() < users::kSUserHeaderSize)
      return p.Add(path, 0, Kind::kDamaged, "cut header: " + std::to_string(b.size()) + " of 122 bytes");
    std::uint8_t signature[users::kSUserSignatureSize];
    users::RegistrySignature(signature);
    const std::uint16_t count = config::Get(d, users::kSUserCount);
    // The length must match exactly: 3 records need 122 + 3 * 72 = 338 bytes. Once this holds, the
    // loop below can address each counted record without leaving the image.
    if (b.size() != users::kSUserHeaderSize + users::kSUserRecordSize * count)
      return p.Add(path, 120, Kind::kDamaged,
                   "the header counts " + std::to_string(count) + " records, the file holds " +
                       std::to_string(b.size() - users::kSUserHeaderSize) + " bytes of 72-byte records");
    if (d[0] != users::kSUserFormatValue) return p.Add(path, 0, Kind::kDamaged, "format byte " + std::to_string(d[0]) + ", not 1");
    if (b.compare(users::kSUserVersion, 4, users::kSUserVersionText) != 0)
      return p.Add(path, users::kSUserVersion, Kind::kDamaged, "format version is not 2.00");
    // The expected signature is worked out by RegistrySignature, so a well-formed file that
    // carries another signature is caught here.
    if (std::memcmp(d + users::kSUserSignature, signature, sizeof signature) != 0)
      return p.Add(path, users::kSUserSignature, Kind::kDamaged, "the signature is not the site's");
    std::set<std::string> names;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t at = users::kSUserHeaderSize + k * users::kSUserRecordSize;
      const std::uint8_t* rec = d + at;
      bool sound = true;
      // The width counts the length byte, so the longest sound text is one shorter. All three
      // fields are tested before the record is dropped, which reports each bad length in it.
      for (config::ShortField f : {users::kSUserName, users::kSUserID, users::kSUserFullName})
        if (rec[f.offset] > f.width - 1) {
          p.Add(path, static_cast<std::int64_t>(at + f.offset), Kind::kDamaged,
                "record " + std::to_string(k) + ": length byte " + std::to_string(rec[f.offset]) + " in a field of " +
                    std::to_string(f.width - 1) + " characters");
          sound = false;
        }
      if (!sound) continue;
      // Names and identifiers are compared in upper case, so two spellings that differ only in
      // letter case count as duplicates.
      const std::string name = Upper(ShortText(rec + users::kSUserName.offset, users::kSUserName.width));
      const std::string id = Upper(ShortText(rec + users::kSUserID.offset, users::kSUserID.width));
      if (!names.insert(name).second)
        p.Add(path, static_cast<std::int64_t>(at), Kind::kInconsistent,
              "mailbox name " + name + " is listed twice: look-ups find only the first");
      if (!ids.insert(id).second)
        p.Add(path, static_cast<std::int64_t>(at), Kind::kSuspicious, "mailbox identifier " + id + " is listed twice");
      // An identifier must be in the file its form calls for: S12 in pkbx.acc is reported, and so
      // is 12 in pkbx.ses. Only an entry that is in the right file goes on to the comparison with
      // pkbx.usr, which applies to pkbx.acc alone.
      if (IsSIdentifier(id) != ses)
        p.Add(path, static_cast<std::int64_t>(at), Kind::kInconsistent,
              "mailbox identifier " + id + (ses ? " is no S identifier: its name is looked up in pkbx.acc"
                                                : " is an S identifier: its name is looked up in pkbx.ses"));
      else if (!ses && o.haveUsers && HexDigits(id) && !o.users.count(frame::HexToNumber(id.c_str())))
        p.Add(path, static_cast<std::int64_t>(at), Kind::kInconsistent, "user " + id + " is not registered in pkbx.usr");
    }
  });
}

// The reverse of the test in CheckSUserFile: there each entry needs a user, here each user needs
// an entry. It reads no file and works on the two collected sets, so both lists must have been
// checked before. User 1 is exempt, as in CheckMailboxes.
void CheckRegistryAgreement(Office& o) {
  const std::string usr = o.start + users::kUserListFile;
  for (std::uint32_t u : o.users)
    if (u != 1 && !o.acc.count(Hex8(u)))
      o.r.Add(usr, -1, Kind::kSuspicious, "user " + Hex8(u) + " has no mailbox entry in pkbx.acc");
}

// ---- the gateway address directories ---------------------------------------

void CheckDirectory(Office& o, const users::DirectoryFiles& d, bool gatewayRecords) {
  // Index and data are read in one pass, since an entry only makes sense against the data file it
  // points into; a writer caught between the two then causes both to be read again.
  const std::string index = o.start + d.index, data = o.start + d.data;
  RunChecked(o.r, index, [&](Pass& p) {
    std::string ib, db;
    Got gi = p.Read(index, ib), gd = p.Read(data, db);
    // A directory that is wholly absent is accepted; only half a pair is a problem.
    if (gi == Got::kMissing && gd == Got::kMissing) return;
    if (gi == Got::kMissing) return p.Add(data, -1, Kind::kSuspicious, "a data file without its index");
    if (gi != Got::kFile) return NotReadable(p, index, gi, Kind::kDamaged, "");
    if (gd != Got::kFile) return NotReadable(p, data, gd, Kind::kInconsistent, "the index's entries point into it");
    const auto* ix = reinterpret_cast<const std::uint8_t*>(ib.data());
    if (ib.size() < users::kDirIndexHeaderSize)
      return p.Add(index, 0, Kind::kDamaged, "cut header: " + std::to_string(ib.size()) + " of 28 bytes");
    const std::uint16_t count = config::Get(ix, users::kDirIndexCount);
    // An exact match again: 2 entries need 28 + 2 * 13 = 54 bytes. It also keeps the loop below
    // inside the image.
    if (ib.size() != users::kDirIndexHeaderSize + users::kDirIndexEntrySize * count)
      return p.Add(index, users::kDirIndexCount.offset, Kind::kDamaged,
                   "the header counts " + std::to_string(count) + " entries, the file holds " +
                       std::to_string(ib.size() - users::kDirIndexHeaderSize) + " bytes of 13-byte entries");
    std::set<std::string> seen;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t at = users::kDirIndexHeaderSize + k * users::kDirIndexEntrySize;
      const std::uint8_t* e = ix + at;
      if (e[0] > 8) {
        p.Add(index, static_cast<std::int64_t>(at), Kind::kDamaged,
              "entry " + std::to_string(k) + ": length byte " + std::to_string(e[0]) + " in an identifier of 8 characters");
        continue;
      }
      const std::string user = Upper(ShortText(e, users::kDirIndexUser.width));
      const std::uint32_t offset = config::Get(e, users::kDirIndexOffset);
      // The sum is made in 64 bits, because in 32 bits an offset of 0xFFFFFFF0 plus 0x20 would
      // wrap to 0x10 and pass. The record is read from this offset further down, so the test must
      // stay ahead of it.
      if (static_cast<std::uint64_t>(offset) + d.entry_size > db.size()) {
        p.Add(index, static_cast<std::int64_t>(at), Kind::kDamaged,
              "entry " + std::to_string(k) + " (user " + user + ") out of range: " + std::to_string(d.entry_size) +
                  " bytes at offset " + std::to_string(offset) + " of a data file of " + std::to_string(db.size()));
        continue;
      }
      // Comes after the range test, so an entry that points nowhere does not count as the first of
      // two.
      if (!seen.insert(user).second)
        p.Add(index, static_cast<std::int64_t>(at), Kind::kSuspicious,
              "user " + user + " is listed twice: look-ups find only the first");
      if (o.haveUsers && HexDigits(user) && !o.users.count(frame::HexToNumber(user.c_str())))
        p.Add(index, static_cast<std::int64_t>(at), Kind::kInconsistent, "user " + user + " is not registered in pkbx.usr");
      // Only the gateway directories have these two fields; for the X.400 directory the caller
      // passes false and the data record is not looked into.
      if (gatewayRecords) {
        const auto* rec = reinterpret_cast<const std::uint8_t*>(db.data()) + offset;
        for (config::ShortField f : {users::kGatewayUserName, users::kGatewayUserAddress})
          if (rec[f.offset] > f.width - 1)
            p.Add(data, static_cast<std::int64_t>(offset + f.offset), Kind::kDamaged,
                  "the entry of user " + user + ": length byte " + std::to_string(rec[f.offset]) + " in a field of " +
                      std::to_string(f.width - 1) + " characters");
      }
    }
  });
}

// The size is a lower limit: a longer file is accepted, and so is a missing one.
void CheckFixedFile(Office& o, const char* name, std::size_t least) {
  const std::string path = o.start + name;
  RunChecked(o.r, path, [&](Pass& p) {
    std::string b;
    Got g = p.Read(path, b);
    if (g == Got::kMissing) return;
    if (g != Got::kFile) return NotReadable(p, path, g, Kind::kDamaged, "");
    if (b.size() < least)
      p.Add(path, static_cast<std::int64_t>(b.size()), Kind::kDamaged,
            "cut: " + std::to_string(b.size()) + " of " + std::to_string(least) + " bytes");
  });
}

// ---- gateway descriptions --------------------------------------------------

void CheckGateways(Office& o) {
  const std::string& gate = o.folder[static_cast<int>(config::Folder::kGateway)];
  if (gate.empty()) return;
  std::map<std::string, std::set<std::string>> stems;  // lower-case name -> extensions present
  for (const Entry& e : List(o.r, gate)) {
    // Five characters are the shortest usable name: one for the gateway and four for the
    // extension.
    if (e.folder || e.name.size() < 5) continue;
    std::string ext = e.name.substr(e.name.size() - 4);
    for (char& c : ext) c = frame::LowerChar(c);
    if (ext != ".gin" && ext != ".gou" && ext != ".gid") continue;
    std::string stem = e.name.substr(0, e.name.size() - 4);
    for (char& c : stem) c = frame::LowerChar(c);
    // The lower-case key brings files of one gateway together even when their names differ in
    // letter case.
    stems[stem].insert(ext);
  }
  o.r.counts["gateway descriptions"] = stems.size();
  // The members of a stand-in chain found faulty: reported once, at the
  // first of them.
  std::set<std::string> inFaultyChain;
  for (const auto& [stem, exts] : stems) {
    if (inFaultyChain.count(stem)) continue;
    // The set is sorted, so the group is named by .gid if present, then .gin, then .gou.
    const std::string first = gate + stem + *exts.begin();
    RunChecked(o.r, first, [&](Pass& p) {
      // Cleared only by a .gin file whose first byte is not 0, which is the form that needs a .gid
      // file beside it.
      bool ginMerged = true;
      for (const std::string& ext : exts) {
        const std::string path = gate + stem + ext;
        std::string b;
        Got g = p.Read(path, b);
        if (g != Got::kFile) {
          NotReadable(p, path, g, Kind::kDamaged, "");
          continue;
        }
        const std::size_t want = ext == ".gid" ? config::kGidSize : config::kGinSize;
        if (b.size() < want)
          p.Add(path, static_cast<std::int64_t>(b.size()), Kind::kDamaged,
                "cut description: " + std::to_string(b.size()) + " of " + std::to_string(want) + " bytes");
        else if (ext == ".gin")
          ginMerged = b[0] == 0;
      }
      // The chain is followed only for sound files; walking on from a cut description would add
      // findings that merely follow from the first.
      if (!p.findings.empty()) return;
      if (exts.count(".gin") && !ginMerged && !exts.count(".gid"))
        p.Add(gate + stem + ".gin", 0, Kind::kInconsistent,
              "asks for an identification " + stem + ".gid, which is missing: the gateway has no information");
      if (!exts.count(".gin") && !exts.count(".gou"))
        p.Add(gate + stem + ".gid", -1, Kind::kSuspicious, "an identification without a description (.gin or .gou)");
      if (!p.findings.empty()) return;
      // A stand-in names the gateway it stands for; the chain must end in
      // a gateway of another kind.
      std::set<std::string> visited{stem};
      std::string name = stem;
      // Marks each gateway visited so far, so that the outer loop passes over them. For a ring of
      // a and b, the finding is made at a, and b is not walked again.
      auto faulty = [&](const std::string& what) {
        p.Add(first, -1, Kind::kInconsistent, what);
        inFaultyChain.insert(visited.begin(), visited.end());
      };
      for (std::size_t step = 0; step < kMostStandIns; ++step) {
        std::uint8_t* info = config::GetGatewayInfo(name.c_str(), o.ext);
        if (!info) {
          // If the starting gateway itself has no information, nothing is added here; only a chain
          // that breaks further along is reported.
          if (name != stem) faulty("the stand-in chain from " + stem + " leads to " + name + ", which has no description");
          return;
        }
        const bool standIn = config::Get(info, config::kGiKind) == config::kGatewayKindStandIn;
        std::string target = config::Text(info, config::kGiTarget);
        // The kind and the target are copied out first, because the record is released here on
        // each step.
        frame::TracedFree(info);
        if (!standIn) return;
        for (char& c : target) c = frame::LowerChar(c);
        if (target.empty()) {
          faulty("the stand-in " + name + " names no gateway it stands for");
          return;
        }
        // Finds rings of any length within the limit. From a to b and back to a, the set holds a
        // and b when a comes up again, and the insertion fails.
        if (!visited.insert(target).second) {
          faulty("the stand-in chain from " + stem + " returns to " + target + " and never ends");
          return;
        }
        name = target;
      }
      faulty("the stand-in chain from " + stem + " is longer than 64 steps");
    });
  }
}

// ---- mailboxes and queues --------------------------------------------------

void CheckMailbox(Office& o, const std::string& path, const std::string& name) {
  // The key number is derived from the folder name, so the same files under another folder name
  // would be decoded with another key.
  ++o.r.counts["mailboxes"];
  CheckChangeLog(o.r, path);
  CheckConsignmentFolder(o.r, {path, MailboxKey(name), Role::kMailbox});
}

// Walks the users' mailboxes and the named ones, comparing each way: a folder without a registered
// owner, and an owner without a folder. It relies on the sets filled by the registry checks.
void CheckMailboxes(Office& o) {
  const std::string& post = o.folder[static_cast<int>(config::Folder::kPostOffice)];
  const std::string& boxes = o.folder[static_cast<int>(config::Folder::kMailboxes)];
  std::set<std::uint32_t> withBox;
  if (!post.empty()) {
    for (const Entry& e : List(o.r, post)) {
      const std::string path = post + e.name + "\\";
      if (!e.folder) continue;
      if (!HexDigits(e.name) || IsSIdentifier(e.name)) {
        o.r.Add(path, -1, Kind::kSuspicious, "a folder in the post office folder that names no user's mailbox");
        // A rejected folder is ticked too, because Subjects counts every folder here without
        // judging its name.
        o.Tick();
        continue;
      }
      const std::uint32_t user = frame::HexToNumber(e.name.c_str());
      withBox.insert(user);
      if (o.haveUsers && user != 1 && !o.users.count(user))
        o.r.Add(path, -1, Kind::kSuspicious, "the mailbox of user " + Hex8(user) + ", who is not registered in pkbx.usr");
      CheckMailbox(o, path, e.name);
      o.Tick();
    }
    for (std::uint32_t u : o.users)
      if (u != 1 && !withBox.count(u))
        o.r.Add(post + MailboxFolderName(u) + "\\", -1, Kind::kSuspicious,
                "missing: the mailbox of registered user " + Hex8(u));
  }
  // The two settings may name the same folder; walking it again would report the users' mailboxes
  // as unlisted. Subjects uses the same condition.
  if (!boxes.empty() && !SameText(boxes, post)) {
    std::set<std::string> named;
    for (const Entry& e : List(o.r, boxes)) {
      if (!e.folder) continue;
      const std::string path = boxes + e.name + "\\";
      // Kept in upper case to match the identifiers collected in o.ses, which the loop below looks
      // up here.
      named.insert(Upper(e.name));
      if (!o.ses.count(Upper(e.name)))
        o.r.Add(path, -1, Kind::kSuspicious, "a mailbox that pkbx.ses does not list");
      CheckMailbox(o, path, e.name);
      o.Tick();
    }
    for (const std::string& id : o.ses)
      if (!named.count(id))
        o.r.Add(boxes + id + "\\", -1, Kind::kSuspicious, "missing: the mailbox of " + id + ", listed in pkbx.ses");
  }
}

// Checks the two fixed queues, the output queue, and each folder inside the output queue. All are
// read under key number 0, unlike mailboxes, and a queue that does not exist is passed over in
// silence.
void CheckQueues(Office& o) {
  const std::string& gate = o.folder[static_cast<int>(config::Folder::kGateway)];
  if (gate.empty()) return;
  const std::string out = gate + consign::kOutputQueueName + "\\";
  const std::string parked = out + consign::kParkedName + "\\";
  for (auto [name, role] : {std::pair{consign::kWorkQueueName, Role::kWorkQueue},
                            std::pair{consign::kUnsortedName, Role::kUnsorted}}) {
    const std::string path = gate + name + "\\";
    if (!IsFolder(path)) continue;
    CheckConsignmentFolder(o.r, {path, 0, role});
    o.Tick();
  }
  if (!IsFolder(out)) return;
  CheckConsignmentFolder(o.r, {out, 0, Role::kOutputQueue});
  o.Tick();
  for (const Entry& e : List(o.r, out)) {
    if (!e.folder) continue;
    const std::string path = out + e.name + "\\";
    // The parked folder lies among the gateways' queues and is recognized in any letter case; it
    // gets its own role and is left out of their count.
    const bool isParked = SameText(path, parked);
    if (!isParked) ++o.r.counts["gateway queues"];
    CheckConsignmentFolder(o.r, {path, 0, isParked ? Role::kParked : Role::kGatewayQueue});
    o.Tick();
  }
}

// ---- the identifier counter ------------------------------------------------

void CheckCounter(Office& o) {
  const std::string& post = o.folder[static_cast<int>(config::Folder::kPostOffice)];
  if (post.empty()) return;
  const std::string path = post + consign::kCounterFileName;
  RunChecked(o.r, path, [&](Pass& p) {
    std::string b;
    // Asks for a writer's lock as well, so that a counter caught halfway through an update can be
    // reported as busy instead of damaged.
    Got g = p.Read(path, b, true);
    if (g == Got::kMissing) return;
    if (g != Got::kFile) return NotReadable(p, path, g, Kind::kDamaged, "");
    if (b.size() < 4)
      p.Add(path, static_cast<std::int64_t>(b.size()), Kind::kDamaged,
            "the identifier counter is shorter than 4 bytes: " + std::to_string(b.size()));
    else if (b.size() > 4)
      p.Add(path, 4, Kind::kSuspicious, std::to_string(b.size()) + " bytes, more than the 4 of the identifier counter");
  });
}

// ---- the archive -----------------------------------------------------------

std::int64_t SizeOf(const std::string& path) {
  // Gives -1 when there is no status. The caller counts that as 0 bytes, yet keeps it when
  // comparing, so a file that appears or vanishes counts as a change.
  platform::FileStatus st;
  return platform::Stat(path.c_str(), st) == 0 ? st.size : -1;
}

// VerifyVolume does its own reading, so the run-twice rule is repeated here by hand, with the
// lengths of the two files and the appending flag standing in for the recorded digests.
void CheckArchive(Office& o) {
  const std::string& folder = o.folder[static_cast<int>(config::Folder::kArchive)];
  if (folder.empty()) return;
  // Set ahead of the loop, so that it is in force for each volume that is verified.
  consign::SetFolderDeCodingKey(1);
  for (const archive::VolumeFiles& v : archive::AllVolumes(folder)) {
    ++o.r.counts["archive volumes"];
    // Ticks from its destructor, so that a volume counts once whichever way the loop body is left,
    // the early continues included.
    struct Ticked {
      Office& o;
      ~Ticked() { o.Tick(); }
    } ticked{o};
    archive::VolumeReport first, second;
    const std::int64_t sizes[2] = {SizeOf(v.data), SizeOf(v.index)};
    first = archive::VerifyVolume(v);
    o.r.files += 2;
    o.r.bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(0, sizes[0]) + std::max<std::int64_t>(0, sizes[1]));
    // Notes are overlooked while an archiving is appending, but faults count even then.
    auto clean = [](const archive::VolumeReport& r) { return r.faults.empty() && (r.appending || r.notes.empty()); };
    if (clean(first)) continue;
    // A short pause gives a writer the chance to finish before the second look.
    platform::SleepMs(10);
    second = archive::VerifyVolume(v);
    if (clean(second)) continue;
    const bool changed = sizes[0] != SizeOf(v.data) || sizes[1] != SizeOf(v.index);
    if (first.appending || second.appending || changed) {
      // The second report is not clean here, so if it has no faults it must have notes, and
      // front() has something to return.
      const archive::Finding& f = second.faults.empty() ? second.notes.front() : second.faults.front();
      o.r.Add(f.file, f.offset, Kind::kBusy, "changed while it was read, twice (an archiving at work); last seen: " + f.text);
      continue;
    }
    for (const archive::Finding& f : second.faults) o.r.Add(f.file, f.offset, Kind::kDamaged, f.text);
    for (const archive::Finding& f : second.notes) o.r.Add(f.file, f.offset, Kind::kSuspicious, f.text);
  }
}

// The subjects the walk will meet: the configuration, the folders of the
// mailboxes and the queues, the archive volumes. Listings only.
std::size_t Subjects(Office& o) {
  // Starts at 1 for the single tick that CheckOffice gives after the configuration, registry and
  // gateway checks. The rest must match the ticks of the walk: 3 mailbox folders, a work queue, an
  // output queue with 2 folders and 4 volumes make 1 + 3 + 1 + 3 + 4 = 12.
  std::size_t n = 1;
  Report scratch;  // the walk itself reports what the listings meet
  auto folders = [&](const std::string& path) {
    std::size_t k = 0;
    if (!path.empty())
      for (const Entry& e : List(scratch, path)) k += e.folder;
    return k;
  };
  const std::string& post = o.folder[static_cast<int>(config::Folder::kPostOffice)];
  const std::string& boxes = o.folder[static_cast<int>(config::Folder::kMailboxes)];
  const std::string& gate = o.folder[static_cast<int>(config::Folder::kGateway)];
  const std::string& archived = o.folder[static_cast<int>(config::Folder::kArchive)];
  n += folders(post);
  if (!boxes.empty() && !SameText(boxes, post)) n += folders(boxes);
  if (!gate.empty()) {
    for (const char* name : {consign::kWorkQueueName, consign::kUnsortedName})
      n += IsFolder(gate + name + "\\");
    const std::string out = gate + consign::kOutputQueueName + "\\";
    // One for the output queue itself, which is checked as a consignment folder, and one for each
    // folder in it.
    if (IsFolder(out)) n += 1 + folders(out);
  }
  if (!archived.empty()) n += archive::AllVolumes(archived).size();
  return n;
}

}  // namespace

// If the start-up folder or its configuration cannot be used, the report comes back early with
// `unable` set, and what was found until then stays in it.
Report CheckOffice(const std::string& given, const Progress& progress) {
  Report r;
  std::string start = given;
  if (start.empty()) {
    char cwd[frame::kPathSize];
    if (platform::CurrentDirectory(cwd, sizeof cwd)) start = cwd;
  }
  r.start = start;
  if (start.empty()) {
    r.unable = "the current folder is on no mapped drive";
    return r;
  }
  start = WithBackslash(start);
  if (!IsFolder(start)) {
    r.unable = LeadsOutside(start) ? "the start-up folder is a link leading out of the mapped folders"
                                   : "the start-up folder does not exist";
    return r;
  }
  Office o(r, start);
  frame::SetField(frame::Session().SpousteciPath, start.c_str());
  if (!CheckEmi(o)) {
    r.unable = "no readable pkbx.emi or pkbx.emy";
    // On a lower-case drive it may be there under a name it does not see.
    CheckLowerCaseNames(r, {start});
    return r;
  }
  // Has to stay in scope to the end of the function, since the Office keeps only a pointer taken
  // from it.
  LoadedExt loaded;
  if (!LoadExt(start, loaded)) {
    r.unable = "the EMI configuration does not load";
    return r;
  }
  o.ext = loaded.ext;
  o.progress = &progress;
  // Needed before any mailbox or queue is checked, because coded files are decoded with this
  // string.
  SetCodingString(o.ext);
  CheckFolders(o);
  // Without a progress function the total is not needed, and the additional listings are saved.
  if (progress) {
    o.total = Subjects(o);
    progress(0, o.total);
  }
  // The user list leads, since the checks of pkbx.acc, the directories and the mailboxes compare
  // against it.
  CheckUserList(o);
  CheckSUserFile(o, true);
  CheckSUserFile(o, false);
  CheckRegistryAgreement(o);
  CheckDirectory(o, users::kX400Directory, false);
  for (const users::DirectoryFiles& d : users::kGatewayDirectories) CheckDirectory(o, d, true);
  CheckFixedFile(o, users::kMhsNameFile, users::kMhsName.width);
  CheckFixedFile(o, users::kInternetConfigFile, users::kInternetConfigSize);
  CheckGateways(o);
  o.Tick();
  CheckMailboxes(o);
  CheckQueues(o);
  CheckCounter(o);
  CheckArchive(o);
  // Taken after CheckFolders has stored the folders; the start-up folder is added because it is
  // not one of them.
  std::vector<std::string> trees(std::begin(o.folder), std::end(o.folder));
  trees.push_back(start);
  CheckLowerCaseNames(r, trees);
  return r;
}

}  // namespace zvtool::check
