// The archiving export.
#include "archive/archiving.h"
#include "frame/short_string.h"
#include "platform/platform.h"
#include "zvkbx/archive.h"

extern "C" {

int32_t ZVKBX_CALL zvZaArchivujZasilku(ZAS* record, const unsigned char* base, uint16_t letterMode, uint16_t attachMode,
                            uint32_t senderCopies, const unsigned char* letterFile, uint32_t useComposedLetter,
                            const ArchiveAttachNode* attachList) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  if (!record) return 0;
  char basePath[260] = {};
  if (base) zv::frame::ShortToC(basePath, base);
  char letter[260] = {};
  if (letterFile) zv::frame::ShortToC(letter, letterFile);
  int r = zv::archive::ArchiveConsignment(*record, basePath, letterMode, attachMode, (senderCopies & 0xFF) != 0,
                                          letterFile ? letter : nullptr, (useComposedLetter & 0xFF) != 0, attachList);
  return r == zv::archive::kArchiveDone ? 1 : 0;
}

}  // extern "C"
