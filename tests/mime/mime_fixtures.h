// Builders of .mfd records and .mst images for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>


namespace mimetest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct MfdRecord {
  std::int32_t leading = 0;
  std::string texts[4] = {"part", "", "", ""};
  std::string headers;  // the raw header block
  std::string skipped;  // the L6 bytes
  std::int32_t attachment = -1;
};
std::string Le16(std::uint16_t v);
std::string Le32(std::uint32_t v);
std::string MfdBytes(const std::vector<MfdRecord>& records);

// A part of a tree to serialize; empty texts are absent references.
struct Node {
  std::string type = {}, subtype = {}, type_param = {}, start = {}, content_id = {};
  std::int32_t storage = 0, attachment = 0;
  Pairs headers = {};
  std::vector<Node> children = {};
};

// An object store image: objects laid out in order after the 8-byte head,
// the table at the end.
struct MstBuilder {
  std::vector<std::string> objects;  // object k is objects[k - 1]
  std::uint32_t Add(const std::string& bytes);
  std::uint32_t Text(const std::string& text);  // 0 for an empty text
  std::uint32_t Part(const Node& node);         // with its children, returns its number
  std::size_t Offset(std::uint32_t number) const;
  std::string Build() const;
};
std::string MstBytes(const Node& root);

}  // namespace mimetest
