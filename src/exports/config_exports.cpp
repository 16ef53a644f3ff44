// The configuration exports.
#include <cstring>
#include <string>

#include "config/emi_file.h"
#include "config/ext_gem.h"
#include "config/folders.h"
#include "config/full_numbers.h"
#include "config/gateway_info.h"
#include "config/gem_record.h"
#include "config/local_config.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/traced_io.h"
#include "platform/platform.h"
#include "zvkbx/config.h"

using zv::frame::Session;
using zv::frame::ShortToC;
using zv::frame::strC2Pascal;
namespace cfg = zv::config;

namespace {

// Without an installed GEM record the caller gets an empty string, the same as for a folder that
// is not set.
unsigned char* GetFolder(cfg::Folder f, unsigned char* out) {
  const std::uint8_t* ext = Session().extGEM;
  return strC2Pascal(out, ext ? cfg::FolderText(ext, f).c_str() : "");
}

// Changes the installed record in memory and returns the folder's path as it stands afterwards;
// null means that no record is installed and nothing was changed.
char* SetFolder(cfg::Folder f, const unsigned char* s) {
  std::uint8_t* ext = Session().extGEM;
  if (!ext) return nullptr;
  char text[256];
  ShortToC(text, s);
  cfg::SetFolder(ext, f, text);
  return cfg::FolderPath(ext, f);
}

// A caller that passes no variable for the table or the count does not
// want them; the table is released rather than lost.
void HandOver(std::uint8_t* table, std::uint16_t n, void** table_out, uint16_t* count_out) {
  if (table_out)
    *table_out = table;
  else
    zv::frame::TracedFree(table);
  // The count is 0 when the table was released, so a caller never holds a count for a table it did
  // not receive.
  if (count_out) *count_out = table_out ? n : 0;
}

}  // namespace

extern "C" {

int32_t ZVKBX_CALL zvCtiEMIKonfiguraci(void* gem, void** table, uint16_t* count, uint32_t useEmy,
                            const unsigned char* folder) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  char path[256];
  ShortToC(path, folder);
  std::uint8_t* t = nullptr;
  std::uint16_t n = 0;
  int32_t r = cfg::ReadEMIFile(static_cast<std::uint8_t*>(gem), &t, &n, (useEmy & 0xFF) != 0, path);
  HandOver(t, n, table, count);
  return r;
}

int32_t ZVKBX_CALL zvVynulujGEM(void* gem) {
  cfg::ClearGEM(static_cast<std::uint8_t*>(gem));
  return 1;
}

int32_t ZVKBX_CALL zvJeToSuper(void) { return cfg::JeToSuper(); }
int32_t ZVKBX_CALL zvSetUserRights(const void* table, uint16_t count) {
  return cfg::SetUserRights(static_cast<const std::uint8_t*>(table), count);
}
int32_t ZVKBX_CALL zvDirectDelivery(void) { return cfg::DirectDelivery(); }

void* ZVKBX_CALL zvGetRozsirenaGlobalEMI(void** table, uint16_t* count) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  std::uint8_t* t = nullptr;
  std::uint16_t n = 0;
  std::uint8_t* ext = cfg::GetExtendedGEM(&t, &n);
  HandOver(t, n, table, count);
  return ext;
}

int32_t ZVKBX_CALL zvRefreshEMI(void) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return cfg::RefreshEMI();
}

unsigned char* ZVKBX_CALL zvPostovniCesta(const unsigned char* path, unsigned char* out) {
  char work[zv::frame::kPathSize];
  ShortToC(work, path);
  cfg::NormalizeFolder(work);
  return strC2Pascal(out, work);
}

unsigned char* ZVKBX_CALL zvGetPostovniPath(unsigned char* out) { return GetFolder(cfg::Folder::kPostOffice, out); }
char* ZVKBX_CALL zvSetPostovniPath(const unsigned char* s) { return SetFolder(cfg::Folder::kPostOffice, s); }
unsigned char* ZVKBX_CALL zvGetSchrankyPath(unsigned char* out) { return GetFolder(cfg::Folder::kMailboxes, out); }
char* ZVKBX_CALL zvSetSchrankyPath(const unsigned char* s) { return SetFolder(cfg::Folder::kMailboxes, s); }
unsigned char* ZVKBX_CALL zvGetArchivPath(unsigned char* out) { return GetFolder(cfg::Folder::kArchive, out); }
unsigned char* ZVKBX_CALL zvGetTeletextPath(unsigned char* out) { return GetFolder(cfg::Folder::kTeletext, out); }
unsigned char* ZVKBX_CALL zvGetGatewayPath(unsigned char* out) { return GetFolder(cfg::Folder::kGateway, out); }
char* ZVKBX_CALL zvSetGatewayPath(const unsigned char* s) { return SetFolder(cfg::Folder::kGateway, s); }

int32_t ZVKBX_CALL zvGetActualCodePage(uint16_t* codePage, uint16_t* setting) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return cfg::GetActualCodePage(codePage, setting);
}

int32_t ZVKBX_CALL zvCtiINIaLEK(void) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  int32_t result = cfg::ReadLocalSettings().valid ? 1 : 0;
  bool read = false;
  zv::frame::TracedFree(cfg::GetLokalEMKonfig(true, &read));
  return result | (read ? 2 : 0);
}

void* ZVKBX_CALL zvGetGatewayInfo(const unsigned char* name) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  char text[256];
  ShortToC(text, name);
  return cfg::GetGatewayInfo(text, Session().extGEM);
}

unsigned char* ZVKBX_CALL zvGetUplneTelCislo(uint32_t index, unsigned char* out) {
  const std::uint8_t* gem = Session().extGEM;
  int i = static_cast<int>(index & 0xFF) - 1;
  return strC2Pascal(out, gem ? cfg::FullPhoneNumber(gem, i).c_str() : "");
}

unsigned char* ZVKBX_CALL zvGetUplneX25Cislo(uint32_t index, unsigned char* out) {
  const std::uint8_t* gem = Session().extGEM;
  int i = static_cast<int>(index & 0xFF) - 1;
  return strC2Pascal(out, gem ? cfg::FullX25Number(gem, i).c_str() : "");
}

}  // extern "C"
