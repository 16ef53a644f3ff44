/* A Windows program of the DLL: linked with its import library (the
 * decorated __stdcall names resolve to the DLL's undecorated exports), and
 * reaching the same exports by ordinal as the mail system's programs do.
 * Exit status 0 when every answer is right. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "zvkbx/version.h"
#include "zvkbx/zvkbx.h"

typedef uint32_t(ZVKBX_CALL* CrcFn)(const void*, const uint16_t*, const uint32_t*);
typedef unsigned char*(ZVKBX_CALL* PathFn)(const unsigned char*, unsigned char*);

static int g_failures = 0;

static void Expect(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++g_failures;
  }
}

int main(void) {
  const unsigned char digits[] = "123456789";
  const uint16_t len = 9;
  const uint32_t start = 0xFFFFFFFFu;
  unsigned char in[256], out[256];
  const char* path = "C:\\A\\.\\B\\..\\C";
  in[0] = (unsigned char)strlen(path);
  memcpy(in + 1, path, in[0]);

  /* Through the import library. */
  Expect(zvCRC32(digits, &len, &start) == 0x340BC6D9u, "zvCRC32 by name");
  Expect(zvkbxVersion() == ZVKBX_VERSION, "zvkbxVersion");
  zvSetMailType(0x1234);
  Expect(zvMailType() == 0x34, "zvMailType");
  zvDosPath(in, out);
  Expect(out[0] == 6 && memcmp(out + 1, "C:\\A\\C", 6) == 0, "zvDosPath by name");

  /* By ordinal, as the mail system's programs call them. */
  HMODULE h = GetModuleHandleA("zvkbxfwc.dll");
  Expect(h != NULL, "the DLL is loaded");
  if (h) {
    CrcFn crc = (CrcFn)(void*)GetProcAddress(h, MAKEINTRESOURCEA(10));
    PathFn dos = (PathFn)(void*)GetProcAddress(h, MAKEINTRESOURCEA(11));
    Expect(crc && crc(digits, &len, &start) == 0x340BC6D9u, "ordinal 10 is zvCRC32");
    memset(out, 0, sizeof out);
    if (dos) dos(in, out);
    Expect(dos && out[0] == 6 && memcmp(out + 1, "C:\\A\\C", 6) == 0, "ordinal 11 is zvDosPath");
    Expect((void*)GetProcAddress(h, "zvMailType") == (void*)GetProcAddress(h, MAKEINTRESOURCEA(98)),
           "zvMailType is ordinal 98");
    Expect(GetProcAddress(h, MAKEINTRESOURCEA(2)) == NULL, "no ordinal 2");
  }
  if (g_failures == 0) printf("all answers right\n");
  return g_failures == 0 ? 0 : 1;
}
