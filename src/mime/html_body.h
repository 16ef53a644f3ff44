// The choice of an Internet message's HTML body in its part tree, and of the
// multipart/related container that holds the resources the body refers to.
// Types and subtypes are compared without regard to letter case; content
// identifiers exactly. Every function answers null when the tree does not
// have the expected shape.
#pragma once

#include "mime/mime_tree.h"

namespace zv::mime {

// The first part, in depth-first order over `first`, its following siblings
// and their descendants, whose content identifier is `key`. With
// `normalised` 0 the key is first trimmed and loses one pair of surrounding
// double quotes and then one pair of angle brackets; content identifiers are
// always normalised so. An empty key finds nothing.
MimePart* FindPartByContentId(MimePart* first, const char* key, int normalised);

// The root part of a multipart/related part: the part its start parameter
// names, else the first child matching its type parameter ("type/subtype"),
// else (no type parameter) its first child.
MimePart* FindRelatedRoot(MimePart* related);

// The HTML body of a multipart/related part: its root when that is
// TEXT/HTML, or the first TEXT/HTML child of a MULTIPART/ALTERNATIVE root.
MimePart* FindHtmlInRelated(MimePart* related);

// The first child of a multipart/alternative part that is TEXT/HTML or a
// MULTIPART/RELATED holding an HTML body; `related` is that child in the
// second case, else null.
MimePart* FindHtmlInAlternative(MimePart* alternative, MimePart*& related);

// The HTML body of the message whose root part is `root`; `related` is the
// multipart/related container when the body is its root, else null.
MimePart* SelectHtmlBody(MimePart* root, MimePart*& related);

}  // namespace zv::mime
