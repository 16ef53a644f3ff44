// The findings of `zvkbx check` and their two forms: lines for a person,
// one JSON document for a program.
//
// Every finding names a file of the post office (Windows form), an offset in
// it where one helps (-1 otherwise), how serious it is and what is wrong:
//   damaged       the file's bytes cannot be what a writer of the system
//                 left (cut, coded with another key, fields out of range)
//   inconsistent  files or records that must agree do not
//   suspicious    allowed by the formats, but not what a healthy post office
//                 holds (a link leading out of it, a stray queue entry)
//   busy          a file changed while it was read, twice: a writer is at
//                 work there; not a problem of the post office
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zvtool::check {

enum class Kind { kDamaged, kInconsistent, kSuspicious, kBusy };
const char* KindName(Kind k);

struct Finding {
  std::string file;
  std::int64_t offset = -1;
  Kind kind = Kind::kDamaged;
  std::string what;
};

struct Report {
  std::string start;                       // the start-up folder checked
  std::vector<Finding> findings;
  std::map<std::string, std::uint64_t> counts;  // what was walked: "mailboxes", "consignments", ...
  std::uint64_t files = 0, bytes = 0;      // files read and their bytes
  std::string unable;                      // why the check could not be made; empty when it was
  void Add(const std::string& file, std::int64_t offset, Kind kind, const std::string& what) {
    findings.push_back({file, offset, kind, what});
  }
  std::size_t Count(Kind k) const;
  // Damaged, inconsistent and suspicious findings (busy files are none).
  std::size_t Problems() const;
};

// 0 clean, 1 problems found, 3 the check could not be made.
int ExitStatus(const Report& r);
void PrintText(const Report& r);
void PrintJson(const Report& r);
// The document PrintJson prints: start, checked, findings (file, offset,
// kind, what), summary, ok.
nlohmann::ordered_json ReportJson(const Report& r);
// The kinds in the order the findings are told by.
inline constexpr Kind kAllKinds[] = {Kind::kDamaged, Kind::kInconsistent, Kind::kSuspicious, Kind::kBusy};

}  // namespace zvtool::check
