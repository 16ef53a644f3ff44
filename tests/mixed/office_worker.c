/* One program of the mail system working on a post office that programs on
 * the other system work on at the same time: built on Linux against
 * libzvkbx.so, and for Windows against zvkbxfwc.dll taken by ordinal
 * (by_ordinal.h), from this one source.
 *
 * Usage: office_worker START_FOLDER ids N OUT
 *        office_worker START_FOLDER changes N OUT
 * START_FOLDER is the post office's start-up folder in Windows form
 * ("F:\X\po\start\"); the session is the one of user 0000002A. "ids" draws N
 * consignment identifiers (zvPripravPruvodku) and writes each to OUT, one
 * in hexadecimal a line; "changes" logs N changes (code 99, the message
 * identifier counting from 1) into the user's mailbox and writes the
 * results of zvLogMbxChange to OUT likewise. Exit status 0 when every call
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

int main(int argc, char** argv) {
  unsigned char s[256];
  void* ext;
  void* table = NULL;
  uint16_t count = 0;
  long n, i;
  int ok = 1;
  FILE* out;
  if (argc != 5 || (strcmp(argv[2], "ids") != 0 && strcmp(argv[2], "changes") != 0)) {
    fprintf(stderr, "usage: %s START_FOLDER ids|changes N OUT\n", argv[0]);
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
  zvSetUserID(0x2A);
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
    char post[260], box[300];
    Text(post, sizeof post, zvGetPostovniPath(s));
    snprintf(box, sizeof box, "%s0000002A\\", post);
    for (i = 0; i < n; ++i) {
      int32_t result = zvLogMbxChange(Short(s, box), (uint32_t)(i + 1), 99);
      fprintf(out, "%ld\n", (long)result);
      if (result != 0) ok = 0;
    }
  }
  if (fclose(out) != 0) ok = 0;
  return ok ? 0 : 1;
}
