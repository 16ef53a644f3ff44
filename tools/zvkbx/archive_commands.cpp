// zvkbx archive ls DATE [--part P], archive verify DATE|--all,
// archive extract DATE MEMBER... -o DIR, archive find ID.
//
// The archive folder and the coding string come from the post office's
// configuration in the office root (-C: pkbx.emi and pskbx.ini).
// Every command only reads the volumes and takes no lock.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "arguments.h"
#include "commands.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "host_errors.h"
#include "json_output.h"
#include "zas_json.h"
#include "platform/platform.h"
#include "progress.h"
#include "office_root.h"
#include "views.h"

namespace zvtool {
namespace {

namespace platform = zv::platform;
using namespace zvtool::archive;


// The selection one subcommand was given. An empty string means the option was absent;
// SelectVolumes, RunVerify and RunFind test for that, so neither field may be filled with a
// default before they run.
struct ArchiveOptions {
  std::string day;
  std::string part;
};


// Loads the configuration and selects the volumes: those of DATE (and
// --part), or with `everyDay` and no DATE every volume of the archive.
// Installs the post office's coding string for reading them. -1 when there
// are volumes to work on, else the exit code after a message.
int SelectVolumes(const ArchiveOptions& o, bool everyDay, LoadedExt& loaded, std::string& folder,
                  std::vector<VolumeFiles>& out) {
  std::uint16_t date = 0;
  char part = kFirstPart;
  // True whenever a day decides the selection. For ls and extract, everyDay is false, so the day
  // must parse. For verify --all the day is empty and the result is false. For find --date
  // everyDay is true but the day is set, so it is one day after all.
  const bool oneDay = !everyDay || !o.day.empty();
  if (oneDay && !ParseDay(o.day, date)) {
    std::fprintf(stderr, "zvkbx: %s is not a day YYYY-MM-DD\n", o.day.c_str());
    return kExitUsage;
  }
  // Both options are parsed before the configuration is loaded, so a mistyped argument gives the
  // usage exit code even where the office root could not be read.
  if (!o.part.empty() && !ParsePart(o.part, part)) {
    std::fprintf(stderr, "zvkbx: %s is not a part (@ or a letter A to Z)\n", o.part.c_str());
    return kExitUsage;
  }
  if (!LoadExt("", loaded)) return kExitFailed;
  folder = zv::config::FolderText(loaded.ext, zv::config::Folder::kArchive);
  if (folder.empty()) {
    std::fprintf(stderr, "zvkbx: the post office has no archive folder\n");
    return kExitFailed;
  }
  // Has to stay ahead of both returns of -1, since callers go straight on to open the volumes once
  // they see that value.
  zv::consign::SetFolderDeCodingKey(1);
  // The part plays no role on this path: verify refuses --part together with --all, and find has
  // no such option. An archive without volumes also returns -1 here, with an empty list; verify
  // then reports 0 volumes and exits 0, while find exits with kExitNegative.
  if (!oneDay) {
    out = AllVolumes(folder);
    return -1;
  }
  out.clear();
  // Keeps the order DayVolumes gives, which extract depends on to take the first entry of a name.
  // The parsed part is compared only when one was asked for; otherwise it still holds kFirstPart
  // and would wrongly narrow the list.
  for (const VolumeFiles& f : DayVolumes(folder, date))
    if (o.part.empty() || f.part == part) out.push_back(f);
  // A day without volumes is a negative answer, not a failure, and so has an exit code of its own.
  // Callers return anything from 0 up unchanged.
  if (out.empty()) {
    std::fprintf(stderr, "zvkbx: no volume of %s%s in %s\n", o.day.c_str(),
                 o.part.empty() ? "" : (" part " + std::string(1, part)).c_str(), folder.c_str());
    return kExitNegative;
  }
  // The value must stay negative, because callers tell "go on" from an exit code by the sign
  // alone.
  return -1;
}

// A method byte outside the two known ones still gets a text, so that ls can list such a member
// instead of dropping it.
const char* MethodText(std::uint8_t m) {
  return m == kMethodStored ? "stored" : m == kMethodImploded ? "imploded" : "unknown";
}

// Names the four identifiers by their position in the entry. IdsJson gives the same meaning to the
// same positions, so a change to one has to be made in the other.
std::string IdsText(const Entry& e) {
  return "addressee " + Hex8(e.ids[0]) + "  password block " + Hex8(e.ids[1]) + "  sender " + Hex8(e.ids[2]) +
         "  original sender " + Hex8(e.ids[3]);
}

nlohmann::json IdsJson(const Entry& e) {
  return {{"addressee", Hex8(e.ids[0])}, {"password_block", Hex8(e.ids[1])}, {"sender", Hex8(e.ids[2])},
          {"original_sender", Hex8(e.ids[3])}};
}

// ---- ls --------------------------------------------------------------------

// One volume: as text, or added to `volumes` as JSON.
void ListVolume(const VolumeFiles& f, bool first, nlohmann::json& volumes) {
  const bool json = WantJson();
  Volume v;
  std::string why;
  // On failure `end` and `count` stay 0 and no entries are walked, but the volume still gets its
  // heading line, followed by the reason in `why`.
  bool open = OpenVolume(f, v, why);
  // The end of the index is read once and used for the count, the check against the data file and
  // the walk, so that all three speak of the same entries even with an appender at work.
  const std::int64_t end = open ? SettledIndexEnd(v) : 0;
  // The comparison guards the subtraction: an end smaller than the header would turn into a huge
  // unsigned count. The division drops a partial entry at the tail.
  const std::uint64_t count =
      end >= kVolumeHeaderSize ? static_cast<std::uint64_t>(end - kVolumeHeaderSize) / kEntrySize : 0;
  nlohmann::json list = nlohmann::json::array();
  if (!json) {
    std::printf("%s%s (part %c)%s: %llu index entries\n", first ? "" : "\n", f.data.c_str(), f.part,
                v.appendingFrom >= 0 ? ", an appender is at work" : "", static_cast<unsigned long long>(count));
    if (!open) std::printf("  %s\n", why.c_str());
    // The note appears only if at least one whole entry lies between the accounted end and the
    // settled end; a remainder shorter than kEntrySize is not worth a line.
    if (open && AccountedIndexEnd(v, end) + static_cast<std::int64_t>(kEntrySize) <= end)
      std::printf("  (entries from offset %lld on are past what the data file can hold members for: not listed)\n",
                  static_cast<long long>(AccountedIndexEnd(v, end)));
    if (count > 0)
      std::printf("  %-8s %-8s %-8s %10s %10s  %-8s  %s\n", "entry", "offset", "method", "stored", "original", "crc",
                  "name");
  }
  // Every callback here returns true, so the walk runs to its end. Identifier entries are handled
  // first because they carry ids in place of a member name and offset.
  if (open) ForEachEntry(v, end, [&](const Entry& e) {
    if (e.identifier) {
      if (json) {
        nlohmann::json row = {{"entry", e.at}, {"kind", "identifiers"}};
        row.update(IdsJson(e));
        list.push_back(row);
      } else {
        std::printf("  %-8u %-8s %s\n", e.at, "", IdsText(e).c_str());
      }
      return true;
    }
    MemberHeader m;
    // An entry whose member header cannot be read is still listed. The text row shows "(none)" and
    // dashes, and the JSON row lacks the method, stored, original and crc keys, which is how a
    // consumer can tell the two cases apart.
    bool have = ReadMemberHeader(v, e.offset, m);
    if (json) {
      nlohmann::json row = {{"entry", e.at}, {"kind", "member"}, {"name", FieldText(e.name, sizeof e.name)}, {"offset", e.offset}};
      if (have)
        row.update({{"method", MethodText(m.method)}, {"stored", m.stored}, {"original", m.original},
                    {"crc", Hex8(m.crc)}});
      list.push_back(row);
    } else if (have) {
      std::printf("  %-8u %-8u %-8s %10u %10u  %08X  %s\n", e.at, e.offset, MethodText(m.method), m.stored,
                  m.original, m.crc, NameText(e.name).c_str());
    } else {
      std::printf("  %-8u %-8u %-8s %10s %10s  %-8s  %s\n", e.at, e.offset, "(none)", "-", "-", "-",
                  NameText(e.name).c_str());
    }
    return true;
  });
  if (json)
    volumes.push_back({{"part", std::string(1, f.part)}, {"data", f.data}, {"index", f.index},
                       {"appending", v.appendingFrom >= 0}, {"entries", list}});
}

int RunLs(const ArchiveOptions& o) {
  LoadedExt loaded;
  std::string folder;
  std::vector<VolumeFiles> volumes;
  if (int status = SelectVolumes(o, false, loaded, folder, volumes); status >= 0) return status;
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < volumes.size(); ++i) ListVolume(volumes[i], i == 0, list);
  if (WantJson()) PrintJson({{"day", o.day}, {"volumes", list}});
  return 0;
}

// ---- verify ----------------------------------------------------------------

nlohmann::json FindingsJson(const std::vector<Finding>& list, const char* key) {
  nlohmann::json out = nlohmann::json::array();
  for (const Finding& f : list) out.push_back({{"file", f.file}, {"offset", f.offset}, {key, f.text}});
  return out;
}

int RunVerify(const ArchiveOptions& o, bool all) {
  // Exactly one of DATE and --all must be given. With both, all is true and !day.empty() is true;
  // with neither, both are false; equal values mean an error. DATE alone compares false with true
  // and passes. The second half refuses --part with --all.
  if (all == !o.day.empty() || (all && !o.part.empty())) {
    std::fprintf(stderr, "zvkbx: archive verify needs a DATE (with --part, if any) or --all\n");
    return kExitUsage;
  }
  LoadedExt loaded;
  std::string folder;
  std::vector<VolumeFiles> volumes;
  if (int status = SelectVolumes(o, all, loaded, folder, volumes); status >= 0) return status;
  std::size_t faults = 0;
  std::uint64_t bytes = 0;
  nlohmann::json list = nlohmann::json::array();
  ProgressLine line;
  if (all) StartProgress(line, "archive verify", "volumes");
  line.Show(0, volumes.size());
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    // A damaged volume does not end the loop: its faults go into the report and the remaining
    // volumes are still checked.
    VolumeReport r = VerifyVolume(volumes[i]);
    faults += r.faults.size();
    bytes += r.storedBytes;
    if (WantJson()) {
      list.push_back({{"day", DayText(r.files.date)}, {"part", std::string(1, r.files.part)}, {"data", r.files.data},
                      {"index", r.files.index}, {"members", r.members}, {"identifier_entries", r.identifiers},
                      {"stored_bytes", r.storedBytes}, {"original_bytes", r.originalBytes},
                      {"appending", r.appending}, {"faults", FindingsJson(r.faults, "fault")},
                      {"notes", FindingsJson(r.notes, "note")}});
      continue;
    }
    // The progress line is taken away before the report is printed and drawn again after the
    // flush, so the two do not mix on a terminal.
    line.Clear();
    std::printf("%s: %u members, %u identifier entries, %llu bytes stored, %llu original%s: %s\n",
                r.files.data.c_str(), r.members, r.identifiers, static_cast<unsigned long long>(r.storedBytes),
                static_cast<unsigned long long>(r.originalBytes), r.appending ? ", an appender is at work" : "",
                r.faults.empty() ? "ok" : (std::to_string(r.faults.size()) + " faults").c_str());
    for (const Finding& x : r.faults)
      std::printf("  %s: offset %lld: %s\n", x.file.c_str(), static_cast<long long>(x.offset), x.text.c_str());
    for (const Finding& x : r.notes)
      std::printf("  note: %s: offset %lld: %s\n", x.file.c_str(), static_cast<long long>(x.offset), x.text.c_str());
    std::fflush(stdout);
    line.Show(i + 1, volumes.size());
  }
  line.Clear();
  if (WantJson())
    PrintJson({{"volumes", list}, {"faults", faults}, {"ok", faults == 0}});
  else
    std::printf("%zu volumes, %llu bytes stored, %zu faults\n", volumes.size(), static_cast<unsigned long long>(bytes),
                faults);
  // Only faults decide the exit code. Notes are printed or put into the JSON but leave the result
  // ok.
  return faults ? kExitNegative : 0;
}

