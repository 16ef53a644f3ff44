// zvkbx mime show BASE: the part list (.mfd) and part tree (.mst) of an
// Internet consignment, and the HTML body the archive would choose.
#include <cstdio>
#include <string>
#include <vector>

#include "codedfile/coding_keys.h"
#include "arguments.h"
#include "commands.h"
#include "consign/zas_file.h"
#include "frame/session.h"
#include "key_choice.h"
#include "mime/coded_image.h"
#include "mime/html_body.h"
#include "mime/mfd_file.h"
#include "mime/mime_tree.h"
#include "platform/platform.h"
#include "host_errors.h"
#include "json_output.h"
#include "office_text.h"
#include "secret_input.h"
#include "office_root.h"
#include "views.h"

namespace zvtool {
namespace {

// A text from the files, with control bytes and bytes above 0x7E escaped.
std::string Shown(const char* text) {
  // Null and empty stay apart: a missing text shows as "(none)", an empty one as nothing.
  if (!text) return "(none)";
  std::string out;
  for (const char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    // Doubling the backslash keeps the output unambiguous: byte E9 shows as \xE9, while those four
    // characters in the file show as \\xE9. Line feeds are escaped as well, so a text cannot break
    // the line layout.
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// IMAP-style place of a part: "root", then 1, 2, ... for its children,
// "2.1" for the first child of the second.
std::string Place(const zv::mime::MimePart* p) {
  // Climbs from the part to the root and puts each sibling number in front. For the first child of
  // the root's second child the first pass gives "1", the next "2.1". A part without a parent is
  // "root". Each step walks the sibling chain, so ShowPart, which visits the whole tree, builds
  // its places itself.
  if (!p) return "-";
  std::string path;
  for (; p->Parent; p = p->Parent) {
    int i = 1;
    for (const zv::mime::MimePart* s = p->Parent->FirstChild; s && s != p; s = s->NextSibling) ++i;
    path = std::to_string(i) + (path.empty() ? "" : "." + path);
  }
  return path.empty() ? "root" : path;
}

std::string TypeOf(const zv::mime::MimePart* p) { return Shown(p->Type) + "/" + Shown(p->Subtype); }

void ShowPairs(const zv::mime::HeaderPair* pair, const std::string& indent) {
  for (; pair; pair = pair->Next)
    std::printf("%s%s: %s\n", indent.c_str(), Shown(pair->Name).c_str(), Shown(pair->Value).c_str());
}

// Any failure of Stat counts as not existing.
bool Exists(const std::string& path) {
  zv::platform::FileStatus st;
  return zv::platform::Stat(path.c_str(), st) == 0;
}

// `base` must end in a dot, as RunShow leaves it. A missing file or an empty list is a normal
// result and returns 0; a failed read returns the reader's code.
int ShowPartList(const std::string& base) {
  std::printf("part list %smfd:", base.c_str());
  if (!Exists(base + "mfd")) {
    std::printf(" no file\n");
    return 0;
  }
  zv::mime::MfdPart* head = nullptr;
  int r = zv::mime::ReadMfdFile(base.c_str(), head);
  if (r != zv::mime::kMfdDone) {
    const char* why = r == zv::mime::kMfdDamaged    ? "a record is cut short or its first text is empty"
                      : r == zv::mime::kMfdNoMemory ? "no memory"
                                                    : "the file cannot be opened or read";
    std::printf(" result %d, %s\n", r, why);
    return r;
  }
  // A successful read can still leave the list empty.
  if (!head) {
    std::printf(" no parts\n");
    return 0;
  }
  std::printf("\n");
  int n = 0;
  for (const zv::mime::MfdPart* p = head; p; p = p->Next) {
    std::printf("part %d: leading %d, attachment %d\n", ++n, p->Leading, p->AttachmentNo);
    std::printf("  texts: \"%s\" \"%s\" \"%s\" \"%s\"\n", Shown(p->Texts[0]).c_str(),
                Shown(p->Texts[1]).c_str(), Shown(p->Texts[2]).c_str(), Shown(p->Texts[3]).c_str());
    ShowPairs(p->Headers, "  ");
  }
  zv::mime::FreeMfdList(head);
  return 0;
}

// The parts of a sibling chain with their descendants; `parent` is the
// place of their parent ("" for the root), built up here so that a wide tree
// costs no walk along the siblings per part.
void ShowPart(const zv::mime::MimePart* p, int level, const std::string& parent) {
  // The recursion goes down by children and the loop goes along siblings, so depth costs stack but
  // width does not.
  std::string indent(static_cast<std::size_t>(level) * 2, ' ');
  for (int i = 1; p; p = p->NextSibling, ++i) {
    // An empty `parent` has two meanings, told apart by `level`: at level 0 the part is the root,
    // at level 1 it is a child of the root and gets a bare number. Its own children then get
    // "2.1", "2.2" and so on. The results must agree with Place, which names the HTML body in the
    // same output.
    std::string place = parent.empty() ? (level == 0 ? "root" : std::to_string(i))
                                       : parent + "." + std::to_string(i);
    std::printf("%s%s %s", indent.c_str(), place.c_str(), TypeOf(p).c_str());
    if (p->TypeParam) std::printf(" type=%s", Shown(p->TypeParam).c_str());
    if (p->StartParam) std::printf(" start=%s", Shown(p->StartParam).c_str());
    if (p->ContentId) std::printf(" content-id=%s", Shown(p->ContentId).c_str());
    if (p->StorageCode == zv::mime::kStorageAttachment) std::printf(" attachment %d", p->AttachmentNo);
    std::printf("\n");
    ShowPairs(p->Headers, indent + "    ");
    // The root passes "" instead of its place, so numbers do not begin with "root.".
    ShowPart(p->FirstChild, level + 1, level == 0 ? "" : place);
  }
}

// A missing file returns 0, since a consignment may have just one of the two files; RunShow has
// already refused the case where both are absent.
int ShowPartTree(const std::string& base) {
  std::string path = base + "mst";
  std::printf("part tree %s:", path.c_str());
  std::vector<std::uint8_t> image;
  int r = zv::mime::ReadCodedImage(path.c_str(), image);
  if (r == zv::mime::kImageMissing) {
    std::printf(" no file\n");
    return 0;
  }
  if (r != zv::mime::kImageRead) {
    std::printf(" cannot be read: %s\n", HostReason(zv::platform::Error(), false).c_str());
    return r;
  }
  zv::mime::MimePart* root = nullptr;
  std::uint32_t damaged = 0;
  zv::mime::LoadMimeTree(root, image.data(), image.size(), &damaged);
  std::printf(" %zu bytes\n", image.size());
  // Damage does not stop the display: the parts that could be reached are still shown. It makes
  // the command fail only when no root is left.
  if (damaged) std::printf("damaged references not followed: %u\n", damaged);
  if (!root) {
    std::printf("no root part\n");
    return damaged ? 1 : 0;
  }
  ShowPart(root, 0, "");
  // Stays null when SelectHtmlBody reports no related group, and the line for it is then left out.
  zv::mime::MimePart* related = nullptr;
  zv::mime::MimePart* body = zv::mime::SelectHtmlBody(root, related);
  if (body) {
    std::printf("HTML body: %s %s", Place(body).c_str(), TypeOf(body).c_str());
    if (body->StorageCode == zv::mime::kStorageAttachment) std::printf(", attachment %d", body->AttachmentNo);
    std::printf("\n");
  } else {
    std::printf("HTML body: none\n");
  }
  if (related) std::printf("related parts: in %s %s\n", Place(related).c_str(), TypeOf(related).c_str());
  // `body` and `related` point into this tree, and Place follows their parent links, so both are
  // printed before it is freed.
  zv::mime::FreeMimeTree(root);
  return 0;
}

// ---- JSON ------------------------------------------------------------------

nlohmann::json Text(const char* text) { return text ? nlohmann::json(OfficeUtf8(text)) : nlohmann::json(nullptr); }

nlohmann::json PairsJson(const zv::mime::HeaderPair* pair) {
  // Begun as an array so that a part without headers gives [] and not null.
  nlohmann::json out = nlohmann::json::array();
  for (; pair; pair = pair->Next) out.push_back({{"name", Text(pair->Name)}, {"value", Text(pair->Value)}});
  return out;
}

nlohmann::json PartJson(const zv::mime::MimePart* p) {
  nlohmann::json children = nlohmann::json::array();
  for (const zv::mime::MimePart* c = p->FirstChild; c; c = c->NextSibling) children.push_back(PartJson(c));
  // Texts that are absent become null but keep their keys, so each part has the same fields. The
  // exception is "attachment", which is present only for a part stored as an attachment.
  nlohmann::json part = {{"place", Place(p)}, {"type", Text(p->Type)}, {"subtype", Text(p->Subtype)},
                         {"type_param", Text(p->TypeParam)}, {"start", Text(p->StartParam)},
                         {"content_id", Text(p->ContentId)}, {"headers", PairsJson(p->Headers)},
                         {"children", children}};
  if (p->StorageCode == zv::mime::kStorageAttachment) part["attachment"] = p->AttachmentNo;
  return part;
}

// The part list and tree as one document; the status as the text form's.
int PrintMimeJson(const std::string& base) {
  // A file that is missing leaves its key out of the document, while one that cannot be read gives
  // a "result" code and a failing status. The document is printed in either case, so a script
  // always gets JSON from here.
  nlohmann::json doc = {{"base", base}};
  int status = 0;
  zv::mime::MfdPart* head = nullptr;
  if (Exists(base + "mfd")) {
    const int r = zv::mime::ReadMfdFile(base.c_str(), head);
    nlohmann::json list = nlohmann::json::array();
    // After a failed read no parts are listed, and "result" tells why the array is empty.
    for (const zv::mime::MfdPart* p = head; r == zv::mime::kMfdDone && p; p = p->Next)
      list.push_back({{"leading", p->Leading}, {"attachment", p->AttachmentNo},
                      {"texts", {Text(p->Texts[0]), Text(p->Texts[1]), Text(p->Texts[2]), Text(p->Texts[3])}},
                      {"headers", PairsJson(p->Headers)}});
    zv::mime::FreeMfdList(head);
    doc["part_list"] = {{"result", r}, {"parts", list}};
    if (r != zv::mime::kMfdDone) status = kExitFailed;
  }
  std::vector<std::uint8_t> image;
  const int r = zv::mime::ReadCodedImage((base + "mst").c_str(), image);
  if (r == zv::mime::kImageRead) {
    zv::mime::MimePart* root = nullptr;
    std::uint32_t damaged = 0;
    zv::mime::LoadMimeTree(root, image.data(), image.size(), &damaged);
    nlohmann::json tree = {{"size", image.size()}, {"damaged_references", damaged}};
    // Without a root the tree object has just its size and damage count. With one, "html_body" and
    // "related" are present even when nothing was chosen, as null.
    if (root) {
      tree["root"] = PartJson(root);
      zv::mime::MimePart* related = nullptr;
      zv::mime::MimePart* body = zv::mime::SelectHtmlBody(root, related);
      tree["html_body"] = body ? nlohmann::json(Place(body)) : nlohmann::json(nullptr);
      tree["related"] = related ? nlohmann::json(Place(related)) : nlohmann::json(nullptr);
      // The JSON holds its own place strings by now, so the tree can go before the document is
      // printed.
      zv::mime::FreeMimeTree(root);
    } else if (damaged) {
      status = kExitFailed;
    }
    doc["part_tree"] = tree;
  } else if (r != zv::mime::kImageMissing) {
    doc["part_tree"] = {{"result", r}};
    status = kExitFailed;
  }
  PrintJson(doc);
  return status;
}

// With `from_config`, the coding string is that of the configuration
// installed for the session, and the key, when not given, that of the
// folder the files lie in.
int RunShow(std::string base, int coding, const std::string& coding_string, const std::string& key,
            bool from_config) {
  // The readers and messages append "mfd" and "mst" directly, so the base needs its dot: P:\POST\1
  // becomes P:\POST\1., and a dot already typed is not doubled.
  if (!base.empty() && base.back() != '.') base += '.';
  // Decoding is controlled by session state rather than by arguments to the readers, so the type,
  // string and key must be set before either file is read.
  zv::frame::Session().DeCodingType = static_cast<std::uint8_t>(coding);
  if (coding != 255) {
    // A length-prefixed string: byte 0 holds the count and the text follows, which limits it to
    // 255 bytes. "ABC" is stored as 3, 'A', 'B', 'C'; longer input is cut.
    std::uint8_t s[256] = {};
    if (from_config) {
      zv::consign::GemCodingString(s);
    } else {
      std::size_t n = coding_string.size() > 255 ? 255 : coding_string.size();
      s[0] = static_cast<std::uint8_t>(n);
      coding_string.copy(reinterpret_cast<char*>(s + 1), n);
    }
    // An explicit key wins. Without one, the folder decides if the coding string came from the
    // configuration; otherwise the number stays 0, the common key, even for files in a mailbox.
    std::uint32_t number = 0;
    if (!key.empty()) {
      // The text was passed through HexNumber() when the option was parsed; stoul would throw on
      // text with no hexadecimal digits.
      number = static_cast<std::uint32_t>(std::stoul(key, nullptr, 16));
    } else if (from_config) {
      // KeyByLocation needs the session's configuration, which the command's callback loads
      // whenever `from_config` is true. It uses only the folder part, so the missing extension
      // does not matter.
      const KeyChoice c = KeyByLocation(base);
      number = c.common ? 0 : c.owner;
    }
    zv::codedfile::SetDeCodingStr(s, static_cast<std::int32_t>(number));
  }
  // One of the two files is enough; the display functions report the other as absent.
  if (!Exists(base + "mfd") && !Exists(base + "mst")) {
    std::fprintf(stderr, "zvkbx: neither %smfd nor %smst exists\n", base.c_str(), base.c_str());
    return kExitFailed;
  }
  if (WantJson()) return PrintMimeJson(base);
  // Both run before the status is formed, so a damaged part list does not hide the part tree.
  int list = ShowPartList(base);
  int tree = ShowPartTree(base);
  return list != 0 || tree != 0 ? kExitFailed : 0;
}

}  // namespace

void AddMimeCommands(CLI::App& app) {
  auto* mime = app.add_subcommand("mime", "the MIME structure of an Internet consignment");
  mime->require_subcommand(1);
  // These outlive the function because the parser fills them, and the callback reads them, later
  // on.
  static std::string base;
  static int coding = 255;
  static std::string coding_string;
  static std::string key;
  auto* show =
      mime->add_subcommand("show", "part list, part tree and the HTML body of BASE.mfd and BASE.mst");
  show->add_option("BASE", base, "the consignment's path without extension (Windows form)")->required();
  show->add_option("--coding", coding, "coding type of the files: 0, 1 scrambled, 2, 3 DES, 255 plain")
      ->check(CLI::IsMember({0, 1, 2, 3, 255}))
      ->capture_default_str();
  static CodingStringSource coding_source;
  auto* text = show->add_option("--coding-string", coding_string,
                                "the post office's coding string (default: the configuration's in the office root)");
  AddCodingStringSources(show, coding_source, {text});
  show->add_option("--key", key,
                   "key number in hexadecimal: 0 for the post office's folders, else the mailbox owner's identifier "
                   "(default: chosen by the folder when the coding string is the configuration's, else 0)")
      ->transform(HexNumber());
  // `text` is captured by value; the option belongs to the parser and is still there when the
  // callback runs.
  show->callback([text] {
    // Comes first, because another source of the coding string may have to fill `coding_string`
    // before RunShow copies it.
    if (!ReadCodingString(coding_source, coding_string)) std::exit(kExitFailed);
    // A coded file and no coding string given: the post office's own.
    static LoadedExt loaded;
    // Counts how often --coding-string was given instead of testing for an empty text, so an empty
    // string given on purpose is respected. With coding 255 the configuration is not loaded, and
    // plain files can be shown without one.
    const bool from_config = coding != 255 && !coding_source.Given() && text->count() == 0;
    if (from_config && !LoadExt("", loaded)) std::exit(kExitFailed);
    std::exit(RunShow(base, coding, coding_string, key, from_config));
  });
}

}  // namespace zvtool
