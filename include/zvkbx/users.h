/* Users and addresses: the user registry, the gateway address directories,
 * the NetWare services and the table of NetWare access services behind
 * them. */
#ifndef ZVKBX_USERS_H
#define ZVKBX_USERS_H

#include "zvkbx/common.h"
#include "zvkbx/consign.h"

ZVKBX_BEGIN_DECLS

/* ---- NetWare access services --------------------------------------------
 * The library reaches NetWare only through this table, one entry per
 * service of the mail system's NetWare access library (the comment gives
 * the service number). Texts are zero-terminated. Until a caller installs
 * its own table, every service answers as on a machine without NetWare:
 * status services answer ZVKBX_NO_NETWARE, value services 0, and name
 * buffers are left empty. */
#define ZVKBX_NO_NETWARE 0x880F /* no connection to a file server */
#define ZVKBX_NETWARE_NAME_SIZE 256        /* name buffers of services 5 and 9 */
#define ZVKBX_NETWARE_CONN_TEXT_SIZE 52    /* each text buffer of service 4 */
#define ZVKBX_NETWARE_SEGMENT_SIZE 128     /* property segment of service 16 */
#define ZVKBX_NETWARE_MAX_CONNECTIONS 100  /* list of service 13 */

/* Layout of zvkbxNetWareServices for a 32-bit caller: offset, size, field (64 bytes).
 *      0     4  AttachToFileServer
 *      4     4  DetachFromFileServer
 *      8     4  GetConnectionNumber
 *     12     4  GetConnectionInfo
 *     16     4  GetLoginName
 *     20     4  GetUserID
 *     24     4  VerifyObjectPassword
 *     28     4  GetObjectName
 *     32     4  BroadcastByName
 *     36     4  BroadcastByID
 *     40     4  GetObjectID
 *     44     4  GetObjectConnections
 *     48     4  ScanObject
 *     52     4  GetFileServerDateAndTime
 *     56     4  ReadPropertyValue
 *     60     4  IsNetWareFileServer */
typedef struct zvkbxNetWareServices {
  /* 1: attaches to a file server; 0 done. */
  int32_t (ZVKBX_CALL *AttachToFileServer)(const char* server);
  /* 2: detaches from the file server of a connection; 0 done. */
  int32_t (ZVKBX_CALL *DetachFromFileServer)(uint32_t connection);
  /* 3: this workstation's connection number, 0 when not connected. */
  int32_t (ZVKBX_CALL *GetConnectionNumber)(void);
  /* 4: 0 and the logged-in user's object identifier, the connection
   * number, the user's name and the file server's name (52-byte buffers). */
  int32_t (ZVKBX_CALL *GetConnectionInfo)(uint32_t* user_id, uint32_t* connection, char* user_name,
                               char* server_name);
  /* 5: the logged-in user's name into a 256-byte buffer (left empty when
   * nobody is logged in); the result is not used. Formerly GetUserName (same
   * place): windows.h turns that name into GetUserNameA in every file that
   * includes it. */
  int32_t (ZVKBX_CALL *GetLoginName)(char* name);
  /* 6: the logged-in user's object identifier, 0 when none. */
  uint32_t (ZVKBX_CALL *GetUserID)(void);
  /* 7: the verdict on an object's password in the low byte, 0 correct. */
  int32_t (ZVKBX_CALL *VerifyObjectPassword)(const char* object, const char* password);
  /* 9: 0 and the object's name into a 256-byte buffer. */
  int32_t (ZVKBX_CALL *GetObjectName)(uint32_t object_id, char* name);
  /* 10, 11: a broadcast message to the workstations of a user; 0 sent. */
  int32_t (ZVKBX_CALL *BroadcastByName)(const char* user, const char* message);
  int32_t (ZVKBX_CALL *BroadcastByID)(uint32_t object_id, const char* message);
  /* 12: the object identifier of a name, 0 when there is none. */
  uint32_t (ZVKBX_CALL *GetObjectID)(const char* object);
  /* 13: 0 and the connection numbers of an object: *count of them into
   * `connections`, which has room for ZVKBX_NETWARE_MAX_CONNECTIONS. */
  int32_t (ZVKBX_CALL *GetObjectConnections)(const char* object, uint32_t* count, uint32_t* connections);
  /* 14: 0 and the next object after `last_id` (0xFFFFFFFF starts) whose
   * name matches `pattern` (wildcards * and ?) and whose type is `type`
   * (0xFFFF any): its identifier, type, name (53-byte buffer) and its
   * flag, security and has-properties bytes. */
  int32_t (ZVKBX_CALL *ScanObject)(uint32_t last_id, const char* pattern, uint16_t type, uint32_t* id,
                        uint16_t* found_type, char* name, uint8_t* flag, uint8_t* security,
                        uint8_t* has_properties);
  /* 15: 0 and the file server's clock in 7 bytes: year - 1900, month,
   * day, hour, minute, second, day of the week (0 Sunday). */
  int32_t (ZVKBX_CALL *GetFileServerDateAndTime)(uint8_t* date_time);
  /* 16: 0 and segment `segment` (from 1) of an object's property into the
   * 128-byte `value`; *more non-zero when a further segment follows. */
  int32_t (ZVKBX_CALL *ReadPropertyValue)(const char* object, uint16_t type, uint32_t segment,
                               const char* property, uint8_t* value, uint8_t* more,
                               uint8_t* property_flags);
  /* 17: 0 when the named server is a NetWare file server. */
  int32_t (ZVKBX_CALL *IsNetWareFileServer)(const char* server);
} zvkbxNetWareServices;

