/*
 * Builds small MIME trees from Node literals, selects the HTML body in each and compares the place
 * of the result with an expected path. Tree serializes a Node with MstBytes and loads it through
 * LoadMimeTree, so the selection works on real MimePart links. Where turns a returned pointer into
 * a path, which lets a table row state its result as text. Similar trees check the content ID
 * lookup and the helpers for related and alternative parts.
 */
#include "mime/html_body.h"

#include <gtest/gtest.h>

#include <string>

#include "mime_fixtures.h"

namespace {

using namespace zv::mime;
using mimetest::Node;

Node T(const std::string& type, const std::string& subtype, const std::string& cid = "") {
  return Node{type, subtype, "", "", cid};
}
Node M(const std::string& subtype, std::vector<Node> children, const std::string& type_param = "",
       const std::string& start = "") {
  // Node is filled by position, so the values must keep the order of its fields; the empty text is
  // the content ID and the zeros are the storage code and attachment number.
  return Node{"MULTIPART", subtype, type_param, start, "", 0, 0, {}, std::move(children)};
}

// The place of a part in its tree: "root", or child indexes from the root
// ("1.0" is the first child of the root's second child); "-" for none.
std::string Where(const MimePart* p) {
  if (!p) return "-";
  std::string path;
  // Each pass puts the index at its level before the path built so far: for the first child of the
  // root's second child the passes give "0", then "1.0".
  for (; p->Parent; p = p->Parent) {
    int i = 0;
    // Counts the siblings before p. This needs p to be reachable from its parent's FirstChild,
    // since the loop stops at p and not at the end of the list.
    for (const MimePart* s = p->Parent->FirstChild; s != p; s = s->NextSibling) ++i;
    path = std::to_string(i) + (path.empty() ? "" : "." + path);
  }
  return path.empty() ? "root" : path;
}

struct Tree {
  MimePart* root = nullptr;
  explicit Tree(const Node& n) {
    // The image is a local that dies with the constructor, so the tests also depend on the loaded
    // tree keeping its own copies of the texts.
    std::string image = mimetest::MstBytes(n);
    LoadMimeTree(root, reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
  }
  ~Tree() { FreeMimeTree(root); }
};

struct SelectCase {
  const char* row;
  Node tree;
  const char* body;
  // The place of the related part in which the body was found, or "-" when the body stands outside
  // one or there is no body.
  const char* related;
};

TEST(HtmlBody, SelectHtmlBody) {
  // In an alternative part the first child that yields HTML wins, and a related child without HTML
  // is passed over. In a mixed part leading application or image leaves are passed over, but the
  // first text or multipart child decides: PDF, HTML gives 1, while PDF, PLAIN, HTML gives none.
  // In a related part the root comes from the start or type parameter, else it is the first child.
  // A start that matches nothing gives no body, even if a child is HTML, and its search also
  // reaches nested parts, as in 1.1.
  const SelectCase cases[] = {
      {"text/plain", T("TEXT", "PLAIN"), "-", "-"},
      {"text/html", T("TEXT", "HTML"), "root", "-"},
      {"no type", T("", "HTML"), "-", "-"},
      {"image", T("IMAGE", "GIF"), "-", "-"},
      {"alternative plain, html", M("ALTERNATIVE", {T("TEXT", "PLAIN"), T("TEXT", "HTML")}), "1", "-"},
      {"alternative html first", M("ALTERNATIVE", {T("TEXT", "HTML"), T("TEXT", "HTML")}), "0", "-"},
      {"alternative plain, related with quoted bracketed start",
       M("ALTERNATIVE",
         {T("TEXT", "PLAIN"),
          M("RELATED", {T("IMAGE", "GIF", "<img@x>"), T("TEXT", "HTML", "<b@x>")}, "", " \"<b@x>\" ")}),
       "1.1", "1"},
      {"alternative with related lacking html",
       M("ALTERNATIVE", {M("RELATED", {T("IMAGE", "GIF")}), T("TEXT", "HTML")}), "1", "-"},
      {"related, first child html", M("RELATED", {T("TEXT", "HTML"), T("IMAGE", "GIF")}), "0", "root"},
      {"related, first child image", M("RELATED", {T("IMAGE", "GIF"), T("TEXT", "HTML")}), "-", "-"},
      {"related, type parameter", M("RELATED", {T("IMAGE", "GIF"), T("TEXT", "HTML")}, "\"text/html\""), "1",
       "root"},
      {"related, type parameter names no child", M("RELATED", {T("TEXT", "PLAIN")}, "text/html"), "-", "-"},
      {"related, type parameter too short", M("RELATED", {T("TEXT", "HTML")}, "text"), "-", "-"},
      {"related, alternative root",
       M("RELATED", {M("ALTERNATIVE", {T("TEXT", "PLAIN"), T("TEXT", "HTML")}), T("IMAGE", "PNG")},
         "multipart/alternative"),
       "0.1", "root"},
      {"related, alternative root without html",
       M("RELATED", {M("ALTERNATIVE", {T("TEXT", "PLAIN")}), T("TEXT", "HTML")}), "-", "-"},
      {"related, start names nothing", M("RELATED", {T("TEXT", "HTML", "<a@x>")}, "", "<b@x>"), "-", "-"},
      {"related, start in a nested part",
       M("RELATED", {T("IMAGE", "GIF"), M("MIXED", {T("TEXT", "PLAIN"), T("TEXT", "HTML", "<deep@x>")})}, "",
         "<deep@x>"),
       "1.1", "root"},
      {"mixed application, html", M("MIXED", {T("APPLICATION", "PDF"), T("TEXT", "HTML")}), "1", "-"},
      {"mixed application, plain, html",
       M("MIXED", {T("APPLICATION", "PDF"), T("TEXT", "PLAIN"), T("TEXT", "HTML")}), "-", "-"},
      {"mixed alternative",
       M("MIXED", {T("IMAGE", "GIF"), M("ALTERNATIVE", {T("TEXT", "PLAIN"), T("TEXT", "HTML")})}), "1.1",
       "-"},
      {"mixed related", M("MIXED", {M("RELATED", {T("TEXT", "HTML"), T("IMAGE", "GIF")}), T("TEXT", "HTML")}),
       "0.0", "0"},
      {"mixed, other multipart decides", M("MIXED", {M("SIGNED", {T("TEXT", "HTML")}), T("TEXT", "HTML")}),
       "-", "-"},
      {"mixed, related without html decides",
       M("MIXED", {M("RELATED", {T("IMAGE", "GIF")}), T("TEXT", "HTML")}), "-", "-"},
      {"other multipart", M("REPORT", {T("TEXT", "HTML")}), "-", "-"},
      {"letter case",
       Node{"Multipart",
            "alternative",
            "",
            "",
            "",
            0,
            0,
            {},
            {T("text", "plain"), Node{"Multipart", "Related", "", "", "", 0, 0, {}, {T("Text", "Html")}}}},
       "1.0", "1"},
  };
  for (const SelectCase& c : cases) {
    Tree t(c.tree);
    // A pointer that is neither null nor a real part shows that the call sets this output even
    // when it finds nothing; it must not be dereferenced.
    MimePart* related = reinterpret_cast<MimePart*>(1);
    MimePart* body = SelectHtmlBody(t.root, related);
    EXPECT_EQ(Where(body), c.body) << c.row;
    EXPECT_EQ(Where(related), c.related) << c.row;
  }
  MimePart* related = reinterpret_cast<MimePart*>(1);
  EXPECT_EQ(SelectHtmlBody(nullptr, related), nullptr);
  EXPECT_EQ(related, nullptr);
}

TEST(HtmlBody, FindPartByContentId) {
  // The stored IDs come bracketed, quoted, with trailing blanks and bare, yet each must match its
  // plain form. The root and the related part have no ID, so they must not answer a key that is
  // empty after stripping.
  Tree t(M("MIXED", {T("TEXT", "PLAIN", "<a@x>"),
                     M("RELATED", {T("IMAGE", "GIF", "\"<img@x>\""), T("TEXT", "HTML", "<b@x>\t ")}),
                     T("IMAGE", "PNG", "c@x")}));
  struct IdCase {
    const char* key;
    // With 0 the key is stripped of blanks, quotes and brackets before the comparison; with 1 it
    // is taken as it stands, so "a@x>" and " a@x" find nothing. Letter case counts, and a prefix
    // such as "a@" is no match.
    int normalised;
    const char* want;
  } cases[] = {
      {"<a@x>", 0, "0"},   {"a@x", 0, "0"},   {"\"<a@x>\"", 0, "0"}, {" \t<img@x> ", 0, "1.0"},
      {"img@x", 1, "1.0"}, {"b@x", 0, "1.1"}, {"<c@x>", 0, "2"},     {"c@x", 1, "2"},
      {"<A@x>", 0, "-"},   {"a@", 0, "-"},    {"a@x>", 1, "-"},      {" a@x", 1, "-"},
      {"", 0, "-"},        {"<>", 0, "-"},    {"\"\"", 0, "-"},      {"  ", 0, "-"},
  };
  for (const IdCase& c : cases)
    EXPECT_EQ(Where(FindPartByContentId(t.root, c.key, c.normalised)), c.want) << "key '" << c.key << "'";
}

TEST(HtmlBody, RelatedAndAlternativeHelpers) {
  // The bare start value has to match the bracketed ID. If it were ignored, the first child, an
  // image, would be the root and no HTML would be found.
  Tree rel(M("RELATED", {T("IMAGE", "GIF"), T("TEXT", "HTML", "<h@x>")}, "", "h@x"));
  EXPECT_EQ(Where(FindRelatedRoot(rel.root)), "1");
  EXPECT_EQ(Where(FindHtmlInRelated(rel.root)), "1");
  Tree alt(M("ALTERNATIVE", {T("TEXT", "PLAIN")}));
  MimePart* related = reinterpret_cast<MimePart*>(1);
  EXPECT_EQ(FindHtmlInAlternative(alt.root, related), nullptr);
  // The helper clears its output by itself when the alternative part holds no HTML.
  EXPECT_EQ(related, nullptr);
  EXPECT_EQ(FindRelatedRoot(nullptr), nullptr);
}

}  // namespace
