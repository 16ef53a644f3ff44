/*
 * Reads two client files from the support folder and falls back to defaults when either is missing
 * or malformed. ReadLocalSettings accepts pkbx.ini only once its length and version checks pass,
 * GetLokalEMKonfig loads pkbx.lek whole or hands out zeros, and GetActualCodePage calls both but
 * takes its results from the first alone.
 */
#include "config/local_config.h"

#include <cstring>
#include <string>

#include "config/gem_record.h"
#include "config/record_read.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::config {
namespace {

inline constexpr ShortField kIniVersion{2, 5};
inline constexpr Word kIniLength{0};
inline constexpr Word kIniCodePage{569};
inline constexpr Word kIniSetting{575};
// The fields read lie within the shortest valid file; a read that ends
// before them leaves the defaults.
inline constexpr std::uint32_t kIniFieldsEnd = 577;

bool ValidLength(std::int64_t n) { return n == 577 || n == 591 || n == 595 || n == 686; }

// The stored length byte must be the version's own: a longer one is a
// different string, not one cut to the field.
bool ValidVersion(const std::uint8_t* buf) {
  if (buf[kIniVersion.offset] != 4) return false;
  std::string_view v = View(buf, kIniVersion);
  return v == "2.00" || v == "1.00";  // digits and dots: case has no effect
}

}  // namespace

LocalSettings ReadLocalSettings() {
  LocalSettings out;
  std::string path = std::string(frame::Session().SupportPath) + "pkbx.ini";
  if (path.size() >= frame::kPathSize) return out;
  int h = frame::TracedOpen(path.c_str(), platform::kOpenRead | platform::kOpenBinary);
  if (h < 0) return out;
  std::uint8_t buf[kLocalIniRead] = {};
  std::int64_t got = ReadUpTo(h, buf, sizeof buf);
  std::int64_t length = frame::FileLength(h);
  frame::TracedClose(h);
  // The test of got comes first: it rules out the -1 of a failed read and shows that the fields
  // below were filled from the file. A 686-byte file has to store AE 02; with one byte appended
  // the real length is 687 and the defaults stay.
  if (got < kIniFieldsEnd || Get(buf, kIniLength) != length || !ValidLength(length) || !ValidVersion(buf))
    return out;
  out.code_page = Get(buf, kIniCodePage);
  out.setting = Get(buf, kIniSetting);
  out.valid = true;
  return out;
}

std::uint8_t* GetLokalEMKonfig(bool log, bool* read) {
  if (read) *read = false;
  auto* record = static_cast<std::uint8_t*>(frame::TracedAlloc(kLekSize));
  if (!record) return nullptr;
  std::memset(record, 0, kLekSize);
  std::string path = std::string(frame::Session().SupportPath) + "pkbx.lek";
  if (path.size() >= frame::kPathSize || !frame::FileExists(path.c_str())) {
    frame::TraceLine(1, "No LEK.\n");
    return record;
  }
  int h = frame::TracedOpen(path.c_str(), platform::kOpenRead | platform::kOpenBinary);
  if (h < 0) return record;
  std::int64_t got = ReadUpTo(h, record, kLekSize);
  frame::TracedClose(h);
  if (got != kLekSize) {
    if (log) frame::TraceLine(1, "GetLokalEMKonfig: chyba pri cteni souboru %s\n", path.c_str());
    // A short read may have filled the front of the record, so it is wiped again to give the same
    // zeros as a missing file.
    std::memset(record, 0, kLekSize);
    return record;
  }
  if (read) *read = true;
  return record;
}

int GetActualCodePage(std::uint16_t* codePage, std::uint16_t* setting) {
  *codePage = kDefaultCodePage;
  *setting = 0;
  LocalSettings s = ReadLocalSettings();
  if (!s.valid) return 0;
  *codePage = s.code_page;
  *setting = s.setting;
  // The record is dropped at once; with log false a short file goes untraced, while a missing one
  // still traces its line.
  frame::TracedFree(GetLokalEMKonfig(false));
  return 1;
}

}  // namespace zv::config
