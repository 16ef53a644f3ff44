/* Consignment records and address lists.
 *
 * ZAS is the 430-byte consignment header kept in the .zas file;
 * UcastnikPosty is its 71-byte participant record, also the body of an
 * address record. X400Address is the 2821-byte X.400 address record of the
 * address files and the gateway directories. AddressListItem is the item of
 * the address lists handed to callers; its offsets are binding on a 32-bit
 * build (pointers of 4 bytes) and keep the same field order with native
 * pointers elsewhere.
 *
 * Integers inside the records are little-endian as stored on disk; text
 * fields are short strings (length byte, then the characters) of fixed
 * width. */
#ifndef ZVKBX_CONSIGN_H
#define ZVKBX_CONSIGN_H

#include "zvkbx/common.h"

ZVKBX_BEGIN_DECLS

#define ZVKBX_PACKED __attribute__((packed))

/* Participant of the post office system, 71 bytes.
 * Layout of UcastnikPosty for a 32-bit caller: offset, size, field (71 bytes).
 *      0    31  Name
 *     31     9  PostOffice
 *     40     1  DruhUcastnika
 *     41     9  ParticipantID
 *     50    21  Address */
typedef struct ZVKBX_PACKED UcastnikPosty {
  unsigned char Name[31];          /* short string, up to 30 characters */
  unsigned char PostOffice[9];     /* short string, up to 8 */
  unsigned char DruhUcastnika;     /* kind of participant: 'L', 'S', 'V', 'F', 'I', ... */
  unsigned char ParticipantID[9];  /* short string, up to 8: mailbox identifier */
  unsigned char Address[21];       /* short string, up to 20: connection field */
} UcastnikPosty;

/* Consignment header, 430 bytes. Date-times are packed DOS date-times.
 * Layout of ZAS for a 32-bit caller: offset, size, field (430 bytes).
 *      0    71  Odesilatel
 *     71    71  Heslo
 *    142    71  Adresat
 *    213     4  Vytvoreno
 *    217     4  Vytvoreno2
 *    221     4  PocetSouboru
 *    225     2  Priznaky
 *    227     1  Reserved227
 *    228     4  Potvrzeno
 *    232     1  CastArchivu
 *    233     4  Preset1
 *    237     4  Preset2
 *    241   100  Predmet
 *    341     4  RefVytvoreno
 *    345     4  CisloZasilky
 *    349     4  RefCislo
 *    353     1  RefCastArchivu
 *    354    71  PuvodniOdesilatel
 *    425     2  Reserved425
 *    427     1  Priznaky2
 *    428     1  Reserved428
 *    429     1  KodovaniDopisu */
typedef struct ZVKBX_PACKED ZAS {
  UcastnikPosty Odesilatel;        /* the sender */
  UcastnikPosty Heslo;             /* sealed password block, else carried */
  UcastnikPosty Adresat;           /* the addressee */
  uint32_t Vytvoreno;              /* made */
  uint32_t Vytvoreno2;             /* equal to Vytvoreno when made */
  int32_t PocetSouboru;            /* attached files; 0 or less: none */
  uint16_t Priznaky;               /* status flags (ZAS_FLAG_...) */
  uint8_t Reserved227;             /* carried */
  uint32_t Potvrzeno;              /* receipt date-time */
  uint8_t CastArchivu;             /* archive part of the reference */
  uint32_t Preset1;                /* 0x00210000 when made */
  uint32_t Preset2;                /* 0xEF9FBF7D when made */
  unsigned char Predmet[100];      /* subject, short string up to 99 */
  uint32_t RefVytvoreno;           /* related consignment: Vytvoreno */
  uint32_t CisloZasilky;           /* consignment identifier */
  uint32_t RefCislo;               /* related consignment: CisloZasilky */
  uint8_t RefCastArchivu;          /* related consignment: CastArchivu */
  UcastnikPosty PuvodniOdesilatel; /* maker when sent under the office's identity */
  uint8_t Reserved425[2];          /* carried */
  uint8_t Priznaky2;               /* 0x01, 0x04 caller flags; 0x02 a confirmation */
  uint8_t Reserved428;             /* carried */
  uint8_t KodovaniDopisu;          /* coding type of the companion files */
} ZAS;

#define ZAS_FLAG_LETTER 0x0001u       /* a .dop letter exists */
#define ZAS_FLAG_NOTICE 0x0004u       /* LAN notice asked on receipt */
#define ZAS_FLAG_NAMES52 0x0400u      /* 52-symbol attachment naming */
#define ZAS_FLAG_PARKED 0x4000u       /* lies in the parked folder */
#define ZAS_FLAG_REWRITE 0x8000u      /* cleared before a receipt rewrite */
#define ZAS2_FLAG_CONFIRMATION 0x02u

