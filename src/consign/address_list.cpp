/*
 * Turns the records of a consignment's address file into a linked list and manages the blocks that
 * list owns. ReadADRFile finds the folder and reads the header first; ReadADRFileXX then sets the
 * de-coding state, loads the file and, record by record, builds a local item, applies the filter
 * and either hands the item's blocks to the list or frees them. New items go to the head, so the
 * list runs in the reverse order of the file. DisposeUserList gives the blocks back, the heap
 * records only on request.
 */
#include "consign/address_list.h"

#include <cstring>

#include "config/gem_record.h"
#include "consign/address_file.h"
#include "consign/queues.h"
#include "consign/x400_address.h"
#include "consign/zas_file.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"

namespace zv::consign {
namespace {

constexpr std::size_t kStringRecordSize = 256;

std::size_t RecordSize(unsigned char kind) { return kind == 'X' ? kX400Size : kStringRecordSize; }

// Copies a short-string field of `width` bytes, its length byte kept within
// the field: the callers read these fields as short strings.
void CopyField(unsigned char* dest, const unsigned char* src, std::size_t width) {
  std::memcpy(dest, src, width);
  // The length byte comes from the file and can claim more than the field holds: in a 9-byte field
  // a length of 200 becomes 8, the most that fits after the length byte.
  if (dest[0] > width - 1) dest[0] = static_cast<unsigned char>(width - 1);
}

void FreeItemBlocks(AddressListItem& item) {
  // FillParticipant stores name text in the same member u for other kinds, so Record is treated as
  // a pointer only after the kind test.
  if (HasRecord(item.Kind) && item.u.Record) frame::TracedFree(item.u.Record);
  if (item.LongName) frame::TracedFree(item.LongName);
  // With both pointers null, a second call on the same item frees nothing.
  item.u.Record = nullptr;
  item.LongName = nullptr;
}

// The post office name of the GEM record as a short string, within its field.
void LocalPostOffice(unsigned char* out) {
  out[0] = 0;
  const std::uint8_t* ext = frame::Session().extGEM;
  // Without a GEM record the name stays empty, so a participant that names an office never counts
  // as local.
  if (!ext) return;
  std::size_t n = config::Length(ext, config::kGemPostOfficeName);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, config::ShortAt(ext, config::kGemPostOfficeName) + 1, n);
}

// Fills `item` from a type-0 body, rewriting the kind relative to the local
// post office when `local` is set.
void FillParticipant(AddressListItem& item, const UcastnikPosty& p, bool local) {
  item.Kind = p.DruhUcastnika;
  switch (p.DruhUcastnika) {
    case 'A':
    case 'F':
    case 'Q':
    case 'Z':
      CopyField(item.u.Name, p.Name, sizeof p.Name);
      CopyField(item.a.Address, p.Address, sizeof p.Address);
      break;
    case 'L':
    case 'S':
    case 'V': {
      CopyField(item.u.Name, p.Name, sizeof p.Name);
      CopyField(item.a.Id.ParticipantID, p.ParticipantID, sizeof p.ParticipantID);
      unsigned char office[sizeof p.PostOffice];
      CopyField(office, p.PostOffice, sizeof office);
      unsigned char home[sizeof p.PostOffice];
      LocalPostOffice(home);
      bool atHome = frame::SameShortText(office, home) == 0;
      // With the local view, a 'V' participant of the home office becomes 'S' or 'L' by its ID and
      // its office field stays zero. In other cases it keeps its kind and its office.
      if (p.DruhUcastnika == 'V') {
        if (local && atHome)
          item.Kind = frame::StartsSNotM(item.a.Id.ParticipantID) ? 'S' : 'L';
        else
          std::memcpy(item.a.Id.PostOffice, office, sizeof office);
      } else if (local && !atHome) {
        // The reverse case: an 'L' record naming office B, read at office A with the local view,
        // becomes 'V' with office B. Without the local view 'L' and 'S' keep their kind and the
        // office is not passed on.
        item.Kind = 'V';
        std::memcpy(item.a.Id.PostOffice, office, sizeof office);
      }
      break;
    }
    // Other kinds get only Kind. The rest stays zero as the caller cleared it, which leaves Record
    // null for a participant record of kind 'I', 'M' or 'X'.
    default:
      break;
  }
}

}  // namespace

bool HasRecord(unsigned char kind) { return kind == 'I' || kind == 'M' || kind == 'X'; }

void* ItemRecord(const AddressListItem& item) { return item.u.Record; }

