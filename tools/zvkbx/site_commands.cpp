// zvkbx site: the built-in keys and signatures and whether the site file
// named by ZVKBX_SITE overrides them. Values of keys are never printed: the
// masks and texts are what keeps the data files unreadable to outsiders.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "commands.h"
#include "json_output.h"
#include "frame/site_settings.h"
#include "platform/platform.h"

namespace zvtool {
namespace {

const char* KindName(zv::site::Kind kind) {
  switch (kind) {
    case zv::site::Kind::kNumber: return "number";
    case zv::site::Kind::kBytes: return "bytes";
    case zv::site::Kind::kText: return "text";
  }
  return "?";
}

// True when the value in force differs from the built-in default.
bool Overridden(const zv::site::Constant& c) {
  std::uint32_t number = 0;
  std::vector<std::uint8_t> bytes;
  zv::site::ParseValue(c.default_value, c.kind, number, bytes);
  switch (c.kind) {
    case zv::site::Kind::kNumber: return zv::site::Number(c.name) != number;
    case zv::site::Kind::kBytes: return zv::site::Bytes(c.name) != bytes;
    case zv::site::Kind::kText:
      return zv::site::Text(c.name) != std::string(bytes.begin(), bytes.end());
  }
  return false;
}

int RunSite() {
  const char* file = zv::platform::GetEnv("ZVKBX_SITE");
  int problems = zv::site::Reload();
  if (WantJson()) {
    // The values themselves stay out: some of them are keys.
    nlohmann::json list = nlohmann::json::array();
    for (const zv::site::Constant& c : zv::site::Constants())
      list.push_back({{"name", c.name}, {"kind", KindName(c.kind)}, {"overridden", Overridden(c)}, {"what", c.what}});
    PrintJson({{"site_file", file && *file ? nlohmann::json(file) : nlohmann::json(nullptr)},
               {"ignored_lines", problems},
               {"settings", list}});
    return problems ? kExitNegative : 0;
  }
  std::printf("site file: %s\n", file && *file ? file : "(ZVKBX_SITE unset: every setting at its default)");
  if (problems) std::printf("  %d line(s) of the site file ignored (see the trace file)\n", problems);
  for (const zv::site::Constant& c : zv::site::Constants())
    std::printf("  %-34s %-6s %-9s %s\n", c.name, KindName(c.kind), Overridden(c) ? "site file" : "default",
                c.what);
  return problems ? kExitNegative : 0;
}

}  // namespace

void AddSiteCommands(CLI::App& app) {
  auto* site = app.add_subcommand("site", "the built-in keys and signatures, and the site file's overrides");
  site->callback([] { std::exit(RunSite()); });
}

}  // namespace zvtool