/* X.400 address record, 2821 bytes; zero-filled before it is read. Each
 * string field is a short string of capacity = width - 1. The meaning of the
 * attributes is the X.400 gateway's business.
 * Layout of X400AddressPair for a 32-bit caller: offset, size, field (273 bytes).
 *      0    17  Type
 *     17   256  Value */
typedef struct ZVKBX_PACKED X400AddressPair {
  unsigned char Type[17];          /* capacity 16 */
  unsigned char Value[256];        /* capacity 255 */
} X400AddressPair;

/* Layout of X400Address for a 32-bit caller: offset, size, field (2821 bytes).
 *      0     2  Item1
 *      2     1  Item2
 *      3    17  Item3
 *     20   129  Item4
 *    149    33  Item5
 *    182   129  Item6
 *    311    81  Item7
 *    392    33  Item8
 *    425    17  Item9
 *    442    17  Item10
 *    459   260  Item11to14
 *    719   129  Item15
 *    848    17  Item16
 *    865    17  Item17
 *    882     4  Item18
 *    886    17  Item19
 *    903    33  Item20
 *    936    25  Item21
 *    961     1  Item22
 *    962    16  Item23
 *    978    41  Item24
 *   1019  1092  Pairs
 *   2111    17  Item33
 *   2128     4  Item34
 *   2132    17  Item35
 *   2149     1  TailSelector
 *   2150   671  Tail
 *   2760    61    Tail.Strings[10]
 *   2150     1    Tail.Raw.Count
 *   2151   255    Tail.Raw.Bytes */
typedef struct ZVKBX_PACKED X400Address {
  uint16_t Item1;                  /* raw word */
  uint8_t Item2;                   /* raw byte */
  unsigned char Item3[17];
  unsigned char Item4[129];
  unsigned char Item5[33];
  unsigned char Item6[129];
  unsigned char Item7[81];
  unsigned char Item8[33];
  unsigned char Item9[17];
  unsigned char Item10[17];
  unsigned char Item11to14[4][65];
  unsigned char Item15[129];
  unsigned char Item16[17];
  unsigned char Item17[17];
  unsigned char Item18[4];
  unsigned char Item19[17];
  unsigned char Item20[33];
  unsigned char Item21[25];
  uint8_t Item22;                  /* raw byte */
  unsigned char Item23[16];
  unsigned char Item24[41];
  X400AddressPair Pairs[4];        /* items 25-32 */
  unsigned char Item33[17];
  unsigned char Item34[4];
  unsigned char Item35[17];
  uint8_t TailSelector;            /* item 36: 0 selects the raw tail */
  union ZVKBX_PACKED {
    unsigned char Strings[11][61]; /* selector not 0: eleven strings, capacity 60 */
    struct ZVKBX_PACKED {
      uint8_t Count;               /* selector 0: count, then that many bytes */
      uint8_t Bytes[255];
    } Raw;
  } Tail;
} X400Address;

/* Address-list item, 137 bytes on a 32-bit build.
 * Layout of AddressListItem for a 32-bit caller: offset, size, field (137 bytes).
 *      0     7  Reserved0
 *      7     1  Kind
 *      8     4  LongName
 *     12    31  u
 *     12    31    u.Name
 *     12     4    u.Record
 *     43    21  a
 *     43    21    a.Address
 *     43     9    a.Id.ParticipantID
 *     52     9    a.Id.PostOffice
 *     61     3    a.Id.Unused
 *     64    69  Reserved64
 *    133     4  Next */
typedef struct ZVKBX_PACKED AddressListItem {
  uint8_t Reserved0[7];            /* zero in items built by the reader */
  unsigned char Kind;              /* DruhUcastnika, or 'X', 'M', 'I' */
  unsigned char* LongName;         /* heap short string owned by the item */
  union ZVKBX_PACKED {
    unsigned char Name[31];        /* participant kinds: Name */
    void* Record;                  /* 'X': X400Address, 'M'/'I': 256-byte short string */
  } u;
  union ZVKBX_PACKED {
    unsigned char Address[21];     /* 'A', 'F', 'Q', 'Z': Address */
    struct ZVKBX_PACKED {
      unsigned char ParticipantID[9]; /* 'L', 'S', 'V' */
      unsigned char PostOffice[9];    /* 'V' only */
      uint8_t Unused[3];
    } Id;
  } a;
  uint8_t Reserved64[69];          /* zero in items built by the reader */
  struct AddressListItem* Next;    /* null at the end of the list */
} AddressListItem;

