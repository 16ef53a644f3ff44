/* NWKBX.dll for the tests: the mail system's NetWare access library with a
 * bindery read from a text file and broadcast messages appended to a file,
 * so that the library's NetWare services are exercised through a real DLL
 * called by ordinal, without a NetWare server.
 *
 * The files are named by the environment, read at every call (so a test may
 * change them between calls):
 *   NWKBX_BINDERY   the bindery; without it every service answers as on a
 *                   workstation without NetWare (0x880F, 0 or an empty name)
 *   NWKBX_MESSAGES  where broadcasts go, one line each: the addressee (the
 *                   user's name, or "#" and the object identifier in
 *                   hexadecimal), a tab, the message
 *
 * The bindery file, one entry a line ('#' starts a comment):
 *   server NAME          the file server (default MAILSRV), an object of type 4
 *   connection N         this workstation's connection number (default 7)
 *   login ID             the object identifier of the logged-in user
 *   object ID|TYPE|NAME|PASSWORD|FULL NAME|GROUP,GROUP,...
 * identifiers in hexadecimal, the type in decimal (1 user, 2 group, 4 file
 * server). At most kMaxObjects objects and kMaxGroups groups an object are
 * kept; longer lines are cut. */
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define kNoNetWare 0x880F
#define kNoSuchObject 0x89FC
#define kNoSuchSegment 0x89EC
#define kNoSuchProperty 0x89FB
#define kBadPassword 0x89FF
#define kNotLoggedIn 0x88FF
#define kUnknownServer 0x8847
#define kBadConnection 0x8801

#define kMaxObjects 128
#define kMaxGroups 64
#define kNameSize 48
#define kTextSize 128
#define kLineSize 1024

typedef struct Object {
  uint32_t id;
  uint16_t type;
  char name[kNameSize];
  char password[kNameSize];
  char full_name[kTextSize];
  uint32_t groups[kMaxGroups];
  size_t group_count;
} Object;

typedef struct Bindery {
  char server[kNameSize];
  uint32_t connection;
  uint32_t logged_in;
  Object objects[kMaxObjects];
  size_t count;
} Bindery;

static void CopyText(char* out, size_t size, const char* text) {
  size_t n = strlen(text);
  if (n >= size) n = size - 1;
  memcpy(out, text, n);
  out[n] = 0;
}

/* The next field of a '|'-separated line, cut at its end. */
static char* NextField(char** cursor) {
  char* start = *cursor;
  char* bar;
  if (!start) return "";
  bar = strchr(start, '|');
  if (bar) {
    *bar = 0;
    *cursor = bar + 1;
  } else {
    *cursor = NULL;
  }
  return start;
}

static void ParseObject(Bindery* b, char* rest) {
  Object* o;
  char* groups;
  if (b->count == kMaxObjects) return;
  o = &b->objects[b->count++];
  memset(o, 0, sizeof *o);
  o->id = (uint32_t)strtoul(NextField(&rest), NULL, 16);
  o->type = (uint16_t)strtoul(NextField(&rest), NULL, 10);
  CopyText(o->name, sizeof o->name, NextField(&rest));
  CopyText(o->password, sizeof o->password, NextField(&rest));
  CopyText(o->full_name, sizeof o->full_name, NextField(&rest));
  groups = NextField(&rest);
  while (*groups && o->group_count < kMaxGroups) {
    char* end;
    uint32_t g = (uint32_t)strtoul(groups, &end, 16);
    if (end == groups) break;
    o->groups[o->group_count++] = g;
    groups = *end == ',' ? end + 1 : end;
  }
}

/* The bindery of the file NWKBX_BINDERY names; 0 when there is none. */
static int LoadBindery(Bindery* b) {
  char path[MAX_PATH], line[kLineSize];
  FILE* f;
  DWORD n = GetEnvironmentVariableA("NWKBX_BINDERY", path, sizeof path);
  if (n == 0 || n >= sizeof path) return 0;
  f = fopen(path, "r");
  if (!f) return 0;
  memset(b, 0, sizeof *b);
  strcpy(b->server, "MAILSRV");
  b->connection = 7;
  while (fgets(line, sizeof line, f)) {
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (strncmp(line, "server ", 7) == 0) CopyText(b->server, sizeof b->server, line + 7);
    else if (strncmp(line, "connection ", 11) == 0) b->connection = (uint32_t)strtoul(line + 11, NULL, 10);
    else if (strncmp(line, "login ", 6) == 0) b->logged_in = (uint32_t)strtoul(line + 6, NULL, 16);
    else if (strncmp(line, "object ", 7) == 0) ParseObject(b, line + 7);
  }
  fclose(f);
  return 1;
}

