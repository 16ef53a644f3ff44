/* One program of the mail system working on a post office that programs on
 * the other system work on at the same time: built on Linux against
 * libzvkbx.so, and for Windows against zvkbxfwc.dll taken by ordinal
 * (by_ordinal.h), from this one source.
 *
 * Usage: office_worker START_FOLDER ids N OUT
 *        office_worker START_FOLDER changes N OUT
 *        office_worker START_FOLDER archive N OUT
 * START_FOLDER is the post office's start-up folder in Windows form
 * ("F:\X\po\start\"); the session is the one of user 0000002A. "ids" draws N
 * consignment identifiers (zvPripravPruvodku) and writes each to OUT, one
 * in hexadecimal a line; "changes" logs N changes (code 99, the message
 * identifier counting from 1) into the user's mailbox and writes the
 * results of zvLogMbxChange to OUT likewise; "archive" makes N
 * consignments of today in the user's mailbox (a new header, written as
 * the clients write it: coding type 0 under the mailbox owner's key, and
 * a plain letter beside it) and archives each with its letter
 * (zvZaArchivujZasilku, the letter as the sender's copy), writing the
 * identifier and the volume part to OUT. Exit status 0 when every call
 * answered as it should. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zvkbx/zvkbx.h>
#ifdef _WIN32
#include "by_ordinal.h"
#endif

static unsigned char* Short(unsigned char out[256], const char* text) {
  size_t n = strlen(text);
  if (n > 255) n = 255;
  out[0] = (unsigned char)n;
  memcpy(out + 1, text, n);
  return out;
}

static void Text(char* out, size_t size, const unsigned char* s) {
  size_t n = s[0] < size ? s[0] : size - 1;
  memcpy(out, s + 1, n);
  out[n] = '\0';
}

enum { kFileVarSize = 72 + 260, kFileVarName = 72, kGemCodingStr = 13652, kUser = 0x2A };

/* Writes `size` bytes as the file `path` with coding type `type` under the
 * user's key, through the untyped-file exports; 1 done. */
static int PutFile(const char* path, unsigned type, const void* data, uint32_t size) {
  unsigned char f[kFileVarSize];
  uint32_t done = 0;
  memset(f, 0, sizeof f);
  snprintf((char*)f + kFileVarName, 260, "%s", path);
  zvSetCodingStr((const unsigned char*)zvextGEM() + kGemCodingStr, kUser);
  zvSetCodingType(type);
  zvRewrite1(f, 1);
  if (zvIOResult() != 0) return 0;
  zvBlockWrite2(f, data, size, &done);
  return zvClose1(f) == 0 && done == size;
}

/* One consignment of today made and archived with its letter. */
static int ArchiveOne(const char* box, FILE* out) {
  ZAS zas;
  char base[320], path[340], letter[340], text[32];
  unsigned char sbase[256], sletter[256];
  int32_t result;
  memset(&zas, 0, sizeof zas);
  zvPripravPruvodku(&zas, 0, 0);
  zas.Adresat = zas.Odesilatel; /* a note to oneself */
  zas.Predmet[0] = (unsigned char)snprintf((char*)zas.Predmet + 1, sizeof zas.Predmet - 1, "archived together");
  snprintf(base, sizeof base, "%s%08lx", box, (unsigned long)zas.CisloZasilky);
  snprintf(letter, sizeof letter, "%s.txt", base);
  snprintf(text, sizeof text, "letter %08lx\r\n", (unsigned long)zas.CisloZasilky);
  if (!PutFile(letter, 255, text, (uint32_t)strlen(text))) return 0;
  snprintf(path, sizeof path, "%s.zas", base);
  if (!PutFile(path, 0, &zas, (uint32_t)sizeof zas)) return 0;
  result = zvZaArchivujZasilku(&zas, Short(sbase, base), 2, 1, 1, Short(sletter, letter), 0, NULL);
  fprintf(out, "%08lx %u\n", (unsigned long)zas.CisloZasilky, (unsigned)zas.CastArchivu);
  return result == 1 && zas.CastArchivu != 0;
}

int main(int argc, char** argv) {
  unsigned char s[256];
  void* ext;
  void* table = NULL;
  uint16_t count = 0;
  long n, i;
  int ok = 1;
  FILE* out;
  if (argc != 5 ||
      (strcmp(argv[2], "ids") != 0 && strcmp(argv[2], "changes") != 0 && strcmp(argv[2], "archive") != 0)) {
    fprintf(stderr, "usage: %s START_FOLDER ids|changes|archive N OUT\n", argv[0]);
    return 2;
  }
#ifdef _WIN32
  if (!LoadExportsByOrdinal("zvkbxfwc.dll")) return 1;
#endif
  n = strtol(argv[3], NULL, 10);
  zvSetSpousteciPath(Short(s, argv[1]));
  ext = zvGetRozsirenaGlobalEMI(&table, &count);
  if (!ext) {
    fprintf(stderr, "FAIL: no configuration in %s\n", argv[1]);
    return 1;
  }
  zvSetextGEM(ext);
  zvSetUserRights(table, count);
  zvSetUserName(Short(s, "NOVAKOVA"));
  zvSetUserID(kUser);
  out = fopen(argv[4], "w");
  if (!out) return 1;
  if (strcmp(argv[2], "ids") == 0) {
    for (i = 0; i < n; ++i) {
      ZAS zas;
      memset(&zas, 0, sizeof zas);
      zvPripravPruvodku(&zas, 0, 0);
      fprintf(out, "%08lx\n", (unsigned long)zas.CisloZasilky);
    }
  } else {
    char post[260], box[280];
    Text(post, sizeof post, zvGetPostovniPath(s));
    snprintf(box, sizeof box, "%s%08X\\", post, (unsigned)kUser);
    for (i = 0; i < n && strcmp(argv[2], "archive") == 0; ++i)
      if (!ArchiveOne(box, out)) ok = 0;
    for (i = 0; i < n && strcmp(argv[2], "changes") == 0; ++i) {
      int32_t result = zvLogMbxChange(Short(s, box), (uint32_t)(i + 1), 99);
      fprintf(out, "%ld\n", (long)result);
      if (result != 0) ok = 0;
    }
  }
  if (fclose(out) != 0) ok = 0;
  return ok ? 0 : 1;
}
