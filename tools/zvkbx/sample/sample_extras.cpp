#include "sample/sample_extras.h"

#include <cstring>
#include <vector>

#include "codedfile/coded_file.h"
#include "codedfile/coding_keys.h"
#include "config/gateway_info.h"
#include "config/gem_record.h"
#include "consign/address_file.h"
#include "consign/zas_file.h"
#include "frame/byte_order.h"
#include "frame/session.h"
#include "frame/strings.h"
#include "host_errors.h"
#include "platform/platform.h"
#include "users/address_directory.h"
#include "writers/whole_files.h"

namespace zvtool {
namespace {

namespace cf = zv::codedfile;
namespace config = zv::config;
namespace consign = zv::consign;

std::string Le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) { return Le16(static_cast<std::uint16_t>(v & 0xFFFF)) + Le16(static_cast<std::uint16_t>(v >> 16)); }

// The part list: the HTML body and a picture it shows, as the gateway
// stores them (attached files 0 and 1).
std::string PartList() {
  struct Part {
    const char* text;
    const char* headers;
    std::int32_t attachment;
  };
  const Part parts[] = {
      {"body", "Content-Type: text/html; charset=iso-8859-2\r\n\r\n", 0},
      {"picture", "Content-Type: image/png\r\nContent-ID: <logo@praha.example>\r\n\r\n", 1},
  };
  std::string out;
  for (const Part& p : parts) {
    out += Le32(0);
    out += Le16(static_cast<std::uint16_t>(std::strlen(p.text))) + p.text;
    out += Le16(0) + Le16(0) + Le16(0);
    out += Le16(static_cast<std::uint16_t>(std::strlen(p.headers))) + p.headers;
    out += Le16(0);
    out += Le32(static_cast<std::uint32_t>(p.attachment));
  }
  return out;
}

// The part tree: MULTIPART/RELATED with the HTML body and the picture.
// Objects, numbered from 1: the three parts, then their texts.
std::string PartTree() {
  std::vector<std::string> objects(3, std::string(84, '\0'));
  auto text = [&objects](const char* t) {
    objects.push_back(std::string(t) + '\0');
    return static_cast<std::uint32_t>(objects.size());
  };
  auto put = [&objects](std::uint32_t object, std::size_t at, std::uint32_t v) { objects[object - 1].replace(at, 4, Le32(v)); };
  constexpr std::size_t kType = 16, kSubtype = 20, kTypeParam = 24, kContentId = 32, kStorage = 60,
                        kAttachment = 64, kFirstChild = 76, kNext = 80;
  put(1, kType, text("MULTIPART"));
  put(1, kSubtype, text("RELATED"));
  put(1, kTypeParam, text("text/html"));
  put(1, kFirstChild, 2);
  put(2, kType, text("TEXT"));
  put(2, kSubtype, text("HTML"));
  put(2, kStorage, static_cast<std::uint32_t>(2));  // an attached file
  put(2, kAttachment, 0);
  put(2, kNext, 3);
  put(3, kType, text("IMAGE"));
  put(3, kSubtype, text("PNG"));
  put(3, kContentId, text("<logo@praha.example>"));
  put(3, kStorage, 2);
  put(3, kAttachment, 1);
  std::string body, table;
  for (const std::string& o : objects) {
    table += Le32(static_cast<std::uint32_t>(8 + body.size())) + Le32(static_cast<std::uint32_t>(o.size()));
    body += o;
  }
  return Le32(0) + Le32(static_cast<std::uint32_t>(8 + body.size())) + body + table;
}

void PutShort(std::string& image, std::size_t at, const char* text) {
  image[at] = static_cast<char>(std::strlen(text));
  image.replace(at + 1, std::strlen(text), text);
}

// internet.gin and internet.gou: the descriptions of the Internet gateway, every
// kind of consignment allowed, no limits.
std::string GatewayDescription() {
  std::string d(config::kGinSize, '\0');
  PutShort(d, config::kGinVersion.offset, "2.00");
  PutShort(d, config::kGinName.offset, "Internet gateway");
  d.replace(config::kGinKind.offset, 2, Le16(1));
  for (std::uint32_t at : {config::kGinMatrixA, config::kGinMatrixB}) d.replace(at, 336, std::string(336, '\1'));
  d.replace(config::kGinLimit1.offset, 4, Le32(0xFFFFFFFFu));
  d.replace(config::kGinLimit2.offset, 4, Le32(0xFFFFFFFFu));
  return d;
}

// pkbx.int: the Internet gateway's configuration with the post office's
// domain; the rest is the gateway's own and left empty.
std::string InternetConfig() {
  std::string c(zv::users::kInternetConfigSize, '\0');
  PutShort(c, zv::users::kInternetDomain, "praha.example");
  return c;
}

// The one header in the folder (Windows form): its base name.
bool OnlyHeader(const std::string& folder, std::string& base, std::string& error) {
  // Searched through the drive's checked calls, as every file of the post
  // office is reached.
  zv::platform::FindData fd;
  std::intptr_t h = zv::platform::FindFirst((folder + "*" + consign::kExtHeader).c_str(), fd);
  if (h >= 0) {
    do {
      const std::string name = fd.name;
      if ((fd.attrib & zv::platform::kAttrSubdir) == 0) base = name.substr(0, name.size() - 4);
    } while (zv::platform::FindNext(h, fd) == 0);
    zv::platform::FindClose(h);
  }
  if (base.empty()) error = PathText(folder) + ": no consignment header to add files to";
  return !base.empty();
}

}  // namespace