/* Our own: installs a copy of `services`; an entry left null keeps the
 * "no NetWare" answer, and a null table restores it for every service. */
ZVKBX_API void ZVKBX_CALL zvkbxSetNetWareServices(const zvkbxNetWareServices* services);

/* ---- NetWare services ---------------------------------------------------- */
#pragma pack(push, 1)
/* The caller's record of zvFindNextObject (62 bytes).
 * Layout of zvkbxObjectSearch for a 32-bit caller: offset, size, field (62 bytes).
 *      0     4  id
 *      4     2  type
 *      6    53  name
 *     59     1  flag
 *     60     1  security
 *     61     1  has_properties */
typedef struct zvkbxObjectSearch {
  uint32_t id;           /* in: where the search continues; out: found */
  uint16_t type;         /* type found */
  unsigned char name[53];/* name found, a short string after success */
  uint8_t flag;
  uint8_t security;
  uint8_t has_properties;
} zvkbxObjectSearch;
#pragma pack(pop)

/* 0 and *user_id when NetWare answers, else 2. */
ZVKBX_API int32_t ZVKBX_CALL zvNetStartGetMyUserID(uint32_t* user_id);
/* 0 when NetWare answers. */
ZVKBX_API int32_t ZVKBX_CALL zvTestNaNovell(void);
/* Service 4's answer; on 0 user_name (52 bytes) is a short string and
 * server_name stays zero-terminated text. */
ZVKBX_API int32_t ZVKBX_CALL zvGetMyConnInfo(uint32_t* user_id, uint32_t* connection, unsigned char* user_name,
                                  char* server_name);
ZVKBX_API uint32_t ZVKBX_CALL zvGetMyUserID(void);
ZVKBX_API int32_t ZVKBX_CALL zvGetMyConnNo(void);
/* The logged-in user's name ("" when none; "?" for the Novell variant). */
ZVKBX_API unsigned char* ZVKBX_CALL zvGetMyUserNameProc(unsigned char* out);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetNovellUserNameProc(unsigned char* out);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetBinderyObjectName(uint32_t object_id, unsigned char* out);
ZVKBX_API uint8_t ZVKBX_CALL zvVerifyBinderyObjectPassword(const unsigned char* object,
                                                const unsigned char* password);
ZVKBX_API int32_t ZVKBX_CALL zvSendBroadcastMessageByName(const unsigned char* user, const unsigned char* message);
ZVKBX_API int32_t ZVKBX_CALL zvSendBroadcastMessageByID(uint32_t object_id, const unsigned char* message);
/* 0 and the next object in *record (its name a short string). */
ZVKBX_API int32_t ZVKBX_CALL zvFindNextObject(const unsigned char* pattern, uint16_t type,
                                   zvkbxObjectSearch* record);