static const Object* ById(const Bindery* b, uint32_t id) {
  size_t i;
  for (i = 0; i < b->count; ++i)
    if (b->objects[i].id == id) return &b->objects[i];
  return NULL;
}

static const Object* ByName(const Bindery* b, const char* name) {
  size_t i;
  for (i = 0; i < b->count; ++i)
    if (lstrcmpiA(b->objects[i].name, name) == 0) return &b->objects[i];
  return NULL;
}

/* Wildcards * and ?, letter case ignored. */
static int Matches(const char* pattern, const char* name) {
  if (!*pattern) return !*name;
  if (*pattern == '*') return Matches(pattern + 1, name) || (*name && Matches(pattern, name + 1));
  if (!*name) return 0;
  if (*pattern != '?' && CharUpperA((LPSTR)(uintptr_t)(unsigned char)*pattern) !=
                             CharUpperA((LPSTR)(uintptr_t)(unsigned char)*name))
    return 0;
  return Matches(pattern + 1, name + 1);
}

static int32_t Deliver(const char* to, const char* message) {
  char path[MAX_PATH];
  FILE* f;
  DWORD n = GetEnvironmentVariableA("NWKBX_MESSAGES", path, sizeof path);
  if (n == 0 || n >= sizeof path) return kNoNetWare;
  f = fopen(path, "ab");
  if (!f) return kNoNetWare;
  fprintf(f, "%s\t%s\n", to, message);
  return fclose(f) == 0 ? 0 : kNoNetWare;
}

/* ---- the services, by ordinal ------------------------------------------- */
static Bindery g_bindery; /* one calling thread at a time, as the library */

int32_t WINAPI NwAttachToFileServer(const char* server) { /* 1 */
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  return lstrcmpiA(server, g_bindery.server) == 0 ? 0 : kUnknownServer;
}

int32_t WINAPI NwDetachFromFileServer(uint32_t connection) { /* 2 */
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  return connection == g_bindery.connection ? 0 : kBadConnection;
}

int32_t WINAPI NwGetConnectionNumber(void) { /* 3 */
  return LoadBindery(&g_bindery) ? (int32_t)g_bindery.connection : 0;
}

int32_t WINAPI NwGetConnectionInfo(uint32_t* user_id, uint32_t* connection, char* user_name,
                                   char* server_name) { /* 4 */
  const Object* u;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  u = ById(&g_bindery, g_bindery.logged_in);
  if (!u) return kNotLoggedIn;
  *user_id = u->id;
  *connection = g_bindery.connection;
  CopyText(user_name, 52, u->name);
  CopyText(server_name, 52, g_bindery.server);
  return 0;
}

int32_t WINAPI NwGetUserName(char* name) { /* 5 */
  const Object* u;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  u = ById(&g_bindery, g_bindery.logged_in);
  if (u) CopyText(name, 256, u->name);
  return 0;
}

uint32_t WINAPI NwGetUserID(void) { /* 6 */
  return LoadBindery(&g_bindery) ? g_bindery.logged_in : 0;
}

int32_t WINAPI NwVerifyObjectPassword(const char* object, const char* password) { /* 7 */
  const Object* o;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  o = ByName(&g_bindery, object);
  if (!o) return kNoSuchObject;
  return strcmp(o->password, password) == 0 ? 0 : kBadPassword;
}

int32_t WINAPI NwGetObjectName(uint32_t object_id, char* name) { /* 9 */
  const Object* o;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  o = ById(&g_bindery, object_id);
  if (!o) return kNoSuchObject;
  CopyText(name, 256, o->name);
  return 0;
}

int32_t WINAPI NwBroadcastByName(const char* user, const char* message) { /* 10 */
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  if (!ByName(&g_bindery, user)) return kNoSuchObject;
  return Deliver(user, message);
}