int AddAddressToAddressList(const AddressListItem& item, AddressListItem*& list) {
  auto* copy = static_cast<AddressListItem*>(frame::TracedAlloc(sizeof(AddressListItem)));
  if (!copy) return kListNoMemory;
  // Stops before Next, which is set separately. The pointers are copied as they are, so after
  // success the blocks belong to the list, and after a failure they are still the caller's.
  std::memcpy(static_cast<void*>(copy), &item, kItemCopySize);
  copy->Next = list;
  list = copy;
  return 0;
}

int AddAddressToAddressListX(const AddressListItem& item, AddressListItem*& list) {
  auto* copy = static_cast<AddressListItem*>(frame::TracedAlloc(sizeof(AddressListItem)));
  if (!copy) return kListNoMemory;
  std::memcpy(static_cast<void*>(copy), &item, kItemCopySize);
  // The byte copy brought in the source's pointers. They are cleared before anything can fail,
  // because FreeItemBlocks on the failure path would otherwise free blocks that belong to the
  // source item.
  copy->LongName = nullptr;
  if (HasRecord(item.Kind)) copy->u.Record = nullptr;
  bool ok = true;
  if (item.LongName) {
    copy->LongName = frame::DupShortString(item.LongName);
    ok = copy->LongName != nullptr;
  }
  // A null record in the source is no error: the copy keeps null as well.
  if (ok && HasRecord(item.Kind) && item.u.Record) {
    std::size_t size = RecordSize(item.Kind);
    void* record = frame::TracedAlloc(size);
    if (record) std::memcpy(record, item.u.Record, size);
    copy->u.Record = record;
    ok = record != nullptr;
  }
  if (!ok) {
    FreeItemBlocks(*copy);
    frame::TracedFree(copy);
    return kListNoMemory;
  }
  copy->Next = list;
  list = copy;
  return 0;
}

void DisposeUserList(AddressListItem*& list, bool freeRecords) {
  while (list) {
    AddressListItem* item = list;
    if (freeRecords && HasRecord(item->Kind) && item->u.Record) frame::TracedFree(item->u.Record);
    if (item->LongName) frame::TracedFree(item->LongName);
    // Next must be read before the item holding it is freed. With freeRecords false the records
    // outlive the list, so the caller must hold their pointers elsewhere.
    list = item->Next;
    frame::TracedFree(item);
  }
}

