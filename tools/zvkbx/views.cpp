#include "views.h"

#include <cstdio>
#include <utility>

#include "changelog/change_log.h"
#include "commands.h"
#include "config/emi_file.h"
#include "config/ext_gem.h"
#include "config/gem_record.h"
#include "consign/zas_file.h"
#include "writers/emi_writer.h"
#include "frame/byte_order.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/times.h"
#include "frame/traced_io.h"
#include "host_errors.h"
#include "json_output.h"
#include "writers/whole_files.h"
#include "zas_json.h"
#include "office_root.h"
#include "office_text.h"
#include "platform/platform.h"

namespace zvtool {

using namespace zv::config;
namespace frame = zv::frame;
namespace consign = zv::consign;

// Zero-padded to eight digits, so 0x1A2B gives "00001A2B".
std::string Hex8(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// Returns the exit code so that a command can print and leave in one statement. ChangeLogJson,
// which returns a bool, ignores the value and uses only the message.
int Fail(const std::string& why) {
  std::fprintf(stderr, "zvkbx: %s\n", why.c_str());
  return kExitFailed;
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "zvkbx: %s\n", why.c_str());
  return kExitUsage;
}

// ---- configuration ---------------------------------------------------------

namespace {

const char* ReadResultText(int r) {
  switch (r) {
    case kEmiNoMemory: return "no memory for the rights table";
    case kEmiCannotOpen: return "the file cannot be opened";
    case kEmiInvalid: return "not a valid EMI file";
    // Also taken by a code not listed above. ReadEmiView prints the number after the text, which
    // is what tells such codes apart.
    default: return "read";
  }
}

// The header fields as the file holds them, read past the library so that
// a file the reader refuses can still be described.
void ReadHeaderFacts(EmiView& view) {
  std::string bytes;
  ReadWholeFile(view.file, bytes);
  view.size = bytes.size();
  // Tested before the fixed offsets are used: substr throws when its start lies past the end, and
  // GetLE32 gets a bare pointer with no size to check. A shorter file leaves just its size in the
  // view.
  if (bytes.size() < 20) return;
  view.signature = bytes.substr(1, 8);
  view.version = bytes.substr(9, 4);
  view.code = bytes.substr(13, 3);
  view.length_field = frame::GetLE32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + kEmiLengthOffset);
}

}  // namespace

// On failure the reason is already printed, and the view still holds the file name and whatever
// header facts were found.
bool ReadEmiView(const std::string& folder, bool emy, EmiView& view) {
  const std::string dir = WithBackslash(folder);
  view.file = dir + (emy ? kEmyFileName : kEmiFileName);
  ReadHeaderFacts(view);
  // The buffer needs its full size before ReadEMIFile gets the bare pointer. Zeroing it also
  // clears what an earlier read into the same view left there.
  view.gem.assign(kGemSize, 0);
  std::uint8_t* table = nullptr;
  int r = ReadEMIFile(view.gem.data(), &table, &view.count, emy, dir.c_str());
  // The view takes over the table before the result is tested, so a table handed back together
  // with an error is released too.
  view.table = {table, frame::TracedFree};
  if (r != 0) {
    std::fprintf(stderr, "zvkbx: %s: %s (%d)\n", PathText(view.file).c_str(), ReadResultText(r), r);
    return false;
  }
  return true;
}

