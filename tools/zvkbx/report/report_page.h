// The page of `zvkbx report`: the figures (report_figures.h) as one
// self-contained HTML document in UTF-8. Styles, charts (inline SVG) and
// the small script that sorts the tables are all inside it; nothing is
// fetched, and every figure is in the text, so the page reads the same
// without script, from a disk, on a phone or a desktop. Every text taken
// from the post office's files is HTML-escaped.
#pragma once

#include <string>

#include "report/report_figures.h"

namespace zvtool::report {

// `text` with &, <, >, " and ' escaped for HTML text and attributes.
std::string Html(const std::string& text);
// The whole page.
std::string Page(const Figures& f);

}  // namespace zvtool::report
