// Machine-readable output: the global --json option and the one JSON
// document a command prints with it. Numbers go out as numbers, texts as
// strings; texts of the post office are converted from its character set
// to UTF-8 first (ShownUtf8), so the document is always valid UTF-8.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>

namespace zvtool {

// Adds --json to the application.
void AddJsonOption(CLI::App& app);
// True when --json was given.
bool WantJson();
// A text of the post office as the chosen form shows it: the text itself
// in UTF-8 with --json (OfficeUtf8), else with display escapes
// (FromOfficeText). For values computed once for both forms.
std::string OutputText(const std::string& internal);
// Writes `doc` to standard output, indented, with a final newline.
void PrintJson(const nlohmann::json& doc);
// Makes --json bad usage with the commands that write and show nothing
// (user add, address set, emi init, encode, implode, ...), so that a script
// never takes their text for a document. Call after every command is added.
void RefuseJsonWhereNoneIsPrinted(CLI::App& app);

}  // namespace zvtool