void PrintEmiView(const EmiView& view, bool full) {
  const std::uint8_t* g = view.gem.data();
  const std::uint8_t* table = view.table.get();
  int mail_type = Get(g, kGemMailTypeCode);
  std::uint16_t options = Get(g, kGemOptions);
  std::printf("header: %s %s %s, length field %u, file %zu bytes\n", view.signature.c_str(), view.version.c_str(),
              view.code.c_str(), view.length_field, view.size);
  std::printf("mail type: %d (%s)\n", mail_type, kMailTypeCodes[mail_type]);
  if (full) {
    std::printf("folders (GEM defaults):\n");
    for (const FolderInfo& f : kFolders)
      if (HasDefault(f)) std::printf("  %-20s %s\n", f.czech_key, OutputText(Text(g, f.gem_default)).c_str());
  } else {
    std::printf("post office: %s\n", OutputText(Text(g, kGemPostOfficeName)).c_str());
  }
  std::printf("options: 0x%04X%s%s\n", options, options & kOptionAdministrator ? " administrator" : "",
              options & kOptionServerDelivery ? " server-delivery" : "");
  if (full) {
    std::printf("settings:\n");
    for (const GemFieldInfo& f : GemFields()) {
      if (f.name.rfind("Adresar", 0) == 0 || f.name == "PostovniAdresar") continue;
      std::string value = OutputText(GemFieldText(g, f));
      if (!value.empty()) std::printf("  %-20s %s\n", f.name.c_str(), value.c_str());
    }
  }
  std::printf("coding string: %zu characters\n", Length(g, kGemCodingStr));
  std::printf("RM password: %s\n", IsEmpty(g, kGemRMPassword) ? "empty" : "set");
  std::printf("rights: %u entries\n", view.count);
  for (std::uint16_t i = 0; i < view.count; ++i)
    std::printf("  user %08X  rights 0x%04X\n", RightsEntryUser(table, i), RightsEntryRights(table, i));
}

nlohmann::json EmiViewJson(const EmiView& view) {
  const std::uint8_t* g = view.gem.data();
  const std::uint8_t* table = view.table.get();
  int mail_type = Get(g, kGemMailTypeCode);
  std::uint16_t options = Get(g, kGemOptions);
  nlohmann::json settings = nlohmann::json::object(), folders = nlohmann::json::object();
  for (const GemFieldInfo& f : GemFields())
    if (f.name.rfind("Adresar", 0) != 0 && f.name != "PostovniAdresar")
      settings[f.name] = OutputText(GemFieldText(g, f));
  for (const FolderInfo& f : kFolders)
    if (HasDefault(f)) folders[f.czech_key] = OutputText(Text(g, f.gem_default));
  nlohmann::json rights = nlohmann::json::array();
  for (std::uint16_t i = 0; i < view.count; ++i)
    rights.push_back({{"user", Hex8(RightsEntryUser(table, i))}, {"rights", RightsEntryRights(table, i)}});
  return {{"file", view.file},
             {"header",
              {{"signature", OutputText(view.signature)},
               {"version", OutputText(view.version)},
               {"code", OutputText(view.code)},
               {"length", view.length_field},
               {"size", view.size}}},
             {"mail_type", mail_type},
             {"mail_type_code", kMailTypeCodes[mail_type]},
             {"folders", folders},
             {"options",
              {{"word", options},
               {"administrator", (options & kOptionAdministrator) != 0},
               {"server_delivery", (options & kOptionServerDelivery) != 0}}},
             {"settings", settings},
             {"coding_string_length", Length(g, kGemCodingStr)},
             {"rm_password_set", !IsEmpty(g, kGemRMPassword)},
             {"rights", rights}};
}

nlohmann::json FoldersJson(const std::uint8_t* ext) {
  nlohmann::json doc = nlohmann::json::object();
  for (const FolderInfo& f : kFolders) doc[f.english_key] = OutputText(Text(ext, f.path));
  return doc;
}

void PrintFolders(const std::uint8_t* ext) {
  for (const FolderInfo& f : kFolders)
    std::printf("%-24s %s\n", f.english_key, OutputText(Text(ext, f.path)).c_str());
}

// ---- consignments ----------------------------------------------------------

