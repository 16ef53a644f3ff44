/* The life of a consignment through the exports (see sample_lifecycle.h).
 *
 * The clients here do what the library leaves to them, in the formats the
 * library reads:
 *   - a consignment in a mailbox: the letter .dop, the attached files
 *     (extensions !!!, !!#, ...), the list .sou of 89-byte records (the
 *     file's own name as a short string at 0, its size at 85), the address
 *     file .adr ("ADR", then records: type, body length and flags as 16-bit
 *     words, the body) with its long names .ad3 ("AD3", a short string per
 *     record), all coded with the consignment's KodovaniDopisu under the
 *     mailbox owner's key; the header .zas last, coding type 0, same key;
 *   - the sender's receipt record .pot in its own mailbox: the header's 430
 *     bytes, coding type 0 under the sender's key;
 *   - a saved listing B.osc/B.zas in the client's support folder;
 *   - a new consignment in a mailbox is announced by a change record (code
 *     1, the mail system's own) in the mailbox's change log, which is how
 *     the addressee's client finds it.
 * The GEM record is read at its fixed offsets (the few fields a client
 * needs: coding string, options word, letter coding, post office name). */
#define _POSIX_C_SOURCE 200809L

#include "sample_lifecycle.h"

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif
#include <zvkbx/zvkbx.h>

/* ---- the GEM record, as far as a client reads it ----------------------- */
enum {
  kGemPostOfficeName = 1024, /* short string, 9 bytes */
  kGemOptions = 1042,        /* 16-bit word */
  kGemLetterCoding = 10225,  /* 16-bit word: the letters' coding type */
  kGemCodingStr = 13652      /* short string, 17 bytes */
};
#define kOptionServerDelivery 0x0800u

/* ---- records of the consignment's files ---------------------------------- */
enum {
  kSouRecordSize = 89,
  kSouSizeAt = 85,
  kAdrTypeParticipant = 0,
  kAdrTypeMhs = 2,
  kAdrOwnAddress = 0x01,
  kAddressTextSize = 256,
  kChangeRecordSize = 16,
  kChangeDelivered = 1, /* the mail system's code for a consignment put into a mailbox */
  kChangeReceipt = 16,
  kChangeStatusBit = 4,
  kCodingPlain = 255,
  /* The companions of the second run are coded otherwise than the
   * letters of the site, so that the confirmation's copy of the gateway
   * file is coded again. */
  kCodingDesClient = 3,
  kCodingDesGateway = 2,
  kZasSize = 430,
  kFileVarSize = 72 + 260,
  kFileVarName = 72
};
#define kStatusBitRead 0x02u /* the client's own meaning: read by the addressee */
/* The listing signature the library knows unless the site sets another. */
#define kListingSignature "ZVKBX mailbox listing format 1.0"
#define kConfirmedSubject "receipt of message confirmed"

typedef struct User {
  uint32_t id;
  const char* name;      /* the login name, the session's UserName */
  const char* full_name; /* as the sender writes it into the addressee */
} User;
static const User kJana = {0x2A, "NOVAKOVA", "Jana Novakova"};
static const User kPetr = {0x07, "SVOBODA", "Petr Svoboda"};
static const char* const kJanaInternet = "jana.novakova@praha.example";
static const char* const kEvaAddress = "eva@example.org";

/* ---- snapshots of the post office's files --------------------------------- */
typedef struct Entry {
  char* path; /* below the host folder, '/' separated */
  long size;
  long long mtime_s;
  long mtime_ns;
  unsigned char* data;
} Entry;

typedef struct Snapshot {
  Entry* e;
  size_t n, cap;
} Snapshot;

static void FreeSnapshot(Snapshot* s) {
  size_t i;
  for (i = 0; i < s->n; ++i) {
    free(s->e[i].path);
    free(s->e[i].data);
  }
  free(s->e);
  s->e = NULL;
  s->n = s->cap = 0;
}

/* A file's size and modification time, as the host gives them. */
typedef struct HostStatus {
  long size;
  long long mtime_s;
  long mtime_ns;
} HostStatus;

static int AddEntry(Snapshot* s, const char* rel, const char* host, const HostStatus* st) {
  Entry* e;
  FILE* f;
  if (s->n == s->cap) {
    size_t cap = s->cap ? 2 * s->cap : 64;
    Entry* grown = (Entry*)realloc(s->e, cap * sizeof *grown);
    if (!grown) return 0;
    s->e = grown;
    s->cap = cap;
  }
  e = &s->e[s->n];
  e->size = st->size;
  e->mtime_s = st->mtime_s;
  e->mtime_ns = st->mtime_ns;
  e->path = (char*)malloc(strlen(rel) + 1);
  e->data = (unsigned char*)malloc((size_t)e->size + 1);
  if (!e->path || !e->data) {
    free(e->path);
    free(e->data);
    return 0;
  }
  strcpy(e->path, rel);
  f = fopen(host, "rb");
  /* A file that cannot be read whole counts by its size and time alone. */
  if (!f || fread(e->data, 1, (size_t)e->size, f) != (size_t)e->size) memset(e->data, 0, (size_t)e->size);
  if (f) fclose(f);
  ++s->n;
  return 1;
}

#ifdef _WIN32
/* The host folder is a Windows path here; links are not followed (a
 * reparse point is neither walked into nor read). */
static int Walk(Snapshot* s, const char* host, const char* rel) {
  WIN32_FIND_DATAA fd;
  HANDLE find;
  char mask[1024];
  int ok = 1;
  snprintf(mask, sizeof mask, "%s\\*", host);
  find = FindFirstFileA(mask, &fd);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    char h[1024], r[1024];
    HostStatus st;
    /* 100 ns steps since 1601 */
    unsigned long long t = ((unsigned long long)fd.ftLastWriteTime.dwHighDateTime << 32) |
                           fd.ftLastWriteTime.dwLowDateTime;
    if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, "..")) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    snprintf(h, sizeof h, "%s\\%s", host, fd.cFileName);
    snprintf(r, sizeof r, "%s%s%s", rel, *rel ? "/" : "", fd.cFileName);
    st.size = (long)fd.nFileSizeLow;
    st.mtime_s = (long long)(t / 10000000u);
    st.mtime_ns = (long)(t % 10000000u) * 100;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok = Walk(s, h, r);
    else
      ok = AddEntry(s, r, h, &st);
  } while (ok && FindNextFileA(find, &fd));
  FindClose(find);
  return ok;
}