int ReadADRFileXX(const ZAS& zas, std::uint8_t messageType, const void* queueRecord, AddressListItem*& list,
                  std::uint16_t selection, std::uint8_t fwd) {
  frame::TraceLine(4, "* ReadADRFileXX in for %8.8X (MT=%c, Fwd=%d)\n", static_cast<unsigned>(CisloZasilkyOf(zas)),
                   messageType, fwd);
  // Done before the first return, so a failed lookup gives an empty list. A list passed in is not
  // freed here.
  list = nullptr;
  char folder[frame::kPathSize];
  std::uint8_t commonKey = 0, plain = 0;
  int status = GetAdrByMessageType(folder, commonKey, plain, messageType, &zas, queueRecord);
  if (status != 0) return status;

  char base[kBaseNameSize];
  char path[frame::kPathSize];
  char companion[frame::kPathSize];
  ConsignmentBaseName(base, zas);
  if (!FolderFile(path, folder, base, fwd ? kExtForwardAddress : kExtAddress) || !frame::FileExists(path))
    return kAdrMissing;
  AdrReadState st;
  // An absent companion gives empty long names. One that exists but cannot be read makes the first
  // record fail, and the call then ends with kAdrUnreadable.
  st.hasCompanion = frame::FileExists(CompanionPath(companion, path)) == 1;

  SetFolderDeCodingKey(commonKey);
  // Key and type must both be set before LoadAdrFile, which reads through them. A folder reported
  // as plain uses 255 in place of the header's own coding type.
  frame::Session().DeCodingType = plain ? 255 : zas.KodovaniDopisu;

  auto* body = static_cast<std::uint8_t*>(frame::TracedAlloc(kAdrBodyBufferSize));
  if (!body) return kListNoMemory;
  // Records of types without a body leave it as it is, and its kind byte is
  // traced for every record: no byte of it is left undefined.
  std::memset(body, 0, kAdrBodyBufferSize);
  frame::TraceLine(4, "    *ReadADRFileXX opening %s\n", path);
  if (LoadAdrFile(path, st) != 0) {
    status = kAdrUnreadable;
  } else {
    const bool local = selection & ZV_SELECT_LOCAL;
    std::uint16_t type, flags, length;
    while (GetNextAddrHeader(st, type, flags, length) == 0) {
      std::uint8_t longName[256] = {0};
      frame::TraceLine(4, "    *ReadADRFileXX pred GetNextAddrInfo3, Typ=%X, Flgs=%X\n", type, flags);
      int err = GetNextAddrInfo3(st, type, body, longName);
      char nameText[256];
      frame::TraceLine(4, "    *ReadADRFileXX GetNextAddrInfo3 Err=%d, longname=%s\n", err,
                       frame::ShortToC(nameText, longName));
      if (err != 0) {
        status = kAdrUnreadable;
        break;
      }
      frame::TraceLine(4, "    *ReadADRFileXX Typ=%X,((PUcastnikPosty )P)->DruhUcastnika=%c\n", type, body[40]);

      AddressListItem item;
      std::memset(static_cast<void*>(&item), 0, sizeof item);
      // Without a companion this is still a block, holding an empty short string, so null here
      // means only that memory ran out.
      item.LongName = frame::DupShortString(longName);
      if (!item.LongName) {
        status = kListNoMemory;
        break;
      }
      switch (type) {
        case kAdrParticipant: {
          UcastnikPosty p;
          std::memcpy(&p, body, sizeof p);
          FillParticipant(item, p, local);
          break;
        }
        case kAdrX400:
        case kAdrMhs:
        case kAdrInternet: {
          item.Kind = type == kAdrX400 ? 'X' : type == kAdrMhs ? 'M' : 'I';
          std::size_t size = RecordSize(item.Kind);
          item.u.Record = frame::TracedAlloc(size);
          if (item.u.Record) std::memcpy(item.u.Record, body, size);
          break;
        }
        default:
          break;
      }
      // A participant of kind 'I', 'M' or 'X' keeps a null record pointer.
      if (type >= kAdrX400 && type <= kAdrInternet && !item.u.Record) {
        FreeItemBlocks(item);
        status = kListNoMemory;
        break;
      }

      frame::TraceLine(4, "*1 Flag=%X, Flgs=%X\n", selection, flags);
      bool added = false;
      if (JeVAdrFile(static_cast<std::uint8_t>(selection & ZV_SELECT_FLAGS), static_cast<std::uint8_t>(flags))) {
        frame::TraceLine(4, "*1 JeVAdrFile o.k.\n");
        // The bound on type comes first, because type is any 16-bit number from the file and a
        // shift that wide would be undefined. Type 2 tests ZV_SELECT_TYPE0 << 2; a type above 3 is
        // read past but not listed.
        if (type <= kAdrInternet && (selection & (ZV_SELECT_TYPE0 << type))) {
          frame::TraceLine(4, "    *ReadADRFileXX Adding to address list\n");
          // On success the new item holds the same pointers, and `added` then keeps them from
          // being freed below. On failure they are freed at once.
          status = AddAddressToAddressList(item, list);
          frame::TraceLine(4, "    *ReadADRFileXX Added\n");
          if (status != 0) {
            FreeItemBlocks(item);
            break;
          }
          added = true;
        }
      }
      if (!added) {
        frame::TraceLine(4, "    *ReadADRFileXX not added 1\n");
        FreeItemBlocks(item);
        frame::TraceLine(4, "    *ReadADRFileXX not added 2\n");
      }
    }
    frame::TraceLine(4, "    *ReadADRFileXX end of while\n");
    ReleaseAdrState(st);
  }
  frame::TraceLine(4, "    *ReadADRFileXX end Err=%d\n", status);
  frame::TracedFree(body);
  frame::TraceLine(4, "    *ReadADRFileXX out\n");
  return status;
}

int ReadADRFile(const char* name, std::uint8_t messageType, const void* queueRecord, AddressListItem*& list,
                std::uint16_t selection) {
  char folder[frame::kPathSize];
  std::uint8_t commonKey = 0, plain = 0;
  // No header is known yet, so the output queue type, whose folder depends on the header, is
  // refused here.
  int status = GetAdrByMessageType(folder, commonKey, plain, messageType, nullptr, queueRecord);
  if (status != 0) return status;
  ZAS zas;
  if (ReadZAS(name, zas, commonKey, plain, folder) != 0) return kZasMissing;
  // The folder is looked up again inside, now with the header just read.
  return ReadADRFileXX(zas, messageType, queueRecord, list, selection, 0);
}

}  // namespace zv::consign
