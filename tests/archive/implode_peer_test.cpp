// The compressor's output, every corpus item in both literal modes and all
// three dictionary sizes, decoded by third-party decoders: node-pkware's
// explode (npm, run under node) and libdynamite (binary mode only); and the
// tool's decoder reading node-pkware's implode output of the same corpus.
#include <gtest/gtest.h>

extern "C" {
#include <libdynamite.h>
}

#include <cstring>
#include <functional>
#include <optional>

#include "archive/explode.h"
#include "implode_helpers.h"
#include "support/test_env.h"

namespace {

using implodetest::Bytes;

// Each case is compressed, or given raw to the peer, and the decoded bytes are compared with the
// corpus item the case points to. The node tests go through RunPeer, which trades files with one
// node process and returns results by case index, so a result and its case share the same
// position. The libdynamite test runs in process, with two callbacks sharing one Buffers object as
// their cookie. A case that already failed in the peer comes back as nullopt, and the tests skip
// it rather than report it twice.
const char* const kPeerScript = ZVKBX_SOURCE_DIR "/tests/archive/pkware_peer.mjs";

// input points at the data of a corpus item and is not a copy, so the corpus must outlive the
// cases.
struct Case {
  std::string name;
  const Bytes* input;
  std::uint16_t mode;
  std::uint16_t dict;
};

// Each corpus item gives six consecutive cases, binary before text and dictionaries ascending. The
// text case with dictionary 2048 of item 1 is therefore at index 6 + 3 + 1 = 10.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const auto& item : implodetest::Corpus())
    for (std::uint16_t mode : {0, 1})
      for (std::uint16_t dict : {1024, 2048, 4096})
        cases.push_back({item.name + (mode ? "/text/" : "/binary/") + std::to_string(dict), &item.data, mode, dict});
  return cases;
}

// Runs node-pkware's `op` ("explode" or "implode") over the input of each
// case through the node helper; returns the outputs in case order, nullopt
// (and a test failure) where node-pkware reported an error. Fails the test
// when node or node-pkware cannot be run (the CI installs both).
std::vector<std::optional<Bytes>> RunPeer(const std::string& op, const std::vector<Case>& cases,
                                          const std::function<Bytes(const Case&)>& inputOf) {
  zvtest::ScratchDir dir;
  std::string jobs = "[";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Files are named by case index because case names contain slashes, which would be taken as
    // folders.
    std::string base = dir.host + "/" + std::to_string(i);
    implodetest::WriteFile(base + ".in", inputOf(c));
    // The comma goes before each job but the first, so the array has no trailing comma, which JSON
    // forbids.
    jobs += std::string(i ? "," : "") + "{\"op\":\"" + op + "\",\"in\":\"" + base + ".in\",\"out\":\"" + base +
            ".out\",\"type\":\"" + (c.mode ? "ascii" : "binary") + "\",\"dict\":" + std::to_string(c.dict) + "}";
  }
  jobs += "]";
  std::string jobsFile = implodetest::WriteFile(dir.host + "/jobs.json", Bytes(jobs.begin(), jobs.end()));
  std::vector<std::optional<Bytes>> results(cases.size());
  // A non-fatal check, since the ASSERT forms of gtest need a function that returns void.
  EXPECT_TRUE(implodetest::FileExists(ZVKBX_SOURCE_DIR "/node_modules/node-pkware/package.json"))
      << "node-pkware is not installed: run npm ci in " ZVKBX_SOURCE_DIR;
  std::string output;
  // A non-zero exit leaves all results at nullopt. An error in a single case is reported through
  // its .err file and does not disturb the others.
  int status = implodetest::RunProgram({"node", kPeerScript, jobsFile}, output);
  EXPECT_EQ(status, 0) << "node " << kPeerScript << " failed:\n" << output;
  if (status != 0) return results;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string out = dir.host + "/" + std::to_string(i) + ".out";
    if (implodetest::FileExists(out + ".err")) {
      Bytes message = implodetest::ReadFile(out + ".err");
      ADD_FAILURE() << cases[i].name << ": node-pkware " << op << ": " << std::string(message.begin(), message.end());
      continue;
    }
    results[i] = implodetest::ReadFile(out);
  }
  return results;
}