bool WriteSampleExtras(const std::string& root, std::string& error) {
  const std::string gate = root + "gate\\", queue = gate + "vystupni\\internet.1\\";
  std::string base;
  if (!OnlyHeader(queue, base, error)) return false;
  // Companions of a queue's consignment: the common key, the coding type
  // of the header (the byte scrambler).
  std::uint8_t coding[256] = {};
  const std::uint8_t* ext = zv::frame::Session().extGEM;
  const std::size_t n = config::Length(ext, config::kGemCodingStr);
  coding[0] = static_cast<std::uint8_t>(n);
  std::memcpy(coding + 1, config::ShortAt(ext, config::kGemCodingStr) + 1, n);
  cf::SetCodingStr(coding, 0);
  zv::frame::Session().CodingType = cf::kTypeScramble;
  const std::string stem = queue + base;
  const std::string list = PartList(), tree = PartTree();
  if (!WriteCodedFile(stem + ".mfd", cf::kTypeScramble, list.data(), list.size(), error) ||
      !WriteCodedFile(stem + ".mst", cf::kTypeScramble, tree.data(), tree.size(), error))
    return false;
  // The address file: the sender's own address, then the addressee's.
  UcastnikPosty sender;
  std::memset(&sender, 0, sizeof sender);
  sender.DruhUcastnika = 'L';
  zv::frame::strC2Pascal(sender.Name, "Jana Novakova");
  zv::frame::strC2Pascal(sender.PostOffice, "PRAHA");
  zv::frame::strC2Pascal(sender.ParticipantID, "0000002A");
  std::uint8_t internet[consign::kAdrStringBodySize] = {};
  zv::frame::strC2Pascal(internet, "eva@example.org");
  int adr = -1, ad3 = -1;
  const std::string adr_path = stem + consign::kExtAddress;
  if (consign::CreateAdrFile(adr_path.c_str(), adr, ad3) != 0) {
    error = PathText(adr_path) + ": cannot be created";
    return false;
  }
  const bool written =
      consign::PutAddrInfo(adr, ad3, &sender, consign::kAdrParticipant, consign::kAdrFlagSender, "Jana Novakova") == 0 &&
      consign::PutAddrInfo(adr, ad3, internet, consign::kAdrInternet, 0, "Eva Dvorakova") == 0;
  cf::CodedClose(adr);
  cf::CodedClose(ad3);
  if (!written) {
    error = PathText(adr_path) + ": a record cannot be written";
    return false;
  }
  return ReplaceFile(gate + "internet.gin", GatewayDescription(), error) &&
         ReplaceFile(gate + "internet.gou", GatewayDescription(), error) &&
         ReplaceFile(root + "start\\" + zv::users::kInternetConfigFile, InternetConfig(), error);
}

}  // namespace zvtool
