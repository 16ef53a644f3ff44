/*
 * Picks the part of a message tree to show as its HTML body. SelectHtmlBody looks at the root's
 * type and hands alternative and related groups to the finders, which call each other as the
 * groups nest. When the body was found through a related group, that group is returned as well.
 * The parts returned belong to the caller's tree; nothing is copied or changed.
 */
#include "mime/html_body.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "frame/strings.h"

namespace zv::mime {
namespace {

bool Same(const char* text, std::string_view name) {
  // The lengths are compared first, so a text that merely begins with the name does not match. A
  // null text matches nothing.
  return text && std::strlen(text) == name.size() && frame::CompareTextN(text, name.data(), name.size()) == 0;
}

bool Is(const MimePart* part, const char* type, const char* subtype) {
  return Same(part->Type, type) && Same(part->Subtype, subtype);
}

void DropEnds(std::string_view& s) {
  s.remove_prefix(1);
  if (!s.empty()) s.remove_suffix(1);
}

// Trimmed of blanks and tabs, without one pair of surrounding double quotes.
std::string_view Unquoted(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  s = s.substr(b, s.find_last_not_of(" \t") - b + 1);
  if (s[0] == '"') DropEnds(s);
  return s;
}

// Unquoted, and then without one pair of angle brackets.
std::string_view NormaliseId(std::string_view s) {
  // Quotes go before brackets: "<a@b>" in double quotes becomes a@b.
  s = Unquoted(s);
  if (!s.empty() && s[0] == '<') DropEnds(s);
  return s;
}

MimePart* FindInChain(MimePart* first, std::string_view key, int depth) {
  for (MimePart* part = first; part; part = part->NextSibling) {
    // The prefix test is a quick filter; the full comparison decides. For key a@b, the id <a@bc>
    // passes the first and fails the second.
    if (const char* id = part->ContentId) {
      const char* rest = id;
      if (*rest == '"') ++rest;
      if (*rest == '<') ++rest;
      if (std::strncmp(rest, key.data(), key.size()) == 0 && NormaliseId(id) == key) return part;
    }
    // Trees from LoadMimeTree are at most kMaxPartDepth deep; the same bound
    // keeps a hand-built cyclic tree from recursing without end.
    if (depth < kMaxPartDepth)
      if (MimePart* found = FindInChain(part->FirstChild, key, depth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

MimePart* FindPartByContentId(MimePart* first, const char* key, int normalised) {
  if (!key) return nullptr;
  std::string_view k = normalised ? std::string_view(key) : NormaliseId(key);
  // An empty key would match a part whose id is empty, such as <>.
  if (k.empty()) return nullptr;
  return FindInChain(first, k, 1);
}

MimePart* FindRelatedRoot(MimePart* related) {
  if (!related) return nullptr;
  // StartParam decides alone: when no part has that id, neither TypeParam nor the first child is
  // tried.
  if (related->StartParam) return FindPartByContentId(related, related->StartParam, 0);
  if (!related->TypeParam) return related->FirstChild;
  std::string_view want = Unquoted(related->TypeParam);
  for (MimePart* child = related->FirstChild; child; child = child->NextSibling) {
    if (!child->Type || !child->Subtype) continue;
    // For TEXT/HTML and a child of type TEXT, n is 4 and the subtype starts at 5. A text no longer
    // than n is skipped, which keeps substr in range.
    std::size_t n = std::strlen(child->Type);
    // The type fills the text's beginning and one separator follows it.
    if (want.size() <= n || frame::CompareTextN(want.data(), child->Type, n) != 0) continue;
    if (Same(child->Subtype, want.substr(n + 1))) return child;
  }
  return nullptr;
}

MimePart* FindHtmlInRelated(MimePart* related) {
  MimePart* root = FindRelatedRoot(related);
  if (!root) return nullptr;
  if (Same(root->Type, "TEXT")) return Same(root->Subtype, "HTML") ? root : nullptr;
  if (Is(root, "MULTIPART", "ALTERNATIVE")) {
    for (MimePart* child = root->FirstChild; child; child = child->NextSibling)
      if (Is(child, "TEXT", "HTML")) return child;
  }
  return nullptr;
}

MimePart* FindHtmlInAlternative(MimePart* alternative, MimePart*& related) {
  related = nullptr;
  if (!alternative) return nullptr;
  for (MimePart* child = alternative->FirstChild; child; child = child->NextSibling) {
    if (Is(child, "TEXT", "HTML")) return child;
    if (Is(child, "MULTIPART", "RELATED")) {
      // A related group without an HTML body is passed over, and the scan goes on with the next
      // child.
      if (MimePart* body = FindHtmlInRelated(child)) {
        related = child;
        return body;
      }
    }
  }
  return nullptr;
}

MimePart* SelectHtmlBody(MimePart* root, MimePart*& related) {
  related = nullptr;
  if (!root || !root->Type) return nullptr;
  if (Is(root, "TEXT", "HTML")) return root;
  if (!Same(root->Type, "MULTIPART")) return nullptr;
  if (Same(root->Subtype, "RELATED")) {
    MimePart* body = FindHtmlInRelated(root);
    if (body) related = root;
    return body;
  }
  if (Same(root->Subtype, "ALTERNATIVE")) return FindHtmlInAlternative(root, related);
  if (!Same(root->Subtype, "MIXED")) return nullptr;
  for (MimePart* child = root->FirstChild; child; child = child->NextSibling) {
    // In a mixed message the first text or multipart child decides, and children of other types
    // are skipped. An image followed by TEXT/HTML gives the HTML; TEXT/PLAIN followed by TEXT/HTML
    // gives null.
    if (Same(child->Type, "TEXT")) return Same(child->Subtype, "HTML") ? child : nullptr;
    if (!Same(child->Type, "MULTIPART")) continue;
    if (Same(child->Subtype, "ALTERNATIVE")) return FindHtmlInAlternative(child, related);
    if (Same(child->Subtype, "RELATED")) {
      MimePart* body = FindHtmlInRelated(child);
      if (body) related = child;
      return body;
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace zv::mime
