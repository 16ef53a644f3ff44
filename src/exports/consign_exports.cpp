// The address-list exports.
#include "consign/address_list.h"
#include "frame/short_string.h"
#include "platform/platform.h"
#include "zvkbx/consign.h"

namespace consign = zv::consign;

extern "C" {

int32_t ZVKBX_CALL zvReadADRFile(const unsigned char* name, uint32_t messageType, void* queueRecord, AddressListItem** list,
                      uint32_t selection) {
  const zv::platform::FolderSnapshot call(zv::platform::kEveryFolder);
  char text[256];
  zv::frame::ShortToC(text, name);
  return consign::ReadADRFile(text, static_cast<uint8_t>(messageType), queueRecord, *list,
                              static_cast<uint16_t>(selection));
}

int32_t ZVKBX_CALL zvAddAddressToAddressList(const AddressListItem* item, AddressListItem** list) {
  return consign::AddAddressToAddressList(*item, *list);
}

int32_t ZVKBX_CALL zvAddAddressToAddressListX(const AddressListItem* item, AddressListItem** list) {
  return consign::AddAddressToAddressListX(*item, *list);
}

void ZVKBX_CALL zvDoDisposeUserList(AddressListItem** list, uint32_t freeRecords) {
  consign::DisposeUserList(*list, (freeRecords & 0xFF) != 0);
}

}  // extern "C"