namespace {

// Letters of the post office's set are shown in UTF-8 (FromOfficeText
// escapes any byte without a character); control bytes, and backslashes
// outside paths, as \xNN.
void AppendShown(std::string& out, unsigned char c, bool path) {
  if ((c >= 0x20 && c < 0x7F && c != '\\') || (path && c == '\\')) {
    out += static_cast<char>(c);
  } else if (c >= 0x80) {
    out += FromOfficeText(std::string(1, static_cast<char>(c)));
  } else {
    // A backslash outside a path becomes \x5C, so it can't be mistaken for the start of an escape.
    // Four characters and the final zero fit the buffer.
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02X", c);
    out += esc;
  }
}

}  // namespace

// The field starts with a length byte, and width counts that byte as well. With width 32 and a
// length byte of 40, the 31 characters the field can hold are shown, followed by a note about the
// 40; a length byte of 31 gives no note.
std::string Shown(const unsigned char* s, std::size_t width) {
  std::size_t n = s[0] < width ? s[0] : width - 1;
  std::string out;
  for (std::size_t i = 1; i <= n; ++i) AppendShown(out, s[i], false);
  if (s[0] > width - 1) out += "  (length byte " + std::to_string(s[0]) + " beyond the field)";
  return out;
}

// For zero-terminated text, unlike Shown, which goes by a length byte.
std::string ShownText(const char* text, bool path) {
  std::string out;
  for (const char* p = text; *p; ++p) AppendShown(out, static_cast<unsigned char>(*p), path);
  return out;
}

std::string When(std::uint32_t packed) {
  // Zero is printed as it is, not unpacked into a date.
  if (packed == 0) return "0";
  frame::DateTimeParts p;
  frame::UnpackParts(p, packed);
  char out[96];
  std::snprintf(out, sizeof out, "%08X  %04d-%02d-%02d %02d:%02d:%02d", packed, p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return out;
}

// The month must be 1 to 12, as it indexes the table after subtracting 1. February has 29 days in
// 2000 (divisible by 400) but 28 in 1900 (divisible by 100 only).
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Bytes from 0x80 up are escaped here too, not converted to letters as in AppendShown; a zero byte
// shows as \x00.
std::string KindText(unsigned char k) {
  if (k >= 0x20 && k < 0x7F) return std::string(1, static_cast<char>(k));
  char out[8];
  std::snprintf(out, sizeof out, "\\x%02X", k);
  return out;
}

void ShowParticipant(const char* label, const UcastnikPosty& p) {
  std::printf("%-18s kind %s  name \"%s\"  post office \"%s\"  id \"%s\"  address \"%s\"\n", label,
              KindText(p.DruhUcastnika).c_str(), Shown(p.Name).c_str(), Shown(p.PostOffice).c_str(),
              Shown(p.ParticipantID).c_str(), Shown(p.Address).c_str());
}

namespace {

// The change log as JSON: the index's last change and every record.
int PrintChangeLogJson(const std::string& mailbox) {
  nlohmann::json doc;
  // The document is printed only once it is complete, so a failure leaves no partial JSON on
  // stdout.
  if (!ChangeLogJson(mailbox, doc)) return kExitFailed;
  PrintJson(doc);
  return 0;
}

}  // namespace

// When it returns false the reason has been printed, and doc may be partly filled.
bool ChangeLogJson(const std::string& mailbox, nlohmann::json& doc) {
  namespace changelog = zv::changelog;
  char index[frame::kPathSize], records[frame::kPathSize];
  if (!zv::consign::FolderFile(index, mailbox.c_str(), changelog::kIndexFileName, "") ||
      !zv::consign::FolderFile(records, mailbox.c_str(), changelog::kRecordFileName, "")) {
    Fail(mailbox + ": not a folder path");
    return false;
  }
  std::string bytes;
  doc = {{"mailbox", mailbox}, {"index", index}, {"records_file", records}};
  if (ReadWholeFile(index, bytes) == FileRead::kFailed) {
    Fail(PathText(index) + ": cannot be read");
    return false;
  }
  // An index of fewer than 4 bytes gives null, which keeps "no change recorded" apart from a
  // stored 0. Both branches are wrapped in json because the conditional needs one common type.
  doc["last_change"] = bytes.size() >= 4 ? nlohmann::json(frame::GetLE32(reinterpret_cast<const std::uint8_t*>(bytes.data())))
                                         : nlohmann::json(nullptr);
  if (ReadWholeFile(records, bytes) == FileRead::kFailed) {
    Fail(PathText(records) + ": cannot be read");
    return false;
  }
  nlohmann::json list = nlohmann::json::array();
  // Adding on the left avoids a subtraction that would wrap around for a file shorter than one
  // record. If records were 10 bytes, a 25-byte file would give two of them and broken_bytes 5.
  for (std::size_t i = 0; i + changelog::kRecordSize <= bytes.size(); i += changelog::kRecordSize) {
    changelog::ChangeRecord r = changelog::DecodeRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i);
    list.push_back({{"ChangeID", r.ChangeID}, {"DateTime", r.DateTime}, {"time", DateText(r.DateTime)},
                    {"MessageID", Hex8(r.MessageID)}, {"change", r.Change}, {"extra", r.Extra}});
  }
  doc["records"] = list;
  doc["broken_bytes"] = bytes.size() % changelog::kRecordSize;
  return true;
}