// ---- extract ---------------------------------------------------------------

// Writes one member into `target` whole or not at all: decoded into a
// scratch file beside it, flushed and renamed into place (over an existing
// file only with `replace`). The message of a failure, empty on success.
std::string WriteMember(const Volume& v, const Entry& e, const MemberHeader& m, const std::string& target,
                        bool replace) {
  char scratch[260];
  if (!platform::TempNameBeside(target.c_str(), scratch, sizeof scratch)) return target + ": path too long";
  // A fresh name, created here: an existing file or link under it is never
  // written through.
  int h = platform::Open(scratch, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive |
                                      platform::kOpenBinary);
  if (h < 0) return PathText(scratch) + ": cannot be created: " + HostReason(platform::Error(), false);
  // Set by the sink when the host refuses a write. It separates a failure of the output folder
  // from damage in the archive, since a refused sink can end the decoding as well.
  bool writeFailed = false;
  Decoded d = DecodeMember(v, e.offset, m, [&](const unsigned char* p, std::size_t n) {
    // A short write counts as a failure too: the number written must equal n, or the scratch file
    // would have a gap.
    if (platform::Write(h, p, static_cast<std::uint32_t>(n)) == static_cast<int>(n)) return true;
    writeFailed = true;
    return false;
  });
  std::string why;
  // writeFailed is looked at first, so that a write error is not reported as a damaged member.
  if (writeFailed || !d.ok) {
    why = writeFailed ? PathText(scratch) + ": writing failed: " + HostReason(platform::Error(), false)
                      : "member " + NameText(e.name) + " is damaged: offset " + std::to_string(d.faultAt) + ": " + d.fault;
  } else if (platform::Flush(h) != 0) {
    why = PathText(scratch) + ": flushing failed: " + HostReason(platform::Error(), false);
  }
  // The file is closed on every path, and before the rename or removal, which some hosts refuse
  // for an open file. An error at closing is kept only if nothing went wrong earlier, so the first
  // cause is the one reported.
  if (platform::Close(h) != 0 && why.empty()) why = std::string(scratch) + ": closing failed";
  if (why.empty()) {
    // Without `replace` the plain rename has to refuse an existing target; kErrAccess is then
    // reported as "exists". With `replace` the same error is reported with the host's reason.
    int r = replace ? platform::RenameOver(scratch, target.c_str()) : platform::Rename(scratch, target.c_str());
    if (r != 0)
      why = target + (platform::Error() == platform::kErrAccess && !replace
                          ? ": exists (use --force to replace it)"
                          : ": cannot be put in place: " + HostReason(platform::Error(), false));
  }
  // After a successful rename the scratch name is gone, so only failures have something to remove.
  // This covers a refused rename as well as a decoding that broke off.
  if (!why.empty()) platform::RemoveFile(scratch);
  return why;
}

