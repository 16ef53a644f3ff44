/*
 * Turns a finished Report into an exit status, lines for a person or a JSON document. All three
 * treat a non-empty `unable` as a check that was not made, and otherwise judge the office by
 * Problems(), so busy files alone still count as success. Both printed forms keep the findings in
 * the order they were added.
 */
#include "check/check_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "office_text.h"

namespace zvtool::check {

namespace {

// Text taken from the post office's files may hold any bytes; the lines
// for a person show bytes outside ASCII as \xNN. The JSON document gives
// the text itself in UTF-8 (PathUtf8: the texts are mostly paths).
std::string Ascii(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // The escape takes four characters and a terminator: byte 0x0A becomes \x0A, so a line break
      // inside a name cannot split a finding's line. The unsigned loop variable keeps the value to
      // two digits.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out;
}

}  // namespace

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kDamaged: return "damaged";
    case Kind::kInconsistent: return "inconsistent";
    case Kind::kSuspicious: return "suspicious";
    case Kind::kBusy: return "busy";
  }
  return "?";
}

std::size_t Report::Count(Kind k) const {
  std::size_t n = 0;
  for (const Finding& f : findings) n += f.kind == k;
  return n;
}

std::size_t Report::Problems() const { return findings.size() - Count(Kind::kBusy); }

int ExitStatus(const Report& r) {
  if (!r.unable.empty()) return kExitFailed;
  return r.Problems() ? kExitNegative : 0;
}

void PrintText(const Report& r) {
  for (const Finding& f : r.findings) {
    std::string at = f.offset >= 0 ? " at offset " + std::to_string(f.offset) : "";
    std::printf("%-12s %s%s: %s\n", KindName(f.kind), Ascii(f.file).c_str(), at.c_str(), Ascii(f.what).c_str());
  }
  // Findings gathered before the check gave up are already printed; the totals are left out, as
  // they would describe a partial walk.
  if (!r.unable.empty()) {
    std::printf("could not check %s: %s\n", Ascii(r.start).c_str(), Ascii(r.unable).c_str());
    return;
  }
  std::string walked;
  // The map yields its keys in sorted order: 40 consignments and 3 mailboxes print as "40
  // consignments, 3 mailboxes".
  for (const auto& [what, n] : r.counts) walked += (walked.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  std::printf("checked %s: %s; %llu files, %llu bytes read\n", Ascii(r.start).c_str(), walked.c_str(),
              static_cast<unsigned long long>(r.files), static_cast<unsigned long long>(r.bytes));
  std::printf("%zu damaged, %zu inconsistent, %zu suspicious, %zu busy: %s\n", r.Count(Kind::kDamaged),
              r.Count(Kind::kInconsistent), r.Count(Kind::kSuspicious), r.Count(Kind::kBusy),
              r.Problems() ? "problems found" : "clean");
}

nlohmann::ordered_json ReportJson(const Report& r) {
  nlohmann::ordered_json doc;
  doc["start"] = PathUtf8(r.start);
  doc["checked"] = r.unable.empty();
  if (!r.unable.empty()) doc["unable"] = PathUtf8(r.unable);
  // Made an array explicitly, so that a report without findings gives [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Finding& f : r.findings) {
    nlohmann::ordered_json one;
    one["file"] = PathUtf8(f.file);
    // Offset 0 is a real position, so only negative values become null.
    one["offset"] = f.offset >= 0 ? nlohmann::ordered_json(f.offset) : nlohmann::ordered_json(nullptr);
    one["kind"] = KindName(f.kind);
    one["what"] = PathUtf8(f.what);
    list.push_back(one);
  }
  doc["findings"] = list;
  nlohmann::ordered_json summary;
  // These names share one object with the keys set below; a count called "files" or "damaged"
  // would be overwritten.
  for (const auto& [what, n] : r.counts) summary[what] = n;
  summary["files"] = r.files;
  summary["bytes"] = r.bytes;
  for (Kind k : kAllKinds) summary[KindName(k)] = r.Count(k);
  doc["summary"] = summary;
  doc["ok"] = r.unable.empty() && r.Problems() == 0;
  return doc;
}

void PrintJson(const Report& r) { std::printf("%s\n", ReportJson(r).dump(2).c_str()); }

}  // namespace zvtool::check