// The text form reads the files itself and treats one that can't be opened as "none", still
// returning 0; the JSON form fails on a read error.
int ShowChangeLog(const std::string& mailbox) {
  if (WantJson()) return PrintChangeLogJson(mailbox);
  namespace changelog = zv::changelog;
  char path[frame::kPathSize];
  if (!zv::consign::FolderFile(path, mailbox.c_str(), changelog::kIndexFileName, "")) return kExitFailed;
  int h = zv::platform::Open(path, zv::platform::kOpenRead | zv::platform::kOpenBinary);
  if (h < 0) {
    std::printf("%s: none\n", path);
  } else {
    std::uint8_t b[4] = {};
    int n = zv::platform::Read(h, b, 4);
    zv::platform::Close(h);
    // Only a full 4 bytes count as an index. A shorter read reports its length, and a negative
    // result is shown as 0 bytes.
    if (n == 4)
      std::printf("%s: last change %X\n", path, frame::GetLE32(b));
    else
      std::printf("%s: %d bytes, no change index yet\n", path, n < 0 ? 0 : n);
  }
  zv::consign::FolderFile(path, mailbox.c_str(), changelog::kRecordFileName, "");
  h = zv::platform::Open(path, zv::platform::kOpenRead | zv::platform::kOpenBinary);
  if (h < 0) {
    std::printf("%s: none\n", path);
    return 0;
  }
  std::vector<std::uint8_t> data;
  std::uint8_t buf[4096];
  // Read may return less than a full buffer, so exactly n bytes are appended each time.
  for (int n; (n = zv::platform::Read(h, buf, sizeof buf)) > 0;) data.insert(data.end(), buf, buf + n);
  zv::platform::Close(h);
  std::printf("%s: %zu bytes, %zu records\n", path, data.size(), data.size() / changelog::kRecordSize);
  for (std::size_t i = 0; i + changelog::kRecordSize <= data.size(); i += changelog::kRecordSize) {
    changelog::ChangeRecord r = changelog::DecodeRecord(data.data() + i);
    std::printf("  ChangeID %8X  %s  MessageID %08X  change %u  extra %u\n", r.ChangeID, When(r.DateTime).c_str(),
                r.MessageID, r.Change, r.Extra);
  }
  if (data.size() % changelog::kRecordSize)
    std::printf("  and %zu bytes of a broken record\n", data.size() % changelog::kRecordSize);
  return 0;
}