// `dir` and a name joined with the separator `dir` uses: a host path
// ("/srv/out") takes '/', a path in the library's form a backslash.
std::string InFolder(const std::string& dir, const std::string& name) {
  // A folder that already ends in a separator takes the name directly. Otherwise "/srv/out"
  // contains only '/', so it gives "/srv/out/A.ZAS", while a path holding a backslash, or no
  // separator at all, is joined with a backslash.
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
  const bool host = dir.find('\\') == std::string::npos && dir.find('/') != std::string::npos;
  return dir + (host ? '/' : '\\') + name;
}

// Writes the member of entry `e` of volume `v` (files `f`) into `dir`. The
// failure, empty on success with the line that says so in `done`.
std::string ExtractEntry(const Volume& v, const VolumeFiles& f, const Entry& e, const std::string& dir, bool force,
                         std::string& done) {
  // The name written is the archive's; it passes the same rules, as it
  // equals the one asked for apart from letter case. Its own bytes: the
  // shown form writes bytes above 0x7E as "\xNN", a folder separator.
  const std::size_t length = e.name[0] < kNameWidth ? e.name[0] : 0;
  const std::string target = InFolder(dir, std::string(reinterpret_cast<const char*>(e.name) + 1, length));
  std::string why;
  MemberHeader m;
  // The name comes from the volume, so it is checked before anything is opened under `target`,
  // which up to here is only a string.
  if (!SafeMemberName(e.name, why)) return "member " + NameText(e.name) + ": " + why;
  if (!ReadMemberHeader(v, e.offset, m))
    return f.index + ": offset " + std::to_string(e.at) + ": entry " + NameText(e.name) + " points past the data";
  // Compares the count byte together with the characters, 13 bytes for a 12-character name; what
  // follows the name in the field is not compared. A mismatch means that index and data disagree
  // about the member, and nothing is written.
  if (std::memcmp(m.name, e.name, e.name[0] + 1u) != 0)
    return f.data + ": offset " + std::to_string(e.offset) + ": the member header names " + NameText(m.name);
  why = WriteMember(v, e, m, target, force);
  if (why.empty())
    done = NameText(e.name) + ": " + std::to_string(m.original) + " bytes from " + f.data + " (part " +
           std::string(1, f.part) + ") -> " + ShownText(target.c_str(), true);
  return why;
}

