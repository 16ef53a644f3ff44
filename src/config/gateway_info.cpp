/*
 * Merges a gateway's description files with the defaults of its kind into one new record.
 * GetGatewayInfo reads the .gin, .gou and .gid, settles the kind, and then applies layers in a
 * fixed order: defaults, .gin, .gid, .gou. Later layers replace earlier values or narrow them, so
 * the order of the blocks decides the result. The records read are temporary and freed on return;
 * only the merged one goes to the caller.
 */
#include "config/gateway_info.h"

#include <cstring>
#include <string>

#include "config/record_read.h"
#include "frame/paths.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "frame/trace.h"
#include "frame/traced_io.h"
#include "platform/platform.h"

namespace zv::config {
namespace {

// Gateway names are file base names in the gateway folder. A name is taken
// from the caller or from another description (the gateway a kind-4
// description stands for); one that would leave the folder is refused.
inline constexpr std::size_t kGatewayNameMax = 11;
bool UsableName(const char* name) {
  std::size_t n = std::strlen(name);
  if (n == 0 || n > kGatewayNameMax) return false;
  return std::strpbrk(name, "\\/:") == nullptr && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The gateway folder of `ext` + `file_name` lower-cased. A gateway folder
// set through zvSetGatewayPath may lack its backslash; one is put in.
std::string GatewayFile(const std::uint8_t* ext, const char* file_name) {
  std::string path = FolderText(ext, Folder::kGateway);
  if (!path.empty() && path.back() != '\\') path += '\\';
  std::string name(file_name);
  for (char& c : name) c = frame::LowerChar(c);
  return path + name;
}

// Reads `size` bytes of `path` into a new record; null when the file is
// missing, cannot be opened or is short.
std::uint8_t* ReadRecord(const std::string& path, std::uint32_t size, bool log, const char* who) {
  // A path too long for the system's buffers is treated like a missing file.
  if (path.size() >= frame::kPathSize || !frame::FileExists(path.c_str())) return nullptr;
  int h = frame::TracedOpen(path.c_str(), platform::kOpenRead | platform::kOpenBinary);
  if (h < 0) {
    if (log) frame::TraceLine(1, "%s: chyba otevreni %s\n", who, path.c_str());
    return nullptr;
  }
  auto* record = static_cast<std::uint8_t*>(frame::TracedAlloc(size));
  // A failed allocation is turned into -1, which can never equal the size, so the single test
  // below covers it together with a short read. The handle is closed before that test and so on
  // both outcomes.
  std::int64_t got = record ? ReadUpTo(h, record, size) : -1;
  frame::TracedClose(h);
  if (got != size) {
    if (record && log) frame::TraceLine(1, "%s: chyba pri cteni souboru %s\n", who, path.c_str());
    frame::TracedFree(record);
    return nullptr;
  }
  return record;
}

// The default record of a gateway kind: the GEM record's GatewayDefaults,
// pkbx.tcp for kind 6, and a cleared record for the kinds that have none
// (kind 4 and unknown kinds), so that the merge never reads undefined bytes.
void DefaultRecord(std::uint16_t kind, const std::uint8_t* ext, std::uint8_t* d) {
  std::memset(d, 0, kGatewayDefaultSize);
  int k = -1;
  switch (kind) {
    case 0: case 5: case 7: case 8: case 9: k = 0; break;
    case 1: k = 1; break;
    case 2: case 3: k = 2; break;
    default: break;
  }
  if (k >= 0) {
    std::memcpy(d, ext + GatewayDefaultAt(static_cast<std::uint32_t>(k)), kGatewayDefaultSize);
    return;
  }
  // The whole 3071 bytes must be present although only the leading default record is copied; a
  // shorter file counts as missing and falls through to the cleared record.
  if (kind == kGatewayKindTcp) {
    std::string path = std::string(frame::Session().SpousteciPath) + "pkbx.tcp";
    std::uint8_t* tcp = ReadRecord(path, kTcpSize, false, "pkbx.tcp");
    if (tcp) {
      std::memcpy(d, tcp, kGatewayDefaultSize);
      frame::TracedFree(tcp);
      return;
    }
  }
  ClearGatewayDefault(d);
}

// The width of the destination bounds the copy. This matters where a 41-byte source field goes
// into a 21-byte slot, as with the .gin texts at 406: at most 20 characters fit beside the
// terminating zero.
void CopyShortToText(std::uint8_t* r, TextField to, const std::uint8_t* from_rec, ShortField from) {
  CopyText(TextAt(r, to), to.width, from_rec, from);
}

// The eight texts of an array; with `non_empty` only the strings that are
// not empty replace what is there.
void CopyArray(std::uint8_t* r, TextArray to, const std::uint8_t* from_rec, ShortArray from, bool non_empty) {
  for (std::uint32_t i = 0; i < 8; ++i)
    if (!non_empty || !IsEmpty(from_rec, from[i])) CopyShortToText(r, to[i], from_rec, from[i]);
}

void CopyIfNotEmpty(std::uint8_t* r, TextField to, const std::uint8_t* from_rec, ShortField from) {
  if (!IsEmpty(from_rec, from)) CopyShortToText(r, to, from_rec, from);
}

// Frees its record on every way out of GetGatewayInfo; the pointer is null when the file was not
// read. It must not be copied, as both copies would free the same record.
struct Released {
  std::uint8_t* p;
  ~Released() { frame::TracedFree(p); }
};

}  // namespace

// A negative value means no limit, while 0 is a real one: 100 and 50 give 50, -1 and 50 give 50, 0
// and 50 give 0.
std::int32_t CombineLimits(std::int32_t a, std::int32_t b) {
  if (a >= 0 && b >= 0) return a < b ? a : b;
  if (a >= 0) return a;
  if (b >= 0) return b;
  return -1;
}

std::uint8_t* CtiGINOUFile(const char* fileName, bool log, const std::uint8_t* ext) {
  std::uint8_t* r = ReadRecord(GatewayFile(ext, fileName), kGinSize, log, "CtiGINOUFile");
  if (!r) return nullptr;
  // The first byte of each field is its length, so the largest valid value is the width less one.
  // Repairing it here keeps later copies from trusting a length that runs beyond the field.
  if (r[kGinVersion.offset] > kGinVersion.width - 1) PutText(r, kGinVersion, "2.00");
  if (r[kGinShort6.offset] > kGinShort6.width - 1) PutText(r, kGinShort6, "");
  if (r[kGinName.offset] > kGinName.width - 1) PutText(r, kGinName, "");
  if (r[kGinText1512.offset] > kGinText1512.width - 1) PutText(r, kGinText1512, "quorvan");
  return r;
}

std::uint8_t* CtiGIDFile(const char* name, bool log, const std::uint8_t* ext) {
  return ReadRecord(GatewayFile(ext, (std::string(name) + ".gid").c_str()), kGidSize, log, "CtiGIDFile");
}

std::uint8_t* GetGatewayInfo(const char* name, const std::uint8_t* ext) {
  if (!ext || !UsableName(name)) return nullptr;
  std::string base(name);
  Released gin{CtiGINOUFile((base + ".gin").c_str(), false, ext)};
  Released gou{CtiGINOUFile((base + ".gou").c_str(), false, ext)};
  Released gid{CtiGIDFile(name, false, ext)};
  // A .gid alone is not enough: it identifies a gateway but describes neither direction.
  if (!gin.p && !gou.p) return nullptr;
  if (gin.p && Get(gin.p, kGinMerged) != 0 && !gid.p) return nullptr;

  auto* r = static_cast<std::uint8_t*>(frame::TracedAlloc(kGatewayInfoSize));
  if (!r) return nullptr;
  std::memset(r, 0, kGatewayInfoSize);
  // The .gou decides the kind when present, then the .gid, and the .gin only when it stands alone.
  std::uint16_t kind = gou.p ? Get(gou.p, kGinKind)
                       : gid.p ? Get(gid.p, kGidKind)
                       : gin.p ? Get(gin.p, kGinKind)
                               : kGatewayKindNone;
  Put(r, kGiKind, kind);
  // Copied with its length byte, so it stays a short string; without a .gin the zeroed record
  // leaves it empty.
  if (gin.p) std::memcpy(ShortAt(r, kGiName), ShortAt(gin.p, kGinName), kGiName.width);

  std::uint8_t d[kGatewayDefaultSize];
  DefaultRecord(kind, ext, d);
  // These four words hold only until a .gou is merged; its own values replace them near the end.
  Put(r, kGiOptions, Get(d, kGdOptions));
  Put(r, kGiWord1001, Get(d, kGdWord700));
  Put(r, kGiWord1003, Get(d, kGdWord702));
  Put(r, kGiWord1005, Get(d, kGdWord714));

  std::uint8_t* ra = r + kGiMatrixA;
  std::uint8_t* rb = r + kGiMatrixB;
  if (gou.p) {
    // These texts share their place with the arrays at 1102. They do not collide, because kind 4
    // is in none of the kind lists used for the arrays below.
    if (kind == kGatewayKindStandIn) {
      CopyShortToText(r, kGiTarget, gou.p, kGinTarget);
      CopyShortToText(r, kGiTarget2, gou.p, kGinTarget2);
      CopyShortToText(r, kGiTargetText, gou.p, kGinText1440);
    }
    std::memcpy(ra, d + kGdMatrixA, kMatrixSize);
    std::memcpy(rb, d + kGdMatrixB, kMatrixSize);
    PutSigned(r, kGiLimit1, GetSigned(d, kGdLimit1));
    PutSigned(r, kGiLimit2, GetSigned(d, kGdLimit2));
  } else {
    // Without a .gou nothing restricts yet: all ones and -1 are the neutral values, so combining
    // them with the .gin below yields the .gin's own.
    std::memset(ra, 1, kMatrixSize);
    std::memset(rb, 1, kMatrixSize);
    PutSigned(r, kGiLimit1, -1);
    PutSigned(r, kGiLimit2, -1);
  }

  // A .gin with a nonzero first byte contributes no matrices, limits or texts here; the defaults
  // then stay and the texts can come only from the .gid.
  if (gin.p && Get(gin.p, kGinMerged) == 0) {
    const std::uint8_t* in_a = gin.p + kGinMatrixA;
    for (std::uint32_t i = 0; i < kMatrixSize; ++i) {
      if (gou.p) {
        // The two descriptions are matched crosswise: matrix A of the .gin masks matrix B of the
        // .gou, and an element is 1 only when both are nonzero. Matrix A of the result is the
        // .gou's alone.
        rb[i] = in_a[i] && gou.p[kGinMatrixB + i] ? 1 : 0;
        ra[i] = gou.p[kGinMatrixA + i];
      } else {
        rb[i] = rb[i] && in_a[i] ? 1 : 0;
      }
    }
    if (gou.p) {
      // The limits cross over in the same way, the second of the .gin becoming the first here.
      // They replace the defaults and are narrowed by the .gou further down: 100 here and 50 there
      // end as 50.
      PutSigned(r, kGiLimit1, GetSigned(gin.p, kGinLimit2));
      PutSigned(r, kGiLimit2, GetSigned(gin.p, kGinLimit1));
    } else {
      PutSigned(r, kGiLimit1, CombineLimits(GetSigned(r, kGiLimit1), GetSigned(gin.p, kGinLimit2)));
      PutSigned(r, kGiLimit2, CombineLimits(GetSigned(r, kGiLimit2), GetSigned(gin.p, kGinLimit1)));
    }
    const bool texts78 = kind == 0 || kind == 5 || (kind >= 7 && kind <= 9);
    const bool texts406 = kind == 1 || kind == 5 || (kind >= 7 && kind <= 9);
    const bool texts_end = kind == 6 || (kind >= 7 && kind <= 9);
    if (texts78) CopyArray(r, kGiTexts1102, gin.p, kGinTexts78, false);
    if (texts406) CopyArray(r, kGiTexts1758, gin.p, kGinTexts406, false);
    if (texts_end) {
      CopyShortToText(r, kGiText2094, gin.p, kGinText1463);
      CopyShortToText(r, kGiText2143, gin.p, kGinText1512);
    }
  }

  if (gid.p) {
    Put(r, kGiWord1099, Get(gid.p, kGidWord947));
    Put(r, kGiByte1101, Get(gid.p, kGidByte949));
    const bool texts273 = kind == 0 || kind == 5 || (kind >= 7 && kind <= 9);
    const bool texts950 = kind == 1 || kind == 5 || (kind >= 7 && kind <= 9);
    const bool texts_end = kind == 6 || (kind >= 7 && kind <= 9);
    // Only texts that are not empty replace those from the .gin, so an empty .gid entry leaves the
    // earlier one in force.
    if (texts273) CopyArray(r, kGiTexts1102, gid.p, kGidTexts273, true);
    if (texts950) CopyArray(r, kGiTexts1758, gid.p, kGidTexts950, true);
    if (kind == 3) CopyIfNotEmpty(r, kGiKind3Text, gid.p, kGidText691);
    if (texts_end) {
      CopyIfNotEmpty(r, kGiText2094, gid.p, kGidText1118);
      CopyIfNotEmpty(r, kGiText2143, gid.p, kGidText1167);
    }
    CopyShortToText(r, kGiText1007, gid.p, kGidText601);
    CopyShortToText(r, kGiText1016, gid.p, kGidText610);
  }

  if (gou.p) {
    // With no .gin to mask them, the matrices of the .gou are taken unchanged in place of the
    // defaults.
    if (!gin.p) {
      std::memcpy(ra, gou.p + kGinMatrixA, kMatrixSize);
      std::memcpy(rb, gou.p + kGinMatrixB, kMatrixSize);
    }
    Put(r, kGiOptions, Get(gou.p, kGinOptions));
    PutSigned(r, kGiLimit1, CombineLimits(GetSigned(r, kGiLimit1), GetSigned(gou.p, kGinLimit1)));
    PutSigned(r, kGiLimit2, CombineLimits(GetSigned(r, kGiLimit2), GetSigned(gou.p, kGinLimit2)));
    Put(r, kGiWord1001, Get(gou.p, kGinWord1434));
    Put(r, kGiWord1003, Get(gou.p, kGinWord1436));
    Put(r, kGiWord1005, Get(gou.p, kGinWord1438));
    if (kind == kGatewayKindStandIn) CopyShortToText(r, kGiTargetText, gou.p, kGinText1440);
  }

  // The options word came from the .gou or the defaults, so both direction bits are cleared and
  // rebuilt. Each file marks itself with the same bit 0x0001: a .gin with that bit and no .gou
  // gives 0x0010 here, and both files with it give 0x0011.
  auto options = static_cast<std::uint16_t>(Get(r, kGiOptions) & ~(kGiOptionOut | kGiOptionIn));
  if (gou.p && (Get(gou.p, kGinOptions) & 0x0001)) options |= kGiOptionOut;
  if (gin.p && (Get(gin.p, kGinOptions) & 0x0001)) options |= kGiOptionIn;
  Put(r, kGiOptions, options);
  return r;
}

}  // namespace zv::config