static int MakeFolder(const char* path) { return CreateDirectoryA(path, NULL) || GetLastError() == ERROR_ALREADY_EXISTS; }
#else
static int Walk(Snapshot* s, const char* host, const char* rel) {
  DIR* d = opendir(host);
  struct dirent* de;
  int ok = 1;
  if (!d) return 0;
  while (ok && (de = readdir(d)) != NULL) {
    char h[1024], r[1024];
    struct stat st;
    if (!strcmp(de->d_name, ".") || !strcmp(de->d_name, "..")) continue;
    snprintf(h, sizeof h, "%s/%s", host, de->d_name);
    snprintf(r, sizeof r, "%s%s%s", rel, *rel ? "/" : "", de->d_name);
    if (lstat(h, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ok = Walk(s, h, r);
    } else if (S_ISREG(st.st_mode)) {
      HostStatus hs;
      hs.size = (long)st.st_size;
      hs.mtime_s = (long long)st.st_mtim.tv_sec;
      hs.mtime_ns = (long)st.st_mtim.tv_nsec;
      ok = AddEntry(s, r, h, &hs);
    }
  }
  closedir(d);
  return ok;
}

static int MakeFolder(const char* path) { return mkdir(path, 0777) == 0 || errno == EEXIST; }
#endif

static int ByPath(const void* a, const void* b) {
  return strcmp(((const Entry*)a)->path, ((const Entry*)b)->path);
}

static int TakeSnapshot(Snapshot* s, const char* host) {
  s->e = NULL;
  s->n = s->cap = 0;
  if (!Walk(s, host, "")) {
    FreeSnapshot(s);
    return 0;
  }
  if (s->n) qsort(s->e, s->n, sizeof *s->e, ByPath);
  return 1;
}

static int SameEntry(const Entry* a, const Entry* b) {
  return a->size == b->size && a->mtime_s == b->mtime_s && a->mtime_ns == b->mtime_ns &&
         memcmp(a->data, b->data, (size_t)a->size) == 0;
}

/* ---- one run of the lifecycle --------------------------------------------- */
enum { kMaxChanges = 64, kMaxExpected = 16, kTextSize = 8192 };

typedef struct Expected {
  char kinds[4];     /* the kinds of change allowed: "+", "~", "-" or "+~" */
  char pattern[512]; /* a path below the host folder; '*' stands for any characters but '/' */
  int matched;
} Expected;

typedef struct Run {
  const LifecycleOffice* office;
  LifecycleReport report;
  void* context;
  int number, failed;
  int diffed; /* the changes are taken */
  const char* program;
  char calls[kTextSize], problems[kTextSize];
  Snapshot before;
  LifecycleChange changes[kMaxChanges];
  size_t change_count;
  Expected expected[kMaxExpected];
  size_t expected_count;
  /* the state of the clients */
  char post[260];       /* the post office folder of the installed record */
  char queue[320];      /* the output queue below the host folder ("gate/vystupni") */
  char counter[320];    /* the identifier counter below the host folder */
  char pattern[400];    /* work space of QueuePattern */
  unsigned char coding; /* the letters' coding type */
  char office_name[16]; /* PostOfficeName */
  void* own_ext;        /* the record the lifecycle installed last */
} Run;

static void Append(char* text, const char* fmt, va_list args) {
  size_t used = strlen(text);
  if (used + 1 < kTextSize) vsnprintf(text + used, kTextSize - used, fmt, args);
  used = strlen(text);
  if (used + 1 < kTextSize) strcat(text, "\n");
}

static void Call(Run* r, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Append(r->calls, fmt, args);
  va_end(args);
}

static void Problem(Run* r, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Append(r->problems, fmt, args);
  va_end(args);
}

/* The step's calls must answer `want`; otherwise a problem naming `what`. */
static int Answer(Run* r, long got, long want, const char* what) {
  if (got == want) return 1;
  Problem(r, "%s answered %ld, not %ld", what, got, want);
  return 0;
}

static void Begin(Run* r, const char* program) {
  r->program = program;
  r->calls[0] = r->problems[0] = '\0';
  r->change_count = r->expected_count = 0;
  r->diffed = 0;
  if (!TakeSnapshot(&r->before, r->office->host))
    Problem(r, "cannot read the files under %s", r->office->host);
}

static void Expect(Run* r, const char* kinds, const char* fmt, ...) {
  Expected* e;
  va_list args;
  if (r->expected_count == kMaxExpected) return;
  e = &r->expected[r->expected_count++];
  strncpy(e->kinds, kinds, sizeof e->kinds - 1);
  e->kinds[sizeof e->kinds - 1] = '\0';
  va_start(args, fmt);
  vsnprintf(e->pattern, sizeof e->pattern, fmt, args);
  va_end(args);
  e->matched = 0;
}

static int Lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

/* Host names keep the letter case they were made with; the mail system's
 * names are matched without regard to it, as on the file server. */
static int Matches(const char* pattern, const char* path) {
  if (*pattern == '\0') return *path == '\0';
  if (*pattern == '*') {
    for (;; ++path) {
      if (Matches(pattern + 1, path)) return 1;
      if (*path == '\0' || *path == '/') return 0;
    }
  }
  return *path != '\0' && Lower((unsigned char)*pattern) == Lower((unsigned char)*path) &&
         Matches(pattern + 1, path + 1);
}

static void Note(Run* r, char kind, const Entry* e) {
  LifecycleChange* c;
  if (r->change_count == kMaxChanges) return;
  c = &r->changes[r->change_count++];
  c->kind = kind;
  strncpy(c->path, e->path, sizeof c->path - 1);
  c->path[sizeof c->path - 1] = '\0';
  c->size = e->size;
}

/* The files that changed since Begin took its snapshot. */
static void Diff(Run* r) {
  Snapshot after;
  size_t i = 0, j = 0;
  r->change_count = 0;
  r->diffed = 1;
  if (!TakeSnapshot(&after, r->office->host)) {
    Problem(r, "cannot read the files under %s", r->office->host);
    return;
  }
  while (i < r->before.n || j < after.n) {
    int order = i == r->before.n ? 1 : j == after.n ? -1 : strcmp(r->before.e[i].path, after.e[j].path);
    if (order < 0) {
      Note(r, '-', &r->before.e[i++]);
    } else if (order > 0) {
      Note(r, '+', &after.e[j++]);
    } else {
      if (!SameEntry(&r->before.e[i], &after.e[j])) Note(r, '~', &after.e[j]);
      ++i;
      ++j;
    }
  }
  FreeSnapshot(&after);
}

/* Ends the step: the changes against the expected ones, then the report. */
static void End(Run* r) {
  LifecycleStep step;
  size_t k, m;
  if (!r->diffed) Diff(r);
  for (k = 0; k < r->change_count; ++k) {
    const LifecycleChange* c = &r->changes[k];
    int found = 0;
    for (m = 0; m < r->expected_count && !found; ++m) {
      Expected* e = &r->expected[m];
      if (!e->matched && strchr(e->kinds, c->kind) && Matches(e->pattern, c->path)) found = e->matched = 1;
    }
    if (!found) Problem(r, "%c %s: not a file this step should change", c->kind, c->path);
  }
  for (m = 0; m < r->expected_count; ++m)
    if (!r->expected[m].matched)
      Problem(r, "%s %s: left alone", r->expected[m].kinds, r->expected[m].pattern);
  FreeSnapshot(&r->before);
  step.number = ++r->number;
  step.program = r->program;
  step.calls = r->calls;
  step.changes = r->changes;
  step.change_count = r->change_count;
  step.problems = r->problems;
  if (r->problems[0]) ++r->failed;
  if (r->report) r->report(&step, r->context);
}

/* The path below the host folder of the one file this step added that
 * matches `pattern`, or NULL. */
static const char* Added(Run* r, const char* pattern) {
  size_t k;
  for (k = 0; k < r->change_count; ++k)
    if (r->changes[k].kind == '+' && Matches(pattern, r->changes[k].path)) return r->changes[k].path;
  return NULL;
}

/* The pattern of the files of the output queue with the extension `ext`. */
static const char* QueuePattern(Run* r, const char* ext) {
  snprintf(r->pattern, sizeof r->pattern, "%s/*.%s", r->queue, ext);
  return r->pattern;
}

/* ---- texts ----------------------------------------------------------------- */
static unsigned char* Short(unsigned char out[256], const char* text) {
  size_t n = strlen(text);
  if (n > 255) n = 255;
  out[0] = (unsigned char)n;
  memcpy(out + 1, text, n);
  return out;
}

static void PutShort(unsigned char* field, size_t width, const char* text) {
  size_t n = strlen(text);
  if (n > width - 1) n = width - 1;
  memset(field, 0, width);
  field[0] = (unsigned char)n;
  memcpy(field + 1, text, n);
}

static int SameShort(const unsigned char* field, const char* text) {
  return field[0] == strlen(text) && memcmp(field + 1, text, field[0]) == 0;
}

static void Text(char* out, size_t size, const unsigned char* s) {
  size_t n = s[0] < size ? s[0] : size - 1;
  memcpy(out, s + 1, n);
  out[n] = '\0';
}

/* The host path below the post office of a Windows path inside it. */
static void Rel(const Run* r, char* out, size_t size, const char* win) {
  size_t n = strlen(r->office->win), i;
  for (i = 0; i < n && win[i] && Lower((unsigned char)win[i]) == Lower((unsigned char)r->office->win[i]);
       ++i) {
  }
  if (i == n) win += n;
  for (i = 0; win[i] && i + 1 < size; ++i) out[i] = win[i] == '\\' ? '/' : win[i];
  out[i] = '\0';
  if (i && out[i - 1] == '/') out[i - 1] = '\0';
}

static void Mailbox(const Run* r, char* out, size_t size, uint32_t id) {
  snprintf(out, size, "%s%08lX\\", r->post, (unsigned long)id);
}

static void BaseName(char out[16], const ZAS* zas) {
  unsigned char name[256];
  Text(out, 16, zvJmenoPruvodky(zas, name));
}

/* The mailbox of user `owner` (280 bytes), the file name of the
 * consignment (16) and its files' path without extension (300). */
static void InMailbox(const Run* r, char* box, char* name, char* base, uint32_t owner, const ZAS* zas) {
  Mailbox(r, box, 280, owner);
  BaseName(name, zas);
  snprintf(base, 300, "%s%s", box, name);
}

static uint16_t GetWord(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t GetLong(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static void PutWord(unsigned char* p, unsigned v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
static void PutLong(unsigned char* p, uint32_t v) {
  PutWord(p, v & 0xFFFFu);
  PutWord(p + 2, v >> 16);
}

/* ---- coded files through the untyped-file exports --------------------------- */
static const unsigned char* CodingStr(void) { return (const unsigned char*)zvextGEM() + kGemCodingStr; }

static void NameFile(unsigned char f[kFileVarSize], const char* path) {
  memset(f, 0, kFileVarSize);
  strncpy((char*)f + kFileVarName, path, 259);
}

static int32_t Handle(const unsigned char* f) {
  int32_t h;
  memcpy(&h, f, sizeof h);
  return h;
}

/* Opens `path` with coding type `type` under the key of `key`: created
 * (or emptied) with the coding set to write, else with the de-coding set
 * to read. */
static int OpenClientFile(Run* r, unsigned char f[kFileVarSize], const char* path, unsigned type, int32_t key,
                          int write) {
  if (write) {
    zvSetCodingStr(CodingStr(), key);
    zvSetCodingType(type);
  } else {
    zvSetDeCodingStr(CodingStr(), key);
    zvSetDeCodingType(type);
  }
  NameFile(f, path);
  if (write)
    zvRewrite1(f, 1);
  else
    zvReset2(f, 1, 0);
  if (zvIOResult() == 0 && Handle(f) >= 0) return 1;
  Problem(r, "%s %s failed", write ? "zvRewrite1" : "zvReset2", path);
  return 0;
}

/* Writes `path` whole with coding type `type` under the key of `key`. */
static int PutFile(Run* r, const char* path, unsigned type, int32_t key, const void* data, size_t size) {
  unsigned char f[kFileVarSize];
  uint32_t done = 0;
  int32_t closed;
  if (!OpenClientFile(r, f, path, type, key, 1)) return 0;
  zvBlockWrite2(f, data, (uint32_t)size, &done);
  closed = zvClose1(f);
  if (done != size || closed != 0) {
    Problem(r, "zvBlockWrite2 %s wrote %lu of %lu bytes", path, (unsigned long)done, (unsigned long)size);
    return 0;
  }
  return 1;
}

/* Reads `path` whole (at most `cap` bytes) with coding type `type` under
 * the key of `key`: its size, or -1. */
static long GetFile(Run* r, const char* path, unsigned type, int32_t key, unsigned char* out, size_t cap) {
  unsigned char f[kFileVarSize];
  uint32_t done = 0;
  int32_t size;
  if (!OpenClientFile(r, f, path, type, key, 0)) return -1;
  size = zvFileSize1(f);
  if (size < 0 || (size_t)size > cap) {
    zvClose1(f);
    Problem(r, "%s: size %ld", path, (long)size);
    return -1;
  }
  zvBlockRead1(f, out, (uint32_t)size, &done);
  zvClose1(f);
  if (zvIOResult() != 0 || done != (uint32_t)size) {
    Problem(r, "zvBlockRead1 %s read %lu of %ld bytes", path, (unsigned long)done, (long)size);
    return -1;
  }
  return size;
}

/* ---- the programs ------------------------------------------------------------ */

/* A program's start: its session, the extended GEM record installed. With
 * `direct` 0 the record reserves delivery to the mail server, as the
 * administrator's setting of the options word does. */
static int StartProgram(Run* r, const char* user_name, uint32_t user_id, int direct) {
  unsigned char s[256];
  char start[600];
  void* table = NULL;
  uint16_t count = 0;
  unsigned char* ext;
  zvSetUserName(Short(s, user_name));
  zvSetUserID(user_id);
  snprintf(start, sizeof start, "%s%s", r->office->win, r->office->start);
  zvSetSpousteciPath(Short(s, start));
  Call(r, "zvSetUserName \"%s\", zvSetUserID %08lX, zvSetSpousteciPath %s", user_name, (unsigned long)user_id,
       start);
  ext = (unsigned char*)zvGetRozsirenaGlobalEMI(&table, &count);
  Call(r, "zvGetRozsirenaGlobalEMI: %s, %u rights entries; zvSetextGEM, zvSetUserRights",
       ext ? "a record" : "null", (unsigned)count);
  if (!ext) {
    Problem(r, "zvGetRozsirenaGlobalEMI gave no record");
    return 0;
  }
  zvSetextGEM(ext);
  zvSetUserRights(table, count);
  if (table) zvFreeMem(table);
  if (r->own_ext) zvFreeMem(r->own_ext);
  r->own_ext = ext;
  if (!direct) {
    PutWord(ext + kGemOptions, GetWord(ext + kGemOptions) | kOptionServerDelivery);
    Call(r, "Options |= 0x0800 in the record (delivery reserved to the mail server)");
  }
  r->coding = ext[kGemLetterCoding];
  Text(r->office_name, sizeof r->office_name, ext + kGemPostOfficeName);
  Text(r->post, sizeof r->post, zvGetPostovniPath(s));
  {
    char folder[260], rel[300];
    Text(folder, sizeof folder, zvGetGatewayPath(s));
    Rel(r, rel, sizeof rel, folder);
    snprintf(r->queue, sizeof r->queue, "%s/vystupni", rel);
    Rel(r, rel, sizeof rel, r->post);
    snprintf(r->counter, sizeof r->counter, "%s/pkbx.lzs", rel);
  }
  Answer(r, zvDirectDelivery(), direct ? 1 : 0, "zvDirectDelivery");
  return 1;
}

static void StartClient(Run* r, const User* u, int direct) {
  char box[280];
  unsigned char s[256];
  if (!StartProgram(r, u->name, u->id, direct)) return;
  /* A client's support folder is its user's mailbox. */
  Mailbox(r, box, sizeof box, u->id);
  zvSetSupportPath(Short(s, box));
  Call(r, "zvSetSupportPath %s", box);
}

/* The sender's own files: the letter being composed (pkbx.dop in the
 * support folder, coded with the letters' coding under the user's key) and
 * two plain files of the user's to attach. */
static const char kLetter[] =
    "Dear Petr,\r\n\r\nthe figures of the quarter are attached, with the plan for the next "
    "one.\r\n\r\nJana\r\n";
static const char kPriceList[] = "item;price\r\npaper A4;120\r\ntoner;2300\r\n";
static const char kPlan[] = "January: inventory\r\nFebruary: new price list\r\nMarch: audit\r\n";
static const char* const kDocNames[2] = {"figures.csv", "plan.txt"};
static const char* const kDocTexts[2] = {kPriceList, kPlan};
static const char* const kAttachExt[2] = {"!!!", "!!#"};

static void Compose(Run* r, const User* u) {
  char path[320], rel[320];
  int k;
  Mailbox(r, path, sizeof path, u->id);
  strcat(path, "pkbx.dop");
  if (PutFile(r, path, r->coding, (int32_t)u->id, kLetter, sizeof kLetter - 1))
    Call(r, "zvSetCodingStr(CodingStr, %08lX), zvSetCodingType %u, zvRewrite1, zvBlockWrite2, zvClose1: %s",
         (unsigned long)u->id, (unsigned)r->coding, path);
  Rel(r, rel, sizeof rel, path);
  Expect(r, "+~", "%s", rel);
  for (k = 0; k < 2; ++k) {
    snprintf(path, sizeof path, "%sdocs\\%s", r->office->win, kDocNames[k]);
    if (PutFile(r, path, kCodingPlain, 0, kDocTexts[k], strlen(kDocTexts[k])))
      Call(r, "zvSetCodingType 255, zvRewrite1, zvBlockWrite2, zvClose1: %s", path);
    Expect(r, "+~", "docs/%s", kDocNames[k]);
  }
}

static void SetParticipant(UcastnikPosty* p, char kind, const char* name, const char* office, const char* id,
                           const char* address) {
  memset(p, 0, sizeof *p);
  p->DruhUcastnika = (unsigned char)kind;
  PutShort(p->Name, sizeof p->Name, name);
  PutShort(p->PostOffice, sizeof p->PostOffice, office);
  PutShort(p->ParticipantID, sizeof p->ParticipantID, id);
  PutShort(p->Address, sizeof p->Address, address);
}

static void Prepare(Run* r, ZAS* zas, const User* to, const char* subject, unsigned char coding) {
  char id[16];
  zvPripravPruvodku(zas, 0, 0);
  snprintf(id, sizeof id, "%08lX", (unsigned long)zvUserID());
  Call(r, "zvPripravPruvodku: identifier %08lx, made %08lx", (unsigned long)zas->CisloZasilky,
       (unsigned long)zas->Vytvoreno);
  if (zas->CisloZasilky == 0 || zas->Odesilatel.DruhUcastnika != 'L' ||
      !SameShort(zas->Odesilatel.ParticipantID, id) ||
      !SameShort(zas->Odesilatel.PostOffice, r->office_name) || zas->Preset1 != 0x00210000u ||
      zas->Preset2 != 0xEF9FBF7Du)
    Problem(r, "zvPripravPruvodku: not a new header of user %s at %s", id, r->office_name);
  snprintf(id, sizeof id, "%08lX", (unsigned long)to->id);
  SetParticipant(&zas->Adresat, 'L', to->full_name, r->office_name, id, "");
  PutShort(zas->Predmet, sizeof zas->Predmet, subject);
  zas->Priznaky = (uint16_t)(zas->Priznaky | ZAS_FLAG_LETTER | ZAS_FLAG_NOTICE);
  zas->PocetSouboru = 2;
  zas->KodovaniDopisu = coding;
  Call(r, "Adresat %s (%s), Predmet \"%s\", Priznaky %04x, 2 attached files, KodovaniDopisu %u",
       to->full_name, id, subject, (unsigned)zas->Priznaky, (unsigned)zas->KodovaniDopisu);
  Expect(r, "~", "%s", r->counter);
}

/* An address file pair of `count` records into `base`.adr and .ad3. */
typedef struct AdrRecord {
  unsigned type, flags;
  const UcastnikPosty* participant; /* type 0 */
  const char* address;              /* types 2 and 3 */
  const char* long_name;
} AdrRecord;

static AdrRecord Record(unsigned type, unsigned flags, const UcastnikPosty* participant, const char* address,
                        const char* long_name) {
  AdrRecord rec;
  rec.type = type;
  rec.flags = flags;
  rec.participant = participant;
  rec.address = address;
  rec.long_name = long_name;
  return rec;
}

static int PutAddressFiles(Run* r, const char* base, unsigned coding, int32_t key, const AdrRecord* rec,
                           int count) {
  unsigned char adr[3 + 4 * (6 + kAddressTextSize)], ad3[3 + 4 * 256];
  size_t n = 3, m = 3;
  char path[320];
  int i;
  memcpy(adr, "ADR", 3);
  memcpy(ad3, "AD3", 3);
  for (i = 0; i < count && i < 4; ++i) {
    size_t body = rec[i].type == kAdrTypeParticipant ? sizeof(UcastnikPosty) : kAddressTextSize;
    PutWord(adr + n, rec[i].type);
    PutWord(adr + n + 2, (unsigned)body);
    PutWord(adr + n + 4, rec[i].flags);
    if (rec[i].type == kAdrTypeParticipant) {
      memcpy(adr + n + 6, rec[i].participant, body);
    } else {
      memset(adr + n + 6, 0, body);
      Short(adr + n + 6, rec[i].address);
    }
    n += 6 + body;
    Short(ad3 + m, rec[i].long_name);
    m += 1 + ad3[m];
  }
  snprintf(path, sizeof path, "%s.adr", base);
  if (!PutFile(r, path, coding, key, adr, n)) return 0;
  snprintf(path, sizeof path, "%s.ad3", base);
  return PutFile(r, path, coding, key, ad3, m);
}

static void ExpectFiles(Run* r, const char* kinds, const char* folder_rel, const char* name,
                        const char* const* ext, int count) {
  int i;
  for (i = 0; i < count; ++i) Expect(r, kinds, "%s/%s.%s", folder_rel, name, ext[i]);
}

static void ExpectChangeLog(Run* r, const char* folder_rel) {
  Expect(r, "+~", "%s/changes.cha", folder_rel);
  Expect(r, "+~", "%s/changes.loc", folder_rel);
}

static void LogDelivery(Run* r, const char* box, const ZAS* zas) {
  unsigned char s[256];
  Answer(r, zvLogMbxChange(Short(s, box), zas->CisloZasilky, kChangeDelivered), 0, "zvLogMbxChange");
  Call(r, "zvLogMbxChange %s, %08lx, change 1 (delivered)", box, (unsigned long)zas->CisloZasilky);
}

/* The sender's client writes the consignment into the addressee's mailbox:
 * letter, attached files, their list, the address files, then the header;
 * and announces it in the mailbox's change log. */
static void Deliver(Run* r, const ZAS* zas, const User* from, const User* to) {
  static const char* const kCompanions[] = {"dop", "!!!", "!!#", "sou", "adr", "ad3", "zas"};
  char box[280], base[300], path[320], rel[320], name[16], id[16];
  unsigned char letter[512], doc[512], sou[2 * kSouRecordSize];
  UcastnikPosty sender;
  AdrRecord rec[2];
  long n;
  int k;
  InMailbox(r, box, name, base, to->id, zas);
  Mailbox(r, path, sizeof path, from->id);
  strcat(path, "pkbx.dop");
  n = GetFile(r, path, r->coding, (int32_t)from->id, letter, sizeof letter);
  snprintf(path, sizeof path, "%s.dop", base);
  if (n >= 0 && PutFile(r, path, zas->KodovaniDopisu, (int32_t)to->id, letter, (size_t)n))
    Call(r,
         "zvSetCodingStr(CodingStr, %08lX), zvSetCodingType %u, zvRewrite1, zvBlockWrite2, zvClose1: %s.dop",
         (unsigned long)to->id, (unsigned)zas->KodovaniDopisu, base);
  memset(sou, 0, sizeof sou);
  for (k = 0; k < 2; ++k) {
    snprintf(path, sizeof path, "%sdocs\\%s", r->office->win, kDocNames[k]);
    n = GetFile(r, path, kCodingPlain, 0, doc, sizeof doc);
    if (n < 0) continue;
    snprintf(path, sizeof path, "%s.%s", base, kAttachExt[k]);
    if (PutFile(r, path, zas->KodovaniDopisu, (int32_t)to->id, doc, (size_t)n))
      Call(r, "  the same: %s (from docs\\%s)", path, kDocNames[k]);
    PutShort(sou + k * kSouRecordSize, kSouSizeAt, kDocNames[k]);
    PutLong(sou + k * kSouRecordSize + kSouSizeAt, (uint32_t)n);
  }
  snprintf(path, sizeof path, "%s.sou", base);
  if (PutFile(r, path, zas->KodovaniDopisu, (int32_t)to->id, sou, sizeof sou))
    Call(r, "  the same: %s", path);
  snprintf(id, sizeof id, "%08lX", (unsigned long)from->id);
  SetParticipant(&sender, 'L', from->full_name, r->office_name, id, "");
  rec[0] = Record(kAdrTypeParticipant, 0, &zas->Adresat, NULL, to->full_name);
  rec[1] = Record(kAdrTypeParticipant, kAdrOwnAddress, &sender, NULL, from->full_name);
  if (PutAddressFiles(r, base, zas->KodovaniDopisu, (int32_t)to->id, rec, 2))
    Call(r, "  the same: %s.adr (addressee; sender, flag 1) and %s.ad3 (long names)", base, base);
  snprintf(path, sizeof path, "%s.zas", base);
  if (PutFile(r, path, 0, (int32_t)to->id, zas, kZasSize))
    Call(r, "zvSetCodingType 0, zvRewrite1, zvBlockWrite2, zvClose1: %s (the header last)", path);
  LogDelivery(r, box, zas);
  Rel(r, rel, sizeof rel, box);
  ExpectFiles(r, "+", rel, name, kCompanions, 7);
  ExpectChangeLog(r, rel);
}

/* The sender's receipt record: the header as sent, in its own mailbox. */
static void WriteReceiptRecord(Run* r, const ZAS* zas, const User* from) {
  char box[280], path[320], rel[320], name[16];
  Mailbox(r, box, sizeof box, from->id);
  BaseName(name, zas);
  snprintf(path, sizeof path, "%s%s.pot", box, name);
  if (PutFile(r, path, 0, (int32_t)from->id, zas, kZasSize))
    Call(r, "zvSetCodingStr(CodingStr, %08lX), zvSetCodingType 0, zvRewrite1, zvBlockWrite2, zvClose1: %s",
         (unsigned long)from->id, path);
  Rel(r, rel, sizeof rel, box);
  Expect(r, "+", "%s/%s.pot", rel, name);
}

/* The sender archives its copy: header and address files from the
 * addressee's mailbox, the letter being composed and the user's own files
 * as the working copies. */
static void Archive(Run* r, ZAS* zas, const User* to) {
  char box[280], base[300], name[16];
  unsigned char sbase[256], paths[2][256];
  ArchiveAttachNode nodes[2];
  int k;
  int32_t result;
  InMailbox(r, box, name, base, to->id, zas);
  for (k = 0; k < 2; ++k) {
    char path[320];
    snprintf(path, sizeof path, "%sdocs\\%s", r->office->win, kDocNames[k]);
    memset(&nodes[k], 0, sizeof nodes[k]);
    nodes[k].Path = Short(paths[k], path);
    nodes[k].Next = k == 0 ? &nodes[1] : NULL;
  }
  result = zvZaArchivujZasilku(zas, Short(sbase, base), 2, 2, 1, NULL, 1, nodes);
  Call(r,
       "zvZaArchivujZasilku %s, letter mode 2, attach mode 2, sender's copies (pkbx.dop, docs\\%s, "
       "docs\\%s): %ld",
       base, kDocNames[0], kDocNames[1], (long)result);
  Answer(r, result, 1, "zvZaArchivujZasilku");
  if (zas->CastArchivu == 0 || (zas->Priznaky & 0x0060u) != 0x0060u)
    Problem(r, "zvZaArchivujZasilku: CastArchivu %u, Priznaky %04x", (unsigned)zas->CastArchivu,
            (unsigned)zas->Priznaky);
  Expect(r, "+~", "archive/*/*/*.dat");
  Expect(r, "+~", "archive/*/*/*.ind");
}

/* The addressee's client finds the newest consignment delivered into its
 * mailbox through the change log, and reads it: header, address list,
 * sizes, letter. */
static int Find(Run* r, const User* u, ZAS* zas, const char* subject, int addresses) {
  char box[280], path[320], name[16], text[128];
  unsigned char changes[32 * kChangeRecordSize], s[256], letter[512];
  AddressListItem* list = NULL;
  AddressListItem* item;
  uint32_t letter_size = 0, files_size = 0, id = 0;
  long n;
  int count = 0, at;
  Mailbox(r, box, sizeof box, u->id);
  snprintf(path, sizeof path, "%schanges.cha", box);
  n = GetFile(r, path, kCodingPlain, 0, changes, sizeof changes);
  for (at = (int)n - kChangeRecordSize; at >= 0 && !id; at -= kChangeRecordSize)
    if (GetWord(changes + at + 12) == kChangeDelivered) id = GetLong(changes + at + 8);
  Call(r, "zvReset2, zvBlockRead1 (plain) %s: the last delivery is %08lx", path, (unsigned long)id);
  if (!id) {
    Problem(r, "no delivery in the change log of %s", box);
    return 0;
  }
  snprintf(name, sizeof name, "%08lx", (unsigned long)id);
  snprintf(path, sizeof path, "%s%s.zas", box, name);
  if (GetFile(r, path, 0, (int32_t)u->id, (unsigned char*)zas, kZasSize) != kZasSize) return 0;
  Text(text, sizeof text, zas->Predmet);
  Call(r, "zvSetDeCodingStr(CodingStr, %08lX), zvSetDeCodingType 0, zvReset2, zvBlockRead1: %s, \"%s\"",
       (unsigned long)u->id, path, text);
  if (zas->CisloZasilky != id || strcmp(text, subject) != 0)
    Problem(r, "%s is not the consignment sent", path);
  Short(s, name);
  Answer(r, zvReadADRFile(s, 0, NULL, &list, 0x0F00u | 0x08u | 0x01u), 0, "zvReadADRFile");
  for (item = list; item; item = item->Next) ++count;
  Call(r, "zvReadADRFile %s, message type 0: %d addresses", name, count);
  for (item = list; item; item = item->Next) {
    char long_name[64], value[128];
    Text(long_name, sizeof long_name, item->LongName);
    if (item->Kind == 'M' || item->Kind == 'I')
      Text(value, sizeof value, (const unsigned char*)item->u.Record);
    else
      Text(value, sizeof value, item->u.Name);
    Call(r, "  kind %c \"%s\" (%s)", item->Kind, value, long_name);
  }
  zvDoDisposeUserList(&list, 1);
  Answer(r, count, addresses, "the number of addresses");
  Answer(r, zvSizeOfLetter(s, 0, NULL, &letter_size), 0, "zvSizeOfLetter");
  Answer(r, zvSizeOfFiles(s, 0, NULL, &files_size), 0, "zvSizeOfFiles");
  Call(r, "zvSizeOfLetter: %lu bytes; zvSizeOfFiles: %lu bytes", (unsigned long)letter_size,
       (unsigned long)files_size);
  snprintf(path, sizeof path, "%s%s.dop", box, name);
  n = GetFile(r, path, zas->KodovaniDopisu, (int32_t)u->id, letter, sizeof letter);
  Call(r, "zvSetDeCodingType %u, zvReset2, zvBlockRead1: %s, %ld bytes", (unsigned)zas->KodovaniDopisu, path,
       n);
  Answer(r, (long)letter_size, n, "zvSizeOfLetter against the letter read");
  if (zas->PocetSouboru > 0)
    Answer(r, (long)files_size, (long)(strlen(kPriceList) + strlen(kPlan)), "zvSizeOfFiles");
  return 1;
}

/* Reads the header `rel` below the host folder with the common key. */
static int ReadQueued(Run* r, const char* rel, ZAS* out) {
  char path[320];
  size_t i;
  snprintf(path, sizeof path, "%s%s", r->office->win, rel);
  for (i = 0; path[i]; ++i)
    if (path[i] == '/') path[i] = '\\';
  return GetFile(r, path, 0, 0, (unsigned char*)out, kZasSize) == kZasSize;
}

static void CheckConfirmation(Run* r, const char* rel, const UcastnikPosty* to, char kind, uint32_t ref,
                              uint16_t flags) {
  ZAS c;
  char text[128];
  if (!rel) {
    Problem(r, "no confirmation in the output queue");
    return;
  }
  if (!ReadQueued(r, rel, &c)) return;
  Text(text, sizeof text, c.Predmet);
  Call(r, "  %s: \"%s\" to %c %.*s, RefCislo %08lx", rel, text, c.Adresat.DruhUcastnika,
       (int)c.Adresat.Name[0], (const char*)c.Adresat.Name + 1, (unsigned long)c.RefCislo);
  if (strcmp(text, kConfirmedSubject) != 0 || c.Adresat.DruhUcastnika != (unsigned char)kind ||
      memcmp(c.Adresat.Name, to->Name, sizeof to->Name) != 0 || c.RefCislo != ref ||
      !(c.Priznaky2 & ZAS2_FLAG_CONFIRMATION) || (c.Priznaky & flags) != flags)
    Problem(r, "%s is not the confirmation of %08lx to %c %.*s", rel, (unsigned long)ref, kind,
            (int)to->Name[0], (const char*)to->Name + 1);
}

/* The addressee's client records the receipt. */
static void RecordReceipt(Run* r, const ZAS* zas, const User* u) {
  char box[280];
  unsigned char s[256];
  Mailbox(r, box, sizeof box, u->id);
  Answer(r, zvZapisPrijetiDoPOTu(zas, 0, 0, Short(s, box)), 0, "zvZapisPrijetiDoPOTu");
  char name[16];
  BaseName(name, zas);
  Call(r, "zvZapisPrijetiDoPOTu %s.zas, folder %s", name, box);
}

static void CheckDirectReceipt(Run* r, const ZAS* zas, const User* sender, const User* reader) {
  char box[280], path[320], rel[320], name[16], notice[256], subject[128];
  unsigned char pot[kZasSize], changes[32 * kChangeRecordSize], msg[512];
  ZAS p;
  long n;
  memset(&p, 0, sizeof p);
  Mailbox(r, box, sizeof box, sender->id);
  Rel(r, rel, sizeof rel, box);
  BaseName(name, zas);
  Expect(r, "~", "%s/%s.pot", rel, name);
  ExpectChangeLog(r, rel);
  Expect(r, "+~", "%s/pkbx.msg", rel);
  snprintf(path, sizeof path, "%s%s.pot", box, name);
  if (GetFile(r, path, 0, (int32_t)sender->id, pot, sizeof pot) == kZasSize) {
    memcpy(&p, pot, sizeof p);
    if ((p.Priznaky & 0x0108u) != 0x0108u || p.Potvrzeno == 0)
      Problem(r, "%s: Priznaky %04x, Potvrzeno %08lx", path, (unsigned)p.Priznaky,
              (unsigned long)p.Potvrzeno);
  }
  snprintf(path, sizeof path, "%schanges.cha", box);
  n = GetFile(r, path, kCodingPlain, 0, changes, sizeof changes);
  if (n < kChangeRecordSize || GetLong(changes + n - 8) != zas->CisloZasilky ||
      GetWord(changes + n - 4) != kChangeReceipt)
    Problem(r, "%s: the last record is not change 16 of %s", path, name);
  snprintf(path, sizeof path, "%spkbx.msg", box);
  n = GetFile(r, path, kCodingPlain, 0, msg, sizeof msg - 1);
  Text(subject, sizeof subject, zas->Predmet);
  snprintf(notice, sizeof notice, "%s has just confirmed reception of message '%s'", reader->full_name,
           subject);
  if (n < 0 || (msg[n] = '\0', strstr((const char*)msg, notice) == NULL))
    Problem(r, "%s holds no notice \"%s\"", path, notice);
  else
    Call(r, "  %s.pot: Priznaky %04x; change 16 in %schanges.cha; \"%s\" in pkbx.msg", name,
         (unsigned)p.Priznaky, box, notice);
}

/* The addressee's client marks the consignment read. */
static void SetStatusBit(Run* r, ZAS* zas, const User* u, int direct) {
  char box[280], rel[320], name[16];
  unsigned char s[256], header[kZasSize], changes[32 * kChangeRecordSize];
  char path[320];
  long n;
  Mailbox(r, box, sizeof box, u->id);
  Rel(r, rel, sizeof rel, box);
  BaseName(name, zas);
  Answer(r, zvZapisNastaveniKtehoBituDoZASu(kStatusBitRead, zas, 0, 0, Short(s, box)), 0,
         "zvZapisNastaveniKtehoBituDoZASu");
  Call(r, "zvZapisNastaveniKtehoBituDoZASu mask %02x, %s.zas, folder %s", kStatusBitRead, name, box);
  Expect(r, "~", "%s/%s.zas", rel, name);
  ExpectChangeLog(r, rel);
  if (direct) {
    Expect(r, "~", "archive/*/*/*.dat");
  } else {
    Expect(r, "+", "%s", QueuePattern(r, "zas"));
    Expect(r, "~", "%s", r->counter);
  }
  snprintf(path, sizeof path, "%s%s.zas", box, name);
  if (GetFile(r, path, 0, (int32_t)u->id, header, sizeof header) == kZasSize &&
      !(GetWord(header + 225) & kStatusBitRead))
    Problem(r, "%s: the bit is not set", path);
  snprintf(path, sizeof path, "%schanges.cha", box);
  n = GetFile(r, path, kCodingPlain, 0, changes, sizeof changes);
  if (n < kChangeRecordSize || GetLong(changes + n - 8) != zas->CisloZasilky ||
      GetWord(changes + n - 4) != kChangeStatusBit)
    Problem(r, "%s: the last record is not change 4 of %s", path, name);
}

/* A saved listing of the client's: B.osc and B.zas in its support folder. */
static void SaveListing(Run* r, const User* u, const char* base, const char* key2, uint32_t date,
                        unsigned value) {
  char box[280], path[320], rel[320];
  unsigned char osc[128], s[256];
  ZAS z;
  Mailbox(r, box, sizeof box, u->id);
  Rel(r, rel, sizeof rel, box);
  memset(osc, 0, sizeof osc);
  osc[0] = 32;
  memcpy(osc + 1, kListingSignature, 32);
  memcpy(osc + 33, Short(s, "DORUCENE"), 9);
  PutShort(osc + 42, 9, key2);
  PutWord(osc + 51, value);
  memcpy(osc + 53, "\r\nlisting of the received consignments\r\n", 40);
  memset(&z, 0, sizeof z);
  z.Vytvoreno = z.RefVytvoreno = date;
  z.KodovaniDopisu = r->coding;
  snprintf(path, sizeof path, "%s%s.osc", box, base);
  if (PutFile(r, path, r->coding, (int32_t)u->id, osc, 53 + 40))
    Call(r, "zvRewrite1, zvBlockWrite2, zvClose1: %s", path);
  snprintf(path, sizeof path, "%s%s.zas", box, base);
  if (PutFile(r, path, 0, (int32_t)u->id, &z, kZasSize))
    Call(r, "zvRewrite1, zvBlockWrite2, zvClose1: %s (date %08lx, coding %u)", path, (unsigned long)date,
         (unsigned)r->coding);
  Expect(r, "+", "%s/%s.osc", rel, base);
  Expect(r, "+", "%s/%s.zas", rel, base);
}

static void FindListing(Run* r, const User* u, const char* key2, const char* newest, const char* older,
                        uint32_t date, unsigned value) {
  char box[280], rel[320], found[32];
  unsigned char k1[256], k2[256], name[256];
  uint32_t got_value = 0, got_date = 0;
  uint8_t coding = 0;
  uint8_t result = zvJeSeznam(Short(k1, "DORUCENE"), Short(k2, key2), &got_value, &got_date, &coding, name);
  Mailbox(r, box, sizeof box, u->id);
  Rel(r, rel, sizeof rel, box);
  Text(found, sizeof found, name);
  Call(r, "zvJeSeznam DORUCENE %s: %u, %s, value %lu, date %08lx, coding %u", key2, (unsigned)result, found,
       (unsigned long)got_value, (unsigned long)got_date, (unsigned)coding);
  if (!result || strcmp(found, newest) != 0 || got_value != value || got_date != date || coding != r->coding)
    Problem(r, "zvJeSeznam did not report the listing %s", newest);
  Expect(r, "-", "%s/%s.osc", rel, older);
  Expect(r, "-", "%s/%s.zas", rel, older);
}

/* The Internet gateway puts a message of an Internet sender into a user's
 * mailbox: letter, gateway file, address files (the sender's address with
 * flag 1), header. */
static const char kInternetLetter[] = "Hello Jana,\r\nplease send me your new price list.\r\nEva\r\n";
static const char kGatewayFile[] =
    "From: Eva Dvorakova <eva@example.org>\r\nTo: jana.novakova@praha.example\r\nSubject: Price list\r\n";

static void GatewayDelivers(Run* r, ZAS* zas, const User* to) {
  static const char* const kFiles[] = {"dop", "mhs", "adr", "ad3", "zas"};
  char box[280], base[300], path[320], rel[320], name[16], id[16];
  AdrRecord rec[2];
  StartProgram(r, "INTERNET", 0, 0);
  zvPripravPruvodku(zas, 0, 0);
  SetParticipant(&zas->Odesilatel, 'I', "Eva Dvorakova", "INTERNET", "", kEvaAddress);
  snprintf(id, sizeof id, "%08lX", (unsigned long)to->id);
  SetParticipant(&zas->Adresat, 'L', to->full_name, r->office_name, id, "");
  PutShort(zas->Predmet, sizeof zas->Predmet, "Price list");
  zas->Priznaky = (uint16_t)(zas->Priznaky | ZAS_FLAG_LETTER);
  zas->KodovaniDopisu = kCodingDesGateway;
  Call(r, "zvPripravPruvodku: %08lx; Odesilatel I \"Eva Dvorakova\" <%s>, Adresat %s, KodovaniDopisu %u",
       (unsigned long)zas->CisloZasilky, kEvaAddress, id, (unsigned)zas->KodovaniDopisu);
  InMailbox(r, box, name, base, to->id, zas);
  snprintf(path, sizeof path, "%s.dop", base);
  PutFile(r, path, zas->KodovaniDopisu, (int32_t)to->id, kInternetLetter, sizeof kInternetLetter - 1);
  snprintf(path, sizeof path, "%s.mhs", base);
  PutFile(r, path, zas->KodovaniDopisu, (int32_t)to->id, kGatewayFile, sizeof kGatewayFile - 1);
  rec[0] = Record(kAdrTypeParticipant, 0, &zas->Adresat, NULL, to->full_name);
  rec[1] = Record(kAdrTypeMhs, kAdrOwnAddress, NULL, kEvaAddress, "Eva Dvorakova");
  PutAddressFiles(r, base, zas->KodovaniDopisu, (int32_t)to->id, rec, 2);
  snprintf(path, sizeof path, "%s.zas", base);
  PutFile(r, path, 0, (int32_t)to->id, zas, kZasSize);
  Call(
      r,
      "zvSetCodingStr(CodingStr, %08lX), zvRewrite1, zvBlockWrite2, zvClose1: %s.dop, .mhs, .adr (addressee; "
      "sender's address, flag 1), .ad3, .zas",
      (unsigned long)to->id, base);
  LogDelivery(r, box, zas);
  Rel(r, rel, sizeof rel, box);
  ExpectFiles(r, "+", rel, name, kFiles, 5);
  ExpectChangeLog(r, rel);
  Expect(r, "~", "%s", r->counter);
}

/* The confirmation of an Internet consignment: the gateway file copied,
 * the address files with the sender's address and the user's own. */
static void CheckInternetConfirmation(Run* r, const ZAS* zas) {
  char zas_rel[320], path[320];
  unsigned char adr[1024], ad3[512], mhs[512];
  const char* queued = Added(r, QueuePattern(r, "zas"));
  long n;
  size_t base_len;
  Expect(r, "+", "%s", QueuePattern(r, "zas"));
  Expect(r, "+", "%s", QueuePattern(r, "mhs"));
  Expect(r, "+", "%s", QueuePattern(r, "adr"));
  Expect(r, "+", "%s", QueuePattern(r, "ad3"));
  Expect(r, "~", "%s", r->counter);
  CheckConfirmation(r, queued, &zas->Odesilatel, 'I', zas->RefCislo, 0x0282u);
  if (!queued) return;
  strncpy(zas_rel, queued, sizeof zas_rel - 1);
  zas_rel[sizeof zas_rel - 1] = '\0';
  base_len = strlen(zas_rel) - 3;
  snprintf(path, sizeof path, "%s%.*smhs", r->office->win, (int)base_len, zas_rel);
  for (n = 0; path[n]; ++n)
    if (path[n] == '/') path[n] = '\\';
  n = GetFile(r, path, r->coding, 0, mhs, sizeof mhs);
  if (n != (long)sizeof kGatewayFile - 1 || memcmp(mhs, kGatewayFile, (size_t)n) != 0)
    Problem(r, "%s is not the gateway file", path);
  memcpy(path + strlen(path) - 3, "adr", 3);
  n = GetFile(r, path, r->coding, 0, adr, sizeof adr);
  {
    /* "ADR", the sender's address (type 2, flags 0), the user's own
     * (type 2, flag 1). */
    const unsigned char* first = adr + 3;
    const unsigned char* second = first + 6 + kAddressTextSize;
    char a1[256], a2[256];
    if (n != 3 + 2 * (6 + kAddressTextSize) || memcmp(adr, "ADR", 3) != 0 || GetWord(first) != kAdrTypeMhs ||
        GetWord(first + 4) != 0 || GetWord(second) != kAdrTypeMhs ||
        (GetWord(second + 4) & kAdrOwnAddress) == 0) {
      Problem(r, "%s: not the two address records", path);
    } else {
      Text(a1, sizeof a1, first + 6);
      Text(a2, sizeof a2, second + 6);
      Call(r, "  %.*sadr: \"%s\", own address (flag 1) \"%s\"", (int)base_len, zas_rel, a1, a2);
      if (strcmp(a1, kEvaAddress) != 0 || strcmp(a2, kJanaInternet) != 0)
        Problem(r, "%s: addresses \"%s\" and \"%s\"", path, a1, a2);
    }
  }
  memcpy(path + strlen(path) - 3, "ad3", 3);
  n = GetFile(r, path, r->coding, 0, ad3, sizeof ad3);
  if (n < 4 || memcmp(ad3, "AD3", 3) != 0 || !SameShort(ad3 + 3, "Eva Dvorakova"))
    Problem(r, "%s: the first long name is not the sender's", path);
}

static int RunLifecycle(Run* r, int direct) {
  static const char* const kSubjects[] = {"Quarterly figures", "Plan for the next quarter"};
  const int run = direct ? 1 : 2;
  const char* subject = kSubjects[run - 1];
  ZAS zas, got;
  char older[16], newer[16], key2[16], sender[64], reader[64];
  snprintf(sender, sizeof sender, "run %d: %s's client", run, kJana.full_name);
  snprintf(reader, sizeof reader, "run %d: %s's client", run, kPetr.full_name);

  Begin(r, sender);
  StartClient(r, &kJana, direct);
  End(r);
  if (!zvextGEM()) return 0;

  Begin(r, sender);
  Call(r, "composes the letter and picks two files to attach");
  Compose(r, &kJana);
  End(r);

  Begin(r, sender);
  Prepare(r, &zas, &kPetr, subject, direct ? r->coding : kCodingDesClient);
  End(r);

  Begin(r, sender);
  Deliver(r, &zas, &kJana, &kPetr);
  End(r);

  Begin(r, sender);
  WriteReceiptRecord(r, &zas, &kJana);
  End(r);

  Begin(r, sender);
  Archive(r, &zas, &kPetr);
  End(r);

  Begin(r, reader);
  StartClient(r, &kPetr, direct);
  End(r);

  Begin(r, reader);
  Find(r, &kPetr, &got, subject, 2);
  End(r);

  Begin(r, reader);
  RecordReceipt(r, &got, &kPetr);
  if (direct) {
    CheckDirectReceipt(r, &got, &kJana, &kPetr);
  } else {
    Diff(r);
    Expect(r, "+", "%s", QueuePattern(r, "zas"));
    Expect(r, "~", "%s", r->counter);
    CheckConfirmation(r, Added(r, QueuePattern(r, "zas")), &got.Odesilatel, 'P', got.CisloZasilky, 0x0282u);
  }
  End(r);

  Begin(r, reader);
  SetStatusBit(r, &got, &kPetr, direct);
  if (!direct) {
    Diff(r);
    CheckConfirmation(r, Added(r, QueuePattern(r, "zas")), &got.Adresat, 'P', got.RefCislo, 0x0080u);
  }
  End(r);

  if (direct) {
    /* Listings named after the consignment, so that each run has its own. */
    snprintf(older, sizeof older, "%07lxy", (unsigned long)(got.CisloZasilky & 0x0FFFFFFFu));
    snprintf(newer, sizeof newer, "%07lxz", (unsigned long)(got.CisloZasilky & 0x0FFFFFFFu));
    snprintf(key2, sizeof key2, "%08lx", (unsigned long)got.CisloZasilky);
    Begin(r, reader);
    Call(r, "saves the listing of its mailbox");
    SaveListing(r, &kPetr, older, key2, got.Vytvoreno - 1, 1);
    End(r);

    Begin(r, reader);
    Call(r, "saves a newer listing and looks for the newest");
    SaveListing(r, &kPetr, newer, key2, got.Vytvoreno, 2);
    FindListing(r, &kPetr, key2, newer, older, got.Vytvoreno, 2);
    End(r);
    return 1;
  }

  Begin(r, "run 2: the Internet gateway");
  GatewayDelivers(r, &zas, &kJana);
  End(r);

  Begin(r, sender);
  StartClient(r, &kJana, direct);
  Find(r, &kJana, &got, "Price list", 2);
  End(r);

  Begin(r, sender);
  RecordReceipt(r, &got, &kJana);
  Diff(r);
  CheckInternetConfirmation(r, &got);
  End(r);

  Begin(r, sender);
  SetStatusBit(r, &got, &kJana, direct);
  Diff(r);
  CheckConfirmation(r, Added(r, QueuePattern(r, "zas")), &got.Adresat, 'P', got.CisloZasilky, 0x0080u);
  End(r);
  return 1;
}

int LifecycleRun(const LifecycleOffice* office, LifecycleReport report, void* context) {
  Run* r = (Run*)calloc(1, sizeof *r);
  char docs[1024];
  void* caller_ext;
  int failed;
  if (!r) return -1;
  r->office = office;
  r->report = report;
  r->context = context;
  /* The sender's own files lie outside the mail system's folders. */
  snprintf(docs, sizeof docs, "%s/docs", office->host);
  if (!MakeFolder(docs)) {
    free(r);
    return -1;
  }
  caller_ext = zvextGEM();
  if (!RunLifecycle(r, 1) || !RunLifecycle(r, 0)) {
    failed = r->failed ? r->failed : -1;
  } else {
    failed = r->failed;
  }
  zvSetextGEM(caller_ext);
  if (r->own_ext) zvFreeMem(r->own_ext);
  free(r);
  return failed;
}

void LifecyclePrint(const LifecycleStep* step, void* context) {
  FILE* out = (FILE*)context;
  const char* line;
  size_t k;
  fprintf(out, "\n[%d] %s\n", step->number, step->program);
  for (line = step->calls; *line;) {
    const char* end = strchr(line, '\n');
    int n = end ? (int)(end - line) : (int)strlen(line);
    fprintf(out, "    %.*s\n", n, line);
    line += n + (end ? 1 : 0);
  }
  if (!step->change_count) fprintf(out, "    changed on disk: nothing\n");
  for (k = 0; k < step->change_count; ++k) {
    const LifecycleChange* c = &step->changes[k];
    fprintf(out, "    %c %s (%ld bytes)\n", c->kind, c->path, c->size);
  }
  for (line = step->problems; *line;) {
    const char* end = strchr(line, '\n');
    int n = end ? (int)(end - line) : (int)strlen(line);
    fprintf(out, "    PROBLEM: %.*s\n", n, line);
    line += n + (end ? 1 : 0);
  }
}