TEST(ImplodePeer, NodePkwareExplodesEveryStream) {
  std::vector<Case> cases = AllCases();
  auto results = RunPeer("explode", cases, [](const Case& c) { return implodetest::Implode(*c.input, c.mode, c.dict); });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!results[i]) continue;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte vectors; the sizes are
    // shown instead.
    EXPECT_TRUE(*results[i] == *cases[i].input) << cases[i].name << ": node-pkware decoded " << results[i]->size()
                                                << " bytes, expected " << cases[i].input->size();
  }
}

// pos is the offset of the next unread byte of in and never exceeds its size. A new object is
// needed for each stream, since out only grows.
struct Buffers {
  const Bytes* in;
  std::size_t pos;
  Bytes out;
};

std::size_t DynamiteRead(void* buffer, std::size_t size, void* cookie) {
  auto* b = static_cast<Buffers*>(cookie);
  // At the end of the input this gives 0, which tells the decoder that nothing is left.
  std::size_t n = std::min(size, b->in->size() - b->pos);
  // The data pointer of an empty vector may be null, and memcpy must not get a null pointer even
  // for zero bytes.
  if (n > 0) std::memcpy(buffer, b->in->data() + b->pos, n);
  b->pos += n;
  return n;
}

std::size_t DynamiteWrite(void* buffer, std::size_t size, void* cookie) {
  auto* b = static_cast<Buffers*>(cookie);
  auto* p = static_cast<unsigned char*>(buffer);
  b->out.insert(b->out.end(), p, p + size);
  return size;
}

TEST(ImplodePeer, DynamiteExplodesBinaryStreams) {
  for (const Case& c : AllCases()) {
    if (c.mode != 0) continue;
    Bytes compressed = implodetest::Implode(*c.input, c.mode, c.dict);
    Buffers b{&compressed, 0, {}};
    DynamiteResult r = dynamite_explode(DynamiteRead, DynamiteWrite, &b);
    EXPECT_EQ(r, DYNAMITE_SUCCESS) << c.name;
    EXPECT_TRUE(b.out == *c.input) << c.name << ": libdynamite decoded " << b.out.size() << " bytes, expected "
                                   << c.input->size();
  }
}

TEST(ImplodePeer, ToolDecoderReadsEveryStream) {
  for (const Case& c : AllCases()) {
    Bytes compressed = implodetest::Implode(*c.input, c.mode, c.dict);
    Bytes out;
    zvtool::ExplodeOutcome r = zvtool::ExplodeToVector(compressed.data(), compressed.size(), out);
    EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
    // The decoder has to stop exactly behind the end symbol, with no compressed bytes left over.
    EXPECT_EQ(r.consumed, compressed.size()) << c.name;
    EXPECT_TRUE(out == *c.input) << c.name << ": decoded " << out.size() << " bytes, expected " << c.input->size();
  }
}

TEST(ImplodePeer, ToolDecoderReadsNodePkwareImplode) {
  std::vector<Case> cases = AllCases();
  auto results = RunPeer("implode", cases, [](const Case& c) { return *c.input; });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (!results[i]) continue;
    const Bytes& compressed = *results[i];
    // Fatal, because the first byte is indexed next; it ends the whole test, not just this case.
    ASSERT_GE(compressed.size(), 2u) << c.name;
    EXPECT_EQ(compressed[0], c.mode) << c.name;
    Bytes out;
    zvtool::ExplodeOutcome r = zvtool::ExplodeToVector(compressed.data(), compressed.size(), out);
    // Only inputs of 1 and 2 bytes come here. An empty input must decode normally, as must those
    // of 3 bytes or more.
    if (c.input->size() > 0 && c.input->size() < 3) {
      // node-pkware's stream implode writes only the header and a zero byte
      // for these: the decoder must call the stream damaged.
      EXPECT_FALSE(r.ok) << c.name << ": accepted node-pkware's header-only stream";
      EXPECT_NE(r.error.find("without its end symbol"), std::string::npos) << c.name << ": " << r.error;
      continue;
    }
    EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_TRUE(out == *c.input) << c.name << ": decoded " << out.size() << " bytes, expected " << c.input->size();
  }
}

}  // namespace