int32_t WINAPI NwBroadcastByID(uint32_t object_id, const char* message) { /* 11 */
  char to[16];
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  if (!ById(&g_bindery, object_id)) return kNoSuchObject;
  snprintf(to, sizeof to, "#%X", (unsigned)object_id);
  return Deliver(to, message);
}

uint32_t WINAPI NwGetObjectID(const char* object) { /* 12 */
  const Object* o;
  if (!LoadBindery(&g_bindery)) return 0;
  o = ByName(&g_bindery, object);
  return o ? o->id : 0;
}

int32_t WINAPI NwGetObjectConnections(const char* object, uint32_t* count, uint32_t* connections) { /* 13 */
  const Object* o;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  o = ByName(&g_bindery, object);
  if (!o) return kNoSuchObject;
  *count = 0;
  if (o->id == g_bindery.logged_in) connections[(*count)++] = g_bindery.connection;
  return 0;
}

int32_t WINAPI NwScanObject(uint32_t last_id, const char* pattern, uint16_t type, uint32_t* id,
                            uint16_t* found_type, char* name, uint8_t* flag, uint8_t* security,
                            uint8_t* has_properties) { /* 14 */
  size_t i;
  int past = last_id == 0xFFFFFFFFu;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  for (i = 0; i < g_bindery.count; ++i) {
    const Object* o = &g_bindery.objects[i];
    if (!past) {
      past = o->id == last_id;
      continue;
    }
    if ((type != 0xFFFF && o->type != type) || !Matches(pattern, o->name)) continue;
    *id = o->id;
    *found_type = o->type;
    CopyText(name, kNameSize, o->name);
    *flag = 0;
    *security = 0x31;
    *has_properties = o->type == 1 ? 0xFF : 0;
    return 0;
  }
  return kNoSuchObject;
}

int32_t WINAPI NwGetFileServerDateAndTime(uint8_t* date_time) { /* 15 */
  SYSTEMTIME t;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  GetLocalTime(&t);
  date_time[0] = (uint8_t)(t.wYear - 1900);
  date_time[1] = (uint8_t)t.wMonth;
  date_time[2] = (uint8_t)t.wDay;
  date_time[3] = (uint8_t)t.wHour;
  date_time[4] = (uint8_t)t.wMinute;
  date_time[5] = (uint8_t)t.wSecond;
  date_time[6] = (uint8_t)t.wDayOfWeek;
  return 0;
}

int32_t WINAPI NwReadPropertyValue(const char* object, uint16_t type, uint32_t segment, const char* property,
                                   uint8_t* value, uint8_t* more, uint8_t* property_flags) { /* 16 */
  const Object* o;
  size_t first, i;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  o = ByName(&g_bindery, object);
  if (!o || o->type != type) return kNoSuchObject;
  memset(value, 0, 128);
  *property_flags = 0;
  *more = 0;
  if (strcmp(property, "IDENTIFICATION") == 0) {
    if (segment != 1) return kNoSuchSegment;
    CopyText((char*)value, 128, o->full_name);
    return 0;
  }
  if (strcmp(property, "GROUPS_I'M_IN") != 0) return kNoSuchProperty;
  if (segment < 1) return kNoSuchSegment;
  first = (size_t)(segment - 1) * 32;
  if (segment > 1 && first >= o->group_count) return kNoSuchSegment;
  for (i = 0; i < 32 && first + i < o->group_count; ++i) {
    uint32_t g = o->groups[first + i]; /* high byte first */
    value[4 * i] = (uint8_t)(g >> 24);
    value[4 * i + 1] = (uint8_t)(g >> 16);
    value[4 * i + 2] = (uint8_t)(g >> 8);
    value[4 * i + 3] = (uint8_t)g;
  }
  *more = first + 32 < o->group_count ? 0xFF : 0;
  return 0;
}

int32_t WINAPI NwIsNetWareFileServer(const char* server) { /* 17 */
  const Object* o;
  if (!LoadBindery(&g_bindery)) return kNoNetWare;
  if (lstrcmpiA(server, g_bindery.server) == 0) return 0;
  o = ByName(&g_bindery, server);
  return o && o->type == 4 ? 0 : kUnknownServer;
}
