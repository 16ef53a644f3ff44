// The tool's writers of the user registry, the address directories and
// coded files: each replaces its files whole, so after a failing call every
// file reads as before or as after (a directory's data file may hold an
// entry its index does not name yet: no reader finds it).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codedfile/coding_keys.h"
#include "config/gem_record.h"
#include "writers/directory_writer.h"
#include "frame/session.h"
#include "frame/short_string.h"
#include "writers/registry_writer.h"
#include "support/test_env.h"
#include "writer_rows.h"

namespace zvfaults {
namespace {

using zvtest::WriterBox;
using zvtest::WriterOutcome;
using zvtest::WriterRow;
using zvtool::Directory;

// The box as the start-up folder of a session with an extended GEM record.
struct StartFolder {
  explicit StartFolder(WriterBox& box) : folder(box.win + "\\"), gem(zv::config::kExtGemSize, 0) {
    zv::frame::ResetSession();
    zv::frame::SetField(zv::frame::Session().SpousteciPath, folder.c_str());
    zv::frame::Session().extGEM = gem.data();
    zv::config::Put(gem.data(), zv::config::kGemMailTypeCode, 1);
    auto coding = zvtest::Short("Sixteen-chars-ok");
    zv::codedfile::SetCodingStr(coding.data(), 0);
  }
  ~StartFolder() {
    zv::frame::ResetSession();
    zv::codedfile::ResetKeySets();
  }
  std::string folder;
  std::vector<std::uint8_t> gem;
};

const std::string kOldPlain(3000, 'o');
const std::string kNewPlain(70000, 'n');

// A registry with one user, her Internet address, the MHS name and a coded
// file, written by the tool's own writers.
void Registry(WriterBox& box) {
  auto start = std::make_shared<StartFolder>(box);
  box.env = start;
  const std::string& f = start->folder;
  std::string error;
  bool added = false;
  zvtool::AddToUserList(f, 0x0001002A, "alice", added, error);
  zvtool::PutSUser(f, false, {"ALICE", "0001002A", "Alice"}, error);
  zvtool::PutDirectoryEntry(f, Directory::kInternet, "0001002A",
                            zvtool::GatewayUserRecordBytes("alice", "alice@example.org"), error);
  zvtool::PutMhsName(f, "PRAHA", error);
  zvtool::WriteCodedFile(f + "coded.dat", 2, kOldPlain.data(), kOldPlain.size(), error);
}

WriterRow ToolRow(const std::string& name, std::function<bool(const std::string& folder, std::string& error)> op) {
  WriterRow row;
  row.name = "tool: " + name;
  row.whole = true;
  row.each_file = true;
  row.prepare = Registry;
  row.run = [op](WriterBox& box) {
    WriterOutcome o;
    std::string error;
    o.ok = op(static_cast<StartFolder*>(box.env.get())->folder, error);
    return o;
  };
  row.read = [](WriterBox& box) { return TreeText(box.host); };
  return row;
}

}  // namespace

std::vector<WriterRow> ToolRows() {
  return {
      ToolRow("user list",
              [](const std::string& f, std::string& e) {
                bool added = false;
                return zvtool::AddToUserList(f, 0x00010030, "bob", added, e) && added;
              }),
      ToolRow("pkbx.acc",
              [](const std::string& f, std::string& e) {
                return zvtool::PutSUser(f, false, {"BOB", "00010030", "Bob"}, e);
              }),
      ToolRow("new directory entry",
              [](const std::string& f, std::string& e) {
                return zvtool::PutDirectoryEntry(f, Directory::kInternet, "00010030",
                                                 zvtool::GatewayUserRecordBytes("bob", "bob@example.org"), e);
              }),
      ToolRow("directory entry replaced",
              [](const std::string& f, std::string& e) {
                return zvtool::PutDirectoryEntry(f, Directory::kInternet, "0001002A",
                                                 zvtool::GatewayUserRecordBytes("alice", "alice@example.com"), e);
              }),
      ToolRow("first entry of a new directory",
              [](const std::string& f, std::string& e) {
                return zvtool::PutDirectoryEntry(f, Directory::kX400, "00010030",
                                                 std::string(sizeof(X400Address), '\x01'), e);
              }),
      ToolRow("pkbx.xmd", [](const std::string& f, std::string& e) { return zvtool::PutMhsName(f, "BRNO", e); }),
      ToolRow("coded file, DES",
              [](const std::string& f, std::string& e) {
                return zvtool::WriteCodedFile(f + "coded.dat", 2, kNewPlain.data(), kNewPlain.size(), e);
              }),
      ToolRow("coded file, scrambled",
              [](const std::string& f, std::string& e) {
                return zvtool::WriteCodedFile(f + "coded.dat", 0, kNewPlain.data(), kNewPlain.size(), e);
              }),
  };
}

}  // namespace zvfaults
