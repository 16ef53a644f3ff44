#include "json_output.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "office_text.h"

namespace zvtool {
namespace {

bool g_json = false;

}  // namespace

void AddJsonOption(CLI::App& app) {
  app.add_flag("--json", g_json, "print what the command shows as one JSON document");
}

bool WantJson() { return g_json; }

std::string OutputText(const std::string& internal) {
  return g_json ? OfficeUtf8(internal) : FromOfficeText(internal);
}

void PrintJson(const nlohmann::json& doc) {
  // Texts are converted to UTF-8 before they get here; a byte that slipped
  // through becomes U+FFFD rather than failing the whole document.
  std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
}

void RefuseJsonWhereNoneIsPrinted(CLI::App& app) {
  static const char* const kTextOnly[] = {
      "user add", "address set x400", "address set mhs", "address set internet", "address set mhs-name",
      "emi init", "encode", "implode", "explode", "charset", "notice send", "receipt", "completion bash",
  };
  CLI::App* root = &app;
  // Runs once the words are parsed, before any command's own callback.
  app.parse_complete_callback([root] {
    if (!g_json) return;
    std::string path;
    for (CLI::App* at = root; !at->get_subcommands().empty();) {
      at = at->get_subcommands().front();
      path += (path.empty() ? "" : " ") + at->get_name();
    }
    for (const char* c : kTextOnly)
      if (path == c) {
        std::fprintf(stderr, "zvkbx: %s prints no JSON; leave out --json\n", c);
        std::exit(kExitUsage);
      }
  });
}

}  // namespace zvtool