int RunExtract(const ArchiveOptions& o, const std::vector<std::string>& members, const std::string& dir,
               bool force) {
  std::vector<std::vector<unsigned char>> wanted;
  // All names are checked before the folder, the configuration or a volume is looked at, so one
  // bad name means that no member at all is extracted.
  for (const std::string& name : members) {
    // Builds the form the index uses, a count byte and then the characters: "A.ZAS" becomes 5
    // followed by its five bytes, the rest zero. SameName can then compare it with an entry's name
    // field.
    std::vector<unsigned char> s(kNameWidth, 0);
    std::string why = "a member name has 1 to 12 characters";
    if (name.size() <= 12) {
      s[0] = static_cast<unsigned char>(name.size());
      std::memcpy(s.data() + 1, name.data(), name.size());
    }
    // For a name that is too long the first condition already decides, so SafeMemberName is not
    // asked and `why` keeps the text about 1 to 12 characters. For the others it supplies the
    // reason.
    if (name.size() > 12 || !SafeMemberName(s.data(), why)) {
      std::fprintf(stderr, "zvkbx: member name \"%s\": %s\n", name.c_str(), why.c_str());
      return kExitUsage;
    }
    wanted.push_back(s);
  }
  if (std::string why; !CheckFolder(WithBackslash(dir), why)) return Fail(why);
  LoadedExt loaded;
  std::string folder;
  std::vector<VolumeFiles> volumes;
  int status = SelectVolumes(o, false, loaded, folder, volumes);
  if (status >= 0) return status;
  // The first entry of each name, parts in order, as the library finds an
  // archived header; each volume's index is read once for all the names.
  // What each name gave is said afterwards, in the order asked.
  struct Outcome {
    bool found = false;
    std::string done, why;  // the line of an extracted member, or the failure
  };
  std::vector<Outcome> outcomes(wanted.size());
  // Counts the names not yet found. At 0 neither the current index is walked further nor another
  // volume opened.
  std::size_t open = wanted.size();
  for (const VolumeFiles& f : volumes) {
    if (open == 0) break;
    Volume v;
    std::string why;
    // A volume that does not open is passed over, and the search goes on with the next part.
    if (!OpenVolume(f, v, why)) continue;
    ForEachEntry(v, SettledIndexEnd(v), [&](const Entry& e) {
      if (e.identifier) return true;
      // The loop does not stop at the first match, so a name asked for twice has both its outcomes
      // filled from the same entry.
      for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (outcomes[i].found || !SameName(e.name, wanted[i].data())) continue;
        // Marked as found before the extraction is tried. If that fails, the failure is the
        // outcome of this name; a later entry or part with the same name is not used in its place.
        outcomes[i].found = true;
        --open;
        outcomes[i].why = ExtractEntry(v, f, e, dir, force, outcomes[i].done);
      }
      // Returning false ends the walk, here as soon as the last open name has been found.
      return open != 0;
    });
  }
  status = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const Outcome& r = outcomes[i];
    if (!r.found) {
      std::fprintf(stderr, "zvkbx: no member %s in the volumes of %s\n", NameText(wanted[i].data()).c_str(),
                   o.day.c_str());
      // A missing member sets the exit code only while it is still 0, whereas a failed extraction
      // overwrites it. A failure thus outranks a missing member in whichever order the names were
      // asked.
      if (status == 0) status = kExitNegative;
    } else if (r.why.empty()) {
      std::printf("%s\n", r.done.c_str());
    } else {
      status = Fail(r.why);
    }
  }
  return status;
}

