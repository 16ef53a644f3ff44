// The exports of receipts, LAN notices, headers and letter information,
// and mailbox listings.
#include "delivery/confirmation.h"
#include "delivery/lan_notice.h"
#include "delivery/letter_info.h"
#include "delivery/listing.h"
#include "delivery/receipt.h"
#include "frame/paths.h"
#include "frame/short_string.h"
#include "platform/platform.h"
#include "zvkbx/delivery.h"

namespace delivery = zv::delivery;
namespace frame = zv::frame;

namespace {

// Tests the low byte alone, so whatever a caller leaves in the upper 24 bits has no effect: 0x100
// gives false, 0x101 gives true.
bool Low(uint32_t flag) { return (flag & 0xFF) != 0; }

// A short-string path argument as a path of the library, cut to 259.
struct PathArg {
  // The text lives inside the object, so n.text is valid only while the PathArg exists; the
  // exports hold it as a local until their delivery call has returned.
  char text[frame::kPathSize];
  explicit PathArg(const unsigned char* s) { frame::ShortToCField(text, sizeof text, s); }
};

}  // namespace

extern "C" {

void ZVKBX_CALL zvPripravPruvodku(ZAS* zas, uint32_t firstFlag, uint32_t secondFlag) {
  delivery::PrepareHeader(*zas, Low(firstFlag), Low(secondFlag));
}

unsigned char* ZVKBX_CALL zvJmenoPruvodky(const ZAS* zas, unsigned char* out) { return delivery::HeaderFileName(*zas, out); }

int32_t ZVKBX_CALL zvSizeOfLetter(const unsigned char* name, uint32_t messageType, void* queueRecord, uint32_t* size) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  PathArg n(name);
  return delivery::SizeOfLetter(n.text, static_cast<uint8_t>(messageType), queueRecord, *size);
}

int32_t ZVKBX_CALL zvSizeOfFiles(const unsigned char* name, uint32_t messageType, void* queueRecord, uint32_t* size) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  PathArg n(name);
  return delivery::SizeOfFiles(n.text, static_cast<uint8_t>(messageType), queueRecord, *size);
}

uint8_t ZVKBX_CALL zvJakKodovanDopis(void) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return delivery::LetterCodingOfTemplate();
}

int32_t ZVKBX_CALL zvZapisKodovaniDopisu(void) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  return delivery::WriteLetterTemplate();
}

uint8_t ZVKBX_CALL zvGetZASCode(const unsigned char* path, uint32_t commonKey, uint8_t* code) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  PathArg p(path);
  return delivery::HeaderCoding(p.text, Low(commonKey), *code) ? 1 : 0;
}

int32_t ZVKBX_CALL zvZapisPrijetiDoPOTu(const ZAS* zas, uint32_t noUserKey, uint32_t coding255, const unsigned char* folder) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  PathArg f(folder);
  return delivery::RecordReceipt(*zas, Low(noUserKey), Low(coding255), f.text);
}

int32_t ZVKBX_CALL zvZapisNastaveniKtehoBituDoZASu(uint32_t mask, ZAS* zas, uint32_t noUserKey, uint32_t coding255,
                                        const unsigned char* folder) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  PathArg f(folder);
  return delivery::SetHeaderBits(static_cast<uint8_t>(mask), *zas, Low(noUserKey), Low(coding255), f.text);
}

int32_t ZVKBX_CALL zvSendLanMessage(uint32_t userID, const unsigned char* message) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  char text[256];
  frame::ShortToC(text, message);
  return delivery::SendLanMessage(userID, text);
}

uint8_t ZVKBX_CALL zvJeSeznam(const unsigned char* key1, const unsigned char* key2, uint32_t* value, uint32_t* date,
                   uint8_t* coding, unsigned char* name) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  *value = 0;
  *date = 0;
  delivery::ListingFound found;
  bool any = delivery::FindListing(key1, key2, found);
  if (any) {
    *value = found.value;
    *date = found.date;
    *coding = found.coding;
  }
  frame::strC2Pascal(name, found.name.c_str());
  return static_cast<uint8_t>(name[0]);
}

int32_t ZVKBX_CALL zvCountFiles(const void* list) { return delivery::CountFiles(list); }

}  // extern "C"
