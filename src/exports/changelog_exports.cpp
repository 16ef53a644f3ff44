// The change log export.
#include "changelog/change_log.h"
#include "frame/short_string.h"
#include "platform/platform.h"
#include "zvkbx/changelog.h"

extern "C" {

int32_t ZVKBX_CALL zvLogMbxChange(const unsigned char* folder, uint32_t messageID, uint32_t change) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  char path[256];
  zv::frame::ShortToC(path, folder);
  return zv::changelog::LogMailboxChange(path, messageID, static_cast<uint16_t>(change), 0);
}

}  // extern "C"
