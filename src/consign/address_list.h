// Address lists: a consignment's address file turned into the linked list of
// AddressListItem records the calling programs receive, and the list
// operations of the exports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvkbx/consign.h"

namespace zv::consign {

inline constexpr int kListNoMemory = 5;
inline constexpr int kAdrMissing = 79;
inline constexpr int kAdrUnreadable = 80;
// Bytes of an item copied by zvAddAddressToAddressList: all but the link.
inline constexpr std::size_t kItemCopySize = offsetof(AddressListItem, Next);

// Reads the address file of `zas` (".afr" when `fwd`, else ".adr") in the
// folder of `messageType` into `list` (null first; new items at the head)
// with the filter of `selection`. Sets the de-coding key and DeCodingType
// for the folder and leaves them so. 0; 79 no address file; 80 it cannot be
// loaded, or a body or long name cannot be read (the items so far stay in
// the list); 5 no memory; the status of GetAdrByMessageType.
int ReadADRFileXX(const ZAS& zas, std::uint8_t messageType, const void* queueRecord, AddressListItem*& list,
                  std::uint16_t selection, std::uint8_t fwd);

// Looks the folder of `messageType` up, reads the header `name` there and
// runs ReadADRFileXX on it (Fwd 0). As ReadADRFileXX; 21 when the header
// cannot be read.
int ReadADRFile(const char* name, std::uint8_t messageType, const void* queueRecord, AddressListItem*& list,
                std::uint16_t selection);

// A new item holding the first 133 bytes (all but the link) of `item`,
// linked at the head of `list`; the blocks it points to pass to the list.
// 0, or 5 when no memory.
int AddAddressToAddressList(const AddressListItem& item, AddressListItem*& list);
// As AddAddressToAddressList, with the new item's own copies of the long
// name and of the record of an 'I', 'M' (256 bytes) or 'X' (2821 bytes)
// item. 0, or 5 when no memory (the list then unchanged).
int AddAddressToAddressListX(const AddressListItem& item, AddressListItem*& list);
// Frees every item and long name, and with `freeRecords` the records of
// 'I', 'M' and 'X' items; `list` is null afterwards.
void DisposeUserList(AddressListItem*& list, bool freeRecords);

// True for the kinds whose item points at a heap record: 'I', 'M', 'X'.
bool HasRecord(unsigned char kind);
void* ItemRecord(const AddressListItem& item);

}  // namespace zv::consign
