#include "json_output.h"

#include <cstdio>

namespace zvtool {
namespace {

bool g_json = false;

}  // namespace

void AddJsonOption(CLI::App& app) {
  app.add_flag("--json", g_json, "print what the command shows as one JSON document");
}

bool WantJson() { return g_json; }

void PrintJson(const nlohmann::json& doc) {
  // Texts are converted to UTF-8 before they get here; a byte that slipped
  // through becomes U+FFFD rather than failing the whole document.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
}

}  // namespace zvtool
