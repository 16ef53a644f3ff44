/* A program built against an installed ZVKBXFWC: it checks that the
 * library it loaded is the one it was built for and calls an export. */
#include <stdio.h>
#include <string.h>

#include <zvkbx/version.h>
#include <zvkbx/zvkbx.h>

int main(void) {
  unsigned char in[8] = {3, 'a', 'b', 'c'};
  uint16_t len = 3;
  uint32_t crc = 0xFFFFFFFFu;
  uint32_t v = zvkbxVersion();
  if (v != ZVKBX_VERSION) {
    printf("built for %s, loaded %u.%u.%u\n", ZVKBX_VERSION_STRING, v >> 16, (v >> 8) & 0xFF, v & 0xFF);
    return 1;
  }
  /* CRC-32 of "abc" is 0x352441C2. */
  printf("zvkbx %s crc32 %08x\n", ZVKBX_VERSION_STRING, ~zvCRC32(in + 1, &len, &crc));
  return 0;
}
