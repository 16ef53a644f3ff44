#include "zas_json.h"

#include <cstdio>

#include "consign/zas_file.h"
#include "frame/times.h"
#include "office_text.h"
#include "views.h"

namespace zvtool {

namespace {

// The characters of a short-string field, cut to the field.
std::string FieldBytes(const unsigned char* s, std::size_t width) {
  const std::size_t n = s[0] < width ? s[0] : width - 1;
  return std::string(reinterpret_cast<const char*>(s + 1), n);
}

}  // namespace

std::string FieldText(const unsigned char* s, std::size_t width) { return OfficeUtf8(FieldBytes(s, width)); }

std::string DateText(std::uint32_t packed) {
  if (packed == 0) return "";
  zv::frame::DateTimeParts p;
  zv::frame::UnpackParts(p, packed);
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return out;
}

nlohmann::json ParticipantJson(const UcastnikPosty& p) {
  return {{"kind", OfficeUtf8(std::string(1, static_cast<char>(p.DruhUcastnika)))},
          {"name", FieldText(p.Name)},
          {"post_office", FieldText(p.PostOffice)},
          {"id", FieldText(p.ParticipantID)},
          {"address", FieldText(p.Address)}};
}

namespace {

// Keeps the stored number beside its text; an unset time gives 0 and "".
nlohmann::json Time(std::uint32_t packed) { return {{"packed", packed}, {"text", DateText(packed)}}; }

}  // namespace

nlohmann::json ZasJson(const ZAS& z) {
  char base[zv::consign::kBaseNameSize];
  bool password = false;
  // One non-zero byte anywhere in the block counts as set; the bytes themselves never reach the
  // output.
  for (std::size_t i = 0; i < sizeof z.Heslo; ++i)
    password |= reinterpret_cast<const std::uint8_t*>(&z.Heslo)[i] != 0;
  nlohmann::json attached = nlohmann::json::array();
  // The count comes from the header, so the loop stops after index 999 whatever it says, and a
  // negative count gives an empty array. PocetSouboru below still shows the stored value.
  for (std::int32_t k = 0; k < z.PocetSouboru && k < 1000; ++k) {
    char ext[4];
    attached.push_back(zv::consign::AttachmentExtension(ext, k, z.Priznaky));
  }
  return {{"base_name", zv::consign::ConsignmentBaseName(base, z)},
          {"Odesilatel", ParticipantJson(z.Odesilatel)},
          {"Heslo", password ? "set" : "empty"},
          {"Adresat", ParticipantJson(z.Adresat)},
          {"Vytvoreno", Time(z.Vytvoreno)},
          {"Vytvoreno2", Time(z.Vytvoreno2)},
          {"PocetSouboru", z.PocetSouboru},
          {"Priznaky", z.Priznaky},
          {"Potvrzeno", Time(z.Potvrzeno)},
          {"CastArchivu", z.CastArchivu},
          {"Preset1", z.Preset1},
          {"Preset2", z.Preset2},
          {"Predmet", FieldText(z.Predmet)},
          {"RefVytvoreno", Time(z.RefVytvoreno)},
          {"CisloZasilky", Hex8(z.CisloZasilky)},
          {"RefCislo", Hex8(z.RefCislo)},
          {"RefCastArchivu", z.RefCastArchivu},
          {"PuvodniOdesilatel", ParticipantJson(z.PuvodniOdesilatel)},
          {"Priznaky2", z.Priznaky2},
          {"KodovaniDopisu", z.KodovaniDopisu},
          {"attached", attached}};
}

namespace {

// The addressee as "NAME/OFFICE <ADDRESS>", each text given by `text`
// (OfficeUtf8 for JSON, FromOfficeText for a person).
std::string Addressee(const ZAS& z, std::string (*text)(const std::string&)) {
  const auto field = [text](const auto& f) { return text(FieldBytes(f, sizeof f)); };
  std::string who = field(z.Adresat.Name);
  const std::string office = field(z.Adresat.PostOffice), address = field(z.Adresat.Address);
  if (!office.empty()) who += "/" + office;
  if (!address.empty()) who += " <" + address + ">";
  return who;
}

}  // namespace

nlohmann::json ZasRowJson(const ZAS& z) {
  char base[zv::consign::kBaseNameSize];
  return {{"id", zv::consign::ConsignmentBaseName(base, z)},
          {"created", DateText(z.Vytvoreno)},
          {"addressee", Addressee(z, OfficeUtf8)},
          {"subject", FieldText(z.Predmet)}};
}

std::string ZasRowText(const ZAS& z) {
  char base[zv::consign::kBaseNameSize];
  char line[1600];
  std::snprintf(line, sizeof line, "%-8s  %-19s  %s  \"%s\"", zv::consign::ConsignmentBaseName(base, z),
                DateText(z.Vytvoreno).c_str(), Addressee(z, FromOfficeText).c_str(),
                FromOfficeText(FieldBytes(z.Predmet, sizeof z.Predmet)).c_str());
  return line;
}

}  // namespace zvtool