#ifdef __cplusplus
#define ZVKBX_CONSIGN_ASSERT static_assert
#else
#define ZVKBX_CONSIGN_ASSERT _Static_assert
#endif
#define ZVKBX_CONSIGN_OFFSET(type, field, at) \
  ZVKBX_CONSIGN_ASSERT(offsetof(type, field) == (at), #type "." #field " at " #at)

ZVKBX_CONSIGN_ASSERT(sizeof(UcastnikPosty) == 71, "UcastnikPosty is 71 bytes");
ZVKBX_CONSIGN_OFFSET(UcastnikPosty, PostOffice, 31);
ZVKBX_CONSIGN_OFFSET(UcastnikPosty, DruhUcastnika, 40);
ZVKBX_CONSIGN_OFFSET(UcastnikPosty, ParticipantID, 41);
ZVKBX_CONSIGN_OFFSET(UcastnikPosty, Address, 50);

ZVKBX_CONSIGN_ASSERT(sizeof(ZAS) == 430, "ZAS is 430 bytes");
ZVKBX_CONSIGN_OFFSET(ZAS, Heslo, 71);
ZVKBX_CONSIGN_OFFSET(ZAS, Adresat, 142);
ZVKBX_CONSIGN_OFFSET(ZAS, Adresat.PostOffice, 173);
ZVKBX_CONSIGN_OFFSET(ZAS, Adresat.DruhUcastnika, 182);
ZVKBX_CONSIGN_OFFSET(ZAS, Vytvoreno, 213);
ZVKBX_CONSIGN_OFFSET(ZAS, Vytvoreno2, 217);
ZVKBX_CONSIGN_OFFSET(ZAS, PocetSouboru, 221);
ZVKBX_CONSIGN_OFFSET(ZAS, Priznaky, 225);
ZVKBX_CONSIGN_OFFSET(ZAS, Reserved227, 227);
ZVKBX_CONSIGN_OFFSET(ZAS, Potvrzeno, 228);
ZVKBX_CONSIGN_OFFSET(ZAS, CastArchivu, 232);
ZVKBX_CONSIGN_OFFSET(ZAS, Preset1, 233);
ZVKBX_CONSIGN_OFFSET(ZAS, Preset2, 237);
ZVKBX_CONSIGN_OFFSET(ZAS, Predmet, 241);
ZVKBX_CONSIGN_OFFSET(ZAS, RefVytvoreno, 341);
ZVKBX_CONSIGN_OFFSET(ZAS, CisloZasilky, 345);
ZVKBX_CONSIGN_OFFSET(ZAS, RefCislo, 349);
ZVKBX_CONSIGN_OFFSET(ZAS, RefCastArchivu, 353);
ZVKBX_CONSIGN_OFFSET(ZAS, PuvodniOdesilatel, 354);
ZVKBX_CONSIGN_OFFSET(ZAS, Reserved425, 425);
ZVKBX_CONSIGN_OFFSET(ZAS, Priznaky2, 427);
ZVKBX_CONSIGN_OFFSET(ZAS, Reserved428, 428);
ZVKBX_CONSIGN_OFFSET(ZAS, KodovaniDopisu, 429);

ZVKBX_CONSIGN_ASSERT(sizeof(X400Address) == 2821, "X400Address is 2821 bytes");
ZVKBX_CONSIGN_OFFSET(X400Address, Item2, 2);
ZVKBX_CONSIGN_OFFSET(X400Address, Item3, 3);
ZVKBX_CONSIGN_OFFSET(X400Address, Item4, 20);
ZVKBX_CONSIGN_OFFSET(X400Address, Item5, 149);
ZVKBX_CONSIGN_OFFSET(X400Address, Item6, 182);
ZVKBX_CONSIGN_OFFSET(X400Address, Item7, 311);
ZVKBX_CONSIGN_OFFSET(X400Address, Item8, 392);
ZVKBX_CONSIGN_OFFSET(X400Address, Item9, 425);
ZVKBX_CONSIGN_OFFSET(X400Address, Item10, 442);
ZVKBX_CONSIGN_OFFSET(X400Address, Item11to14, 459);
ZVKBX_CONSIGN_OFFSET(X400Address, Item15, 719);
ZVKBX_CONSIGN_OFFSET(X400Address, Item16, 848);
ZVKBX_CONSIGN_OFFSET(X400Address, Item17, 865);
ZVKBX_CONSIGN_OFFSET(X400Address, Item18, 882);
ZVKBX_CONSIGN_OFFSET(X400Address, Item19, 886);
ZVKBX_CONSIGN_OFFSET(X400Address, Item20, 903);
ZVKBX_CONSIGN_OFFSET(X400Address, Item21, 936);
ZVKBX_CONSIGN_OFFSET(X400Address, Item22, 961);
ZVKBX_CONSIGN_OFFSET(X400Address, Item23, 962);
ZVKBX_CONSIGN_OFFSET(X400Address, Item24, 978);
ZVKBX_CONSIGN_OFFSET(X400Address, Pairs, 1019);
ZVKBX_CONSIGN_OFFSET(X400Address, Pairs[1].Value, 1309);
ZVKBX_CONSIGN_OFFSET(X400Address, Item33, 2111);
ZVKBX_CONSIGN_OFFSET(X400Address, Item34, 2128);
ZVKBX_CONSIGN_OFFSET(X400Address, Item35, 2132);
ZVKBX_CONSIGN_OFFSET(X400Address, TailSelector, 2149);
ZVKBX_CONSIGN_OFFSET(X400Address, Tail, 2150);
ZVKBX_CONSIGN_OFFSET(X400Address, Tail.Strings[10], 2760);
ZVKBX_CONSIGN_OFFSET(X400Address, Tail.Raw.Bytes, 2151);

#if UINTPTR_MAX == 0xFFFFFFFF
ZVKBX_CONSIGN_ASSERT(sizeof(AddressListItem) == 137, "AddressListItem is 137 bytes");
ZVKBX_CONSIGN_OFFSET(AddressListItem, Kind, 7);
ZVKBX_CONSIGN_OFFSET(AddressListItem, LongName, 8);
ZVKBX_CONSIGN_OFFSET(AddressListItem, u, 12);
ZVKBX_CONSIGN_OFFSET(AddressListItem, a, 43);
ZVKBX_CONSIGN_OFFSET(AddressListItem, a.Id.PostOffice, 52);
ZVKBX_CONSIGN_OFFSET(AddressListItem, Reserved64, 64);
ZVKBX_CONSIGN_OFFSET(AddressListItem, Next, 133);
#else
ZVKBX_CONSIGN_ASSERT(sizeof(AddressListItem) == 129 + 2 * sizeof(void*), "AddressListItem size");
ZVKBX_CONSIGN_OFFSET(AddressListItem, Kind, 7);
ZVKBX_CONSIGN_OFFSET(AddressListItem, LongName, 8);
ZVKBX_CONSIGN_OFFSET(AddressListItem, u, 8 + sizeof(void*));
ZVKBX_CONSIGN_OFFSET(AddressListItem, a, 39 + sizeof(void*));
ZVKBX_CONSIGN_OFFSET(AddressListItem, Next, 129 + sizeof(void*));
#endif

/* Bits of the selection word of zvReadADRFile. */
#define ZV_SELECT_FLAGS 0x00FFu       /* passed with the record flags to the filter */
#define ZV_SELECT_TYPE0 0x0100u       /* participant records */
#define ZV_SELECT_TYPE1 0x0200u       /* X.400 records */
#define ZV_SELECT_TYPE2 0x0400u       /* MHS records */
#define ZV_SELECT_TYPE3 0x0800u       /* Internet records */
#define ZV_SELECT_LOCAL 0x8000u       /* rewrite kinds relative to the local post office */

/* Reads the address file of consignment `name` (short string, no extension)
 * in the folder of `messageType` into *list (new items at the head, so the
 * reverse of the file's order). 0; 21 the header cannot be read; 79 no
 * address file; 80 it cannot be read (the items read so far stay in the
 * list); 5 no memory; 118 message type not accepted (also type 4). */
ZVKBX_API int32_t ZVKBX_CALL zvReadADRFile(const unsigned char* name, uint32_t messageType, void* queueRecord,
                                AddressListItem** list, uint32_t selection);
/* Links a copy of `item` at the head of *list; its heap blocks pass to the
 * list. 0, or 5 when no memory. */
ZVKBX_API int32_t ZVKBX_CALL zvAddAddressToAddressList(const AddressListItem* item, AddressListItem** list);
/* As zvAddAddressToAddressList, with the item's own copies of its long name
 * and record; the caller keeps its blocks. 0, or 5 when no memory. */
ZVKBX_API int32_t ZVKBX_CALL zvAddAddressToAddressListX(const AddressListItem* item, AddressListItem** list);
/* Frees every item and long name of *list, and the records of 'I', 'M' and
 * 'X' items when freeRecords (low byte) is not 0; *list is null afterwards. */
ZVKBX_API void ZVKBX_CALL zvDoDisposeUserList(AddressListItem** list, uint32_t freeRecords);

ZVKBX_END_DECLS

#endif
