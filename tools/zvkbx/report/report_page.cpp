/*
 * Turns a filled Figures into one HTML page held in a string, reading no file and changing nothing
 * in the figures. Page writes the frame and calls one builder per section; a builder returns its
 * section already closed, early returns included, so the pieces can simply be joined. Post office
 * and health appear for any Figures, while the other sections need a gathered one. Names, paths
 * and messages pass through Html, directly or by way of Dash, before they enter the markup. Style
 * and script are embedded, so the page needs no other file beside it.
 */
#include "report/report_page.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "archive/archive_reader.h"
#include "views.h"
#include "zas_json.h"

namespace zvtool::report {

namespace {

// Narrow screens show each table row as a card: the cells one under the
// other, each led by its column's name (data-label).
constexpr const char* kStyle = R"css(
:root{--ink:#1d2430;--mute:#5b6574;--line:#d9dee5;--back:#f6f7f9;--card:#fff;--blue:#2f6db5;--light:#a9c6e8;
--bad:#b3261e;--warn:#a15c00;--ok:#2e7d32}
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif;color:var(--ink);
background:var(--back)}
header,main,footer{max-width:72rem;margin:0 auto;padding:0 1rem}
header{padding-top:1.2rem}
h1{font-size:1.6rem;margin:.2rem 0}
h2{font-size:1.25rem;margin:0 0 .6rem}
h3{font-size:1.05rem;margin:1rem 0 .4rem}
nav{display:flex;flex-wrap:wrap;gap:.3rem 1rem;margin:.6rem 0 1rem}
nav a{color:var(--blue)}
section{background:var(--card);border:1px solid var(--line);border-radius:8px;padding:1rem;margin:0 0 1rem;
min-width:0}
.sub{color:var(--mute);margin:.2rem 0}
code,.path{font:13px/1.35 ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;overflow-wrap:anywhere;
word-break:break-all}
.path{display:block;color:var(--mute)}
dl{display:grid;grid-template-columns:minmax(8rem,max-content) 1fr;gap:.25rem 1rem;margin:0}
dt{color:var(--mute)}
dd{margin:0;min-width:0;overflow-wrap:anywhere}
table{width:100%;border-collapse:collapse;margin:.4rem 0}
th,td{padding:.35rem .5rem;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
th{font-weight:600;background:var(--back)}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
th button{font:inherit;font-weight:600;background:none;border:0;padding:0;color:inherit;cursor:pointer}
th button::after{content:" \2195";color:var(--mute)}
tr.gap td{color:var(--mute);font-style:italic}
.badges{display:flex;flex-wrap:wrap;gap:.5rem;margin:.2rem 0 .6rem}
.badge{border-radius:999px;padding:.1rem .7rem;border:1px solid var(--line);background:var(--back)}
.badge.damaged{border-color:var(--bad);color:var(--bad)}
.badge.inconsistent,.badge.suspicious{border-color:var(--warn);color:var(--warn)}
.badge.clean{border-color:var(--ok);color:var(--ok)}
ul.findings{list-style:none;padding:0;margin:0}
ul.findings li{padding:.35rem 0;border-bottom:1px solid var(--line)}
.stuck{color:var(--bad);font-weight:600}
svg{display:block;width:100%;height:auto;max-width:100%}
svg.ages{max-width:26rem}
.axis{display:flex;justify-content:space-between;color:var(--mute);font-size:13px}
@media (min-width:641px){td.first{min-width:14rem}}
svg text{font:12px system-ui,sans-serif;fill:var(--mute)}
.legend{display:flex;flex-wrap:wrap;gap:.3rem 1rem;color:var(--mute);font-size:13px}
.key{display:inline-block;width:.8rem;height:.8rem;border-radius:2px;margin-right:.3rem;vertical-align:-1px}
footer{color:var(--mute);font-size:13px;padding-bottom:2rem}
@media (max-width:640px){
 body{font-size:14px}
 header,main,footer{padding:0 .5rem}
 section{padding:.7rem}
 table.cards thead{display:none}
 table.cards,table.cards tbody,table.cards tr,table.cards td{display:block;width:100%}
 table.cards tr{border-bottom:2px solid var(--line);padding:.3rem 0}
 table.cards td{border:0;padding:.15rem 0;text-align:right}
 table.cards td::before{content:attr(data-label);float:left;color:var(--mute);padding-right:.6rem}
 table.cards td.first{text-align:left}
 table.cards td.first::before{content:none}
 dl{grid-template-columns:1fr}
 dt{margin-top:.3rem}
}
)css";

// Sorting by a column: numbers as numbers, other texts as texts; a second
// click turns the order.
constexpr const char* kScript = R"js(
document.querySelectorAll("table.sortable").forEach(function (table) {
  table.querySelectorAll("thead th").forEach(function (th, column) {
    var label = th.textContent;
    var button = document.createElement("button");
    button.type = "button";
    button.textContent = label;
    th.textContent = "";
    th.appendChild(button);
    var up = true;
    button.addEventListener("click", function () {
      var body = table.tBodies[0];
      var rows = Array.prototype.slice.call(body.rows);
      var key = function (row) { return row.cells[column] ? row.cells[column].textContent.trim() : ""; };
      var numeric = rows.every(function (row) { return key(row) === "" || !isNaN(Number(key(row))); });
      rows.sort(function (a, b) {
        var x = key(a), y = key(b);
        var c = numeric ? Number(x) - Number(y) : x.localeCompare(y);
        return up ? c : -c;
      });
      up = !up;
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
});
)js";

// Plain decimal digits without grouping. The sorting script tests cells with Number(), so a
// separator such as the comma in 1,234 would turn a numeric column into a text one.
std::string N(std::uint64_t v) { return std::to_string(v); }

// The label is escaped here but html goes in as it stands, because some callers pass tags such as
// code. A caller with raw text must therefore run it through Html or Dash first.
std::string Cell(const std::string& label, const std::string& html, bool number = false) {
  return std::string("<td") + (number ? " class=\"n\"" : "") + " data-label=\"" + Html(label) + "\">" + html + "</td>";
}

// The columns must stand in the order in which the rows write their cells, since the script sorts
// by cell position. The flag gives the heading the same right-aligned class that Cell gives its
// numbers, so the two have to agree.
std::string Head(const std::vector<std::pair<std::string, bool>>& columns) {
  std::string out = "<thead><tr>";
  for (const auto& [name, number] : columns) out += std::string("<th") + (number ? " class=\"n\"" : "") + ">" + Html(name) + "</th>";
  return out + "</tr></thead>";
}

// The result is finished HTML. Escaping it once more would show an ampersand in a name as the
// visible text &amp;amp;.
std::string Dash(const std::string& s) { return s.empty() ? "–" : Html(s); }

// ---- post office -----------------------------------------------------------

std::string OfficeSection(const Figures& f) {
  std::string out = "<section id=\"office\"><h2>Post office</h2><dl>";
  out += "<dt>Name</dt><dd>" + Dash(f.name) + "</dd>";
  out += "<dt>Mail type</dt><dd>" + Dash(f.mailType) + "</dd>";
  out += "<dt>Start-up folder</dt><dd><code>" + Html(f.start) + "</code></dd>";
  out += "<dt>Library version</dt><dd>" + Html(f.library) + "</dd>";
  out += "<dt>Report time</dt><dd>" + Html(TimeText(f.now)) + "</dd>";
  out += "</dl>";
  // Without folders the heading is left out too, so no title stands over an empty list.
  if (!f.folders.empty()) {
    out += "<h3>Folders</h3><dl>";
    // The folders keep the order of the vector. One with an empty path is still listed, with a
    // dash in place of the path.
    for (const auto& [key, path] : f.folders)
      out += "<dt>" + Html(key) + "</dt><dd>" + (path.empty() ? "–" : "<code>" + Html(path) + "</code>") + "</dd>";
    out += "</dl>";
  }
  return out + "</section>";
}

// ---- health ----------------------------------------------------------------

std::string HealthSection(const Figures& f) {
  // The texts as `check --json` gives them.
  const nlohmann::ordered_json doc = check::ReportJson(f.health);
  // Two sources are used side by side: the counts come from the report itself, the texts from its
  // JSON form. They agree because both are taken from the same f.health.
  std::string out = "<section id=\"health\"><h2>Health</h2>";
  // A check that could not run has no meaningful counts. Returning here keeps the page from
  // showing a clean badge merely because the list of findings is empty.
  if (!f.health.unable.empty()) {
    // The document is const, and indexing a const nlohmann object with a missing key is undefined,
    // so ReportJson has to supply both start and unable as strings.
    out += "<p class=\"stuck\">Could not check " + Html(doc["start"].get<std::string>()) + ": " +
           Html(doc["unable"].get<std::string>()) + "</p></section>";
    return out;
  }
  out += "<div class=\"badges\">";
  if (f.health.findings.empty()) out += "<span class=\"badge clean\">clean: no findings</span>";
  // Kinds with a count of zero get a badge as well, so a report without findings shows the clean
  // badge followed by zeros. The kind's name doubles as the CSS class and gets its colour only if
  // kStyle has a rule for it.
  for (check::Kind k : check::kAllKinds)
    out += std::string("<span class=\"badge ") + check::KindName(k) + "\">" + N(f.health.Count(k)) + " " +
           check::KindName(k) + "</span>";
  out += "</div>";
  // A reference into doc, not a copy; it stays valid because doc lives until the function returns.
  const auto& findings = doc["findings"];
  // The whole list is walked once for each kind that has findings. This groups them under
  // kAllKinds' order while those of one kind keep the order they have in the document.
  for (check::Kind k : check::kAllKinds) {
    if (!f.health.Count(k)) continue;
    out += std::string("<h3>") + check::KindName(k) + " (" + N(f.health.Count(k)) + ")</h3><ul class=\"findings\">";
    for (const auto& one : findings) {
      // Kinds are matched by their text. If the JSON spelled a kind differently from KindName, its
      // heading would show a count above an empty list.
      if (one["kind"] != check::KindName(k)) continue;
      out += "<li><code>" + Html(one["file"].get<std::string>()) + "</code>";
      // A null offset belongs to a finding without a position in the file. The test must come
      // first, as get on a null value throws.
      if (!one["offset"].is_null()) out += " at offset " + std::to_string(one["offset"].get<std::int64_t>());
      out += ": " + Html(one["what"].get<std::string>()) + "</li>";
    }
    out += "</ul>";
  }
  return out + "</section>";
}

// ---- queues ----------------------------------------------------------------

std::string AgeChart(const Figures& f, const std::array<std::uint64_t, kAgeBucketCount>& totals) {
  // Starting at 1 rather than 0 keeps the division for the bar widths defined when the queues are
  // empty.
  std::uint64_t most = 1;
  for (std::uint64_t n : totals) most = std::max(most, n);
  // These are units of the viewBox, not screen pixels; the style stretches the picture to its
  // column. With six buckets it measures 340 by 148 units.
  constexpr int kLabel = 100, kBar = 200, kRow = 24, kCount = 40;
  const int width = kLabel + kBar + kCount, height = kRow * static_cast<int>(kAgeBucketCount) + 4;
  std::string out = "<svg viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
                    "\" class=\"ages\" role=\"img\" aria-label=\"consignments in the queues by age\">";
  for (std::size_t i = 0; i < kAgeBucketCount; ++i) {
    const int y = 2 + static_cast<int>(i) * kRow;
    // The longest bar fills all 200 units and the others are cut down to whole ones. With 500 as
    // the largest bucket, 125 consignments give 50 units and a single one gives 0.
    const int w = static_cast<int>(static_cast<double>(totals[i]) / static_cast<double>(most) * kBar);
    // A bucket is coloured as a whole, by its lower bound. A limit of 24 hours turns the last
    // three red; a limit of 12 leaves the 6 to 24 hours bucket blue, although part of its range is
    // past the limit.
    const bool stuck = kAgeBucketHours[i] >= f.options.stuckHours;
    out += "<text x=\"0\" y=\"" + std::to_string(y + 15) + "\">" + kAgeBucketNames[i] + "</text>";
    // A bucket that is not empty is drawn at least 2 units wide, so the lone consignment whose
    // width came out as 0 can still be seen. An empty bucket keeps width 0.
    out += "<rect x=\"" + std::to_string(kLabel) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
           std::to_string(std::max(w, totals[i] ? 2 : 0)) + "\" height=\"16\" rx=\"2\" fill=\"" +
           (stuck ? "#b3261e" : "#2f6db5") + "\"><title>" + kAgeBucketNames[i] + ": " + N(totals[i]) +
           "</title></rect>";
    // The count stands 6 units after the computed end of the bar. Beside the longest bar that is x
    // 306, which leaves 34 units for the digits before the edge of the picture.
    out += "<text x=\"" + std::to_string(kLabel + std::max(w, 0) + 6) + "\" y=\"" + std::to_string(y + 15) + "\">" +
           N(totals[i]) + "</text>";
  }
  return out + "</svg>";
}

std::string QueuesSection(const Figures& f) {
  std::string out = "<section id=\"queues\"><h2>Queues</h2>";
  // The limit is printed from the options because it can differ from one report to the next, and
  // the Stuck column and the red bars mean nothing without it.
  out += "<p class=\"sub\">Stuck: waiting " + std::to_string(f.options.stuckHours) +
         " hours or longer since the consignment was made.</p>";
  if (f.queues.empty()) return out + "<p>No queue folders.</p></section>";
  out += "<table class=\"cards sortable\" id=\"queue-table\">" +
         Head({{"Queue", false}, {"Consignments", true}, {"Bytes", true}, {"Oldest", false}, {"Newest", false},
               {"Stuck", true}}) +
         "<tbody>";
  // Filled while the rows are written and read by the chart afterwards, so AgeChart has to be
  // called after the loop.
  std::array<std::uint64_t, kAgeBucketCount> totals{};
  for (const QueueFigures& q : f.queues) {
    for (std::size_t i = 0; i < kAgeBucketCount; ++i) totals[i] += q.ages[i];
    out += "<tr>";
    out += "<td class=\"first\" data-label=\"Queue\"><strong>" + Html(q.queue) + "</strong><span class=\"path\">" +
           Html(q.path) + "</span></td>";
    out += Cell("Consignments", N(q.consignments), true);
    out += Cell("Bytes", N(q.bytes), true);
    out += Cell("Oldest", Dash(DateText(q.oldest)));
    out += Cell("Newest", Dash(DateText(q.newest)));
    // The class attribute is left open after n so that stuck can join it as a second class. Cell
    // offers no way to add one, hence the cell is written out here.
    out += std::string("<td class=\"n") + (q.stuck ? " stuck" : "") + "\" data-label=\"Stuck\">" + N(q.stuck) + "</td>";
    out += "</tr>";
  }
  out += "</tbody></table>";
  out += "<h3>Consignments by age</h3>" + AgeChart(f, totals);
  out += "<div class=\"legend\"><span><span class=\"key\" style=\"background:#2f6db5\"></span>waiting</span>"
         "<span><span class=\"key\" style=\"background:#b3261e\"></span>stuck</span></div>";
  return out + "</section>";
}

// ---- mailboxes -------------------------------------------------------------

std::string MailboxesSection(const Figures& f) {
  std::string out = "<section id=\"mailboxes\"><h2>Mailboxes</h2>";
  if (f.mailboxes.empty()) return out + "<p>No mailboxes.</p></section>";
  // The label already writes 0x, and dropping the first four of eight hex digits leaves the 16
  // bits that kReadBit has, shown as 0002.
  out += "<p class=\"sub\">Unread: without the read bit (0x" + Hex8(kReadBit).substr(4) +
         ") in the header's status flags.</p>";
  out += "<table class=\"cards sortable\" id=\"mailbox-table\">" +
         Head({{"Mailbox", false}, {"Owner", false}, {"Consignments", true}, {"Bytes", true}, {"Unread", true},
               {"Last change", false}, {"Changed at", false}}) +
         "<tbody>";
  for (const MailboxFigures& m : f.mailboxes) {
    out += "<tr>";
    out += "<td class=\"first\" data-label=\"Mailbox\"><strong>" + Html(m.id) + "</strong><span class=\"path\">" +
           Html(m.path) + "</span></td>";
    out += Cell("Owner", Dash(m.owner));
    out += Cell("Consignments", N(m.consignments), true);
    out += Cell("Bytes", N(m.bytes), true);
    out += Cell("Unread", N(m.unread), true);
    // Without a whole record the change fields hold only their initial zeros, which would read
    // like a real change number 0 of message 0. The flag decides, not the values.
    out += Cell("Last change", m.changed ? "change " + std::to_string(m.change) + " of " + Hex8(m.changeMessage) +
                                               " (ChangeID " + std::to_string(m.changeId) + ")"
                                         : "–");
    // A dash appears in two cases: there is no whole record, or the record's time has no text.
    out += Cell("Changed at", m.changed ? Dash(DateText(m.changeTime)) : "–");
    out += "</tr>";
  }
  return out + "</tbody></table></section>";
}

// ---- archive ---------------------------------------------------------------

// Bars of the bytes before and after compression, one slot a day; a day
// without a volume is a gap, marked below the axis. The labels stand
// outside the picture, in the page's text size on every screen.
std::string ArchiveChart(const Figures& f) {
  // The scale comes from the original bytes alone, and both bars of a day use it, so their heights
  // can be compared directly. The start value of 1 avoids dividing by zero.
  std::uint64_t most = 1;
  for (const DayFigures& d : f.days) most = std::max(most, d.before);
  const int count = static_cast<int>(f.days.size());
  // Longer spans get narrower slots: 30 days take 20 units each and make 600, 31 days take 12 and
  // make 372, and 90 days take 8 and make 720.
  const int step = count > 60 ? 8 : count > 30 ? 12 : 20;
  // Bars stand on the line at 120. The 8 units below it hold the gap marks, which reach from 123
  // to 127.
  constexpr int kHeight = 120, kBelow = 8;
  // The picture is stretched to the full width of the page, so a very short span would be
  // magnified. Five days need only 100 units but get a picture of 200, with the right half empty.
  const int width = std::max(count * step, 200);
  std::string out = "<div class=\"axis\"><span>up to " + N(most) + " bytes a day</span></div>";
  out += "<svg viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(kHeight + kBelow) +
         "\" role=\"img\" aria-label=\"archive bytes per day\">";
  out += "<line x1=\"0\" x2=\"" + std::to_string(width) + "\" y1=\"" + std::to_string(kHeight) + "\" y2=\"" +
         std::to_string(kHeight) + "\" stroke=\"#d9dee5\"/>";
  for (int i = 0; i < count; ++i) {
    const DayFigures& d = f.days[static_cast<std::size_t>(i)];
    const int x = i * step;
    const std::string day = archive::DayText(d.date);
    // The number of parts decides, not the bytes: a day that has a volume with no bytes counted
    // still gets its bars and is not marked as a gap.
    if (!d.parts) {
      out += "<rect x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(kHeight + 3) + "\" width=\"" +
             std::to_string(step - 2) + "\" height=\"4\" fill=\"#e6b8b5\"><title>" + day +
             ": no volume</title></rect>";
      continue;
    }
    // Draws one bar of the current day. The inset is taken off both sides of the slot, which
    // separates neighbouring days and lets one bar stand inside another.
    auto bar = [&](std::uint64_t v, int inset, const char* colour, const std::string& what) {
      // At least one unit high, so a small or even zero amount remains visible on a day that has a
      // volume.
      const int h = std::max(1, static_cast<int>(static_cast<double>(v) / static_cast<double>(most) * kHeight));
      out += "<rect x=\"" + std::to_string(x + inset) + "\" y=\"" + std::to_string(kHeight - h) + "\" width=\"" +
             std::to_string(std::max(1, step - 2 * inset)) + "\" height=\"" + std::to_string(h) + "\" fill=\"" +
             colour + "\"><title>" + day + ": " + what + "</title></rect>";
    };
    // SVG paints later shapes over earlier ones, so the wide bar has to come first. In the other
    // order it would cover the lower part of the narrow bar, or all of it.
    bar(d.before, 1, "#a9c6e8", N(d.before) + " bytes before compression");
    // In a slot of 8 units the inset is 2, which leaves 4 units in front of a bar of 6. In a slot
    // of 20 it is 5, which leaves 10 in front of 18.
    bar(d.after, std::max(2, step / 4), "#2f6db5", N(d.after) + " bytes after compression");
  }
  out += "</svg>";
  // An empty span has no first or last day, and front and back of an empty vector are undefined.
  if (count > 0)
    out += "<div class=\"axis\"><span>" + archive::DayText(f.days.front().date) + "</span><span>" +
           archive::DayText(f.days.back().date) + "</span></div>";
  return out;
}

std::string ArchiveSection(const Figures& f) {
  std::string out = "<section id=\"archive\"><h2>Archive</h2>";
  out += "<p class=\"sub\">The last " + std::to_string(f.options.days) + " days";
  if (!f.days.empty())
    out += ", " + archive::DayText(f.days.front().date) + " to " + archive::DayText(f.days.back().date);
  // These volumes appear in no bar and no row, so this count is the only trace of them in the
  // section.
  out += "; " + N(f.volumesOutside) + " volumes of other days.</p>";
  out += ArchiveChart(f);
  out += "<div class=\"legend\"><span><span class=\"key\" style=\"background:#a9c6e8\"></span>bytes before "
         "compression</span><span><span class=\"key\" style=\"background:#2f6db5\"></span>bytes after "
         "compression</span><span><span class=\"key\" style=\"background:#e6b8b5\"></span>no volume</span></div>";
  // Unlike the tables of queues and mailboxes, this one lacks the sortable class, so the script
  // leaves it alone. Its gap rows have a single cell standing for a run of dates, and sorting by
  // another column would tear them from their place in time.
  out += "<table class=\"cards\" id=\"archive-table\">" +
         Head({{"Day", false}, {"Parts", true}, {"Members", true}, {"Bytes before", true}, {"Bytes after", true},
               {"Ratio", true}}) +
         "<tbody>";
  // Runs of days without a volume are one row each.
  for (std::size_t i = 0; i < f.days.size();) {
    const DayFigures& d = f.days[i];
    if (!d.parts) {
      // j ends on the last day of the run, included. With parts 2, 0, 0, 0, 1 the run starts at i
      // = 1, j stops at 3, n is 3, and the loop goes on at 4.
      std::size_t j = i;
      while (j + 1 < f.days.size() && !f.days[j + 1].parts) ++j;
      const std::string from = archive::DayText(d.date), to = archive::DayText(f.days[j].date);
      const std::size_t n = j - i + 1;
      // The colspan must equal the number of columns in the head above; adding a column means
      // changing the 6 here as well. A run of one day shows just its date, without a range or a
      // count.
      out += "<tr class=\"gap\"><td class=\"first\" colspan=\"6\" data-label=\"Day\">" +
             (n == 1 ? from : from + " to " + to) + ": no volume" +
             (n == 1 ? std::string() : " (" + std::to_string(n) + " days)") + "</td></tr>";
      i = j + 1;
      continue;
    }
    out += "<tr>";
    out += "<td class=\"first\" data-label=\"Day\"><strong>" + archive::DayText(d.date) + "</strong></td>";
    out += Cell("Parts", N(d.parts), true);
    out += Cell("Members", N(d.members), true);
    out += Cell("Bytes before", N(d.before), true);
    out += Cell("Bytes after", N(d.after), true);
    // When nothing was stored Ratio is negative, RatioText turns that into an empty text, and Dash
    // shows the dash.
    out += Cell("Ratio", Dash(RatioText(Ratio(d.before, d.after))), true);
    out += "</tr>";
    ++i;
  }
  return out + "</tbody></table></section>";
}

// ---- users and identifiers -------------------------------------------------

std::string EntryTable(const char* id, const std::vector<RegistryEntry>& list, const char* first,
                       const char* second, bool paths) {
  // Shared by both lists of differences. The id and the first heading enter attributes unescaped,
  // so callers must pass plain literals; the values from the registry are escaped. With paths set,
  // the second column is shown as a path in code type, otherwise as a name that may be empty.
  if (list.empty()) return "<p>None.</p>";
  std::string out = std::string("<table class=\"cards\" id=\"") + id + "\">" + Head({{first, false}, {second, false}}) +
                    "<tbody>";
  for (const RegistryEntry& e : list)
    out += "<tr><td class=\"first\" data-label=\"" + std::string(first) + "\"><strong>" + Html(e.id) +
           "</strong></td>" + Cell(second, paths ? "<code>" + Html(e.name) + "</code>" : Dash(e.name)) + "</tr>";
  return out + "</tbody></table>";
}

std::string UsersSection(const Figures& f) {
  std::string out = "<section id=\"users\"><h2>Users and addresses</h2><dl>";
  out += "<dt>Registered users (pkbx.usr)</dt><dd>" + N(f.users) + "</dd>";
  out += "<dt>Mailbox entries (pkbx.acc)</dt><dd>" + N(f.accEntries) + "</dd>";
  out += "<dt>Named mailboxes (pkbx.ses)</dt><dd>" + N(f.sesEntries) + "</dd>";
  out += "<dt>X.400 addresses</dt><dd>" + N(f.x400) + "</dd>";
  out += "<dt>MHS addresses</dt><dd>" + N(f.mhs) + "</dd>";
  out += "<dt>Internet addresses</dt><dd>" + N(f.internet) + "</dd></dl>";
  // The number in the heading is the size of the very list shown below it, so the two cannot
  // disagree.
  out += "<h3>Users without a mailbox (" + N(f.withoutMailbox.size()) + ")</h3>" +
         EntryTable("users-without-mailbox", f.withoutMailbox, "User", "Name", false);
  // Here the name field of each entry holds the mailbox's folder, which is why the last argument
  // is true.
  out += "<h3>Mailboxes without a user (" + N(f.mailboxWithoutUser.size()) + ")</h3>" +
         EntryTable("mailboxes-without-user", f.mailboxWithoutUser, "Mailbox", "Folder", true);
  return out + "</section>";
}

std::string IdentifiersSection(const Figures& f) {
  std::string out = "<section id=\"identifiers\"><h2>Identifiers</h2><dl>";
  out += "<dt>Counter</dt><dd>" + (f.counterPath.empty() ? "–" : "<code>" + Html(f.counterPath) + "</code>") + "</dd>";
  // The flag tells a missing counter from one that stands at 0: the first reads none, the second
  // shows its zero in hexadecimal and decimal.
  out += "<dt>Last identifier</dt><dd>" +
         (f.counter ? Hex8(f.counterValue) + " (" + std::to_string(f.counterValue) + ")" : std::string("none")) +
         "</dd>";
  // A time of 0 means that none is known. TimeText gives an empty text for it, which becomes a
  // dash instead of a date in 1970.
  out += "<dt>Last moved</dt><dd>" + Dash(TimeText(f.counterMoved)) + "</dd></dl>";
  return out + "</section>";
}

}  // namespace

// Replaces the characters that have a meaning in markup, both kinds of quotes included, so the
// result fits element text and quoted attributes alike. It works in one pass over the input, so
// the ampersands it writes are not escaped again: a<b becomes a&lt;b. Bytes of multi-byte UTF-8
// characters never equal these ASCII characters and pass unchanged.
std::string Html(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Page(const Figures& f) {
  // Kept unescaped, because it is escaped at each place of use. A post office without a name is
  // titled by its start-up folder.
  const std::string title = "Post office " + (f.name.empty() ? f.start : f.name);
  // The policy forbids loading anything from outside and permits just inline style and script and
  // data images. Without the two unsafe-inline entries the browser would ignore the embedded style
  // sheet, the colour keys of the legends and the sorting.
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">";
  out += "<title>" + Html(title) + " – report " + Html(TimeText(f.now)) + "</title><style>" + kStyle +
         "</style></head><body>";
  // The links must match the id attributes that the section builders write; renaming one without
  // the other breaks the jump.
  out += "<header><h1>" + Html(title) + "</h1><p class=\"sub\">Report of " + Html(TimeText(f.now)) +
         " by zvkbx report, library " + Html(f.library) + "</p><nav>"
         "<a href=\"#office\">Post office</a><a href=\"#health\">Health</a><a href=\"#queues\">Queues</a>"
         "<a href=\"#mailboxes\">Mailboxes</a><a href=\"#archive\">Archive</a><a href=\"#users\">Users</a>"
         "<a href=\"#identifiers\">Identifiers</a></nav></header><main>";
  out += OfficeSection(f);
  out += HealthSection(f);
  // When the configuration did not load, these figures are only defaults, and their zeros would
  // look like an empty post office. The health section then gives the reason.
  if (f.gathered) {
    out += QueuesSection(f);
    out += MailboxesSection(f);
    out += ArchiveSection(f);
    out += UsersSection(f);
    out += IdentifiersSection(f);
  }
  out += "</main><footer>The same figures as one JSON document: zvkbx report --json.</footer><script>";
  // The script runs as soon as the browser reaches it and looks for the tables at once, so it has
  // to come after them. In the head it would find none and no column could be sorted.
  out += kScript;
  return out + "</script></body></html>\n";
}

}  // namespace zvtool::report