// ---- find ------------------------------------------------------------------

int RunFind(const ArchiveOptions& o, const std::string& id) {
  std::uint32_t n = 0;
  if (!ParseHexId(id, n)) {
    std::fprintf(stderr, "zvkbx: %s is not a consignment identifier (1 to 8 hexadecimal digits)\n", id.c_str());
    return kExitUsage;
  }
  // Member names of a consignment start with the eight digits and a dot, so ID 12 searches for
  // "00000012.". These are the nine characters compared below.
  const std::string base = Hex8(n) + ".";
  LoadedExt loaded;
  std::string folder;
  std::vector<VolumeFiles> volumes;
  // everyDay is true, so without --date the whole archive is searched; with it SelectVolumes
  // narrows the list to that day.
  if (int status = SelectVolumes(o, true, loaded, folder, volumes); status >= 0) return status;
  std::size_t hits = 0;
  nlohmann::json found = nlohmann::json::array();
  for (const VolumeFiles& f : volumes) {
    Volume v;
    std::string why;
    if (!OpenVolume(f, v, why)) continue;
    std::vector<std::string> names;
    std::vector<Entry> ids;
    // True only directly after this consignment's ZAS member. The identifier entry that follows is
    // taken and clears the flag, so a second one in a row is ignored; any other member in between
    // clears it too. Identifiers of other consignments are left out this way.
    bool afterHeader = false;
    ForEachEntry(v, SettledIndexEnd(v), [&](const Entry& e) {
      if (e.identifier) {
        if (afterHeader) ids.push_back(e);
        afterHeader = false;
        return true;
      }
      std::string name = NameText(e.name);
      // 12 is eight digits, a dot and a three-character extension. With the first nine characters
      // known to match, offset 9 in the next line is sure to be the start of the extension.
      bool mine = e.name[0] == 12 && zv::frame::CompareTextN(name.c_str(), base.c_str(), 9) == 0;
      afterHeader = mine && zv::frame::CompareTextN(name.c_str() + 9, "ZAS", 3) == 0;
      if (mine) names.push_back(name);
      return true;
    });
    if (names.empty()) continue;
    if (WantJson()) {
      nlohmann::json idList = nlohmann::json::array();
      for (const Entry& e : ids) idList.push_back(IdsJson(e));
      found.push_back({{"day", DayText(f.date)}, {"part", std::string(1, f.part)}, {"data", f.data},
                       {"members", names}, {"identifiers", idList}});
    } else {
      std::string list;
      for (const std::string& s : names) list += (list.empty() ? "" : " ") + s;
      std::printf("%s part %c (%s): %s\n", DayText(f.date).c_str(), f.part, f.data.c_str(), list.c_str());
      for (const Entry& e : ids) std::printf("  %s\n", IdsText(e).c_str());
    }
    // Counts volumes that hold at least one member, not members; it decides the exit code in both
    // output forms.
    ++hits;
  }
  if (WantJson())
    PrintJson({{"consignment", Hex8(n)}, {"found", found}});
  else if (!hits)
    std::printf("%s: in no volume of %s\n", Hex8(n).c_str(),
                o.day.empty() ? folder.c_str() : o.day.c_str());
  return hits ? 0 : kExitNegative;
}

}  // namespace

