#include "check/check_consign.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "changelog/change_log.h"
#include "check/check_files.h"
#include "codedfile/coded_file.h"
#include "consign/address_file.h"
#include "consign/queues.h"
#include "consign/x400_address.h"
#include "consign/zas_file.h"
#include "delivery/letter_info.h"
#include "delivery/listing.h"
#include "frame/byte_order.h"
#include "frame/strings.h"
#include "office_root.h"
#include "views.h"

namespace zvtool::check {

namespace cf = zv::codedfile;
namespace consign = zv::consign;
namespace frame = zv::frame;

namespace {

constexpr std::size_t kZasSize = consign::kZasSize;
// The most attached files the three-symbol naming can tell apart.
constexpr std::int32_t kMostAttached = 27 * 53 * 53;
// Missing attached files named in a finding; the rest are counted.
constexpr std::int32_t kNamedMissing = 3;
constexpr std::size_t kParticipantBody = 71;
constexpr std::size_t kAdrHeaderSize = 6;
// What the check reads of a change log: far more than the 32 records that
// writers keep, so that an overgrown one is still checked in order.
constexpr std::size_t kMostChangeBytes = 1u << 16;

// ---- header fields -----------------------------------------------------------

struct FieldFault {
  std::size_t offset;
  std::string what;
};

void ShortFault(std::vector<FieldFault>& out, const unsigned char* record, const unsigned char* field,
                std::size_t width, const char* name) {
  if (field[0] > width - 1)
    out.push_back({static_cast<std::size_t>(field - record),
                   std::string(name) + ": length byte " + std::to_string(field[0]) + " in a field of " +
                       std::to_string(width - 1) + " characters"});
}

void ParticipantFaults(std::vector<FieldFault>& out, const unsigned char* record, const UcastnikPosty& p,
                       const std::string& name, bool mayBeEmpty) {
  ShortFault(out, record, p.Name, sizeof p.Name, (name + ".Name").c_str());
  ShortFault(out, record, p.PostOffice, sizeof p.PostOffice, (name + ".PostOffice").c_str());
  ShortFault(out, record, p.ParticipantID, sizeof p.ParticipantID, (name + ".ParticipantID").c_str());
  ShortFault(out, record, p.Address, sizeof p.Address, (name + ".Address").c_str());
  const unsigned char k = p.DruhUcastnika;
  if (!(k > 0x20 && k < 0x7F) && !(mayBeEmpty && k == 0))
    out.push_back({static_cast<std::size_t>(&p.DruhUcastnika - record), name + ".DruhUcastnika: kind " + KindText(k)});
}

bool SaneDateTime(std::uint32_t packed) {
  const unsigned date = packed >> 16, time = packed & 0xFFFF;
  const unsigned day = date & 31, month = (date >> 5) & 15;
  const unsigned sec2 = time & 31, minute = (time >> 5) & 63, hour = time >> 11;
  return day >= 1 && month >= 1 && month <= 12 && sec2 < 30 && minute < 60 && hour < 24;
}

// Faults a header's bytes show when they are not a header as the system
// writes it (a wrong key turns every field into noise).
std::vector<FieldFault> HeaderFaults(const ZAS& z) {
  std::vector<FieldFault> out;
  const auto* rec = reinterpret_cast<const unsigned char*>(&z);
  ParticipantFaults(out, rec, z.Odesilatel, "Odesilatel", false);
  ParticipantFaults(out, rec, z.Adresat, "Adresat", false);
  ParticipantFaults(out, rec, z.PuvodniOdesilatel, "PuvodniOdesilatel", true);
  ShortFault(out, rec, z.Predmet, sizeof z.Predmet, "Predmet");
  if (!SaneDateTime(z.Vytvoreno))
    out.push_back({offsetof(ZAS, Vytvoreno), "Vytvoreno: " + Hex8(z.Vytvoreno) + " is no date and time"});
  if (!cf::IsUsableType(z.KodovaniDopisu))
    out.push_back({offsetof(ZAS, KodovaniDopisu),
                   "KodovaniDopisu: coding type " + std::to_string(z.KodovaniDopisu) + " is none of the system's"});
  if (z.PocetSouboru > kMostAttached)
    out.push_back({offsetof(ZAS, PocetSouboru), "PocetSouboru: " + std::to_string(z.PocetSouboru) + " attached files"});
  return out;
}

ZAS Decoded(const std::string& raw, std::int32_t key) {
  std::string image = raw.substr(0, kZasSize);
  UnscrambleImage(image, key);
  ZAS z;
  std::memcpy(&z, image.data(), kZasSize);
  return z;
}

std::string Joined(const std::vector<FieldFault>& faults) {
  std::string s;
  for (std::size_t i = 0; i < faults.size() && i < 3; ++i) s += (i ? "; " : "") + faults[i].what;
  if (faults.size() > 3) s += "; and " + std::to_string(faults.size() - 3) + " more";
  return s;
}

// The bytes of a record of the header's layout (`what`: "header",
// "record"); false when it is not there or cut (the problem is added,
// except for a file taken away since the listing).
bool ReadRecordImage(Pass& p, const std::string& path, const char* what, std::string& raw, std::int64_t& length) {
  Got g = p.Read(path, raw, false, kZasSize, &length);
  if (g == Got::kMissing) return false;
  if (g != Got::kFile) {
    p.Add(path, -1, g == Got::kOutside ? Kind::kSuspicious : Kind::kDamaged, NotReadText(g));
    return false;
  }
  if (raw.size() < kZasSize) {
    p.Add(path, static_cast<std::int64_t>(raw.size()), Kind::kDamaged,
          std::string("cut ") + what + ": " + std::to_string(raw.size()) + " of " + std::to_string(kZasSize) + " bytes");
    return false;
  }
  return true;
}

// A header (.zas, or a receipt record .pot of the same layout) read and
// decoded with the folder's key. False when it is not a sound header; the
// problem is then added.
bool ReadHeader(Pass& p, const std::string& path, std::int32_t key, ZAS& z) {
  std::string raw;
  std::int64_t length = 0;
  if (!ReadRecordImage(p, path, "header", raw, length)) return false;
  z = Decoded(raw, key);
  std::vector<FieldFault> faults = HeaderFaults(z);
  if (!faults.empty()) {
    // Noise with the right key; a header with another key or none.
    struct Other {
      std::int32_t key;
      const char* as;
    };
    std::vector<Other> others;
    if (key != 0) others.push_back({0, "the common key (number 0)"});
    std::string alt;
    for (const Other& o : others)
      if (HeaderFaults(Decoded(raw, o.key)).empty()) alt = o.as;
    ZAS plain;
    std::memcpy(&plain, raw.data(), kZasSize);
    if (alt.empty() && HeaderFaults(plain).empty()) alt = "no key (stored plain)";
    if (!alt.empty())
      p.Add(path, 0, Kind::kDamaged,
            "does not decode with the key of its folder (number " + Hex8(static_cast<std::uint32_t>(key)) +
                "): it is coded with " + alt);
    else
      p.Add(path, static_cast<std::int64_t>(faults.front().offset), Kind::kDamaged,
            "does not decode to a sound header with the key of its folder (number " +
                Hex8(static_cast<std::uint32_t>(key)) + "): " + Joined(faults));
    return false;
  }
  if (length > static_cast<std::int64_t>(kZasSize))
    p.Add(path, static_cast<std::int64_t>(kZasSize), Kind::kSuspicious,
          std::to_string(length) + " bytes, more than the " + std::to_string(kZasSize) + " of a header");
  return true;
}

// ---- companions ------------------------------------------------------------

// A companion the header announces: there, and it decodes. False when it is
// missing or does not read (the problem is added).
bool Announced(Pass& p, const std::string& path, Got g, const std::string& fault, const std::string& why) {
  if (g == Got::kMissing) {
    p.Add(path, -1, Kind::kInconsistent, "missing: " + why);
  } else if (g == Got::kOutside) {
    p.Add(path, -1, Kind::kSuspicious, kLeadsOut);
  } else if (g != Got::kFile) {
    p.Add(path, -1, Kind::kDamaged, std::string(NotReadText(g)) + " (" + why + ")");
  } else if (!fault.empty()) {
    p.Add(path, -1, Kind::kDamaged, fault);
  } else {
    return true;
  }
  return false;
}

bool ReadAnnounced(Pass& p, const std::string& path, std::uint8_t type, std::int32_t key, const std::string& why,
                   std::string& plain) {
  std::string fault;
  Got g = p.ReadCoded(path, type, key, plain, fault);
  return Announced(p, path, g, fault, why);
}

// A companion of which only presence and length count (the letter, the
// list of attached files): asked of its status, never read.
bool MeasureAnnounced(Pass& p, const std::string& path, std::uint8_t type, std::int32_t key, const std::string& why,
                      std::int64_t& length) {
  std::string fault;
  Got g = p.Measure(path, type, key, length, fault);
  return Announced(p, path, g, fault, why);
}

std::string ParticipantBodyFault(const std::uint8_t* body) {
  UcastnikPosty u;
  std::memcpy(&u, body, sizeof u);
  std::vector<FieldFault> f;
  ParticipantFaults(f, body, u, "participant", false);
  return f.empty() ? "" : f.front().what;
}

// The records of an address file (decoded); their number, or -1 when the
// file is damaged (the problem is added).
long AddressRecords(Pass& p, const std::string& path, const std::string& data) {
  const std::string magic = consign::AdrSignature();
  if (data.size() < consign::kAdrMagicSize) {
    p.Add(path, 0, Kind::kDamaged, "shorter than the magic of an address file: " + std::to_string(data.size()) + " bytes");
    return -1;
  }
  if (data.compare(0, consign::kAdrMagicSize, magic) != 0) {
    // The older form: 72-byte participant records, no magic.
    if (data.size() % consign::kAdrOldRecordSize != 0) {
      p.Add(path, static_cast<std::int64_t>(data.size() - data.size() % consign::kAdrOldRecordSize), Kind::kDamaged,
            "no magic, and not whole 72-byte records of the older form: " + std::to_string(data.size()) + " bytes");
      return -1;
    }
    long n = 0;
    for (std::size_t at = 0; at < data.size(); at += consign::kAdrOldRecordSize, ++n) {
      std::string f = ParticipantBodyFault(reinterpret_cast<const std::uint8_t*>(data.data()) + at);
      if (!f.empty()) {
        p.Add(path, static_cast<std::int64_t>(at), Kind::kDamaged, "record " + std::to_string(n) + ": " + f);
        return -1;
      }
    }
    return n;
  }
  const auto* d = reinterpret_cast<const std::uint8_t*>(data.data());
  long n = 0;
  for (std::size_t at = consign::kAdrMagicSize; at < data.size(); ++n) {
    if (data.size() - at < kAdrHeaderSize) {
      p.Add(path, static_cast<std::int64_t>(at), Kind::kDamaged,
            "torn record header: " + std::to_string(data.size() - at) + " of 6 bytes");
      return -1;
    }
    const std::uint16_t type = frame::GetLE16(d + at);
    const std::size_t body = at + kAdrHeaderSize, left = data.size() - body;
    std::size_t size = 0;
    std::string fault;
    if (type == consign::kAdrParticipant) {
      size = kParticipantBody;
      if (left >= size) fault = ParticipantBodyFault(d + body);
    } else if (type == consign::kAdrX400) {
      X400Address a;
      std::memset(&a, 0, sizeof a);
      if (!consign::DecodeX400Address(d + body, left, size, a)) size = left + 1;
    } else if (type == consign::kAdrMhs || type == consign::kAdrInternet) {
      size = consign::kAdrStringBodySize;
    } else {
      p.Add(path, static_cast<std::int64_t>(at), Kind::kDamaged,
            "record " + std::to_string(n) + " of unknown type " + std::to_string(type));
      return -1;
    }
    if (size > left) {
      p.Add(path, static_cast<std::int64_t>(at), Kind::kDamaged,
            "record " + std::to_string(n) + " (type " + std::to_string(type) + ") is cut at the end of the file");
      return -1;
    }
    if (!fault.empty()) {
      p.Add(path, static_cast<std::int64_t>(at), Kind::kDamaged, "record " + std::to_string(n) + ": " + fault);
      return -1;
    }
    at = body + size;
  }
  return n;
}

void CheckLongNames(Pass& p, const std::string& path, const std::string& data, long records) {
  if (data.size() < consign::kAdrMagicSize) {
    p.Add(path, 0, Kind::kDamaged, "shorter than its magic: " + std::to_string(data.size()) + " bytes");
    return;
  }
  long names = 0;
  std::size_t at = consign::kAdrMagicSize;
  while (at < data.size()) {
    const std::size_t len = static_cast<unsigned char>(data[at]);
    if (at + 1 + len > data.size()) {
      p.Add(path, static_cast<std::int64_t>(at), Kind::kDamaged, "long name " + std::to_string(names) + " is cut");
      return;
    }
    at += 1 + len;
    ++names;
  }
  if (names < records)
    p.Add(path, static_cast<std::int64_t>(at), Kind::kInconsistent,
          "long names for " + std::to_string(names) + " of the " + std::to_string(records) + " address records");
  else if (names > records)
    p.Add(path, -1, Kind::kSuspicious,
          std::to_string(names) + " long names for " + std::to_string(records) + " address records");
}

void CheckAddressPair(Pass& p, const std::string& base, const char* ext, const ZAS& z, std::int32_t key,
                      const std::set<std::string>& names) {
  const std::string path = base + ext;
  std::string name = path.substr(path.rfind('\\') + 1);
  if (!names.count(Folded(name))) return;
  std::string data;
  if (!ReadAnnounced(p, path, z.KodovaniDopisu, key, "an address file listed beside its header", data)) return;
  long records = AddressRecords(p, path, data);
  if (records < 0) return;
  const std::string companion = path.substr(0, path.size() - 1) + "3";
  if (!names.count(Folded(name.substr(0, name.size() - 1) + "3"))) return;
  std::string longNames;
  if (ReadAnnounced(p, companion, z.KodovaniDopisu, key, "a long-name file listed beside its address file", longNames))
    CheckLongNames(p, companion, longNames, records);
}

// ---- the queues ------------------------------------------------------------

void CheckPlaceInQueue(Pass& p, const std::string& path, const ConsignFolder& f, const ZAS& z) {
  const bool parked = (z.Priznaky & ZAS_FLAG_PARKED) != 0;
  if (f.role == Role::kParked && !parked)
    p.Add(path, offsetof(ZAS, Priznaky), Kind::kInconsistent,
          "lies among the parked consignments, but its header is not marked parked (0x4000)");
  if (f.role != Role::kParked && parked)
    p.Add(path, offsetof(ZAS, Priznaky), Kind::kInconsistent,
          "marked parked (0x4000), but lies outside the parked folder: the queue search looks for it only there");
  if (!p.findings.empty()) return;
  char found[frame::kPathSize] = {};
  consign::QueueTrail trail;
  consign::LocateInOutputQueue(found, z, trail);
  if (!found[0]) {
    p.Add(path, -1, Kind::kInconsistent, "unroutable: the queue search for its addressee finds it nowhere");
  } else if (!SameText(WithBackslash(found), f.path)) {
    p.Add(path, -1, Kind::kInconsistent,
          std::string("the queue search stops at a consignment of the same name in ") + found + ", never at this one");
  } else if (trail.step == 4) {
    p.Add(path, -1, Kind::kSuspicious,
          std::string("unroutable to its addressee's gateway (") + trail.subfolder +
              "): the queue search finds it only by looking into every gateway's folder");
  }
}

void CheckConsignment(Pass& p, const ConsignFolder& f, const std::string& file, const std::set<std::string>& names) {
  const std::string path = f.path + file;
  ZAS z;
  if (!ReadHeader(p, path, f.key, z)) return;
  const std::string stem = file.substr(0, file.size() - 4);
  char base[consign::kBaseNameSize];
  consign::ConsignmentBaseName(base, z);
  if (Folded(stem) != base)
    p.Add(path, offsetof(ZAS, CisloZasilky), Kind::kInconsistent,
          "its name says " + Folded(stem) + ", the identifier in the header " + base);
  const std::string b = f.path + stem;
  std::int64_t length = 0;
  if (z.Priznaky & ZAS_FLAG_LETTER)
    MeasureAnnounced(p, b + consign::kExtLetter, z.KodovaniDopisu, f.key, "the header announces a letter (0x0001)",
                     length);
  if (z.PocetSouboru > 0) {
    const std::string n = std::to_string(z.PocetSouboru);
    if (MeasureAnnounced(p, b + consign::kExtAttachList, z.KodovaniDopisu, f.key,
                         "the header announces " + n + " attached files", length) &&
        length < static_cast<std::int64_t>(z.PocetSouboru) * static_cast<std::int64_t>(consign::kAttachRecordSize))
      p.Add(b + consign::kExtAttachList, length, Kind::kDamaged,
            "lists " + std::to_string(length / static_cast<std::int64_t>(consign::kAttachRecordSize)) + " of the " + n +
                " attached files the header announces");
    // Present or missing is answered by the folder's listing: a header of
    // 430 bytes may announce 75 843 names, and opening each would cost
    // what the header says. The first missing files are named, the others
    // counted.
    std::string first, more;
    std::int32_t missing = 0;
    for (std::int32_t k = 0; k < z.PocetSouboru; ++k) {
      char ext[8] = {};
      consign::AttachmentExtension(ext, k, z.Priznaky);
      const std::string name = stem + "." + ext;
      if (names.count(Folded(name))) continue;
      if (missing == 0)
        first = f.path + name;
      else if (missing < kNamedMissing)
        more += (missing > 1 ? ", " : "") + name;
      ++missing;
    }
    if (missing)
      p.Add(first, -1, Kind::kInconsistent,
            "missing: " + std::to_string(missing) + " of the " + n + " attached files the header announces" +
                (missing > 1 ? ", this one the first; also " + more : "") +
                (missing > kNamedMissing ? " and " + std::to_string(missing - kNamedMissing) + " more" : ""));
  }
  CheckAddressPair(p, b, consign::kExtAddress, z, f.key, names);
  CheckAddressPair(p, b, consign::kExtForwardAddress, z, f.key, names);
  if (names.count(Folded(stem + consign::kExtReceipt))) {
    ZAS receipt;
    ReadHeader(p, b + consign::kExtReceipt, f.key, receipt);
  }
  if (f.role == Role::kOutputQueue || f.role == Role::kGatewayQueue || f.role == Role::kParked)
    CheckPlaceInQueue(p, path, f, z);
}

// A record of the header's layout of which only the coding type counts:
// the letter template, the header of a listing. False when it is cut or
// names no coding type (the problem is added).
bool ReadCodingRecord(Pass& p, const std::string& path, std::int32_t key, ZAS& z) {
  std::string raw;
  std::int64_t length = 0;
  if (!ReadRecordImage(p, path, "record", raw, length)) return false;
  z = Decoded(raw, key);
  if (!cf::IsUsableType(z.KodovaniDopisu)) {
    p.Add(path, offsetof(ZAS, KodovaniDopisu), Kind::kDamaged,
          "does not decode with the key of its folder (number " + Hex8(static_cast<std::uint32_t>(key)) +
              "): coding type " + std::to_string(z.KodovaniDopisu) + " is none of the system's");
    return false;
  }
  return true;
}

// A listing pair: B.zas gives the coding of B.osc, which opens with the
// listing signature and the two keys.
void CheckListing(Pass& p, const ConsignFolder& f, const std::string& stem) {
  ZAS z;
  if (!ReadCodingRecord(p, f.path + stem + consign::kExtHeader, f.key, z)) return;
  const std::string osc = f.path + stem + "." + zv::delivery::kListingExt;
  std::string data;
  if (!ReadAnnounced(p, osc, z.KodovaniDopisu, f.key, "a listing beside its header", data)) return;
  constexpr std::size_t kListingStart = 1 + zv::delivery::kListingSignatureSize + 2 * zv::delivery::kListingKeyField + 2;
  if (data.size() < kListingStart) {
    p.Add(osc, static_cast<std::int64_t>(data.size()), Kind::kDamaged,
          "cut listing: " + std::to_string(data.size()) + " of its first " + std::to_string(kListingStart) + " bytes");
  } else if (data.compare(1, zv::delivery::kListingSignatureSize, zv::delivery::ListingSignature()) != 0) {
    p.Add(osc, 1, Kind::kSuspicious, "no listing signature: the client's search passes it by");
  }
}

bool IsHeaderName(const std::string& name) {
  return name.size() > 4 && SameText(name.substr(name.size() - 4), consign::kExtHeader);
}

}  // namespace

void CheckConsignmentFolder(Report& r, const ConsignFolder& f) {
  bool ok = false;
  const std::vector<Entry> listing = List(r, f.path, &ok);
  if (!ok) {
    r.Add(f.path, -1, LeadsOutside(f.path) ? Kind::kSuspicious : Kind::kInconsistent,
          LeadsOutside(f.path) ? kLeadsOut : "cannot be listed");
    return;
  }
  std::set<std::string> names;
  for (const Entry& e : listing)
    if (!e.folder) names.insert(Folded(e.name));
  for (const Entry& e : listing) {
    if (e.folder || !IsHeaderName(e.name)) continue;
    const std::string stem = e.name.substr(0, e.name.size() - 4);
    if (f.role == Role::kMailbox && SameText(e.name, zv::delivery::kLetterTemplateName)) {
      RunChecked(r, f.path + e.name, [&](Pass& p) {
        ZAS z;
        ReadCodingRecord(p, f.path + e.name, f.key, z);
      });
    } else if (f.role == Role::kMailbox && names.count(Folded(stem + "." + zv::delivery::kListingExt))) {
      ++r.counts["listings"];
      RunChecked(r, f.path + e.name, [&](Pass& p) { CheckListing(p, f, stem); });
    } else {
      ++r.counts["consignments"];
      RunChecked(r, f.path + e.name, [&](Pass& p) { CheckConsignment(p, f, e.name, names); });
    }
  }
}

void CheckChangeLog(Report& r, const std::string& mailbox) {
  const std::string loc = mailbox + zv::changelog::kIndexFileName, cha = mailbox + zv::changelog::kRecordFileName;
  RunChecked(r, cha, [&](Pass& p) {
    std::string index, records;
    std::int64_t indexLength = 0, recordsLength = 0;
    // Only the first bytes count: 4 of the index, 32 records; the lengths
    // come from the files' status.
    Got gi = p.Read(loc, index, true, 4, &indexLength),
        gr = p.Read(cha, records, false, kMostChangeBytes, &recordsLength);
    if (gi == Got::kMissing && gr == Got::kMissing) return;
    for (auto [g, path] : {std::pair{gi, loc}, std::pair{gr, cha}})
      if (g != Got::kFile && g != Got::kMissing)
        p.Add(path, -1, g == Got::kOutside ? Kind::kSuspicious : Kind::kDamaged, NotReadText(g));
    if (!p.findings.empty()) return;
    std::uint32_t last = 0;
    bool haveLast = false;
    if (gi == Got::kMissing) {
      p.Add(cha, -1, Kind::kSuspicious, "change records without their index changes.loc");
    } else if (index.size() > 0 && index.size() < 4) {
      p.Add(loc, static_cast<std::int64_t>(index.size()), Kind::kDamaged,
            "the change index is shorter than 4 bytes: " + std::to_string(index.size()));
      return;
    } else if (index.size() >= 4) {
      last = frame::GetLE32(reinterpret_cast<const std::uint8_t*>(index.data()));
      haveLast = true;
      if (indexLength > 4)
        p.Add(loc, 4, Kind::kSuspicious, std::to_string(indexLength) + " bytes, more than the 4 of a change index");
    }
    if (gr == Got::kMissing) {
      if (last != 0) p.Add(cha, -1, Kind::kSuspicious, "missing, while changes.loc says " + Hex8(last));
      return;
    }
    const std::int64_t torn = recordsLength % static_cast<std::int64_t>(zv::changelog::kRecordSize);
    if (torn != 0)
      p.Add(cha, recordsLength - torn, Kind::kDamaged, "torn record: " + std::to_string(torn) + " of 16 bytes");
    const std::size_t whole = records.size() / zv::changelog::kRecordSize * zv::changelog::kRecordSize;
    const std::size_t most = zv::changelog::kRecordSize * zv::changelog::kMaxRecords;
    if (recordsLength > static_cast<std::int64_t>(most))
      p.Add(cha, -1, Kind::kSuspicious,
            std::to_string(recordsLength) + " bytes, more than 32 records (writers keep only the last 32)");
    const auto* d = reinterpret_cast<const std::uint8_t*>(records.data());
    std::uint32_t prev = 0;
    for (std::size_t at = 0; at < whole; at += zv::changelog::kRecordSize) {
      const std::uint32_t id = frame::GetLE32(d + at);
      if (at > 0 && id != prev + 1) {
        p.Add(cha, static_cast<std::int64_t>(at), Kind::kInconsistent,
              "out of order: ChangeID " + Hex8(id) + " follows " + Hex8(prev));
        return;
      }
      prev = id;
    }
    if (whole > 0 && gi == Got::kFile && (!haveLast || prev != last))
      p.Add(loc, 0, Kind::kInconsistent,
            "the change index says " + (haveLast ? Hex8(last) : std::string("nothing (empty)")) +
                ", the last record of changes.cha is " + Hex8(prev));
  });
}

}  // namespace zvtool::check