/* 0 and the user's "IDENTIFICATION" text; out stays empty otherwise. */
ZVKBX_API int32_t ZVKBX_CALL zvFullUserName(const unsigned char* user, unsigned char* out);
/* 1 when the user is a member of the group (letter case ignored), else 0. */
ZVKBX_API uint8_t ZVKBX_CALL zvIsUserInGroup(const unsigned char* user, const unsigned char* group);
ZVKBX_API uint32_t ZVKBX_CALL zvGetBinderyObjectID(const unsigned char* object);
ZVKBX_API int32_t ZVKBX_CALL zvGetObjectConnections(const unsigned char* object, uint32_t* count,
                                         uint32_t* connections);
ZVKBX_API int32_t ZVKBX_CALL zvNWAttachToFileServer(const unsigned char* server);
ZVKBX_API int32_t ZVKBX_CALL zvNWDetachFromFileServer(uint32_t connection);
ZVKBX_API int32_t ZVKBX_CALL zvGetFileServerDateAndTime(uint8_t* date_time);
/* 1 when the server is a NetWare file server, else 0. */
ZVKBX_API int32_t ZVKBX_CALL zvIsNetWareFileServer(const unsigned char* server);

/* ---- User registry --------------------------------------------------------
 * pkbx.usr, pkbx.ses and pkbx.acc in the start-up folder. A non-zero
 * `ses` chooses pkbx.ses, zero pkbx.acc. */
/* 0 registered (always for 1), 1 not, -1 pkbx.usr missing, -2 unreadable
 * or cut short before the identifier. */
ZVKBX_API int32_t ZVKBX_CALL zvIsUserInMail(uint32_t user_id);
/* 0 found, 1 not found, 2 file not opened, 3 short read, 4 bad header or
 * size. zvGetSUserID also stores the full name in the session. */
ZVKBX_API int32_t ZVKBX_CALL zvGetSUserID(const unsigned char* name, unsigned char* id_out, uint32_t ses);
ZVKBX_API int32_t ZVKBX_CALL zvGetSUserName(unsigned char* name_out, const unsigned char* id, uint32_t ses);
/* 1 when the user's name was found, else 0. */
ZVKBX_API int32_t ZVKBX_CALL zvGetUserName(unsigned char* name_out, const unsigned char* id);

/* ---- Gateway address directories ------------------------------------------ */
#pragma pack(push, 1)
/* An entry of the MHS and Internet directories (138 bytes).
 * Layout of zvkbxGatewayUserRecord for a 32-bit caller: offset, size, field (138 bytes).
 *      0     9  name
 *      9   129  address */
typedef struct zvkbxGatewayUserRecord {
  unsigned char name[9];      /* short string: the user's name at the gateway */
  unsigned char address[129]; /* short string: MHS comment or Internet address */
} zvkbxGatewayUserRecord;
#pragma pack(pop)

#define ZVKBX_INTERNET_CONFIG_SIZE 3005

/* Look-ups by user identifier (at most 11 characters): 0 found and a heap
 * block in *out (released with zvFreeMem), 1 a file missing, 2 not in the
 * index, 3 a file of wrong size or cut short, -1 no memory. */
ZVKBX_API int32_t ZVKBX_CALL zvGetUserX400Address(const unsigned char* id, X400Address** out);
ZVKBX_API int32_t ZVKBX_CALL zvGetLocalMHSUserName(const unsigned char* id, zvkbxGatewayUserRecord** out);
ZVKBX_API int32_t ZVKBX_CALL zvGetLocalInternetUserName(const unsigned char* id, zvkbxGatewayUserRecord** out);
/* The user's composed MHS / Internet address, empty when there is none. */
ZVKBX_API unsigned char* ZVKBX_CALL zvGetUserMHSAddress(const unsigned char* id, unsigned char* out);
ZVKBX_API unsigned char* ZVKBX_CALL zvGetUserInternetAddress(const unsigned char* id, unsigned char* out);
/* 0 and the 3005-byte pkbx.int image (or its default) in *out; 1 the file
 * cannot be read whole; 2 no memory. */
ZVKBX_API int32_t ZVKBX_CALL zvReadInternetConfig(void** out);

ZVKBX_END_DECLS

#endif