void AddArchiveCommands(CLI::App& app) {
  // The parser stores references to these variables and fills them when the command line is
  // parsed, after this function has returned, so they must be static. Each subcommand has its own
  // options, so that none sees values meant for another.
  static ArchiveOptions lsOptions, verifyOptions, extractOptions, findOptions;
  static bool verifyAll = false, extractForce = false;
  static std::vector<std::string> extractMembers;
  static std::string extractDir, findId;

  auto* archive = app.add_subcommand("archive", "the archive's day volumes (read only, no locks taken)");
  archive->require_subcommand(1);

  auto* ls = archive->add_subcommand("ls", "the index entries and members of a day's volumes");
  ls->add_option("DATE", lsOptions.day, "the day, YYYY-MM-DD")->required();
  ls->add_option("--part", lsOptions.part, "only this part: @ (the first) or A to Z");
  // Runs once the options of the subcommand are filled in. std::exit hands the code straight to
  // the host, so the caller of the parser does not regain control after an archive command.
  ls->callback([] { std::exit(RunLs(lsOptions)); });

  auto* verify = archive->add_subcommand(
      "verify", "decode every member and check lengths, CRCs, the index and the headers; exit 1 on any fault");
  // Not marked as required, unlike the DATE of ls and extract, because --all may stand in for it;
  // RunVerify enforces that choice.
  verify->add_option("DATE", verifyOptions.day, "the day, YYYY-MM-DD");
  verify->add_flag("--all", verifyAll, "every volume of the archive");
  verify->add_option("--part", verifyOptions.part, "only this part of the day: @ (the first) or A to Z");
  verify->callback([] { std::exit(RunVerify(verifyOptions, verifyAll)); });

  auto* extract = archive->add_subcommand("extract", "write members of a day's volumes into a folder");
  extract->add_option("DATE", extractOptions.day, "the day, YYYY-MM-DD")->required();
  extract->add_option("MEMBER", extractMembers, "member names (1 to 12 characters, letter case ignored)")->required();
  extract->add_option("-o,--output", extractDir, "the folder to write into")->required();
  extract->add_option("--part", extractOptions.part, "only this part: @ (the first) or A to Z");
  extract->add_flag("--force", extractForce, "replace files that exist");
  extract->callback([] { std::exit(RunExtract(extractOptions, extractMembers, extractDir, extractForce)); });

  auto* find = archive->add_subcommand("find", "which days and parts hold a consignment's members");
  find->add_option("ID", findId, "the consignment identifier, hexadecimal")->required();
  // Left out, the day stays empty, and this is what makes RunFind go through every volume.
  find->add_option("--date", findOptions.day, "search only this day, YYYY-MM-DD");
  find->callback([] { std::exit(RunFind(findOptions, findId)); });
}

}  // namespace zvtool