namespace {

// Gives a suffix for the hex value, such as "  (letter,parked)", or nothing if no listed bit is
// set. Other bits can be seen only in the hex value itself.
std::string Flags(std::uint16_t f) {
  std::string s;
  const struct {
    std::uint16_t bit;
    const char* name;
  } names[] = {{ZAS_FLAG_LETTER, "letter"},
               {ZAS_FLAG_NOTICE, "notice"},
               {ZAS_FLAG_NAMES52, "names52"},
               {ZAS_FLAG_PARKED, "parked"},
               {ZAS_FLAG_REWRITE, "rewrite"}};
  for (const auto& n : names)
    if (f & n.bit) s += std::string(s.empty() ? "" : ",") + n.name;
  return s.empty() ? "" : "  (" + s + ")";
}

}  // namespace

void ShowZas(const ZAS& z) {
  char base[consign::kBaseNameSize];
  std::printf("base name          %s\n", consign::ConsignmentBaseName(base, z));
  ShowParticipant("Odesilatel", z.Odesilatel);
  // Heslo doesn't go through ShowParticipant: beyond its id, only whether it is set is printed. A
  // single nonzero byte anywhere in the structure counts as set, even behind a zero length byte.
  bool password = false;
  for (std::size_t i = 0; i < sizeof z.Heslo; ++i)
    password |= reinterpret_cast<const std::uint8_t*>(&z.Heslo)[i] != 0;
  std::printf("%-18s %s  id \"%s\"\n", "Heslo", password ? "set" : "empty",
              Shown(z.Heslo.ParticipantID).c_str());
  ShowParticipant("Adresat", z.Adresat);
  std::printf("%-18s %s\n", "Vytvoreno", When(z.Vytvoreno).c_str());
  std::printf("%-18s %s\n", "Vytvoreno2", When(z.Vytvoreno2).c_str());
  std::printf("%-18s %d\n", "PocetSouboru", z.PocetSouboru);
  std::printf("%-18s %04X%s\n", "Priznaky", z.Priznaky, Flags(z.Priznaky).c_str());
  std::printf("%-18s %02X\n", "byte 227", z.Reserved227);
  std::printf("%-18s %s\n", "Potvrzeno", When(z.Potvrzeno).c_str());
  std::printf("%-18s %u\n", "CastArchivu", z.CastArchivu);
  std::printf("%-18s %08X\n", "Preset1", z.Preset1);
  std::printf("%-18s %08X\n", "Preset2", z.Preset2);
  std::printf("%-18s \"%s\"\n", "Predmet", Shown(z.Predmet).c_str());
  std::printf("%-18s %s\n", "RefVytvoreno", When(z.RefVytvoreno).c_str());
  std::printf("%-18s %08X\n", "CisloZasilky", z.CisloZasilky);
  std::printf("%-18s %08X\n", "RefCislo", z.RefCislo);
  std::printf("%-18s %u\n", "RefCastArchivu", z.RefCastArchivu);
  ShowParticipant("PuvodniOdesilatel", z.PuvodniOdesilatel);
  std::printf("%-18s %02X %02X\n", "bytes 425-426", z.Reserved425[0], z.Reserved425[1]);
  std::printf("%-18s %02X%s\n", "Priznaky2", z.Priznaky2,
              (z.Priznaky2 & ZAS2_FLAG_CONFIRMATION) ? "  (confirmation)" : "");
  std::printf("%-18s %02X\n", "byte 428", z.Reserved428);
  std::printf("%-18s %u\n", "KodovaniDopisu", z.KodovaniDopisu);
  if (z.PocetSouboru > 0) {
    std::printf("%-18s", "attached files");
    // At most 20 extensions are listed; with 25 files, 20 are shown and " ..." marks the rest.
    std::int32_t shown = z.PocetSouboru < 20 ? z.PocetSouboru : 20;
    for (std::int32_t k = 0; k < shown; ++k) {
      char ext[4];
      std::printf(" .%s", consign::AttachmentExtension(ext, k, z.Priznaky));
    }
    std::printf("%s\n", shown < z.PocetSouboru ? " ..." : "");
  }
}

}  // namespace zvtool
