/* The records of the C interface as a 32-bit C99 program sees them through
 * the public headers: the size of each record and the offset and size of
 * each field, against the table below (the layouts the mail system's 32-bit
 * programs use), not against the library's own constants. */
#include <stddef.h>
#include <stdio.h>

#include "zvkbx/zvkbx.h"

/* Compares what the compiler made of each record with fixed numbers and fails if one differs. The
   two macros fill a constant table with compiled offsets and sizes beside the wanted ones, so the
   layouts are settled at compile time and main only compares and prints. It first checks the
   pointer size, because the wanted numbers hold only for 4-byte pointers. A mismatch does not end
   the run, so one run lists all the wrong rows. */
struct Row {
  const char* name;
  size_t offset, size;           /* as compiled */
  size_t want_offset, want_size; /* as the callers lay them out */
};

/* A record has no offset of its own; both offsets are 0, so only the size can differ. The #
   operator turns the type into the text printed for a wrong row. */
#define RECORD(type, want) {#type, 0, sizeof(type), 0, want}
/* The null pointer is never followed: sizeof does not evaluate its operand, it only takes the
   type. The field may be a path such as Tail.Raw.Count or Pairs[1].Value, which offsetof accepts
   as well. */
#define FIELD(type, field, want_offset, want_size) \
  {#type "." #field, offsetof(type, field), sizeof(((type*)0)->field), want_offset, want_size}

static const struct Row kRows[] = {
    RECORD(UcastnikPosty, 71),
    FIELD(UcastnikPosty, Name, 0, 31),
    FIELD(UcastnikPosty, PostOffice, 31, 9),
    FIELD(UcastnikPosty, DruhUcastnika, 40, 1),
    FIELD(UcastnikPosty, ParticipantID, 41, 9),
    FIELD(UcastnikPosty, Address, 50, 21),
    RECORD(ZAS, 430),
    FIELD(ZAS, Odesilatel, 0, 71),
    FIELD(ZAS, Heslo, 71, 71),
    FIELD(ZAS, Adresat, 142, 71),
    FIELD(ZAS, Vytvoreno, 213, 4),
    FIELD(ZAS, Vytvoreno2, 217, 4),
    FIELD(ZAS, PocetSouboru, 221, 4),
    FIELD(ZAS, Priznaky, 225, 2),
    FIELD(ZAS, Reserved227, 227, 1),
    FIELD(ZAS, Potvrzeno, 228, 4),
    FIELD(ZAS, CastArchivu, 232, 1),
    FIELD(ZAS, Preset1, 233, 4),
    FIELD(ZAS, Preset2, 237, 4),
    FIELD(ZAS, Predmet, 241, 100),
    FIELD(ZAS, RefVytvoreno, 341, 4),
    FIELD(ZAS, CisloZasilky, 345, 4),
    FIELD(ZAS, RefCislo, 349, 4),
    FIELD(ZAS, RefCastArchivu, 353, 1),
    FIELD(ZAS, PuvodniOdesilatel, 354, 71),
    FIELD(ZAS, Reserved425, 425, 2),
    FIELD(ZAS, Priznaky2, 427, 1),
    FIELD(ZAS, Reserved428, 428, 1),
    FIELD(ZAS, KodovaniDopisu, 429, 1),
    FIELD(ZAS, Adresat.PostOffice, 173, 9),
    FIELD(ZAS, Adresat.DruhUcastnika, 182, 1),
    RECORD(X400AddressPair, 273),
    FIELD(X400AddressPair, Type, 0, 17),
    FIELD(X400AddressPair, Value, 17, 256),
    RECORD(X400Address, 2821),
    FIELD(X400Address, Item1, 0, 2),
    FIELD(X400Address, Item2, 2, 1),
    FIELD(X400Address, Item3, 3, 17),
    FIELD(X400Address, Item4, 20, 129),
    FIELD(X400Address, Item5, 149, 33),
    FIELD(X400Address, Item6, 182, 129),
    FIELD(X400Address, Item7, 311, 81),
    FIELD(X400Address, Item8, 392, 33),
    FIELD(X400Address, Item9, 425, 17),
    FIELD(X400Address, Item10, 442, 17),
    FIELD(X400Address, Item11to14, 459, 260),
    FIELD(X400Address, Item15, 719, 129),
    FIELD(X400Address, Item16, 848, 17),
    FIELD(X400Address, Item17, 865, 17),
    FIELD(X400Address, Item18, 882, 4),
    FIELD(X400Address, Item19, 886, 17),
    FIELD(X400Address, Item20, 903, 33),
    FIELD(X400Address, Item21, 936, 25),
    FIELD(X400Address, Item22, 961, 1),
    FIELD(X400Address, Item23, 962, 16),
    FIELD(X400Address, Item24, 978, 41),
    FIELD(X400Address, Pairs, 1019, 1092),
    FIELD(X400Address, Item33, 2111, 17),
    FIELD(X400Address, Item34, 2128, 4),
    FIELD(X400Address, Item35, 2132, 17),
    FIELD(X400Address, TailSelector, 2149, 1),
    FIELD(X400Address, Tail, 2150, 671),
    FIELD(X400Address, Pairs[1].Value, 1309, 256),
    FIELD(X400Address, Tail.Strings[10], 2760, 61),
    FIELD(X400Address, Tail.Raw.Count, 2150, 1),
    FIELD(X400Address, Tail.Raw.Bytes, 2151, 255),
    RECORD(AddressListItem, 137),
    FIELD(AddressListItem, Reserved0, 0, 7),
    FIELD(AddressListItem, Kind, 7, 1),
    FIELD(AddressListItem, LongName, 8, 4),
    FIELD(AddressListItem, u, 12, 31),
    FIELD(AddressListItem, a, 43, 21),
    FIELD(AddressListItem, Reserved64, 64, 69),
    FIELD(AddressListItem, Next, 133, 4),
    FIELD(AddressListItem, u.Name, 12, 31),
    FIELD(AddressListItem, u.Record, 12, 4),
    FIELD(AddressListItem, a.Address, 43, 21),
    FIELD(AddressListItem, a.Id.ParticipantID, 43, 9),
    FIELD(AddressListItem, a.Id.PostOffice, 52, 9),
    FIELD(AddressListItem, a.Id.Unused, 61, 3),
    RECORD(ArchiveAttachNode, 14),
    FIELD(ArchiveAttachNode, Path, 0, 4),
    FIELD(ArchiveAttachNode, Reserved, 4, 6),
    FIELD(ArchiveAttachNode, Next, 10, 4),
    RECORD(zvkbxNetWareServices, 64),
    FIELD(zvkbxNetWareServices, AttachToFileServer, 0, 4),
    FIELD(zvkbxNetWareServices, DetachFromFileServer, 4, 4),
    FIELD(zvkbxNetWareServices, GetConnectionNumber, 8, 4),
    FIELD(zvkbxNetWareServices, GetConnectionInfo, 12, 4),
    FIELD(zvkbxNetWareServices, GetLoginName, 16, 4),
    FIELD(zvkbxNetWareServices, GetUserID, 20, 4),
    FIELD(zvkbxNetWareServices, VerifyObjectPassword, 24, 4),
    FIELD(zvkbxNetWareServices, GetObjectName, 28, 4),
    FIELD(zvkbxNetWareServices, BroadcastByName, 32, 4),
    FIELD(zvkbxNetWareServices, BroadcastByID, 36, 4),
    FIELD(zvkbxNetWareServices, GetObjectID, 40, 4),
    FIELD(zvkbxNetWareServices, GetObjectConnections, 44, 4),
    FIELD(zvkbxNetWareServices, ScanObject, 48, 4),
    FIELD(zvkbxNetWareServices, GetFileServerDateAndTime, 52, 4),
    FIELD(zvkbxNetWareServices, ReadPropertyValue, 56, 4),
    FIELD(zvkbxNetWareServices, IsNetWareFileServer, 60, 4),
    RECORD(zvkbxObjectSearch, 62),
    FIELD(zvkbxObjectSearch, id, 0, 4),
    FIELD(zvkbxObjectSearch, type, 4, 2),
    FIELD(zvkbxObjectSearch, name, 6, 53),
    FIELD(zvkbxObjectSearch, flag, 59, 1),
    FIELD(zvkbxObjectSearch, security, 60, 1),
    FIELD(zvkbxObjectSearch, has_properties, 61, 1),
    RECORD(zvkbxGatewayUserRecord, 138),
    FIELD(zvkbxGatewayUserRecord, name, 0, 9),
    FIELD(zvkbxGatewayUserRecord, address, 9, 129),
};

int main(void) {
  size_t i, n = sizeof kRows / sizeof kRows[0];
  int bad = 0;
  /* With 8-byte pointers the rows that hold pointers, and those after them, would all be reported
     wrong. One message about the build says more than that list. */
  if (sizeof(void*) != 4) {
    printf("not a 32-bit program: pointers of %u bytes\n", (unsigned)sizeof(void*));
    return 1;
  }
  for (i = 0; i < n; ++i) {
    const struct Row* r = &kRows[i];
    if (r->offset != r->want_offset || r->size != r->want_size) {
      /* The casts match %u, since size_t need not be unsigned int even where both have 32 bits. */
      printf("%s: offset %u size %u, expected offset %u size %u\n", r->name, (unsigned)r->offset,
             (unsigned)r->size, (unsigned)r->want_offset, (unsigned)r->want_size);
      ++bad;
    }
  }
  printf("%u rows, %d wrong\n", (unsigned)n, bad);
  /* Returns 0 or 1 and not the count, because an exit status usually keeps only eight bits and 256
     wrong rows would read as success. */
  return bad != 0;
}
